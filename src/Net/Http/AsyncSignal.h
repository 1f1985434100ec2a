#pragma once
// Wakes a coroutine on its own thread from anywhere. The coroutine that owns
// the signal loops `while (!condition) co_await signal;`; producers on any
// thread call Notify through a Notifier. The wake-up always arrives as a
// queued event on the owner's thread, never inside the producer's call, so a
// producer may notify from within a library callback. A Notifier that outlives
// the signal (its coroutine frame is gone) notifies nothing.
//
// The owning thread needs a running Qt event loop.

#include <coroutine>
#include <memory>

namespace HDS::Client::Http {

class AsyncSignal {
    struct State;

public:
    AsyncSignal();
    ~AsyncSignal();
    AsyncSignal(const AsyncSignal&) = delete;
    AsyncSignal& operator=(const AsyncSignal&) = delete;

    class Notifier {
    public:
        Notifier() = default;
        void Notify() const;

    private:
        friend class AsyncSignal;
        explicit Notifier(std::shared_ptr<State> s) : m_state(std::move(s)) {}
        std::shared_ptr<State> m_state;
    };

    Notifier GetNotifier() const { return Notifier(m_state); }
    void Notify() const { GetNotifier().Notify(); }

    // Completes at once when a notification came since the last wait,
    // otherwise at the next one. Each wait consumes the pending notification.
    struct Awaiter {
        AsyncSignal* signal;
        bool await_ready() const noexcept;
        void await_suspend(std::coroutine_handle<> h) noexcept;
        void await_resume() const noexcept {}
    };
    Awaiter operator co_await() { return Awaiter{this}; }

private:
    std::shared_ptr<State> m_state;
};

} // namespace HDS::Client::Http
