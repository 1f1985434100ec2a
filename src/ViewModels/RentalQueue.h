#pragma once
// The program's place in the rental queue: the entry's token that the service
// handed out and the cancellation of the join and of the poll loop made for
// it. It outlives the rental screen (the screen shows the entry, it does not
// own it), so the entry is left at the service whatever ends the wait: the
// user's cancel, closing the screen (also while the join is on the wire), or
// signing out, which leaves it before the service forgets the sign-in. One
// instance on the UI thread, for the life of the process.

#include "Client/Client.h"
#include "Net/Http/CancelToken.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>

namespace HDS::Client::ViewModels {

class RentalQueue : public QObject {
    Q_OBJECT
public:
    // How long leaving waits for a join still on the wire before cutting it.
    static constexpr std::chrono::milliseconds JoinWaitLimit{5000};

    static RentalQueue* Instance();

    // One join and the poll loop that follows it.
    struct Entry {
        uint64_t id = 0;
        Http::CancelToken cancel;
    };
    // A new entry with a cancellation of its own; an earlier one is replaced
    // without being cancelled.
    Entry Begin();
    // The entry has not been left (or replaced) since it began.
    bool IsCurrent(const Entry& entry) const { return entry.id == m_current; }
    // Joins for the entry and keeps the token that comes back, even with an
    // error. An entry left while its join ran is left at the service as soon
    // as the token arrives.
    QCoro::Task<Client::JoinResult> Join(Entry entry, int32_t type);
    // The service has given the entry up, or made it a session: the token is
    // forgotten without a request.
    void Release(const Entry& entry);
    // Leaves the current entry: a join still on the wire is waited for (at
    // most JoinWaitLimit) and its entry left when it answers, the poll loop
    // and its pause end, and a held token is cancelled at the service.
    // Completes once the service has answered, also when another leave took
    // the token and its cancel is still on the wire (sign-out must not
    // overtake it). `why` goes to the log.
    QCoro::Task<void> Leave(QString why);

    const QString& Token() const { return m_token; }
    bool Joining() const { return m_joining > 0; }
    // A cancel is on the wire.
    bool Leaving() const { return m_leaving > 0; }

Q_SIGNALS:
    // No join is on the wire any more.
    void JoinsEnded();
    // No cancel is on the wire any more.
    void LeavesEnded();

private:
    RentalQueue();

    uint64_t m_current = 0;
    Http::CancelToken m_cancel;
    QString m_token;
    int m_joining = 0;
    int m_leaving = 0;
};

} // namespace HDS::Client::ViewModels
