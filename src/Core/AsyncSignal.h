#pragma once
// Wakes a coroutine on its own thread from anywhere. The coroutine that owns
// the signal loops `while (!condition) co_await signal;`; producers on any
// thread call Notify through a Notifier. The wake-up never runs inside the
// producer's call, so a producer may notify from within a library callback:
// it arrives as a queued event on the owner's thread, or, inside a
// DirectResumeScope on that thread, when the scope ends. A Notifier that
// outlives the signal (its coroutine frame is gone) notifies nothing.
//
// The owning thread needs a running Qt event loop.

#include <coroutine>
#include <memory>
#include <vector>

namespace HDS::Client::Http {

class AsyncSignal {
public:
    // Shared by the signal and its notifiers; opaque.
    struct State;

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

    // Saves the event-loop pass of a queued wake-up where the caller knows it
    // is safe: while a scope lives, wake-ups on its thread for signals of that
    // thread are collected, and when it ends the first is resumed right there
    // (the others are queued first, so that a coroutine that opens a nested
    // event loop holds nothing back). Open it in an event handler, around the
    // calls whose callbacks notify, and touch nothing after it ends: the
    // resumed coroutine may destroy anything.
    class DirectResumeScope {
    public:
        DirectResumeScope();
        ~DirectResumeScope();
        DirectResumeScope(const DirectResumeScope&) = delete;
        DirectResumeScope& operator=(const DirectResumeScope&) = delete;

    private:
        friend class AsyncSignal;
        friend class Notifier;
        DirectResumeScope* m_previous;
        // The first wake-up collected (mostly the only one), then the rest.
        std::shared_ptr<State> m_first;
        std::vector<std::shared_ptr<State>> m_more;
    };
    // True while a scope resumes a coroutine on this thread: an object whose
    // event handler may be on the stack must then be deleted later.
    static bool ResumingDirectly();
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
