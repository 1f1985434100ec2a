#include "Views/RemoteView.h"

#include "Core/Config.h"
#include "Core/Log.h"
#include "Views/Shell/MessageBox.h"
#include "Views/Shell/Notification.h"
#include "Remote/CoreAudio.h"
#include "Remote/CoreClipboard.h"
#include "Remote/CoreGamepad.h"
#include "Remote/CoreViewport.h"
#include "Remote/CoreWindow.h"
#include "Remote/Parsec.h"
#include "Core/TextUtil.h"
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
#include <qcoro/qcorosignal.h>

#include <algorithm>

namespace HDS::Client::Views {

using ViewModels::RemoteViewModel;
using ViewModels::StatusViewModel;
using ViewModels::VideoViewModel;

namespace {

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
    static RemoteView* const instance = MoveToUiThread(new RemoteView());
    return instance;
}

RemoteView* RemoteView::create(QQmlEngine*, QJSEngine*)
{
    auto* view = Instance();
    QJSEngine::setObjectOwnership(view, QJSEngine::CppOwnership);
    return view;
}

void RemoteView::InstallHook()
{
    MainViewModel::RemoteHook hook;
    hook.Connect = [](QString host, QString session, QString peer, std::optional<CoreRemote::TurnServer> relay) {
        return Instance()->Connect(std::move(host), std::move(session), std::move(peer), std::move(relay));
    };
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

void RemoteView::SetViewReady(bool ready)
{
    if (m_viewReady == ready) return;
    m_viewReady = ready;
    Q_EMIT ViewReadyChanged();
}

QCoro::Task<bool> RemoteView::AwaitViewReady()
{
    if (m_viewReady) co_return true;
    QPointer<RemoteView> self(this);
    const auto timeout = g_timing.Ready;
    co_await qCoro(this, &RemoteView::ViewReadyChanged, timeout);
    co_return self && self->m_viewReady;
}

QCoro::Task<void> RemoteView::Connect(QString signalHost, QString sessionId, QString peerId,
                                      std::optional<CoreRemote::TurnServer> relay)
{
    auto* vm = RemoteViewModel::Instance();
    TextUtil::DecodeSecret(sessionId);
    TextUtil::DecodeSecret(peerId);
    SetVisible(true);
    m_cancellation = Http::CancelToken::Create();
    m_userCancelled = false;
    const uint64_t attempt = ++m_attempt;
    m_attemptRunning = true;
    vm->SetConnected(false);
    vm->SetConnecting(true);
    StatusViewModel::Instance()->ResetMetrics();
    StatusViewModel::Instance()->SetRelaying(false);

    // The attempt's own limit, also fired by the user's cancel.
    const Http::CancelToken limited = Http::CancelToken::Linked(*m_cancellation);
    QTimer::singleShot(g_timing.Connect, this, [limited] { limited.Cancel(); });
    ViewModelPropertyChanged(QStringLiteral("ClientChanged"));

    int32_t status = 0;
    try {
        status = co_await CoreRemote::Connect(signalHost, sessionId, peerId, relay, limited);
    } catch (...) {
        if (IsCurrent(attempt)) {
            m_attemptRunning = false;
            vm->SetConnecting(false);
            m_cancellation.reset();
            CoreRemote::Disconnect();
            SetVisible(false);
        }
        throw;
    }
    // A newer attempt owns the view now; its own outcome decides.
    if (!IsCurrent(attempt)) co_return;
    m_attemptRunning = false;
    vm->SetConnected(status == 0);
    vm->SetConnecting(false);
    if (status != 0) {
        co_await FailAttempt(status);
        co_return;
    }

    const bool ready = co_await AwaitViewReady();
    // The user may have disconnected, or another attempt begun, meanwhile.
    if (!IsCurrent(attempt) || !vm->Connected()) co_return;
    if (!ready) {
        Log::Warn("No video view within {0} ms", qint64(g_timing.Ready.count()));
        vm->SetConnected(false);
        co_await FailAttempt(NoViewStatus);
        co_return;
    }
    StatusViewModel::Instance()->SetRelaying(Config::Network().UseRelay);
    ViewModelPropertyChanged(QStringLiteral("HostChanged"));
    CoreRemote::ReleaseHostInput();
    LoadConfig();
    StartSession();
    ViewModelPropertyChanged(QStringLiteral("HostChanged"));
}

QCoro::Task<void> RemoteView::FailAttempt(int32_t status)
{
    if (m_cancellation) {
        m_cancellation->Cancel();
        m_cancellation.reset();
    }
    CoreRemote::Disconnect();
    SetVisible(false);
    if (m_userCancelled) co_return;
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
    CoreRemote::Disconnect();
    StopSession();
}

void RemoteView::PromptDisconnect()
{
    if (!RemoteViewModel::Instance()->Connected()) return;
    m_userCancelled = true;
    Disconnect();
}

QCoro::Task<void> RemoteView::EndByUser()
{
    if (RemoteViewModel::Instance()->Connected()) {
        PromptDisconnect();
        co_return;
    }
    if (!m_attemptRunning || !m_cancellation) co_return;
    // An attempt still connecting: cancelled as the user's own, and awaited.
    m_userCancelled = true;
    m_cancellation->Cancel();
    QPointer<RemoteView> self(this);
    auto* vm = RemoteViewModel::Instance();
    while (self && vm->Connecting()) co_await qCoro(vm, &RemoteViewModel::ConnectingChanged);
}

void RemoteView::Subscribe(QObject* control, std::function<void()> onStart, std::function<void()> onStop)
{
    if (!control) return;
    auto it = m_events.find(control);
    if (it != m_events.end()) {
        it->second.onStart = std::move(onStart);
        it->second.onStop = std::move(onStop);
        return;
    }
    Registration r{std::move(onStart), std::move(onStop), {}};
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
    CoreViewport::SetColor(std::clamp(display.ColorSpace, 0, 2));
    CoreViewport::SetScale(display.ZoomLevel);
    CoreViewport::SetVsync(display.Vsync);
    CoreViewport::SetForce10Bit(display.Force10Bit);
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
    m_dropPosted = false;
    MainViewModel::Instance()->SetRemoting(true);
    CoreViewport::StartSession();
    CoreClipboard::InitClipboardPoll();
    if (m_appCommandSubscription) CoreViewport::RemoveOnAppCommand(m_appCommandSubscription);
    m_appCommandSubscription = CoreViewport::AddOnAppCommand([this](AppCommand c) { OnAppCommand(c); });
    if (m_statusSubscription) CoreRemote::remove_StatusChanged(*m_statusSubscription);
    m_statusSubscription = CoreRemote::add_StatusChanged(
        [this](int32_t status, const CoreRemote::Metrics& metrics) { ClientStatusChanged(status, metrics); });
    // A callback may unregister controls: run over a copy.
    const auto events = m_events;
    for (const auto& [control, r] : events)
        if (r.onStart) r.onStart();
    if (MainWindow::Instance()) HintTips::Show(kStartTip, TipMs);
    if (Config::Notification().AllowSound)
        (void)QtConcurrent::run([] { Notification::PlaySound(Notification::SoundName::Connected); });
    Q_EMIT SessionStarted();
}

void RemoteView::StopSession()
{
    auto* vm = RemoteViewModel::Instance();
    vm->ExitFullscreen();
    if (m_cancellation) m_cancellation->Cancel();
    MainViewModel::Instance()->SetRemoting(false);
    vm->SetConnected(false);
    CoreViewport::StopSession();
    CoreClipboard::StopClipboardPoll();
    SetVisible(false);
    const auto events = m_events;
    for (const auto& [control, r] : events)
        if (r.onStop) r.onStop();
    // After pending input and drawing: the window's style and input state.
    QTimer::singleShot(0, this, [] {
        auto* main = MainWindow::Instance();
        if (!main || !main->Handle()) return;
        main->Restyle();
        CoreWindow::ResetInputMac(main->Handle());
    });
    Q_EMIT SessionStopped();
}

void RemoteView::ClientStatusChanged(int32_t status, const CoreRemote::Metrics& metrics)
{
    // The status loop's thread: decide now, act on the UI thread.
    switch (status) {
    case 0:
        QMetaObject::invokeMethod(
            this, [metrics] { StatusViewModel::Instance()->UpdateMetrics(metrics); }, Qt::QueuedConnection);
        return;
    case 20:
    case 2000:
    case -3: return;
    default: break;
    }
    if (status != 17 && status != 18 && status != 19 && m_userCancelled) return;
    // The loop reports a drop at every pass until the UI thread stops it.
    if (m_dropPosted.exchange(true)) return;
    switch (status) {
    case 17:
        QMetaObject::invokeMethod(this, [this] { DropAndExplain(17, kRestarted, false); }, Qt::QueuedConnection);
        return;
    case 18:
        QMetaObject::invokeMethod(this, [this] { DropAndExplain(18, kRouteChanged, false); }, Qt::QueuedConnection);
        return;
    case 19:
        QMetaObject::invokeMethod(this, [this] { DropAndExplain(19, kNoBalance, true); }, Qt::QueuedConnection);
        return;
    default:
        QMetaObject::invokeMethod(
            this,
            [this, status] {
                DropAndExplain(status,
                               QStringLiteral("Đã ngắt kết nối đến Cloud PC, vui lòng kết nối lại.\nMã lỗi: ") +
                                   DumpStatusError(status) + QStringLiteral(".\n"),
                               true);
            },
            Qt::QueuedConnection);
    }
}

QCoro::Task<void> RemoteView::DropAndExplain(int32_t status, QString text, bool warning)
{
    Log::Info("The stream ended with status {0}", status);
    Disconnect();
    co_await MessageBox::Display(std::move(text), warning ? MessageBoxIcon::Warning : MessageBoxIcon::Info, false);
}

void RemoteView::ViewModelPropertyChanged(const QString& name)
{
    auto* video = VideoViewModel::Instance();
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
    const int level = step == ZoomReset ? ZoomReset : display.ZoomLevel + step;
    if (level < ZoomMin || level > ZoomMax) return;
    display.ZoomLevel = level;
    StatusViewModel::Instance()->SetZoomLevel(level);
    CoreViewport::SetScale(level);
    if (MainWindow::Instance()) HintTips::Show(QStringLiteral("Zoom: %1%").arg(level), TipMs);
}

QString RemoteView::DumpStatusError(int32_t status)
{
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
    if (reason) text += QStringLiteral(" (%1)").arg(QLatin1String(reason));
    return text;
}

} // namespace HDS::Client::Views
