/*
 * Turns session snapshots from the service into the texts, colours and flags the screen binds to,
 * and runs the commands that connect to the machine or close its session. Init fills the state
 * once; load then starts a ticker whose Tick reads the session, hands it to SyncSession and lets
 * Countdown decide whether a connect is due. StopPoll raises a generation number that Tick
 * compares after its await, so stopping the ticker also discards the read under way. The setters
 * emit only when a value differs, so an unchanged poll answer wakes no binding.
 */
#include "ViewModels/SessionScreenViewModel.h"

#include "Core/AppConfig.h"
#include "Client/Client.h"
#include "Core/ClampedCast.h"
#include "Core/Config.h"
#include "Core/Log.h"
#include "Core/L10N.h"
#include "ViewModels/HomeViewModel.h"
#include "ViewModels/MainViewModel.h"
#include "ViewModels/SessionViewModel.h"
#include "ViewModels/VideoViewModel.h"
#include "Views/HomeHost.h"
#include "Views/PopupWindow.h"
#include "Views/SessionView.h"

#include <QPointer>

namespace HDS::Client::ViewModels {

using namespace std::chrono_literals;
using Models::MachineStatus;

namespace {

const QColor Goldenrod(0xDA, 0xA5, 0x20);
// fromRgba reads 0xAARRGGBB, so this is white at alpha 17 of 255, a faint veil for machine types
// without a usable colour.
const QColor NoColorBadge = QColor::fromRgba(0x11FFFFFF);
// Both limits are inclusive: a host of 127 bytes passes and one of 128 is refused, likewise 95 and
// 96 for each credential.
constexpr int MaxRelayHostBytes = 127;
constexpr int MaxRelayCredentialBytes = 95;

bool IsAscii(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() > 0x7F) return false;
    return true;
}

// Zero and negative counts become "no value", so the close button shows its plain text instead of
// a count of 0.
std::optional<int32_t> Positive(const std::optional<int32_t>& v)
{
    if (v && *v >= 1) return v;
    return std::nullopt;
}

} // namespace

SessionScreenViewModel::SessionScreenViewModel(QObject* parent) : SessionScreenViewModel(Options{}, parent) {}

SessionScreenViewModel::SessionScreenViewModel(Options options, QObject* parent)
    : QObject(parent),
      m_options(std::move(options)),
      m_poll(m_options.time ? m_options.time : (m_options.time = Utils::TimeSource::System()), PollInterval,
             [this] { Tick(); })
{
    m_connect = new Utils::AsyncCommand(
        QStringLiteral("Connect"), Utils::AsyncCommand::AsyncAction([this](QVariant) { return Connect(); }), this);
    m_close = new Utils::AsyncCommand(
        QStringLiteral("CloseSession"), Utils::AsyncCommand::AsyncAction([this](QVariant) { return CloseSession(); }), this);
}

SessionScreenViewModel::~SessionScreenViewModel()
{
    StopPoll();
    // unload zeroes the step number, so this removes the sign-out hook only when the object goes
    // while still registered.
    if (m_signOutStep) MainViewModel::RemoveBeforeSignOut(m_signOutStep);
}

// Three outcomes: relay off gives neither server nor reason, a failed check gives only a reason,
// and success gives only a server. The first failing check decides the reason, and Connect goes on
// without a relay in that case.
SessionScreenViewModel::RelayChoice SessionScreenViewModel::ChooseRelay(
    bool enabled, const std::shared_ptr<Models::SessionConnection>& connection, const QString& user,
    const QString& password)
{
    if (!enabled) return {};
    if (!connection || connection->publicIP().isEmpty()) return {std::nullopt, QStringLiteral("no relay address")};
    const auto port = connection->tunnelPort();
    if (!port || *port < 1 || *port > 65535) return {std::nullopt, QStringLiteral("no valid relay port")};
    const QString& host = connection->publicIP();
    // size() counts UTF-16 units, which equals the byte count only for ASCII text, so the two
    // tests belong together.
    if (!IsAscii(host) || host.size() > MaxRelayHostBytes)
        return {std::nullopt, QStringLiteral("relay address not ASCII or longer than 127 bytes")};
    // Credentials may hold non-ASCII letters and are therefore measured in UTF-8: 48 letters of
    // two bytes each make 96 bytes and are refused.
    if (user.toUtf8().size() > MaxRelayCredentialBytes) return {std::nullopt, QStringLiteral("relay_user too long")};
    if (password.toUtf8().size() > MaxRelayCredentialBytes)
        return {std::nullopt, QStringLiteral("relay_password too long")};
    return {CoreRemote::TurnServer{host, *port, user, password}, QString()};
}

// The code must match exactly, case included. An unknown or empty code gets the general line, to
// which UpdateClosed may still add the time.
std::pair<QString, QColor> SessionScreenViewModel::ClosedReasonFor(const QString& code)
{
    static const std::pair<const char*, const char*> table[] = {
        {"expired", "Phiên đã hết hạn"},
        {"insuf_balance", "Phiên đã đóng do hết tiền duy trì"},
        {"boot_failed", "Phiên đã đóng do lỗi khởi động"},
        {"host_failed", "Phiên đã đóng do host không phản hồi"},
        {"host_shutdown", "Phiên đã đóng do máy tắt hoặc hết hạn"},
        {"subscription_timeout", "Phiên đã đóng do hết hạn gói đăng ký"},
    };
    for (const auto& [key, text] : table)
        if (code == QLatin1String(key)) return {QString::fromUtf8(text), Goldenrod};
    return {QStringLiteral("Phiên đã đóng"), QColor()};
}

// A variant that holds anything but a shared session pointer yields null here, and the call
// changes nothing.
void SessionScreenViewModel::init(const QVariant& session)
{
    if (auto s = session.value<std::shared_ptr<Models::Session>>()) Init(s);
}

void SessionScreenViewModel::Init(const std::shared_ptr<Models::Session>& session)
{
    if (!session) return;
    const Models::Session& s = *session;
    auto& last = Views::SessionView::ViewModel::LastSessionId;
    // Opening the screen again for the session shown last counts as already connected, so no
    // automatic connect is armed a second time. The comparison must come before the store, or it
    // would be true every time.
    m_hasConnected = last.load() == s.id();
    last.store(s.id());

    m_sessionId = s.id();
    Q_EMIT SessionIdChanged();
    m_sessionName = s.name();
    Q_EMIT SessionNameChanged();
    if (const auto& type = s.type()) {
        m_typeName = type->name();
        Q_EMIT TypeNameChanged();
        m_typePrice = Utils::L10N::Balance(int64_t(type->cost()), QStringLiteral("đ/h"));
        Q_EMIT TypePriceChanged();
        m_typeSpecs = QStringLiteral("%1 | %2 | %3").arg(type->cpu(), type->gpu(), type->ram());
        Q_EMIT TypeSpecsChanged();
        if (!type->color().isEmpty()) {
            // The colour may come with or without the leading sign: "FF8800" and "#FF8800" give
            // the same badge.
            const QString text =
                type->color().startsWith(QLatin1Char('#')) ? type->color() : QLatin1Char('#') + type->color();
            const QColor c = QColor::fromString(text);
            if (c.isValid()) {
                m_typeColor = c;
                Q_EMIT TypeColorChanged();
            } else {
                Log::Warn("Session screen: machine type colour {0} does not parse; the badge has none", type->color());
            }
        }
        // The stream settings offer only the sizes this machine can show.
        ViewModels::VideoViewModel::Instance()->SetResolutionLimit(type->display());
    }
    // m_lastUpdate is not set by Init, so the first poll answer with a nonzero stamp applies step
    // and usage once more; equal values emit nothing.
    UpdateStep(s.status(), s.connectable());
    UpdateUsage(s.usage());
    UpdateClosed(s);
    SetCancelAfter(Positive(s.cancelAfter()));
    SetExpiresAfter(s.expiresIn());
}

// Picks one row of step, spinners and texts for the status. A status outside 0 to 4 keeps the row
// already shown, but connectable is still passed on and can still arm the countdown.
void SessionScreenViewModel::UpdateStep(MachineStatus status, bool connectable)
{
    struct Row {
        int step;
        bool stepLoading, nextLoading;
        const char* text;
        const char* next;
    };
    std::optional<Row> row;
    switch (static_cast<int>(status)) {
    case 0:
    case 1: row = Row{1, true, false, "Đang khởi động máy...", "Tải hệ thống"}; break;
    case 2: row = Row{2, true, false, "Đang tải hệ thống...", "Khởi tạo Cloud"}; break;
    case 3: row = Row{3, true, false, "Đang khởi tạo Cloud...", "Kiểm tra kết nối"}; break;
    // Status 4 stays on step 3, with its own spinner off. Until the machine is connectable the
    // spinner moves to the next step; after that neither step spins.
    case 4:
        row = connectable ? Row{3, false, false, "Hoàn tất thiết lập", "Sẵn sàng kết nối"}
                          : Row{3, false, true, "Hoàn tất thiết lập", "Đang kiểm tra kết nối..."};
        break;
    default: break;
    }
    bool changed = false;
    if (row) {
        const QString text = QString::fromUtf8(row->text), next = QString::fromUtf8(row->next);
        // The comparison must come before the assignments below. The six step properties share one
        // signal, emitted at most once per call and only after all of them hold their new values.
        changed = m_step != row->step || m_stepLoading != row->stepLoading || m_nextStepLoading != row->nextLoading ||
                  m_stepText != text || m_nextStepText != next;
        m_step = row->step;
        m_stepLoading = row->stepLoading;
        m_nextStepLoading = row->nextLoading;
        m_stepText = text;
        m_nextStepText = next;
    }
    if (m_nextStep != m_step + 1) {
        m_nextStep = m_step + 1;
        changed = true;
    }
    if (changed) Q_EMIT StepsChanged();
    SetCanConnect(connectable);
    // m_hasConnected is set as soon as the countdown is armed, before any connect, so later polls
    // cannot push the deadline back. Seen connectable at second 10, the deadline stays at second
    // 16.
    if (!m_hasConnected && connectable && Config::General().AutoConnect) {
        m_hasConnected = true;
        m_autoConnectAt = m_options.time->Now() + AutoConnectDelay;
    }
}

// A missing usage counts as zero, and zero or negative cost and time become null strings. The
// summary needs both, so a session with time but no cost yet has none.
void SessionScreenViewModel::UpdateUsage(const std::shared_ptr<Models::SessionUsage>& usage)
{
    const double totalCost = usage ? usage->totalCost() : 0;
    const double useSeconds = usage ? usage->useSeconds() : 0;
    QString total = totalCost <= 0 ? QString() : Utils::L10N::Balance(totalCost, QStringLiteral("đ"));
    QString seconds = useSeconds <= 0 ? QString() : Utils::L10N::Seconds(useSeconds);
    // No figure from the service is shown as none ("-"), not as "0 giây".
    QString remaining = usage && usage->remaining() ? Utils::L10N::Seconds(*usage->remaining()) : QString();
    QString summary = total.isNull() || seconds.isNull() ? QString() : QStringLiteral("%1 ~ %2").arg(seconds, total);
    // Qt's == treats a null and an empty QString as equal, so null is compared separately;
    // otherwise a change between "no figure" and an empty text would go unnoticed.
    if (total == m_usageTotal && seconds == m_usageSeconds && remaining == m_usageRemaining &&
        summary == m_usageSummary && total.isNull() == m_usageTotal.isNull() &&
        remaining.isNull() == m_usageRemaining.isNull())
        return;
    m_usageTotal = total;
    m_usageSeconds = seconds;
    m_usageRemaining = remaining;
    m_usageSummary = summary;
    Q_EMIT UsageChanged();
}

void SessionScreenViewModel::UpdateClosed(const Models::Session& session)
{
    SetClosed(session.closed());
    // An open session only lowers the flag; reason and colour keep their last values.
    if (!session.closed()) return;
    auto [text, color] = ClosedReasonFor(session.closedReason());
    if (session.closedAt()) {
        QDateTime at = *session.closedAt();
        // The closing time is shown in the user's zone: 17:30 UTC reads 00:30 of the next day at
        // UTC+7.
        if (at.timeSpec() != Qt::LocalTime) at = at.toLocalTime();
        text += QStringLiteral(", lúc ") + at.toString(QStringLiteral("HH:mm dd/MM/yyyy"));
    }
    SetClosedReason(text, color);
    SetCancelAfter(std::nullopt);
}

// Applies one poll answer. The two time limits are set before the updatedAt test, so they reach
// the screen even when the service reports no other change.
void SessionScreenViewModel::SyncSession(const Models::Session& s)
{
    SetCancelAfter(Positive(s.cancelAfter()));
    SetExpiresAfter(s.expiresIn());
    // A closed session ends the polling, and the step and usage last shown stay as they are.
    if (s.closed()) {
        SetClosed(true);
        StopPoll();
        UpdateClosed(s);
    } else if (s.updatedAt() != m_lastUpdate) {
        m_lastUpdate = s.updatedAt();
        UpdateUsage(s.usage());
        UpdateStep(s.status(), s.connectable());
    }
}

QCoro::Task<void> SessionScreenViewModel::Tick()
{
    // A read still under way (the cut-off ends it) is not doubled.
    if (m_pollBusy) co_return;
    m_pollBusy = true;
    QPointer<SessionScreenViewModel> self(this);
    // Taken before the await, so a StopPoll during the read can be recognised afterwards.
    const uint64_t generation = m_pollGeneration;
    const auto cancel = Http::CancelToken::Create();
    m_pollCancel = cancel;
    // The cut-off is 800 ms against an interval of 1000 ms, so a stalled read is cancelled about
    // 200 ms before the next tick is due.
    auto cutOff = m_options.time->After(PollCutOff, [cancel] { cancel.Cancel(); });
    auto result = co_await Client::GetSession(false, cancel);
    cutOff.reset();
    if (!self) co_return;
    // The poll was stopped while the read was on the wire (the close command
    // began, the session was found closed, the screen went, the user signs
    // out): its answer is stale and must neither change the screen nor start
    // a connect.
    if (generation != m_pollGeneration) co_return;
    // Cleared only after the generation check. StopPoll has already released the flag for a stale
    // read, and a restarted poll may since have set it for its own.
    m_pollBusy = false;
    // A failed, empty or cancelled read skips the countdown too. The countdown works from a fixed
    // deadline, so a missed second does not lengthen it.
    if (!result.HasValue() || !result.Get() || cancel.IsCancelled()) co_return;
    // The ticker's callback drops the task Tick returns, so an exception is logged here; polling
    // goes on with the next tick.
    try {
        SyncSession(*result.Get());
        Countdown();
    } catch (const std::exception& e) {
        Log::Warn("Session poll failed: {0}", e.what());
    }
}

// Runs after SyncSession in the same tick, so m_canConnect is already up to date when the deadline
// is tested.
void SessionScreenViewModel::Countdown()
{
    const bool autoconn = Config::General().AutoConnect;
    if (!m_autoConnectAt || !autoconn) {
        m_autoConnectAt.reset();
        SetConnectAfter(std::nullopt);
        return;
    }
    const auto now = m_options.time->Now();
    const auto at = *m_autoConnectAt;
    // Whole seconds, rounded down: 5.9 s left shows 5, and the last moment shows 0. Past the
    // deadline there is no number.
    SetConnectAfter(at >= now ? std::optional<int32_t>(int32_t(std::chrono::duration_cast<std::chrono::seconds>(at - now).count()))
                              : std::nullopt);
    // If the deadline passes while the machine is not connectable, it is kept, and the connect
    // starts on the first later poll that finds the machine ready. Clearing it here makes it fire
    // once.
    if (m_canConnect && now >= at) {
        m_hasConnected = true;
        m_autoConnectAt.reset();
        QPointer<SessionScreenViewModel> self(this);
        // Queued, so the command starts from the event loop and not inside the poll. Object,
        // setting and running state are therefore tested when the call arrives.
        QMetaObject::invokeMethod(
            this,
            [self] {
                // A connect the user started already spends the countdown;
                // a second one would cancel the first.
                if (self && Config::General().AutoConnect && !self->m_connect->running()) self->m_connect->execute();
            },
            Qt::QueuedConnection);
    }
}

// Setting m_hasConnected as well as clearing the deadline matters: otherwise the next UpdateStep
// on a connectable machine would arm a new countdown.
void SessionScreenViewModel::SpendCountdown()
{
    m_hasConnected = true;
    m_autoConnectAt.reset();
    SetConnectAfter(std::nullopt);
}

bool SessionScreenViewModel::AutoConnect() const { return Config::General().AutoConnect; }

void SessionScreenViewModel::SetAutoConnect(bool value)
{
    if (Config::General().AutoConnect == value) return;
    // Switching the setting off uses up the countdown for this session; switching it on again does
    // not bring it back, as m_hasConnected stays set until the next Init.
    if (!value) SpendCountdown();
    Config::General().AutoConnect = value;
    Q_EMIT AutoConnectChanged();
    if (!Config::Save()) Log::Warn("Settings could not be saved; the automatic connect setting holds until exit");
}

void SessionScreenViewModel::load()
{
    m_loaded = true;
    // A closed session is no longer one the user is in.
    if (auto* home = Views::HomeHost::Instance()) home->SetTip(m_closed ? QString() : QString::fromUtf8(TipText));
    if (!m_closed) StartPoll();
    // Signing out stops the poll before the service forgets the sign-in.
    if (!m_signOutStep) {
        // The hook is called by the sign-out code, so it holds a QPointer and does nothing once
        // the view model has gone. A nonzero step means it is already registered, so a second load
        // adds no other.
        QPointer<SessionScreenViewModel> self(this);
        m_signOutStep = MainViewModel::AddBeforeSignOut([self]() -> QCoro::Task<void> {
            if (self) self->StopPoll();
            co_return;
        });
    }
}

void SessionScreenViewModel::unload()
{
    m_loaded = false;
    StopPoll();
    // The exchange leaves 0 behind, so the destructor does not remove the hook again and a later
    // load registers a new one.
    if (m_signOutStep) MainViewModel::RemoveBeforeSignOut(std::exchange(m_signOutStep, 0));
}

void SessionScreenViewModel::StartPoll() { m_poll.Start(); }

void SessionScreenViewModel::StopPoll()
{
    m_poll.Stop();
    // A read on the wire is answered no more.
    ++m_pollGeneration;
    m_pollCancel.Cancel();
    // Released here because the cancelled read may take a while to return; a poll restarted at
    // once would otherwise skip its ticks until then.
    m_pollBusy = false;
}

void SessionScreenViewModel::openMainMenu() { Views::PopupWindow::Open(QStringLiteral("MenuView"), true); }

QCoro::Task<bool> SessionScreenViewModel::Display(QString text, MessageBoxIcon icon, bool confirm)
{
    if (m_options.display) return m_options.display(std::move(text), icon, confirm);
    return MessageBox::Display(std::move(text), icon, confirm);
}

// Reads the session afresh instead of relying on the last poll, then goes through the reasons not
// to connect. Polling continues meanwhile.
QCoro::Task<void> SessionScreenViewModel::Connect()
{
    if (!Client::CheckAccess()) co_return;
    QPointer<SessionScreenViewModel> self(this);
    // Done before the first await, so a countdown cannot run out during the read and ask for a
    // second connect.
    SpendCountdown();
    if (!Config::Save()) Log::Warn("Settings could not be saved before connecting; connecting anyway");

    auto result = co_await Client::GetSession(true);
    if (!self) co_return;
    if (result.IsFailure()) {
        Log::Warn("Session read for the connect failed: {0}", result.Detail());
        co_await Display(QString::fromUtf8(ReadFailedText), MessageBoxIcon::Warning, false);
        co_return;
    }
    const auto session = result.Get();
    // A read that succeeds but brings no session or no connection details leads to a sign-out, not
    // to a retry message. Past this point both pointers can be dereferenced.
    if (!session || !session->connection()) {
        const QString message = QString::fromUtf8(SignOutText);
        if (m_options.signOut) co_await m_options.signOut(message);
        else co_await MainViewModel::Instance()->SignOut(message);
        co_return;
    }
    // Tested before the balance, so a session closed for lack of money shows its closing reason
    // and not the request to top up.
    if (session->closed()) {
        SetClosed(true);
        UpdateClosed(*session);
        co_return;
    }
    if (session->insufBalance()) {
        co_await Display(QString::fromUtf8(InsufBalanceText), MessageBoxIcon::Warning, false);
        co_return;
    }
    if (!session->connectable()) {
        co_await Display(QString::fromUtf8(NotReadyText), MessageBoxIcon::Warning, false);
        co_return;
    }

    // Repeated after the await, since an Init in the meantime can clear m_hasConnected and arm a
    // new deadline.
    SpendCountdown();
    Client::UpdateSessionConfig(Config::Session().KeepAlive);
    // The shared session state is filled before the remote hook is called, so it already describes
    // this session when the connect begins.
    auto* shared = SessionViewModel::Instance();
    shared->SetId(session->id());
    // Spaces become underscores: "PC 01" is passed on as "PC_01".
    shared->SetName(QString(session->name()).replace(QLatin1Char(' '), QLatin1Char('_')));
    shared->SetCost(session->type() ? double(session->type()->cost()) : 0.0);
    const auto& usage = session->usage();
    // The cost is cut to a whole amount, 1250.75 to 1250. A missing remaining time counts as 0
    // below, whereas UpdateUsage shows it as no figure.
    shared->SetTotalCost(usage ? double(int64_t(usage->totalCost())) : 0.0);
    shared->SetRemainingTime(Utils::L10N::ShortSeconds(usage && usage->remaining() ? *usage->remaining() : 0.0));
    shared->SetUsedSeconds(usage ? ClampedCast<int64_t>(usage->useSeconds()) : 0);

    const auto relay = ChooseRelay(Config::Network().UseRelay, session->connection(), AppConfig::RelayUser(),
                                   AppConfig::RelayPassword());
    // A relay that was refused is only logged and the connect goes on without it; a relay switched
    // off logs nothing.
    if (!relay.reason.isEmpty()) Log::Warn("Connecting without the relay: {0}", relay.reason);
    else if (relay.server) Log::Info("Connecting through the relay {0}", relay.server->ToString());

    const auto& hook = MainViewModel::Remote();
    if (!hook.Connect) {
        Log::Warn("No remote view to connect session {0}", session->id());
        co_return;
    }
    co_await hook.Connect(AppConfig::Signal(), session->connection()->session(), session->connection()->peer(),
                          relay.server);
}

// Works in two stages: on an open session it asks, closes and stays on the screen with the closed
// state; on a closed one it removes the session and reloads the home.
QCoro::Task<void> SessionScreenViewModel::CloseSession()
{
    if (!Client::CheckAccess()) co_return;
    QPointer<SessionScreenViewModel> self(this);
    // A shared copy keeps the time source alive even if the view model goes during a wait.
    auto time = m_options.time;
    if (!m_closed) {
        const bool yes = co_await Display(QString::fromUtf8(CloseConfirmText), MessageBoxIcon::Warning, true);
        if (!self || !yes) co_return;
        // Stopped before the request, so a snapshot read earlier cannot change the screen while
        // the session is closing.
        StopPoll();
        // Both tasks start before either is awaited, so they run side by side: a close of 300 ms
        // takes 1000 ms in all, one of 1400 ms takes 1400.
        auto close = Client::CloseSession();
        auto delay = Utils::Sleep(time, CloseMinimum);
        const bool closed = co_await std::move(close);
        co_await std::move(delay);
        if (!self) co_return;
        if (!closed) {
            co_await Display(QString::fromUtf8(CloseFailedText), MessageBoxIcon::Warning, false);
            // The object is tested again because it may have gone while the box was open. Polling
            // resumes only if the view is still attached and the session still open.
            if (self && m_loaded && !m_closed) StartPoll();
            co_return;
        }
        SetClosed(true);
        // The time here is the local clock's, as no closing time has been read from the service;
        // the present colour is passed back unchanged.
        SetClosedReason(QStringLiteral("Phiên đã đóng, lúc ") +
                            time->WallNow().toString(QStringLiteral("HH:mm dd/MM/yyyy")),
                        m_closedColor);
        co_return;
    }
    StopPoll();
    auto remove = Client::RemoveSession();
    auto delay = Utils::Sleep(time, CloseMinimum);
    // The result of the removal is not looked at; the home reloads either way.
    co_await std::move(remove);
    co_await std::move(delay);
    if (!self) co_return;
    if (auto* home = Views::HomeHost::Instance()) home->Reload();
}

QColor SessionScreenViewModel::BadgeColor() const { return m_typeColor.isValid() ? m_typeColor : NoColorBadge; }

// The closed state wins over a cancel count. With 30 left, an open session reads "Đóng Phiên
// (30)". The text depends on both values, so both of their setters emit CloseTextChanged.
QString SessionScreenViewModel::CloseText() const
{
    if (m_closed) return QStringLiteral("Thoát");
    if (m_cancelAfter) return QStringLiteral("Đóng Phiên (%1)").arg(*m_cancelAfter);
    return QStringLiteral("Đóng Phiên");
}

void SessionScreenViewModel::SetClosed(bool v)
{
    if (m_closed == v) return;
    m_closed = v;
    Q_EMIT ClosedChanged();
    Q_EMIT CloseTextChanged();
    // The home's tip said the user is in a session; a closed one no longer is.
    if (v && m_loaded)
        if (auto* home = Views::HomeHost::Instance()) home->SetTip(QString());
}

void SessionScreenViewModel::SetCanConnect(bool v)
{
    if (m_canConnect == v) return;
    m_canConnect = v;
    Q_EMIT CanConnectChanged();
}

void SessionScreenViewModel::SetCancelAfter(std::optional<int32_t> v)
{
    if (m_cancelAfter == v) return;
    m_cancelAfter = v;
    Q_EMIT CancelAfterChanged();
    Q_EMIT CloseTextChanged();
}

void SessionScreenViewModel::SetConnectAfter(std::optional<int32_t> v)
{
    if (m_connectAfter == v) return;
    m_connectAfter = v;
    Q_EMIT ConnectAfterChanged();
}

void SessionScreenViewModel::SetExpiresAfter(int64_t expiresIn)
{
    // The value is in milliseconds and is cut to whole seconds: 90500 gives 90, and 999 gives the
    // text for 0 seconds. Below 1 there is no text.
    const QString text = expiresIn < 1 ? QString() : Utils::L10N::Seconds(int64_t(expiresIn / 1000));
    if (text.isNull() == m_expiresAfter.isNull() && text == m_expiresAfter) return;
    m_expiresAfter = text;
    Q_EMIT ExpiresAfterChanged();
}

void SessionScreenViewModel::SetClosedReason(const QString& text, const QColor& color)
{
    // The colour is set first, so a handler of ClosedReasonChanged already finds the colour that
    // belongs to the new text.
    if (m_closedColor != color) {
        m_closedColor = color;
        Q_EMIT ClosedColorChanged();
    }
    if (m_closedReason.isNull() != text.isNull() || m_closedReason != text) {
        m_closedReason = text;
        Q_EMIT ClosedReasonChanged();
    }
}

} // namespace HDS::Client::ViewModels
