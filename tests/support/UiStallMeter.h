#pragma once
// For the measuring runs: how long the UI thread was kept from its event loop,
// read as the lateness of a fine timer (every 2 ms, precise). Frame times are
// measured apart: with the threaded render loop (X11) a window's frame work
// runs on its render thread, and only this lateness tells what the UI thread
// paid.

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace HDS::Test {

class UiStallMeter {
public:
    static constexpr int IntervalMs = 2;

    UiStallMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(IntervalMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            const double late = (now - m_last) / 1e6 - IntervalMs;
            m_stalls.push_back(late);
            if (late > m_longest) {
                m_longest = late;
                m_longestEndMs = now / 1e6;
            }
            m_last = now;
        });
        Restart();
    }

    // Forgets what was measured and measures from now.
    void Restart()
    {
        m_stalls.clear();
        m_longest = 0;
        m_longestEndMs = 0;
        m_clock.start();
        m_last = m_clock.nsecsElapsed();
        m_timer.start();
    }
    void Stop() { m_timer.stop(); }

    double Longest() const { return m_longest; }
    // When the longest stall ended, in ms from the last Restart.
    double LongestEndMs() const { return m_longestEndMs; }
    // The p-th fraction (0..1) of the stalls measured.
    double Percentile(double p) const
    {
        if (m_stalls.empty()) return 0;
        std::vector<double> v = m_stalls;
        std::sort(v.begin(), v.end());
        return v[std::min(v.size() - 1, static_cast<size_t>(p * v.size()))];
    }
    size_t CountOver(double ms) const
    {
        return static_cast<size_t>(std::count_if(m_stalls.begin(), m_stalls.end(), [ms](double v) { return v > ms; }));
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    std::vector<double> m_stalls;
    double m_longest = 0;
    double m_longestEndMs = 0;
};

} // namespace HDS::Test
