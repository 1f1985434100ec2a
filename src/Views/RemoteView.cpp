/*
 * Runs one remote stream at a time, from the connection attempt through its start and stop steps
 * to the message that explains its end. Connect drives an attempt as a coroutine: it awaits the
 * session layer, then the video view, then pushes the settings and starts the session; each
 * failure goes back to idle. The status loop reports on its own thread, so its handler decides
 * there and posts the work to the UI thread. A stream number, raised at each start, lets late
 * reports of an earlier stream be dropped, and a shared attempt object lets callers wait for the
 * end.
 */
#include "Views/RemoteView.h"

#include "Core/Config.h"
#include "Core/Log.h"
#include "Core/SignalWait.h"
#include "Views/Shell/MessageBox.h"
#include "Views/Shell/Notification.h"
#include "Remote/CoreAudio.h"
#include "Remote/CoreClipboard.h"
#include "Remote/CoreGamepad.h"
#include "Remote/CoreViewport.h"
#include "Remote/CoreWindow.h"
#include "Remote/Parsec.h"
#include "hds_core.h"
#include "Core/TextUtil.h"
#include "Utils/LowPriorityPost.h"
#include "ViewModels/MainViewModel.h"
#include "ViewModels/RemoteViewModel.h"
#include "ViewModels/StatusViewModel.h"
#include "ViewModels/UiThreadObject.h"
#include "ViewModels/VideoViewModel.h"
#include "Views/HintTips.h"
#include "Views/MainWindow.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QThread>
#include <QTimer>
#include <QtConcurrent>

#include <qcoro/qcorofuture.h>

#include <algorithm>

namespace HDS::Client::Views {

using ViewModels::RemoteViewModel;
using ViewModels::StatusViewModel;
using ViewModels::VideoViewModel;

namespace {

// Read afresh at the start of each attempt and each wait for the view, so a replaced value affects
// later waits and not one already running.
RemoteView::Timing g_timing;

const QString kStartTip = QStringLiteral("Nhấn CTRL ALT X để cài đặt và tối ưu trải nghiệm");
const QString kDetachTip = QStringLiteral("Đã vô hiệu phím và chuột, click vào cửa sổ để trở lại");
const QString kNatFailure = QStringLiteral(
    "Không thể kết nối trực tiếp đến Cloud PC do NAT đóng, hãy bật Relay và thử lại.\n\nNếu vẫn không thể kết nối, "
    "vui lòng yêu cầu nhà mạng mở NAT hoặc sử dụng VPN.\n\nMã lỗi: ");
const QString kConnectFailure = QStringLiteral("Kết nối đến Cloud PC thất bại!\n\nMã lỗi: ");
const QString kRestarted = QStringLiteral("Bạn vừa khởi động lại Cloud PC, vui lòng chờ ít phút.");
const QString kRouteChanged =
    QStringLiteral("Bạn vừa đổi đường truyền mạng, vui lòng chờ 5-10 giây trước khi kết nối lại.");
const QString kNoBalance = QStringLiteral("Bạn đã hết tiền, vui lòng nạp thêm để tiếp tục.");

// False also while no application object exists; Disconnect then takes its posted path.
bool OnUiThread()
{
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace

void RemoteView::SetTimingForTesting(const Timing& timing) { g_timing = timing; }

RemoteView::RemoteView()
{
    // The video model's changes reach the library and the host while a
    // stream runs (and the client choices before the next attempt).
    connect(VideoViewModel::Instance(), &VideoViewModel::PropertyChanged, this,
            &RemoteView::ViewModelPropertyChanged);
}

RemoteView* RemoteView::Instance()
{
    // A local static is initialised once even if two threads get here together. The object is
    // never deleted, so the shell's hooks can look it up at any time.
    static RemoteView* const instance = MoveToUiThread(new RemoteView());
    return instance;
}

RemoteView* RemoteView::create(QQmlEngine*, QJSEngine*)
{
    auto* view = Instance();
    // Without this the QML engine could take ownership of the object returned here and delete it
    // with itself, while C++ code still uses the same instance.
    QJSEngine::setObjectOwnership(view, QJSEngine::CppOwnership);
    return view;
}

void RemoteView::InstallHook()
{
    MainViewModel::RemoteHook hook;
    hook.Connect = [](QString host, QString session, QString peer, std::optional<CoreRemote::TurnServer> relay) {
        return Instance()->Connect(std::move(host), std::move(session), std::move(peer), std::move(relay));
    };
    // The names cross over here. The hook's PromptDisconnect ends whatever runs and can be
    // awaited, while its Disconnect maps to this class's PromptDisconnect, which acts on a
    // connected stream and returns without waiting for the attempt to end.
    hook.PromptDisconnect = [] { return Instance()->EndByUser(); };
    hook.Connected = [] { return RemoteViewModel::Instance()->Connected(); };
    hook.Disconnect = [] { Instance()->PromptDisconnect(); };
    MainViewModel::SetRemoteHook(std::move(hook));
}

void RemoteView::SetVisible(bool value)
{
    if (m_visible == value) return;
    m_visible = value;
    Q_EMIT VisibleChanged();
}

// The signal is more than a property notice: AwaitViewReady sleeps on it, so a change made without
// emitting it would leave a connected stream waiting until its time limit.
void RemoteView::SetViewReady(bool ready)
{
    if (m_viewReady == ready) return;
    m_viewReady = ready;
    Q_EMIT ViewReadyChanged();
}

ConnectAttempt::State RemoteView::AttemptState() const
{
    return m_attempt ? m_attempt->GetState() : ConnectAttempt::State::Idle;
}

// Tells whether the video view exists, waiting for it if need be. The result is the view's state
// alone, so after a cancel it may be either value and the caller has to test the attempt as well.
QCoro::Task<bool> RemoteView::AwaitViewReady(std::shared_ptr<ConnectAttempt> attempt)
{
    QPointer<RemoteView> self(this);
    const auto deadline = std::chrono::steady_clock::now() + g_timing.Ready;
    // The view's arrival and the attempt's cancel both end the wait.
    const auto link = connect(this, &RemoteView::ViewReadyChanged, attempt.get(), &ConnectAttempt::Changed);
    // Changed can fire for reasons that end nothing, so the conditions are tested again after each
    // wake. The remaining time comes from a fixed deadline: with a limit of 10000 ms, a wake after
    // 4000 ms leaves 6000 ms and does not start the wait over.
    while (self && !m_viewReady && !attempt->Cancelled()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left <= std::chrono::milliseconds(0)) break;
        const bool changed = co_await NextSignal(attempt.get(), &ConnectAttempt::Changed, left);
        (void)changed;
    }
    // The view may have been destroyed during the wait, so no member may be touched before this
    // test. Its destruction has already removed the connection.
    if (!self) co_return false;
    disconnect(link);
    co_return m_viewReady;
}

// The parameters are taken by value because the coroutine outlives the call that started it. After
// each co_await, this object may be gone or a newer attempt may own the view, so both are checked
// before any member or shared state is changed.
QCoro::Task<void> RemoteView::Connect(QString signalHost, QString sessionId, QString peerId,
                                      std::optional<CoreRemote::TurnServer> relay)
{
    QPointer<RemoteView> self(this);
    auto* vm = RemoteViewModel::Instance();
    TextUtil::DecodeSecret(sessionId);
    TextUtil::DecodeSecret(peerId);
    // An attempt still running gives way to this one for good.
    if (m_attempt && !m_attempt->Ended()) m_attempt->Cancel(false);
    auto attempt = std::make_shared<ConnectAttempt>(++m_attempts);
    m_attempt = attempt;
    SetVisible(true);
    // Clears what the user's last disconnect left behind; otherwise the failures and drops of this
    // new attempt would pass without a message.
    m_userCancelled = false;
    vm->SetConnected(false);
    vm->SetConnecting(true);
    StatusViewModel::Instance()->ResetMetrics();
    StatusViewModel::Instance()->SetRelaying(false);

    // The attempt's own limit, also fired by its cancel.
    const Http::CancelToken limited = Http::CancelToken::Linked(attempt->Token());
    QTimer::singleShot(g_timing.Connect, this, [limited] { limited.Cancel(); });
    // The client video choices have to reach the library before the connection is made below. The
    // handler connected in the constructor covers later changes only.
    ViewModelPropertyChanged(QStringLiteral("ClientChanged"));

    int32_t status = 0;
    try {
        status = co_await CoreRemote::Connect(signalHost, sessionId, peerId, relay, limited);
    } catch (...) {
        if (self && IsCurrent(attempt)) {
            vm->SetConnecting(false);
            CoreRemote::Disconnect();
            SetVisible(false);
        }
        // Set even when a newer attempt has taken over or the view is gone, so that whoever waits
        // for this attempt to end is released. The shared view is touched only in the block above,
        // for the current attempt. A catch block may not contain co_await, so the clean-up is done
        // in place and not through FailAttempt.
        attempt->SetState(ConnectAttempt::State::Idle);
        throw;
    }
    // A newer attempt owns the view now; its own outcome decides.
    if (!self || !IsCurrent(attempt)) {
        attempt->SetState(ConnectAttempt::State::Idle);
        co_return;
    }
    vm->SetConnecting(false);
    if (status == 0 && attempt->Cancelled()) {
        // Connected as it was cancelled: the cancel stands.
        Log::Info("The connection came as the attempt was cancelled; it is closed again");
        status = NETWORK_WRN_TIMEOUT;
    }
    if (status != 0) {
        co_await FailAttempt(attempt, status);
        co_return;
    }

    vm->SetConnected(true);
    attempt->SetState(ConnectAttempt::State::WaitingForView);
    const bool ready = co_await AwaitViewReady(attempt);
    if (!self) co_return;
    // The user may have disconnected, or another attempt begun, meanwhile.
    if (!IsCurrent(attempt)) {
        attempt->SetState(ConnectAttempt::State::Idle);
        co_return;
    }
    // Tested before the missing view, because a cancel also ends the wait early and would
    // otherwise be reported as NoViewStatus.
    if (attempt->Cancelled()) {
        co_await FailAttempt(attempt, NETWORK_WRN_TIMEOUT);
        co_return;
    }
    if (!ready) {
        Log::Warn("No video view within {0} ms", qint64(g_timing.Ready.count()));
        co_await FailAttempt(attempt, NoViewStatus);
        co_return;
    }
    // Has to come before the start steps: StopSession ends an attempt only if it finds it
    // Streaming, and a stop may follow at any time from here on.
    attempt->SetState(ConnectAttempt::State::Streaming);
    StatusViewModel::Instance()->SetRelaying(Config::Network().UseRelay);
    ViewModelPropertyChanged(QStringLiteral("HostChanged"));
    CoreRemote::ReleaseHostInput();
    LoadConfig();
    StartSession();
    ViewModelPropertyChanged(QStringLiteral("HostChanged"));
}

QCoro::Task<void> RemoteView::FailAttempt(std::shared_ptr<ConnectAttempt> attempt, int32_t status)
{
    auto* vm = RemoteViewModel::Instance();
    // The attempt's token goes with it.
    attempt->Token().Cancel();
    vm->SetConnecting(false);
    vm->SetConnected(false);
    CoreRemote::Disconnect();
    SetVisible(false);
    // Ended before any box: whoever waits for the attempt (a sign-out) does
    // not wait for the user to close it.
    attempt->SetState(ConnectAttempt::State::Idle);
    if (m_userCancelled || attempt->CancelledByUser()) co_return;
    // The two peer statuses get the longer advice about NAT, others the general text. For -6023
    // the message ends in "E879 (nat/peer error)".
    const QString text = (status == -6024 || status == -6023 ? kNatFailure : kConnectFailure) + DumpStatusError(status);
    co_await MessageBox::Display(text, MessageBoxIcon::Warning, false);
}

void RemoteView::Disconnect()
{
    if (!OnUiThread()) {
        // Never block the caller's thread on the UI thread: it may be the
        // thread the UI thread is waiting for.
        QMetaObject::invokeMethod(this, [this] { Disconnect(); }, Qt::QueuedConnection);
        return;
    }
    // The session layer is closed first, then the local stop steps run. They also run for a stream
    // that was still waiting for its video view and never got to StartSession.
    CoreRemote::Disconnect();
    StopSession();
}

void RemoteView::PromptDisconnect()
{
    if (!RemoteViewModel::Instance()->Connected()) return;
    // Set before the disconnect, so that a drop the status loop reports because of it is taken as
    // the user's own and not explained in a box.
    m_userCancelled = true;
    // Still waiting for the video view: no start step may follow.
    if (m_attempt && m_attempt->GetState() == ConnectAttempt::State::WaitingForView) m_attempt->Cancel(true);
    Disconnect();
}

QCoro::Task<void> RemoteView::EndByUser()
{
    // A copy of the pointer, so that the wait at the end stays with this attempt even if a new
    // Connect replaces m_attempt meanwhile.
    auto attempt = m_attempt;
    if (!attempt || attempt->Ended()) {
        // No attempt of this view (a stream started by hand): the stream alone.
        PromptDisconnect();
        co_return;
    }
    switch (attempt->GetState()) {
    case ConnectAttempt::State::Streaming: PromptDisconnect(); break;
    case ConnectAttempt::State::Connecting:
    case ConnectAttempt::State::WaitingForView:
        // Cancelled as the user's own, for good, and awaited: whatever the
        // session layer reports afterwards, no stream starts.
        m_userCancelled = true;
        attempt->Cancel(true);
        break;
    // An attempt that is already stopping needs no further push; it is just waited for.
    default: break;
    }
    co_await ConnectAttempt::WaitEnded(attempt);
}

void RemoteView::Subscribe(QObject* control, std::function<void()> onStart, std::function<void()> onStop)
{
    if (!control) return;
    auto it = m_events.find(control);
    // A known control keeps its first destroyed connection and gets new callbacks, so repeated
    // calls do not pile up connections.
    if (it != m_events.end()) {
        it->second.onStart = std::move(onStart);
        it->second.onStop = std::move(onStop);
        return;
    }
    Registration r{std::move(onStart), std::move(onStop), {}};
    // The pointer serves only as the map key here. By the time destroyed is emitted the control's
    // derived parts are gone, so it must not be used as more than that.
    r.destroyed = connect(control, &QObject::destroyed, this, [this, control] { m_events.erase(control); });
    m_events.emplace(control, std::move(r));
}

void RemoteView::LoadConfig()
{
    const auto& audio = Config::Audio();
    const auto& display = Config::Display();
    const auto& control = Config::Control();
    const auto& gamepad = Config::Gamepad();
    const auto& clipboard = Config::Clipboard();
    CoreAudio::MuteInput(audio.InputMuted);
    CoreAudio::MuteOutput(audio.OutputMuted);
    CoreAudio::SetInputDevice(audio.InputDevice);
    CoreAudio::SetOutputDevice(audio.OutputDevice);
    // A stored value outside the range is pulled to its nearest end: 5 becomes 2 and -1 becomes 0.
    CoreViewport::SetColor(std::clamp(display.ColorSpace, 0, 2));
    CoreViewport::SetScale(display.ZoomLevel);
    CoreViewport::SetVsync(display.Vsync);
    CoreViewport::SetForce10Bit(display.Force10Bit);
    // A stream starts with the mouse free whatever the last one did; the other switches come from
    // the stored settings.
    CoreViewport::SetMouseLock(false);
    CoreViewport::SetKeyboardGrab(control.KeyboardGrab);
    CoreViewport::SetSwapCtrlCmd(control.SwapCtrlCmd);
    CoreGamepad::SetEnabled(gamepad.Enable);
    CoreGamepad::SetSwapABXY(gamepad.SwapABXY);
    CoreGamepad::SetRumbleAllowed(gamepad.AllowRumble);
    // The clipboard switches go to the library too, so that copying text acts.
    CoreClipboard::SetConfig(clipboard.TextEnabled, clipboard.ImageEnabled, clipboard.PreserveQuality);
}

void RemoteView::StartSession()
{
    // The number and the flag are set before the handlers are added, since the handlers ignore
    // reports unless both match. The first stream is 1, so the initial 0 of m_dropPosted can never
    // be mistaken for a stream.
    const uint64_t stream = ++m_stream;
    m_streaming = true;
    MainViewModel::Instance()->SetRemoting(true);
    CoreViewport::StartSession();
    CoreClipboard::InitClipboardPoll();
    // The handlers belong to this stream: the stop steps remove them, and a
    // report of an earlier stream still on its way is not acted on.
    if (m_appCommandSubscription) CoreViewport::RemoveOnAppCommand(m_appCommandSubscription);
    m_appCommandSubscription = CoreViewport::AddOnAppCommand([this, stream](AppCommand c) {
        if (stream == m_stream && m_streaming) OnAppCommand(c);
    });
    if (m_statusSubscription) CoreRemote::remove_StatusChanged(*m_statusSubscription);
    m_statusSubscription =
        CoreRemote::add_StatusChanged([this, stream](int32_t status, const CoreRemote::Metrics& metrics) {
            if (stream == m_stream && m_streaming) ClientStatusChanged(status, metrics);
        });
    // A callback may unregister controls: run over a copy.
    const auto events = m_events;
    for (const auto& [control, r] : events)
        if (r.onStart) r.onStart();
    if (MainWindow::Instance()) HintTips::Show(kStartTip, TipMs);
    // Played on a pool thread, so the sound does not hold up the remaining start steps.
    if (Config::Notification().AllowSound)
        (void)QtConcurrent::run([] { Notification::PlaySound(Notification::SoundName::Connected); });
    Q_EMIT SessionStarted();
}

void RemoteView::StopSession()
{
    auto* vm = RemoteViewModel::Instance();
    auto attempt = m_attempt;
    if (attempt && attempt->GetState() == ConnectAttempt::State::Streaming)
        attempt->SetState(ConnectAttempt::State::Stopping);
    // Cleared first, so a status report or hot key that arrives while the handlers are being
    // removed is already ignored.
    m_streaming = false;
    // 0 stands for no subscription; resetting it keeps a second stop from removing the handler
    // twice.
    if (m_appCommandSubscription) {
        CoreViewport::RemoveOnAppCommand(m_appCommandSubscription);
        m_appCommandSubscription = 0;
    }
    if (m_statusSubscription) {
        CoreRemote::remove_StatusChanged(*m_statusSubscription);
        m_statusSubscription.reset();
    }
    vm->ExitFullscreen();
    if (attempt) attempt->Token().Cancel();
    MainViewModel::Instance()->SetRemoting(false);
    vm->SetConnected(false);
    CoreViewport::StopSession();
    CoreClipboard::StopClipboardPoll();
    SetVisible(false);
    const auto events = m_events;
    // These run on every stop, also when the stream never got as far as its start callbacks or the
    // control subscribed midway. A stop callback must therefore cope with having had no start.
    for (const auto& [control, r] : events)
        if (r.onStop) r.onStop();
    // After pending input and drawing: the window's style and input state.
    Utils::PostAtLowPriority(this, [] {
        // Looked up when the posted work runs and not captured, because the window may have closed
        // in between.
        auto* main = MainWindow::Instance();
        if (!main || !main->Handle()) return;
        main->Restyle();
        CoreWindow::ResetInputMac(main->Handle());
    });
    // A stream's attempt ends with its stop steps; one still waiting for its
    // video view ends when its own steps see the cancel.
    if (attempt && attempt->GetState() == ConnectAttempt::State::Stopping)
        attempt->SetState(ConnectAttempt::State::Idle);
    Q_EMIT SessionStopped();
}

void RemoteView::ClientStatusChanged(int32_t status, const CoreRemote::Metrics& metrics)
{
    // The status loop's thread: decide now, act on the UI thread.
    switch (status) {
    case 0:
        // The metrics are copied into the lambda: the reference belongs to the caller's thread and
        // may no longer be valid when the UI thread gets to it.
        QMetaObject::invokeMethod(
            this, [metrics] { StatusViewModel::Instance()->UpdateMetrics(metrics); }, Qt::QueuedConnection);
        return;
    // These codes neither update the metrics nor end the stream.
    case 20:
    case 2000:
    case -3: return;
    default: break;
    }
    // After the user's own disconnect a drop is expected and stays silent, except for the three
    // statuses that have an explanation of their own.
    if (status != 17 && status != 18 && status != 19 && m_userCancelled) return;
    // The loop reports a drop at every pass until the UI thread stops it:
    // one post per stream.
    const uint64_t stream = m_stream;
    // The exchange stores the number and returns the previous one in a single step. For stream 3
    // the first report gets back a lower number and is posted; the next gets back 3 and returns.
    // The first status thus decides the message.
    if (m_dropPosted.exchange(stream) == stream) return;
    switch (status) {
    case 17: PostDrop(stream, 17, kRestarted, false); return;
    case 18: PostDrop(stream, 18, kRouteChanged, false); return;
    case 19: PostDrop(stream, 19, kNoBalance, true); return;
    default:
        PostDrop(stream, status,
                 QStringLiteral("Đã ngắt kết nối đến Cloud PC, vui lòng kết nối lại.\nMã lỗi: ") +
                     DumpStatusError(status) + QStringLiteral(".\n"),
                 true);
    }
}

void RemoteView::PostDrop(uint64_t stream, int32_t status, QString text, bool warning)
{
    QMetaObject::invokeMethod(
        this,
        [this, stream, status, text = std::move(text), warning] {
            // A newer stream is not ended by a report of an older one.
            if (stream != m_stream) return;
            // The stream already stopped: only the explained statuses still speak.
            if (!m_streaming && status != 17 && status != 18 && status != 19) return;
            // A QCoro task starts running at once and goes on when its handle is dropped, so
            // nothing is awaited here. It takes the text by value and does not depend on this
            // lambda's copy.
            DropAndExplain(status, text, warning);
        },
        Qt::QueuedConnection);
}

QCoro::Task<void> RemoteView::DropAndExplain(int32_t status, QString text, bool warning)
{
    Log::Info("The stream ended with status {0}", status);
    // The stream is stopped before the box opens, since the box may stay open for as long as the
    // user likes. If the user has already stopped it, only the explanation is left to show.
    if (m_streaming) Disconnect();
    co_await MessageBox::Display(std::move(text), warning ? MessageBoxIcon::Warning : MessageBoxIcon::Info, false);
}

void RemoteView::ViewModelPropertyChanged(const QString& name)
{
    auto* video = VideoViewModel::Instance();
    // The name only selects which side to update; the values are read from the model at this
    // moment, so callers can use it to push the current settings without a change having happened.
    if (name == QLatin1String("ClientChanged")) {
        const auto c = video->GetClientConfig();
        CoreRemote::SetConfig(c.decoderCode, c.h265, c.color444, c.hardwareFrame);
    } else if (name == QLatin1String("HostChanged")) {
        const auto h = video->GetHostConfig();
        Parsec::SendHostConfig(h.width, h.height, h.frameRate, h.bitrate, h.rotated);
    }
}

void RemoteView::OnAppCommand(AppCommand command)
{
    auto* vm = RemoteViewModel::Instance();
    switch (command) {
    case AppCommand::OpenMenu:
        CoreRemote::ReleaseHostInput();
        vm->OpenMenu();
        break;
    case AppCommand::SendSecureAttention: CoreRemote::SendMessage(CoreRemote::SecureAttentionMessage, QString()); break;
    case AppCommand::ToggleMouseLock: vm->SetMouseLock(!vm->MouseLock()); break;
    case AppCommand::ToggleKeyGrab: vm->ToggleKeyGrab(); break;
    case AppCommand::DetachInput:
        CoreRemote::ReleaseHostInput();
        CoreViewport::DetachInput();
        if (MainWindow::Instance()) HintTips::Show(kDetachTip, TipMs);
        break;
    // Toggles from the window's actual state, not from a flag kept here that could fall out of
    // step with it.
    case AppCommand::ToggleFullscreen: vm->SetFullscreen(!CoreWindow::IsFullscreen()); break;
    case AppCommand::ToggleOverlay: vm->ToggleOverlay(); break;
    case AppCommand::ZoomIn: SetZoomLevel(ZoomStep); break;
    case AppCommand::ZoomOut: SetZoomLevel(-ZoomStep); break;
    case AppCommand::ResetZoom: SetZoomLevel(ZoomReset); break;
    default: break;
    }
}

void RemoteView::SetZoomLevel(int step)
{
    auto& display = Config::Display();
    if (display.ZoomLevel == 0) return; // stretched: no zoom at all
    // The reset value doubles as a command: 100 means go to 100 %, not add 100. With a level of
    // 100, a step of 2 gives 102.
    const int level = step == ZoomReset ? ZoomReset : display.ZoomLevel + step;
    // A step past a limit is dropped, not shortened: at 150 a step of 2 would give 152, so the
    // level stays 150 and no tip is shown.
    if (level < ZoomMin || level > ZoomMax) return;
    display.ZoomLevel = level;
    StatusViewModel::Instance()->SetZoomLevel(level);
    CoreViewport::SetScale(level);
    if (MainWindow::Instance()) HintTips::Show(QStringLiteral("Zoom: %1%").arg(level), TipMs);
}

QString RemoteView::DumpStatusError(int32_t status)
{
    // Added as unsigned, where wrapping is defined, so no status can overflow. Small negative
    // codes become four digits: -6 gives 65530, shown as FFFA. Positive codes get a fifth digit:
    // 17 gives 65553, shown as 10011.
    const auto code = static_cast<int32_t>(static_cast<uint32_t>(status) + 65536u);
    QString text = QString::number(static_cast<uint32_t>(code), 16).toUpper();
    const char* reason = nullptr;
    switch (status) {
    case 4:
    case 99: reason = "host died"; break;
    case 2000:
    case -12007: reason = "network timeout"; break;
    case -6105:
    case -6101:
    case -3003:
    case -3002: reason = "socket error"; break;
    case -6024:
    case -6023: reason = "nat/peer error"; break;
    default: break;
    }
    // Codes without a known reason show the number alone, while -12007 reads "D119 (network
    // timeout)".
    if (reason) text += QStringLiteral(" (%1)").arg(QLatin1String(reason));
    return text;
}

} // namespace HDS::Client::Views
