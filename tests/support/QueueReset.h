#pragma once
// The rental queue is one object for the whole process and outlives every
// screen. A test that may have queued leaves its entry against its own
// service before that service stops, so that the next test (or the next
// repeat) starts with no entry, no token and no join on the wire.

#include "CoroTest.h"

#include "ViewModels/RentalQueue.h"

#include <gtest/gtest.h>

namespace HDS::Test {

inline void ResetRentalQueue()
{
    auto* queue = HDS::Client::ViewModels::RentalQueue::Instance();
    RunSync(queue->Leave(QStringLiteral("the test ended")));
    EXPECT_TRUE(queue->Token().isEmpty());
    EXPECT_FALSE(queue->Joining());
    EXPECT_FALSE(queue->Leaving());
}

} // namespace HDS::Test
