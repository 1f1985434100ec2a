#include "Net/Http/AsyncSignal.h"

#include <QObject>
#include <QMetaObject>

#include <mutex>

namespace HDS::Client::Http {

struct AsyncSignal::State {
    std::mutex mutex;
    bool pending = false;
    bool wakePosted = false;
    std::coroutine_handle<> waiting;
    // Lives on the owner's thread; cleared under the mutex before it is
    // deleted, so a producer never posts to a dead object. Events already
    // posted to it are discarded with it.
    QObject* target = nullptr;
};

AsyncSignal::AsyncSignal() : m_state(std::make_shared<State>())
{
    m_state->target = new QObject();
}

AsyncSignal::~AsyncSignal()
{
    QObject* target;
    {
        std::lock_guard lock(m_state->mutex);
        target = m_state->target;
        m_state->target = nullptr;
        m_state->waiting = nullptr;
    }
    delete target;
}

void AsyncSignal::Notifier::Notify() const
{
    if (!m_state) return;
    std::lock_guard lock(m_state->mutex);
    m_state->pending = true;
    if (!m_state->target || !m_state->waiting || m_state->wakePosted) return;
    m_state->wakePosted = true;
    std::weak_ptr<State> weak = m_state;
    QMetaObject::invokeMethod(
        m_state->target,
        [weak] {
            auto s = weak.lock();
            if (!s) return;
            std::coroutine_handle<> h;
            {
                std::lock_guard lock(s->mutex);
                s->wakePosted = false;
                h = s->waiting;
                s->waiting = nullptr;
                s->pending = false;
            }
            if (h) h.resume();
        },
        Qt::QueuedConnection);
}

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
