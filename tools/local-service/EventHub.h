#pragma once
// Events for the accounts' event streams: each event gets a number that grows
// across the whole service, and each account keeps its latest events, so a
// stream that reconnects with the last number it saw gets what it missed.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace HDS::LocalService {

class EventHub {
public:
    struct Event {
        uint64_t id = 0;
        std::string type;
        std::string data;
    };
    static constexpr size_t Kept = 200;

    void Publish(int32_t account, std::string type, std::string data);
    // The events of the account after `afterId`, waiting up to `wait` for one.
    std::vector<Event> WaitAfter(int32_t account, uint64_t afterId, std::chrono::milliseconds wait);
    // The number of the latest event of any account (0 before the first).
    uint64_t LastId() const;
    // Wakes every waiting stream (the service is stopping).
    void WakeAll();

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::map<int32_t, std::deque<Event>> m_events;
    uint64_t m_lastId = 0;
};

} // namespace HDS::LocalService
