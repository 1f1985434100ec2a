#pragma once
// The system's protected credential store for the user (the Secret Service on
// Linux, the keychain on macOS). The store answers over IPC and may take its
// time: every call is awaited, and the calling thread goes on serving its
// event loop meanwhile (no nested loop, no blocking wait). Use it from one
// thread (the UI thread).

#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>

namespace HDS::Client {

class CredentialStore {
public:
    // A store that does not answer in this time counts as unavailable.
    static constexpr std::chrono::milliseconds Timeout{10000};

    enum class Status { Found, NotFound, Unavailable };
    struct ReadResult {
        Status status = Status::Unavailable;
        QString value;
        QString error;
    };
    struct ChangeResult {
        bool ok = false;
        QString error; // why the store did not take the change
    };

    // Await on a thread that runs a Qt event loop.
    static QCoro::Task<ReadResult> Read(QString key);
    static QCoro::Task<ChangeResult> Write(QString key, QString value);
    // Removing an entry that does not exist succeeds.
    static QCoro::Task<ChangeResult> Remove(QString key);

    // Ends the calls still out (they report an unavailable store). Called at
    // exit.
    static void Shutdown();

    // The service name every entry of this program is filed under.
    static constexpr const char* Service = "HalvoraDesk";
};

} // namespace HDS::Client
