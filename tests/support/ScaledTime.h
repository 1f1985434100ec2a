#pragma once
// A TimeSource that runs `factor` times faster than real time: delays and
// timers are shortened, the monotonic clock moves faster. For flow tests that
// drive screens they do not create themselves.

#include "Utils/TimeSource.h"

#include <QTimer>

namespace HDS::Test {

class ScaledTime final : public Client::Utils::TimeSource {
public:
    explicit ScaledTime(int factor) : m_factor(factor), m_base(Clock::now()) {}

    Clock::time_point Now() const override { return m_base + (Clock::now() - m_base) * m_factor; }
    QDateTime WallNow() const override { return QDateTime::currentDateTime(); }

    std::shared_ptr<void> After(std::chrono::milliseconds delay, std::function<void()> fire) override
    {
        return Client::Utils::TimeSource::Real()->After(delay / m_factor, std::move(fire));
    }

private:
    int m_factor;
    Clock::time_point m_base;
};

} // namespace HDS::Test
