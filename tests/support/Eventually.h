#pragma once
// Polls a condition from a plain test thread until it holds or the guard runs
// out; for work that happens on other threads (no event loop is spun).

#include <chrono>
#include <thread>

namespace HDS::Test {

template <class P> bool Eventually(P pred, std::chrono::milliseconds limit = std::chrono::seconds(5))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return pred();
}

} // namespace HDS::Test
