#pragma once
// What the service client reports for the screens to react to. The client
// knows nothing of the screens: the view models subscribe at start-up, and
// each signal is emitted exactly where the client used to act, on the same
// thread and in the same order.

#include <QObject>
#include <QString>

#include <cstdint>

namespace HDS::Client {

class ClientReports : public QObject {
    Q_OBJECT
public:
    // The one instance; it lives on the UI thread.
    static ClientReports* Instance();

Q_SIGNALS:
    // A sign-in begins (the caller's thread, before anything is sent).
    void SignInStarting();
    // UI thread: the access has expired; the user is to be signed out.
    void AccessExpired();
    // UI thread: the account's balance from the event stream.
    void BalanceChanged(double amount);
    // UI thread: the session's usage from the event stream, in whole seconds
    // and the cost so far.
    void UsageChanged(double totalCost, qint64 remainingSeconds, qint64 usedSeconds);
    // The whole minutes left in the session, with every usage event. Emitted
    // off the UI thread, one at a time in the order of the events (the
    // notices it leads to may play a sound): subscribe with a direct
    // connection.
    void TimeLeft(int32_t minutes);

private:
    ClientReports() = default;
};

} // namespace HDS::Client
