#pragma once
// Awaits the next emission of a QObject's signal inside a coroutine:
//
//     const bool came = co_await NextSignal(object, &Type::Changed, limit);
//
// true when the signal came, false when the limit passed or the sender was
// destroyed first (or was already gone). The coroutine resumes from its own
// pass of the event loop, never inside the emission, and on the thread that
// waits (which needs a running event loop).
//
// A signal may be emitted again and again before the waiter resumes, and
// emissions queued for a wait that has already ended may still arrive: every
// wait keeps its connections on a context object of its own, removed with
// the wait, and the callbacks hold only a shared state that knows whether
// the wait is over. Nothing a late emission or timer reaches has been freed.

#include <QObject>
#include <QTimer>

#include <chrono>
#include <coroutine>
#include <memory>
#include <utility>

namespace HDS::Client {

namespace SignalWaitDetail {

struct State {
    std::coroutine_handle<> waiting;
    bool over = false;
    bool signalled = false;
};

// Ends the wait once: later calls do nothing.
inline void Finish(const std::shared_ptr<State>& state, bool signalled)
{
    if (state->over) return;
    state->over = true;
    state->signalled = signalled;
    if (auto h = std::exchange(state->waiting, nullptr)) h.resume();
}

} // namespace SignalWaitDetail

template <typename Sender, typename Signal>
class NextSignal {
public:
    // A negative limit waits without one.
    NextSignal(Sender* sender, Signal signal, std::chrono::milliseconds limit = std::chrono::milliseconds(-1))
        : m_sender(sender), m_signal(signal), m_limit(limit)
    {
    }
    // The compiler may move the awaitable into the coroutine frame before
    // the wait begins; a wait that began is never moved.
    NextSignal(NextSignal&& other) noexcept
        : m_sender(other.m_sender), m_signal(other.m_signal), m_limit(other.m_limit),
          m_state(std::move(other.m_state)), m_context(std::exchange(other.m_context, nullptr))
    {
    }
    NextSignal(const NextSignal&) = delete;
    NextSignal& operator=(const NextSignal&) = delete;
    NextSignal& operator=(NextSignal&&) = delete;

    ~NextSignal()
    {
        // A wait destroyed before it ended (its coroutine went away) must
        // not be resumed; the context goes from the event loop, since this
        // may run inside one of its own callbacks.
        if (m_state) {
            m_state->over = true;
            m_state->waiting = nullptr;
        }
        if (m_context) m_context->deleteLater();
    }

    bool await_ready() const noexcept { return !m_sender || m_limit == std::chrono::milliseconds(0); }

    void await_suspend(std::coroutine_handle<> h)
    {
        m_state = std::make_shared<SignalWaitDetail::State>();
        m_state->waiting = h;
        m_context = new QObject();
        const auto state = m_state;
        QObject::connect(
            m_sender, m_signal, m_context, [state] { SignalWaitDetail::Finish(state, true); },
            Qt::QueuedConnection);
        QObject::connect(
            m_sender, &QObject::destroyed, m_context, [state] { SignalWaitDetail::Finish(state, false); },
            Qt::QueuedConnection);
        if (m_limit > std::chrono::milliseconds(0))
            QTimer::singleShot(m_limit, m_context, [state] { SignalWaitDetail::Finish(state, false); });
    }

    bool await_resume() const noexcept { return m_state && m_state->signalled; }

private:
    Sender* m_sender;
    Signal m_signal;
    std::chrono::milliseconds m_limit;
    std::shared_ptr<SignalWaitDetail::State> m_state;
    QObject* m_context = nullptr;
};

} // namespace HDS::Client
