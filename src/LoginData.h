#pragma once
// The saved login: the user name and the remember choice in login.dat in the
// data root (shared by every profile and instance), the remembered password
// in the system's credential store, never in the file.

#include <QByteArray>
#include <QString>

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
    // unreadable; the password comes from the credential store.
    static LoginData Open();
    static LoginData Open(const QString& path);

    LoginData(LoginData&&) noexcept;
    LoginData& operator=(LoginData&&) = delete;
    LoginData(const LoginData&) = delete;
    // Disposes the record when its user has not.
    ~LoginData();

    // Stores what changed since Open: the password into the credential store
    // first, then login.dat. A use that changed nothing writes nothing. Call
    // once; later calls do nothing and report Saved.
    SaveResult Dispose();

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
};

} // namespace HDS::Client
