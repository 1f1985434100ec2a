#include "Views/ConnectAttempt.h"

#include "Core/SignalWait.h"

namespace HDS::Client::Views {

ConnectAttempt::ConnectAttempt(uint64_t id) : m_id(id) {}

void ConnectAttempt::SetState(State state)
{
    if (m_state == state || m_state == State::Idle) return;
    m_state = state;
    Announce();
}

void ConnectAttempt::Cancel(bool byUser)
{
    if (!m_cancelled) {
        m_cancelled = true;
        m_byUser = byUser;
    }
    m_token.Cancel();
    Announce();
}

void ConnectAttempt::Announce()
{
    // A waiter resumes on its own pass of the event loop, not inside the
    // caller that changed the state.
    QMetaObject::invokeMethod(this, [this] { Q_EMIT Changed(); }, Qt::QueuedConnection);
}

QCoro::Task<void> ConnectAttempt::WaitEnded(std::shared_ptr<ConnectAttempt> attempt)
{
    while (attempt && !attempt->Ended()) {
        const bool changed = co_await NextSignal(attempt.get(), &ConnectAttempt::Changed);
        (void)changed;
    }
}

} // namespace HDS::Client::Views
