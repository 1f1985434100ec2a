#pragma once
// A TimeSource whose time moves only when the test moves it: Advance fires
// every timer that falls due, in deadline order, each at its own instant.
// The wall clock is separate and may jump without firing anything.

#include "Utils/TimeSource.h"

#include <map>
#include <memory>
#include <utility>

namespace HDS::Test {

class ManualTime final : public Client::Utils::TimeSource {
public:
    ManualTime() : m_wall(QDateTime(QDate(2026, 5, 4), QTime(14, 30, 0))) {}

    Clock::time_point Now() const override { return m_now; }
    QDateTime WallNow() const override { return m_wall; }
    void SetWall(QDateTime wall) { m_wall = std::move(wall); }

    std::shared_ptr<void> After(std::chrono::milliseconds delay, std::function<void()> fire) override
    {
        auto entry = std::make_shared<std::function<void()>>(std::move(fire));
        m_timers.emplace(std::make_pair(m_now + delay, m_serial++), entry);
        return entry; // dropping the last handle disarms the timer
    }

    // Moves the clock by `d`, firing due timers on the way.
    void Advance(std::chrono::milliseconds d)
    {
        const auto target = m_now + d;
        while (!m_timers.empty() && m_timers.begin()->first.first <= target) {
            auto it = m_timers.begin();
            m_now = std::max(m_now, it->first.first);
            std::weak_ptr<std::function<void()>> weak = it->second;
            m_timers.erase(it);
            if (auto fire = weak.lock()) {
                auto copy = *fire; // the handler may drop its own handle
                copy();
            }
        }
        m_now = target;
    }

    // Armed timers that nobody dropped yet.
    int Pending() const
    {
        int n = 0;
        for (const auto& [key, weak] : m_timers)
            if (!weak.expired()) ++n;
        return n;
    }

private:
    Clock::time_point m_now{std::chrono::hours(1000)};
    QDateTime m_wall;
    uint64_t m_serial = 0;
    std::map<std::pair<Clock::time_point, uint64_t>, std::weak_ptr<std::function<void()>>> m_timers;
};

} // namespace HDS::Test
