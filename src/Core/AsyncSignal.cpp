#include "Core/AsyncSignal.h"

#include <QObject>
#include <QMetaObject>
#include <QThread>

#include <mutex>

namespace HDS::Client::Http {

struct AsyncSignal::State {
    std::mutex mutex;
    bool pending = false;
    bool wakePosted = false;
    std::coroutine_handle<> waiting;
    // False once the signal is gone: nothing is posted any more.
    bool alive = true;
    // What queued wake-ups are posted to, made at the first one (most
    // signals are woken directly and never need it). Lives on the owner's
    // thread and goes with the signal, and the events posted to it with it.
    QObject* target = nullptr;
    QThread* owner = nullptr;
};

namespace {

thread_local AsyncSignal::DirectResumeScope* t_scope = nullptr;
thread_local int t_resuming = 0;

// Takes the waiting coroutine out of the state; null when none waits any more.
std::coroutine_handle<> TakeWaiting(const std::shared_ptr<AsyncSignal::State>& s)
{
    std::lock_guard lock(s->mutex);
    s->wakePosted = false;
    std::coroutine_handle<> h = s->waiting;
    s->waiting = nullptr;
    s->pending = false;
    return h;
}

// Posts the wake-up to the owner's thread; call with the state's mutex held.
void PostWake(const std::shared_ptr<AsyncSignal::State>& state)
{
    if (!state->target) {
        state->target = new QObject();
        // Made here on a producer's thread: it belongs to the owner's.
        if (state->owner != QThread::currentThread()) state->target->moveToThread(state->owner);
    }
    std::weak_ptr<AsyncSignal::State> weak = state;
    QMetaObject::invokeMethod(
        state->target,
        [weak] {
            auto s = weak.lock();
            if (!s) return;
            if (std::coroutine_handle<> h = TakeWaiting(s)) h.resume();
        },
        Qt::QueuedConnection);
}

} // namespace

AsyncSignal::AsyncSignal() : m_state(std::make_shared<State>()) { m_state->owner = QThread::currentThread(); }

AsyncSignal::~AsyncSignal()
{
    QObject* target;
    {
        std::lock_guard lock(m_state->mutex);
        target = m_state->target;
        m_state->target = nullptr;
        m_state->alive = false;
        m_state->waiting = nullptr;
    }
    delete target;
}

void AsyncSignal::Notifier::Notify() const
{
    if (!m_state) return;
    std::lock_guard lock(m_state->mutex);
    m_state->pending = true;
    if (!m_state->alive || !m_state->waiting || m_state->wakePosted) return;
    m_state->wakePosted = true;
    if (t_scope && m_state->owner == QThread::currentThread()) {
        if (!t_scope->m_first) t_scope->m_first = m_state;
        else t_scope->m_more.push_back(m_state);
        return;
    }
    PostWake(m_state);
}

AsyncSignal::DirectResumeScope::DirectResumeScope() : m_previous(t_scope) { t_scope = this; }

AsyncSignal::DirectResumeScope::~DirectResumeScope()
{
    t_scope = m_previous;
    if (!m_first) return;
    for (const auto& s : m_more) {
        std::lock_guard lock(s->mutex);
        if (s->alive && s->waiting) PostWake(s);
        else s->wakePosted = false;
    }
    m_more.clear();
    const std::shared_ptr<State> first = std::move(m_first);
    if (std::coroutine_handle<> h = TakeWaiting(first)) {
        ++t_resuming;
        h.resume();
        --t_resuming;
    }
}

bool AsyncSignal::ResumingDirectly() { return t_resuming > 0; }

bool AsyncSignal::Awaiter::await_ready() const noexcept
{
    std::lock_guard lock(signal->m_state->mutex);
    if (signal->m_state->pending) {
        signal->m_state->pending = false;
        return true;
    }
    return false;
}

void AsyncSignal::Awaiter::await_suspend(std::coroutine_handle<> h) noexcept
{
    auto& s = signal->m_state;
    bool wakeNow = false;
    {
        std::lock_guard lock(s->mutex);
        s->waiting = h;
        wakeNow = s->pending;
    }
    // A notification that raced in between ready and suspend is delivered
    // as a queued wake-up like any other.
    if (wakeNow) signal->Notify();
}

} // namespace HDS::Client::Http
