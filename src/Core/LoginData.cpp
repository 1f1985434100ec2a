#include "Core/LoginData.h"

#include "Core/CredentialStore.h"
#include "Core/DataFile.h"
#include "Core/Log.h"
#include "Core/UserData.h"

#include <QFileInfo>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <functional>

namespace HDS::Client {

QString LoginData::FromBase64(const std::optional<QString>& text)
{
    if (!text || text->isEmpty()) return QString();
    const auto decoded = QByteArray::fromBase64Encoding(text->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return QString();
    return QString::fromUtf8(*decoded);
}

std::optional<QString> LoginData::ToBase64(const QString& text)
{
    if (text.isEmpty()) return std::nullopt;
    return QString::fromLatin1(text.toUtf8().toBase64());
}

QString LoginData::FilePath() { return DataFile::Join(UserData::RootDir(), QString::fromLatin1(FILENAME)); }

QString LoginData::StoreKey(const QString& path)
{
    return QStringLiteral("login:") + QFileInfo(path).absolutePath();
}

QByteArray LoginData::Serialize() const
{
    msgpack::sbuffer buf;
    msgpack::packer<msgpack::sbuffer> pk(buf);
    pk.pack_array(3);
    DataFile::WriteText(pk, Base64Username);
    pk.pack_nil();
    RememberPassword ? pk.pack_true() : pk.pack_false();
    return QByteArray(buf.data(), static_cast<qsizetype>(buf.size()));
}

LoginData LoginData::Deserialize(const QByteArray& bytes)
{
    const auto handle = DataFile::Decode(bytes);
    const msgpack::object& o = handle.get();
    LoginData d;
    if (o.type == msgpack::type::NIL) return d;
    if (o.type != msgpack::type::ARRAY) throw DataFile::FormatError("an array was expected");
    const auto n = o.via.array.size;
    if (n > 0) d.Base64Username = DataFile::ReadText(o.via.array.ptr[0]);
    if (n > 1) d.Base64Password = DataFile::ReadText(o.via.array.ptr[1]);
    if (n > 2) d.RememberPassword = DataFile::ReadFlag(o.via.array.ptr[2]);
    return d;
}

QCoro::Task<LoginData> LoginData::Open() { return Open(FilePath()); }

QCoro::Task<LoginData> LoginData::Open(QString path)
{
    LoginData d;
    // The disk is read on a worker: the caller's thread (the UI thread) goes
    // on meanwhile.
    struct FileRead {
        DataFile::State state;
        QByteArray bytes;
        QString error;
    };
    // Named, not temporaries of the co_await expression: g++ 12 destroys
    // such temporaries twice.
    std::function<FileRead()> read = [path] {
        DataFile::Content c = DataFile::Read(path);
        return FileRead{c.state, std::move(c.bytes), std::move(c.error)};
    };
    QFuture<FileRead> reading = QtConcurrent::run(QThreadPool::globalInstance(), std::move(read));
    const FileRead content = co_await reading;
    bool damaged = content.state == DataFile::State::Damaged;
    QString error = content.error;
    if (content.state == DataFile::State::Read) {
        try {
            LoginData read = Deserialize(content.bytes);
            d.Base64Username = std::move(read.Base64Username);
            d.Base64Password = std::move(read.Base64Password);
            d.RememberPassword = read.RememberPassword;
        } catch (const DataFile::FormatError& e) {
            damaged = true;
            error = QString::fromUtf8(e.what());
        }
    }
    if (damaged) Log::Warn("Saved login {0} cannot be read ({1}); it is kept aside when the login is next saved", path, error);

    d.m_path = path;
    d.m_disposed = false;
    d.m_fileDamaged = damaged;
    d.m_fileHeldPassword = d.Base64Password.has_value();
    d.m_loadedForm = d.Serialize();
    if (!d.Base64Password) {
        const auto stored = co_await CredentialStore::Read(StoreKey(path));
        if (stored.status == CredentialStore::Status::Found) {
            d.m_storedPassword = stored.value;
            // A readable file that says "do not remember" wins over an entry
            // whose removal failed earlier: the entry goes at Dispose.
            if (content.state != DataFile::State::Read || damaged || d.RememberPassword) d.Base64Password = stored.value;
        } else if (stored.status == CredentialStore::Status::Unavailable) {
            Log::Warn("The credential store cannot be read: {0}", stored.error);
            d.m_storeUnread = true;
        }
    } else {
        d.m_storedPassword = std::nullopt;
    }
    co_return d;
}

LoginData::LoginData(LoginData&& o) noexcept
    : Base64Username(std::move(o.Base64Username)), Base64Password(std::move(o.Base64Password)),
      RememberPassword(o.RememberPassword), m_path(std::move(o.m_path)), m_disposed(o.m_disposed),
      m_loadedForm(std::move(o.m_loadedForm)), m_storedPassword(std::move(o.m_storedPassword)),
      m_fileHeldPassword(o.m_fileHeldPassword), m_fileDamaged(o.m_fileDamaged), m_storeUnread(o.m_storeUnread)
{
    o.m_disposed = true;
}

LoginData::~LoginData()
{
    if (m_disposed) return;
    // The save awaits the credential store: it goes on in the background
    // with the record moved into it.
    [](LoginData record) -> QCoro::Task<void> { co_await record.Dispose(); }(LoginData(std::move(*this)));
}

QCoro::Task<LoginData::SaveResult> LoginData::Dispose()
{
    if (m_disposed) co_return SaveResult::Saved;
    m_disposed = true;

    SaveResult result = SaveResult::Saved;
    const QString key = StoreKey(m_path);
    // With remembering off, a store that could not be read may still hold a
    // password the user no longer wants kept: ask it to remove the entry.
    const bool mayHoldUnwanted = m_storeUnread && !Base64Password && !RememberPassword;
    // The password goes to the credential store before login.dat changes, so
    // the file never claims a password that the store does not hold.
    if (Base64Password != m_storedPassword || m_fileHeldPassword || mayHoldUnwanted) {
        // One named task per branch: g++ 12 destroys the result of a
        // co_await inside a conditional expression twice.
        CredentialStore::ChangeResult change;
        if (Base64Password) {
            QCoro::Task<CredentialStore::ChangeResult> writing = CredentialStore::Write(key, *Base64Password);
            change = co_await std::move(writing);
        } else {
            QCoro::Task<CredentialStore::ChangeResult> removing = CredentialStore::Remove(key);
            change = co_await std::move(removing);
        }
        if (!change.ok) {
            Log::Warn(Base64Password ? "The password could not be remembered: {0}"
                                     : "The remembered password could not be removed: {0}",
                      change.error);
            result = SaveResult::PasswordNotRemembered;
            // A password that only login.dat holds stays there until the
            // store can take it.
            if (m_fileHeldPassword) co_return result;
        }
    }

    const QByteArray form = Serialize();
    if (form == m_loadedForm && !m_fileHeldPassword) co_return result;
    // The file is replaced on a worker, like it is read.
    const QString path = m_path;
    const bool damaged = m_fileDamaged;
    std::function<bool()> write = [path, damaged, form] {
        if (damaged && QFileInfo::exists(path)) {
            const auto aside = DataFile::KeepAside(path);
            if (!aside) {
                Log::Warn("Saved login not written: the unreadable {0} could not be moved aside", path);
                return false;
            }
            Log::Warn("Kept the unreadable saved login {0} as {1}", path, *aside);
        }
        QString error;
        if (!DataFile::WriteAtomically(path, form, &error)) {
            Log::Warn("Saved login not written to {0}: {1}", path, error);
            return false;
        }
        return true;
    };
    QFuture<bool> writing = QtConcurrent::run(QThreadPool::globalInstance(), std::move(write));
    const bool written = co_await writing;
    if (!written) co_return SaveResult::FileNotWritten;
    co_return result;
}

} // namespace HDS::Client
