/*
 * Guards a cancel flag with one mutex and signals changes through one condition variable, which
 * all waits share.
 */
#include "CancellationSource.h"

namespace HDS::Client {

void CancellationSource::Cancel()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_cancelled) return;
        m_cancelled = true;
    }
    // Notified after the lock is released, so a woken waiter need not block on it again.
    m_changed.notify_all();
}

bool CancellationSource::IsCancelled() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_cancelled;
}

bool CancellationSource::WaitFor(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> guard(m_lock);
    // Tests the flag before sleeping and after each wake-up, so an earlier Cancel returns true at
    // once and a stray wake-up does not end the wait.
    return m_changed.wait_for(guard, timeout, [this] { return m_cancelled; });
}

bool CancellationSource::WaitUntil(const std::function<bool()>& ready)
{
    std::unique_lock<std::mutex> guard(m_lock);
    m_changed.wait(guard, [&] { return m_cancelled || ready(); });
    // Asked again under the lock, so the result is true when ready holds even if the source was
    // cancelled too. The callback must not call back into this source, whose mutex is not
    // recursive.
    return ready();
}

void CancellationSource::Notify(const std::function<void()>& change)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Runs with the mutex held, so the change must not call this source's methods either.
        change();
    }
    m_changed.notify_all();
}

} // namespace HDS::Client
