/*
 * Keeps a one-shot cancel flag and a table of callbacks in a state that the copies of a token
 * share. Subscribe files a callback under a fresh id, Cancel sets the flag and takes the whole
 * table, and a Subscription hands its id back when it ends. One mutex guards flag and table, and
 * callbacks run only after it is released.
 */
#include "Net/Http/CancelToken.h"

#include <map>
#include <mutex>

namespace HDS::Client::Http {

struct CancelToken::State {
    std::mutex mutex;
    bool cancelled = false;
    // Starts at 1 because id 0 means that nothing is registered.
    uint64_t nextId = 1;
    std::map<uint64_t, std::function<void()>> callbacks;
};

CancelToken CancelToken::Create()
{
    CancelToken t;
    t.m_state = std::make_shared<State>();
    return t;
}

CancelToken CancelToken::Linked(const CancelToken& parent)
{
    CancelToken t = Create();
    if (parent.CanBeCancelled()) {
        // Held weakly so the parent's table does not own the child's state; once that state is
        // gone, the callback does nothing.
        std::weak_ptr<State> weak = t.m_state;
        // If the parent has already fired, the callback runs inside this constructor and the child
        // is returned cancelled.
        t.m_link = std::make_shared<Subscription>(parent, [weak] {
            CancelToken child;
            child.m_state = weak.lock();
            if (child.m_state) child.Cancel();
        });
    }
    return t;
}

bool CancelToken::IsCancelled() const
{
    if (!m_state) return false;
    std::lock_guard lock(m_state->mutex);
    return m_state->cancelled;
}

void CancelToken::Cancel() const
{
    if (!m_state) return;
    std::map<uint64_t, std::function<void()>> callbacks;
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->cancelled) return;
        m_state->cancelled = true;
        // Emptying the table under the lock lets a callback use this token again without deadlock.
        callbacks.swap(m_state->callbacks);
    }
    for (auto& [id, cb] : callbacks) cb();
}

uint64_t CancelToken::Subscribe(std::function<void()> callback) const
{
    if (!m_state) return 0;
    {
        std::lock_guard lock(m_state->mutex);
        if (!m_state->cancelled) {
            const uint64_t id = m_state->nextId++;
            m_state->callbacks.emplace(id, std::move(callback));
            return id;
        }
    }
    callback();
    return 0;
}

void CancelToken::Unsubscribe(uint64_t id) const
{
    if (!m_state || id == 0) return;
    // The callback is destroyed outside the lock: what it captures may hold
    // subscriptions of its own to this very token.
    std::function<void()> removed;
    {
        std::lock_guard lock(m_state->mutex);
        auto it = m_state->callbacks.find(id);
        // Cancel may have taken the callback already; removing the id then does not stop it.
        if (it == m_state->callbacks.end()) return;
        removed = std::move(it->second);
        m_state->callbacks.erase(it);
    }
}

CancelToken::Subscription::Subscription(CancelToken token, std::function<void()> callback) : m_token(std::move(token))
{
    m_id = m_token.Subscribe(std::move(callback));
}

CancelToken::Subscription::Subscription(Subscription&& other) noexcept : m_token(std::move(other.m_token)), m_id(other.m_id)
{
    other.m_id = 0;
}

CancelToken::Subscription& CancelToken::Subscription::operator=(Subscription&& other) noexcept
{
    if (this != &other) {
        // The old id belongs to the old token, so it must be given back before either is
        // overwritten.
        Reset();
        m_token = std::move(other.m_token);
        m_id = other.m_id;
        other.m_id = 0;
    }
    return *this;
}

CancelToken::Subscription::~Subscription() { Reset(); }

void CancelToken::Subscription::Reset()
{
    m_token.Unsubscribe(m_id);
    m_id = 0;
}

} // namespace HDS::Client::Http
