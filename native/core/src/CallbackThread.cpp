/*
 * Runs posted functions one at a time, in queue order, on one owned thread; each future becomes
 * ready once its function returns or throws.
 */
#include "CallbackThread.h"

namespace core {

CallbackThread::CallbackThread() : _thread([this] { Run(); }) {}

CallbackThread::~CallbackThread()
{
    {
        std::lock_guard lock(_mutex);
        _stop = true;
    }
    _wake.notify_all();
    _thread.join();
}

std::shared_future<void> CallbackThread::Post(std::function<void()> fn)
{
    std::packaged_task<void()> task(std::move(fn));
    std::shared_future<void> done = task.get_future().share();
    {
        std::lock_guard lock(_mutex);
        _queue.push_back(std::move(task));
    }
    _wake.notify_one();
    return done;
}

void CallbackThread::Run()
{
    for (;;) {
        std::packaged_task<void()> task;
        {
            std::unique_lock lock(_mutex);
            _wake.wait(lock, [this] { return _stop || !_queue.empty(); });
            // Stopping alone does not end the loop: tasks still queued at destruction run first.
            if (_queue.empty()) return;
            task = std::move(_queue.front());
            _queue.pop_front();
        }
        // Runs with the mutex released, so the function itself may call Post.
        task();
    }
}

} // namespace core
