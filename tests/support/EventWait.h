#pragma once
// Runs the UI thread's event loop until a condition holds, for work that was
// posted to it (a bounded wait on a condition, never a fixed sleep).

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>

#include <chrono>
#include <functional>

namespace HDS::Test {

inline bool ProcessEventsUntil(const std::function<bool()>& done,
                               std::chrono::milliseconds limit = std::chrono::seconds(5))
{
    QDeadlineTimer deadline(limit);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QTest::qWait(5);
    }
    return true;
}

} // namespace HDS::Test
