/*
 * Runs the rental screen: it reads the machine types and builds their cards, joins the queue for
 * the selected type, and polls until a session arrives, the entry ends or the user leaves.
 * JoinQueue hands over to ProcessQueue through the event loop. The token and its cancellation
 * belong to RentalQueue, which outlives this object; m_queueSerial tells a running coroutine
 * whether the clock and queue display are still its own. Since the screen can be destroyed during
 * a wait, the coroutines hold a QPointer and test it before touching members again.
 */
#include "ViewModels/RentalViewModel.h"

#include "ViewModels/RentalQueue.h"

#include "Core/Log.h"
#include "Views/Shell/MessageBox.h"
#include "Views/Components/TypeCardModel.h"
#include "Views/HomeHost.h"

#include <QPointer>

namespace HDS::Client::ViewModels {

using namespace std::chrono_literals;

RentalViewModel::RentalViewModel(QObject* parent) : RentalViewModel(Options{}, parent) {}

// Initialising m_clock also stores the system time source in m_options when none was given, so
// later calls to Now() and Sleep find one. This needs m_options to be initialised before m_clock.
RentalViewModel::RentalViewModel(Options options, QObject* parent)
    : QObject(parent),
      m_options(std::move(options)),
      m_clock(m_options.time ? m_options.time : (m_options.time = Utils::TimeSource::System()), ClockTick,
              [this] { TimerTick(); })
{
    m_reload = new Utils::AsyncCommand(
        QStringLiteral("Reload"), Utils::AsyncCommand::AsyncAction([this](QVariant) { return Reload(); }), this);
    // Stays disabled until SetIsReady(true), which a completed Reload calls.
    m_reload->setCanExecute(false);
    m_join = new Utils::AsyncCommand(
        QStringLiteral("JoinQueue"), Utils::AsyncCommand::AsyncAction([this](QVariant) { return JoinQueue(); }), this);
    m_cancel = new Utils::AsyncCommand(
        QStringLiteral("CancelQueue"), Utils::AsyncCommand::AsyncAction([this](QVariant) { return CancelQueue(); }), this);
}

// Covers destruction without an earlier unload; after one, the m_loaded test makes this do
// nothing.
RentalViewModel::~RentalViewModel() { unload(); }

// Hours appear only when needed: 65 gives "1:05", and 3725 gives 1 hour, 62 % 60 = 2 minutes and 5
// seconds, "1:02:05". Negative input counts as 0.
QString RentalViewModel::ClockText(int64_t seconds)
{
    if (seconds < 0) seconds = 0;
    const int64_t h = seconds / 3600;
    const int64_t m = (seconds / 60) % 60;
    const int64_t s = seconds % 60;
    if (h > 0)
        return QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QLatin1Char('0'));
}

// Position 3 of 12 gives "3/12", and 12 waiters without a position give "/12". A position of 1 or
// less shows the waiting text whatever the number of waiters. With neither value the result is
// empty but not null, a difference SetQueuePosition keeps.
QString RentalViewModel::PositionText(std::optional<int32_t> position, std::optional<int32_t> waiters)
{
    if (position && *position <= 1) return QString::fromUtf8(WaitingText);
    QString text = position ? QString::number(*position) : QStringLiteral("");
    if (waiters) text += QLatin1Char('/') + QString::number(*waiters);
    return text;
}

QString RentalViewModel::TipFor(Models::Account::Premium premium)
{
    switch (static_cast<int>(premium)) {
    case 0: return QStringLiteral("Nâng cấp lên QUELLARIS để nhận nhiều mức giá ưu đãi.");
    case 2: return QStringLiteral("Đã áp dụng ưu đã dành cho QUELLARIS PLUS.");
    // Any value other than 0 and 2 gets the general discount text.
    default: return QStringLiteral("Đã áp dụng ưu đã dành cho QUELLARIS.");
    }
}

void RentalViewModel::load() { m_loaded = true; }

void RentalViewModel::unload()
{
    // Acts once per load. A repeated call would reach Leave again, which gives up whatever entry
    // is current by then, even one begun by a newer screen.
    if (!m_loaded) return;
    m_loaded = false;
    m_clock.Stop();
    ++m_queueSerial;
    SetInQueue(false);
    // Still queued, or joining: the service would hand a billed PC to nobody,
    // so the entry is left. The queue outlives this screen and finishes that
    // on its own, also when the join is still on the wire.
    RentalQueue::Instance()->Leave(QStringLiteral("the rental screen was closed"));
}

const QString& RentalViewModel::QueueToken() const { return RentalQueue::Instance()->Token(); }

// The caller hands the returned number back to cardAnimationEnded. If animation 4 starts and then
// 5, the end of 4 changes nothing and the end of 5 restores the button.
int RentalViewModel::beginCardAnimation()
{
    SetCanRent(false);
    return m_lastAnimation = ++m_animations;
}

void RentalViewModel::cardAnimationEnded(int animation)
{
    // Only the latest animation gives the rent button back, whether it ran
    // to its end or was cut short by a newer selection or a resize.
    if (animation != 0 && animation == m_lastAnimation) SetCanRent(true);
}

QCoro::Task<void> RentalViewModel::Warn(QString text)
{
    if (m_options.warn) return m_options.warn(std::move(text));
    // The lambda captures nothing and takes the text by value: parameters live in the coroutine's
    // frame, while captures would die with this temporary lambda at the first suspension.
    return [](QString t) -> QCoro::Task<void> { co_await MessageBox::Warn(std::move(t)); }(std::move(text));
}

QCoro::Task<void> RentalViewModel::Reload()
{
    if (!Client::CheckAccess()) co_return;
    QPointer<RentalViewModel> self(this);
    SetIsReady(false);
    SetIsLoading(true);
    SetCanRent(false);
    // An animation of the old cards that ends now does not bring the button back.
    m_lastAnimation = ++m_animations;
    QString tip;

    // QCoro tasks start when called, so the read and the minimum delay overlap and loading lasts
    // as long as the longer of the two, not their sum.
    auto read = Client::GetRental();
    auto delay = Utils::Sleep(m_options.time, ReloadMinimum);
    auto result = co_await std::move(read);
    co_await std::move(delay);
    if (!self) co_return;

    if (result.HasValue() && result.Get()) {
        const auto& rental = *result.Get();
        m_types = rental.types.value_or(Models::MachineTypeList{});
        // Deletion waits for the event loop, after TypesChanged has told the view about the new
        // list.
        for (const QVariant& v : std::as_const(m_cards))
            if (auto* o = v.value<QObject*>()) o->deleteLater();
        m_cards.clear();
        for (const auto& type : m_types)
            if (type) m_cards.append(QVariant::fromValue<QObject*>(new Views::Components::TypeCardModel(*type, this)));
        SetLoadFailed(false);
        Q_EMIT TypesChanged();
        Q_EMIT typesRebuilt();
        tip = TipFor(rental.premium);
    } else {
        if (result.IsFailure()) Log::Warn("Rental read failed: {0}", result.Detail());
        // The list of an earlier read stays; without one the screen offers a retry.
        SetLoadFailed(m_types.empty());
    }
    SetIsLoading(false);
    SetIsReady(true);
    // After an unsuccessful read the tip passed on is empty.
    if (auto* home = Views::HomeHost::Instance()) home->SetTip(tip);
}

QCoro::Task<void> RentalViewModel::JoinQueue()
{
    if (!Client::CheckAccess()) co_return;
    // No selection, an index beyond the list or a null type ends the call before any state
    // changes.
    if (m_selectedIndex < 0 || m_selectedIndex >= static_cast<int>(m_types.size()) || !m_types[m_selectedIndex])
        co_return;
    QPointer<RentalViewModel> self(this);
    auto* queue = RentalQueue::Instance();
    SetPreparing(true);
    const RentalQueue::Entry entry = queue->Begin();
    // The entry goes stale when the queue is left, also by signing out; the serial when this
    // screen cancels, closes or joins again. Both are compared after the wait.
    const uint64_t serial = ++m_queueSerial;
    SetQueuedTime(QStringLiteral("0:00"));
    m_elapsedSeconds = 0;

    auto join = queue->Join(entry, m_types[m_selectedIndex]->id());
    auto delay = Utils::Sleep(m_options.time, JoinMinimum);
    auto result = co_await std::move(join);
    co_await std::move(delay);
    // Closed meanwhile: the queue has left the entry by itself.
    if (!self) co_return;

    if (!queue->IsCurrent(entry) || serial != m_queueSerial) {
        // Left while the join ran; the queue leaves the entry it made.
    } else if (!result.message.isEmpty()) {
        // A message wins over a token: polling does not start even if both came back. RentalQueue
        // keeps such a token, so Leave can still cancel it.
        co_await Warn(result.message);
        if (!self) co_return;
    } else if (!result.token.isEmpty()) {
        SetInQueue(true);
        // Queued so that JoinQueue ends and clears the preparing state without waiting for the
        // whole poll loop. With this object as context, the call is dropped if the object is
        // destroyed first.
        QMetaObject::invokeMethod(
            this,
            [this, token = result.token, entry, serial] {
                [](QPointer<RentalViewModel> self, QString token, RentalQueue::Entry entry,
                   uint64_t serial) -> QCoro::Task<void> {
                    co_await self->ProcessQueue(token, entry, serial);
                    // After a cancel or a newer join the flag belongs to someone else and is left
                    // alone.
                    if (self && serial == self->m_queueSerial) self->SetInQueue(false);
                }(this, token, entry, serial);
            },
            Qt::QueuedConnection);
    }
    SetPreparing(false);
}

QCoro::Task<void> RentalViewModel::ProcessQueue(QString token, RentalQueue::Entry entry, uint64_t serial)
{
    QPointer<RentalViewModel> self(this);
    const auto current = [&] { return self && serial == self->m_queueSerial; };
    // A cancel or a close may have come between posting this call and running it.
    if (!current()) co_return;
    const Http::CancelToken ct = entry.cancel;
    m_clockStart = m_options.time->Now();
    m_elapsedSeconds = 0;
    m_clock.Start();
    // Null stands for no answer yet, as distinct from an answer with an empty text.
    SetQueuePosition(QString());
    while (!ct.IsCancelled()) {
        auto poll = co_await Client::PollQueue(token, ct);
        if (!self) co_return;
        if (!poll.error.isEmpty()) {
            // The entry may still be at the service: the queue keeps its
            // token, so leaving the screen or signing out still leaves it.
            if (!ct.IsCancelled()) co_await Warn(poll.error);
            break;
        }
        if (poll.cancelled) {
            // If the token was cancelled, the wait was ended on this side and no warning is due.
            if (!ct.IsCancelled()) {
                // The service gave the entry up itself.
                RentalQueue::Instance()->Release(entry);
                co_await Warn(QString::fromUtf8(QueueCancelledText));
            }
            break;
        }
        if (poll.session) {
            // Handed over: the entry is a session now, so leaving the screen
            // must not cancel it.
            RentalQueue::Instance()->Release(entry);
            // Only the clock and the queue flag depend on the serial; the session is shown either
            // way.
            if (current()) {
                m_clock.Stop();
                SetInQueue(false);
            }
            if (auto* home = Views::HomeHost::Instance()) home->ShowSession(poll.session);
            co_return;
        }
        if (current()) SetQueuePosition(PositionText(poll.position, poll.waiters));
        // The pause starts after the answer, so a slow poll never overlaps the next one.
        co_await Utils::Sleep(m_options.time, PollPause, ct);
        if (!self) co_return;
    }
    if (current()) m_clock.Stop();
}

QCoro::Task<void> RentalViewModel::CancelQueue()
{
    if (!Client::CheckAccess()) co_return;
    QPointer<RentalViewModel> self(this);
    SetPreparing(true);
    m_clock.Stop();
    // Raised before Leave, so that the poll loop, once woken by the cancellation, finds itself
    // outdated and leaves the clock and flags alone.
    ++m_queueSerial;
    SetInQueue(false);
    // Ends the poll loop at once; the service is told when a token is held.
    auto leave = RentalQueue::Instance()->Leave(QStringLiteral("the user left it"));
    auto delay = Utils::Sleep(m_options.time, CancelMinimum);
    co_await std::move(leave);
    co_await std::move(delay);
    if (!self) co_return;
    SetPreparing(false);
}

void RentalViewModel::TimerTick()
{
    // Measured from the start time, not counted per tick, so late or missed ticks add no error.
    // The cast truncates: 65.9 seconds become 65, shown as "1:05".
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(m_options.time->Now() - m_clockStart);
    m_elapsedSeconds = elapsed.count();
    SetQueuedTime(ClockText(m_elapsedSeconds));
}

void RentalViewModel::SetSelectedIndex(int v)
{
    if (m_selectedIndex == v) return;
    m_selectedIndex = v;
    Q_EMIT SelectedIndexChanged();
}

void RentalViewModel::SetCanRent(bool v)
{
    if (m_canRent == v) return;
    m_canRent = v;
    Q_EMIT CanRentChanged();
}

void RentalViewModel::SetIsReady(bool v)
{
    if (m_isReady == v) return;
    m_isReady = v;
    // Keeps the reload command in step with readiness, so it cannot be started again while a
    // reload runs.
    m_reload->setCanExecute(v);
    Q_EMIT IsReadyChanged();
}

void RentalViewModel::SetIsLoading(bool v)
{
    if (m_isLoading == v) return;
    m_isLoading = v;
    Q_EMIT IsLoadingChanged();
}

void RentalViewModel::SetLoadFailed(bool v)
{
    if (m_loadFailed == v) return;
    m_loadFailed = v;
    Q_EMIT LoadFailedChanged();
}

void RentalViewModel::SetInQueue(bool v)
{
    if (m_inQueue == v) return;
    m_inQueue = v;
    Q_EMIT InQueueChanged();
}

void RentalViewModel::SetPreparing(bool v)
{
    if (m_preparing == v) return;
    m_preparing = v;
    Q_EMIT PreparingChanged();
}

void RentalViewModel::SetQueuedTime(const QString& v)
{
    if (m_queuedTime == v) return;
    m_queuedTime = v;
    Q_EMIT QueuedTimeChanged();
}

void RentalViewModel::SetQueuePosition(const QString& v)
{
    // QString treats null and empty as equal, so nullness is compared separately; otherwise a
    // change between the two would go unannounced.
    if (m_queuePosition.isNull() == v.isNull() && m_queuePosition == v) return;
    m_queuePosition = v;
    Q_EMIT QueuePositionChanged();
}

} // namespace HDS::Client::ViewModels
