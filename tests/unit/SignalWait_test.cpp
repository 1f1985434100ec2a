// Awaiting a signal inside a coroutine: a signal emitted again before the
// waiter resumes, emissions queued for a wait that already ended, a limit, a
// sender that goes. Run under the address sanitizer, a callback that reached
// a freed wait would end the test.

#include "CoroTest.h"
#include "EventLoopWait.h"

#include "Core/SignalWait.h"

#include <QObject>

#include <gtest/gtest.h>

using namespace HDS::Client;
using namespace HDS::Test;
using namespace std::chrono_literals;

namespace {

// Waits `waits` times in a row for the sender's name to change, as a loop
// that waits for a state does; records each outcome.
QCoro::Task<void> WaitNames(QObject* sender, int waits, std::chrono::milliseconds limit, std::vector<bool>& outcomes)
{
    for (int i = 0; i < waits; ++i) {
        const bool came = co_await NextSignal(sender, &QObject::objectNameChanged, limit);
        outcomes.push_back(came);
    }
}

} // namespace

TEST(SignalWait, EmissionsQueuedBeforeTheResumeWakeOnlyTheWaitTheyWereFor)
{
    QObject sender;
    std::vector<bool> outcomes;
    auto task = WaitNames(&sender, 2, -1ms, outcomes);
    // Three emissions before the waiter runs again: the first wait ends once,
    // the second began after them and waits for one of its own.
    sender.setObjectName(QStringLiteral("a"));
    sender.setObjectName(QStringLiteral("b"));
    sender.setObjectName(QStringLiteral("c"));
    ASSERT_TRUE(SpinUntil([&] { return outcomes.size() == 1; }));
    Spin(20ms);
    EXPECT_EQ(outcomes, std::vector<bool>{true});
    EXPECT_FALSE(task.isReady());
    sender.setObjectName(QStringLiteral("d"));
    ASSERT_TRUE(SpinUntil([&] { return task.isReady(); }));
    EXPECT_EQ(outcomes, (std::vector<bool>{true, true}));
}

TEST(SignalWait, NeverResumesInsideTheEmission)
{
    QObject sender;
    std::vector<bool> outcomes;
    auto task = WaitNames(&sender, 1, -1ms, outcomes);
    sender.setObjectName(QStringLiteral("a"));
    EXPECT_TRUE(outcomes.empty());
    ASSERT_TRUE(SpinUntil([&] { return task.isReady(); }));
    EXPECT_EQ(outcomes, std::vector<bool>{true});
}

TEST(SignalWait, TheLimitEndsTheWaitAndALaterEmissionReachesNothing)
{
    QObject sender;
    std::vector<bool> outcomes;
    auto task = WaitNames(&sender, 1, 10ms, outcomes);
    ASSERT_TRUE(SpinUntil([&] { return task.isReady(); }));
    EXPECT_EQ(outcomes, std::vector<bool>{false});
    sender.setObjectName(QStringLiteral("late"));
    Spin(20ms);
    EXPECT_EQ(outcomes, std::vector<bool>{false});
}

TEST(SignalWait, ASenderGoneOrAbsentEndsTheWaitWithoutTheSignal)
{
    auto sender = std::make_unique<QObject>();
    std::vector<bool> outcomes;
    auto task = WaitNames(sender.get(), 1, -1ms, outcomes);
    sender.reset();
    ASSERT_TRUE(SpinUntil([&] { return task.isReady(); }));
    EXPECT_EQ(outcomes, std::vector<bool>{false});

    outcomes.clear();
    auto none = WaitNames(nullptr, 1, -1ms, outcomes);
    EXPECT_TRUE(none.isReady());
    EXPECT_EQ(outcomes, std::vector<bool>{false});
}
