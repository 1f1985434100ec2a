/*
 * Keeps a queue of recent events per account and hands a stream those after the number it last
 * saw. One mutex guards the queues and the counter; Publish wakes waiting streams, which then look
 * again.
 */
#include "EventHub.h"

namespace HDS::LocalService {

void EventHub::Publish(int32_t account, std::string type, std::string data)
{
    {
        std::lock_guard lock(m_mutex);
        auto& q = m_events[account];
        // Numbered under the lock, so ids rise within each queue; past Kept the oldest event goes.
        q.push_back({++m_lastId, std::move(type), std::move(data)});
        while (q.size() > Kept) q.pop_front();
    }
    m_cv.notify_all();
}

std::vector<EventHub::Event> EventHub::WaitAfter(int32_t account, uint64_t afterId, std::chrono::milliseconds wait)
{
    std::unique_lock lock(m_mutex);
    auto collect = [&] {
        std::vector<Event> out;
        auto it = m_events.find(account);
        if (it == m_events.end()) return out;
        for (const auto& e : it->second)
            if (e.id > afterId) out.push_back(e);
        return out;
    };
    auto out = collect();
    if (out.empty()) {
        // Another account's event or WakeAll ends this wait too, so the result can be empty before
        // `wait` has passed.
        m_cv.wait_for(lock, wait);
        out = collect();
    }
    return out;
}

uint64_t EventHub::LastId() const
{
    std::lock_guard lock(m_mutex);
    return m_lastId;
}

void EventHub::WakeAll() { m_cv.notify_all(); }

} // namespace HDS::LocalService
