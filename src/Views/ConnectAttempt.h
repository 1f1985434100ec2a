#pragma once
// One connection attempt of the remote view, from the start of the
// negotiation to the end of its stream. Its state only moves forward:
// connecting, waiting for the video view, streaming, stopping, and idle once
// it has ended (a failure or a cancel ends it from any earlier state). A
// cancel is final: every step after an await looks at it, and a connection
// that the session layer reports after the cancel is closed again and ends as
// a cancelled attempt. UI thread only; shared by the view and the coroutine
// that runs the attempt, so it lives as long as either still needs it.

#include "Net/Http/CancelToken.h"

#include <QObject>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <memory>

namespace HDS::Client::Views {

class ConnectAttempt : public QObject {
    Q_OBJECT
public:
    enum class State { Idle, Connecting, WaitingForView, Streaming, Stopping };
    Q_ENUM(State)

    explicit ConnectAttempt(uint64_t id);

    uint64_t Id() const { return m_id; }
    State GetState() const { return m_state; }
    bool Ended() const { return m_state == State::Idle; }
    // Moves on; Idle ends the attempt for good. Announced through Changed
    // from the event loop, never from inside this call.
    void SetState(State state);

    // Fires the attempt's token (it also ends the session layer's attempt)
    // and marks the attempt cancelled for good. The first cancel decides
    // whether it was the user's own.
    void Cancel(bool byUser);
    bool Cancelled() const { return m_cancelled; }
    bool CancelledByUser() const { return m_cancelled && m_byUser; }
    const Http::CancelToken& Token() const { return m_token; }

    // Completes once the attempt has ended.
    static QCoro::Task<void> WaitEnded(std::shared_ptr<ConnectAttempt> attempt);

Q_SIGNALS:
    // The state moved on or the attempt was cancelled.
    void Changed();

private:
    void Announce();

    uint64_t m_id;
    State m_state = State::Connecting;
    bool m_cancelled = false;
    bool m_byUser = false;
    Http::CancelToken m_token = Http::CancelToken::Create();
};

} // namespace HDS::Client::Views
