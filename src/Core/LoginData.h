#pragma once
// The saved login: the user name and the remember choice in login.dat in the
// data root (shared by every profile and instance), the remembered password
// in the system's credential store, never in the file. Opening and saving
// await the credential store, which answers on its own thread: the caller's
// thread goes on meanwhile.

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace HDS::Client {

class LoginData {
public:
    static constexpr const char* FILENAME = "login.dat";

    std::optional<QString> Base64Username;
    std::optional<QString> Base64Password;
    bool RememberPassword = false;

    enum class SaveResult {
        Saved,                 // everything asked for is stored (or nothing needed storing)
        PasswordNotRemembered, // the credential store did not take the change of the password
        FileNotWritten,        // login.dat could not be written
    };

    // The stored record, or an empty one when the file is missing or
    // unreadable; the password comes from the credential store. A password
    // the store still holds after the user chose not to remember it (its
    // removal failed earlier) is not offered: the next Dispose removes it.
    static QCoro::Task<LoginData> Open();
    static QCoro::Task<LoginData> Open(QString path);

    LoginData(LoginData&&) noexcept;
    LoginData& operator=(LoginData&&) = delete;
    LoginData(const LoginData&) = delete;
    // Disposes the record when its user has not (in the background).
    ~LoginData();

    // Stores what changed since Open: the password into the credential store
    // first, then login.dat. A use that changed nothing writes nothing. With
    // remembering off, a store that could not be read at Open is asked to
    // remove the entry all the same. Call once, and keep the record alive
    // until it is done; later calls do nothing and report Saved.
    QCoro::Task<SaveResult> Dispose();

    QString Username() const { return FromBase64(Base64Username); }
    void SetUsername(const QString& value) { Base64Username = ToBase64(value); }
    QString Password() const { return FromBase64(Base64Password); }
    // Kept only while RememberPassword is on: set that first.
    void SetPassword(const QString& value) { Base64Password = RememberPassword ? ToBase64(value) : std::nullopt; }

    static QString FromBase64(const std::optional<QString>& text);
    static std::optional<QString> ToBase64(const QString& text);

    // The file form: [user name, nil, remember]; the password slot is always nil.
    QByteArray Serialize() const;
    // Reads the file form; throws DataFile::FormatError. A text in the
    // password slot (written by older builds) is read as the password.
    static LoginData Deserialize(const QByteArray& bytes);

    // login.dat in the data root.
    static QString FilePath();
    // The credential-store entry that belongs to the data root of path.
    static QString StoreKey(const QString& path);

private:
    LoginData() = default;

    QString m_path;
    bool m_disposed = true;
    // What Open found, to store only what changed.
    QByteArray m_loadedForm;
    std::optional<QString> m_storedPassword;
    bool m_fileHeldPassword = false;
    bool m_fileDamaged = false;
    // The credential store could not be read at Open: whether it holds a
    // password is unknown.
    bool m_storeUnread = false;
};

} // namespace HDS::Client
