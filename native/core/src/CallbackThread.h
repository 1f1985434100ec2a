#pragma once
// The library's own thread for calling the program back: callbacks arrive in
// the order they were posted, never on the caller's thread.

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

namespace core {

class CallbackThread {
public:
    CallbackThread();
    ~CallbackThread();
    CallbackThread(const CallbackThread&) = delete;
    CallbackThread& operator=(const CallbackThread&) = delete;

    // Queues fn; the future is ready once it has run.
    std::shared_future<void> Post(std::function<void()> fn);

private:
    void Run();

    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<std::packaged_task<void()>> _queue;
    bool _stop = false;
    std::thread _thread;
};

} // namespace core
