/*
 * Supplies the real clocks and timers, plus a cancellable coroutine sleep and a repeating tick
 * that are both built on After. The handle from After controls the timer's life: Sleep keeps it in
 * a shared Wake, Ticker in m_pending. Callbacks test a weak reference first, so one that arrives
 * after its owner has gone does nothing.
 */
#include "Utils/TimeSource.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <coroutine>
#include <utility>
#include <optional>

namespace HDS::Client::Utils {

namespace {

class SystemTime final : public TimeSource {
public:
    Clock::time_point Now() const override { return Clock::now(); }
    QDateTime WallNow() const override { return QDateTime::currentDateTime(); }

    std::shared_ptr<void> After(std::chrono::milliseconds delay, std::function<void()> fire) override
    {
        auto* timer = new QTimer();
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        if (auto* app = QCoreApplication::instance()) timer->moveToThread(app->thread());
        QObject::connect(timer, &QTimer::timeout, timer, [fire = std::move(fire)] { fire(); });
        timer->start(delay);
        QPointer<QTimer> guard(timer);
        // The handle may be dropped from inside the timeout itself, as Wake::Fire does, so the
        // timer is stopped now and deleted later; a direct delete would destroy the sender during
        // its own signal.
        return std::shared_ptr<void>(timer, [guard](void*) {
            if (guard) {
                guard->stop();
                guard->deleteLater();
            }
        });
    }
};

// One wake-up shared by the timer, the cancel callback and the awaiting
// coroutine; the first of the two events resumes it, on the UI thread.
struct Wake {
    std::coroutine_handle<> waiter;
    bool done = false;
    std::shared_ptr<void> timer;

    void Fire()
    {
        // Timer and cancel can both arrive; the flag is set before resuming, so the second one
        // finds it and leaves the coroutine alone.
        if (done) return;
        done = true;
        timer.reset();
        if (auto h = std::exchange(waiter, nullptr)) h.resume();
    }
};

struct WakeAwaiter {
    std::shared_ptr<Wake> wake;
    // If Fire ran before the await there was no waiter to resume; suspending then would wait for
    // ever.
    bool await_ready() const { return wake->done; }
    void await_suspend(std::coroutine_handle<> h) const { wake->waiter = h; }
    void await_resume() const {}
};

} // namespace

namespace {
std::shared_ptr<TimeSource>& Installed()
{
    static std::shared_ptr<TimeSource> installed;
    return installed;
}
} // namespace

std::shared_ptr<TimeSource> TimeSource::Real()
{
    static const std::shared_ptr<TimeSource> system = std::make_shared<SystemTime>();
    return system;
}

std::shared_ptr<TimeSource> TimeSource::System()
{
    if (const auto& installed = Installed()) return installed;
    return Real();
}

void TimeSource::SetSystemForTesting(std::shared_ptr<TimeSource> time) { Installed() = std::move(time); }

QCoro::Task<void> Sleep(std::shared_ptr<TimeSource> time, std::chrono::milliseconds delay, Http::CancelToken cancel)
{
    auto wake = std::make_shared<Wake>();
    // Cancellation ends the sleep normally, without an exception, so a caller that cares must
    // check its token afterwards.
    if (cancel.IsCancelled()) co_return;
    // Wake owns the timer handle and the timer owns the callback, so a strong reference here would
    // form a cycle.
    std::weak_ptr<Wake> weak = wake;
    wake->timer = time->After(delay, [weak] {
        if (auto w = weak.lock()) w->Fire();
    });
    std::optional<Http::CancelToken::Subscription> subscription;
    if (cancel.CanBeCancelled()) {
        subscription.emplace(cancel, [weak] {
            // Cancel may come from any thread: resume on the UI thread.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [weak] {
                    if (auto w = weak.lock()) w->Fire();
                },
                Qt::QueuedConnection);
        });
    }
    WakeAwaiter awaiter{wake};
    co_await awaiter;
}

Ticker::Ticker(std::shared_ptr<TimeSource> time, std::chrono::milliseconds interval, std::function<void()> tick)
    : m_time(std::move(time)), m_interval(interval), m_tick(std::move(tick))
{
}

void Ticker::Start()
{
    // A second Start while running neither adds another chain of ticks nor restarts the interval.
    if (!m_pending) Schedule();
}

void Ticker::Stop() { m_pending.reset(); }

void Ticker::Schedule()
{
    std::weak_ptr<int> alive = m_alive;
    m_pending = m_time->After(m_interval, [this, alive] {
        if (alive.expired() || !m_pending) return;
        // The next tick is scheduled before m_tick runs, so a Stop called inside the tick cancels
        // it. In the reverse order, Schedule would undo that Stop.
        Schedule();
        m_tick();
    });
}

} // namespace HDS::Client::Utils
