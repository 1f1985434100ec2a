#pragma once
// The time a screen runs on: a monotonic clock for delays, polls, clocks and
// countdowns, the wall clock for times shown to the user, and one-shot timers
// on the UI thread. The program uses System(); tests install a manual source
// and move its time themselves, so no test sleeps the real length and a
// change of the wall clock never fires or delays anything timed here.

#include "Net/Http/CancelToken.h"

#include <QDateTime>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>

namespace HDS::Client::Utils {

class TimeSource {
public:
    using Clock = std::chrono::steady_clock;

    virtual ~TimeSource() = default;

    virtual Clock::time_point Now() const = 0;
    // Local time.
    virtual QDateTime WallNow() const = 0;
    // Runs `fire` once on the UI thread after `delay`. Dropping the returned
    // handle before then cancels it.
    virtual std::shared_ptr<void> After(std::chrono::milliseconds delay, std::function<void()> fire) = 0;

    // The real clocks and Qt timers, unless a test has installed another
    // source for the screens that it does not create itself.
    static std::shared_ptr<TimeSource> System();
    // The real clocks and timers, whatever is installed.
    static std::shared_ptr<TimeSource> Real();
    // Empty restores the real one. UI thread.
    static void SetSystemForTesting(std::shared_ptr<TimeSource> time);
};

// Completes after `delay` on `time`, or earlier once `cancel` fires. Resumes
// on the UI thread.
QCoro::Task<void> Sleep(std::shared_ptr<TimeSource> time, std::chrono::milliseconds delay,
                        Http::CancelToken cancel = {});

// A repeating UI-thread tick on a TimeSource. Each tick is scheduled from the
// previous one, so a late tick never fires twice in a row.
class Ticker {
public:
    Ticker(std::shared_ptr<TimeSource> time, std::chrono::milliseconds interval, std::function<void()> tick);
    Ticker(const Ticker&) = delete;
    Ticker& operator=(const Ticker&) = delete;

    void Start();
    void Stop();
    bool IsRunning() const { return static_cast<bool>(m_pending); }

private:
    void Schedule();

    std::shared_ptr<TimeSource> m_time;
    std::chrono::milliseconds m_interval;
    std::function<void()> m_tick;
    std::shared_ptr<void> m_pending;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

} // namespace HDS::Client::Utils
