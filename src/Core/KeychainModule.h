#pragma once
// The credential store's jobs run in a library of this program of their own
// (built from Core/Keychain/ beside the program), which CredentialStore opens
// at its first use: qtkeychain and the D-Bus and Secret Service libraries
// under it are not loaded on the way to the first frame. Both sides are built
// together, with the same compiler and Qt.

#include <QObject>
#include <QString>

#include <functional>

namespace HDS::Client::KeychainModule {

enum class Operation { Read, Write, Remove };
enum class Error { None, EntryNotFound, Other };

struct Answer {
    Error error = Error::Other;
    QString errorText;
    QString value; // a read's text
};

// Starts one job of the store on the calling thread, filed under `service`
// and `key` (`value` is a write's text). `done` is called once, on that
// thread, when the store answers; the job then deletes itself. The returned
// object is the job: deleting it earlier ends the job without an answer. A job never falls back to a plain-text
// file.
using StartFunction = QObject* (*)(Operation operation, const QString& service, const QString& key,
                                   const QString& value, std::function<void(const Answer&)> done);

inline constexpr const char* FileName = "libhds_keychain.so";
inline constexpr const char* StartName = "hds_keychain_start";

} // namespace HDS::Client::KeychainModule
