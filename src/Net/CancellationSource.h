#pragma once
// A one-shot stop signal shared between a worker thread and whoever ends its
// work. Waits on it end at once when it is cancelled, and other parties (a
// name lookup finishing on another thread) can wake a waiter through it.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace HDS::Client {

class CancellationSource {
public:
    // Cancels once; later calls do nothing. Wakes every waiter.
    void Cancel();
    bool IsCancelled() const;

    // Waits up to `timeout`, or until cancelled. True when cancelled.
    bool WaitFor(std::chrono::milliseconds timeout);

    // Waits until `ready` holds or the source is cancelled; `ready` is tested
    // under the source's lock. True when `ready` held.
    bool WaitUntil(const std::function<bool()>& ready);

    // Runs `change` under the source's lock, then wakes every waiter, so a
    // waiter of WaitUntil sees the change without a lost wake-up.
    void Notify(const std::function<void()>& change);

private:
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_cancelled = false;
};

} // namespace HDS::Client
