#pragma once
// The system's protected credential store for the user (the Secret Service on
// Linux, the keychain on macOS), used synchronously from the UI thread.

#include <QString>

#include <chrono>
#include <optional>

namespace HDS::Client {

class CredentialStore {
public:
    // The store answers over IPC; a store that does not answer in this time
    // counts as unavailable instead of hanging the caller.
    static constexpr std::chrono::milliseconds Timeout{10000};

    enum class Status { Found, NotFound, Unavailable };
    struct ReadResult {
        Status status = Status::Unavailable;
        QString value;
        QString error;
    };

    static ReadResult Read(const QString& key);
    // False when the store did not take the value; error says why.
    static bool Write(const QString& key, const QString& value, QString* error = nullptr);
    // Removing an entry that does not exist succeeds.
    static bool Remove(const QString& key, QString* error = nullptr);

    // The service name every entry of this program is filed under.
    static constexpr const char* Service = "HalvoraDesk";
};

} // namespace HDS::Client
