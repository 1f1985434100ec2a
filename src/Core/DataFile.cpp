#include "Core/DataFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <limits>

namespace HDS::Client {

namespace {
// The program's own files are small; these bounds keep a damaged or hostile
// file from making the decoder allocate without limit.
constexpr qint64 kMaxFileBytes = 1 << 20;
constexpr std::size_t kMaxDepth = 64;

// Every item takes at least one byte, so the bytes at hand bound every count
// and size: a value the file really holds is never refused (an unknown key
// is skipped whatever its type and size), while a header that claims more
// than the file can hold fails before the decoder reserves room for it.
msgpack::unpack_limit LimitsFor(std::size_t bytes)
{
    // A map entry takes at least two bytes (its key and its value).
    return msgpack::unpack_limit(bytes, bytes / 2, bytes, bytes, bytes, kMaxDepth);
}
} // namespace

QString DataFile::Join(const QString& folder, const QString& name)
{
    if (folder.isEmpty()) return name;
    if (folder.endsWith(QLatin1Char('/'))) return folder + name;
    return folder + QLatin1Char('/') + name;
}

msgpack::object_handle DataFile::Decode(const QByteArray& bytes)
{
    if (bytes.isEmpty()) throw FormatError("the file is empty");
    try {
        std::size_t offset = 0;
        const auto size = static_cast<std::size_t>(bytes.size());
        return msgpack::unpack(bytes.constData(), size, offset, nullptr, nullptr, LimitsFor(size));
    } catch (const msgpack::insufficient_bytes&) {
        throw FormatError("the value is cut short");
    } catch (const std::exception& e) {
        throw FormatError(std::string("the value does not decode: ") + e.what());
    }
}

DataFile::Content DataFile::Read(const QString& path)
{
    Content c;
    QFile f(path);
    if (!f.exists()) return c;
    if (!f.open(QIODevice::ReadOnly)) {
        c.state = State::Damaged;
        c.error = f.errorString();
        return c;
    }
    if (f.size() > kMaxFileBytes) {
        c.state = State::Damaged;
        c.error = QStringLiteral("the file is too large");
        return c;
    }
    c.bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        c.state = State::Damaged;
        c.error = f.errorString();
        return c;
    }
    try {
        c.value = Decode(c.bytes);
        c.state = State::Read;
    } catch (const FormatError& e) {
        c.state = State::Damaged;
        c.error = QString::fromUtf8(e.what());
    }
    return c;
}

bool DataFile::WriteAtomically(const QString& path, const QByteArray& bytes, QString* error)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        if (error) *error = f.errorString();
        return false;
    }
    if (f.write(bytes) != bytes.size()) {
        if (error) *error = f.errorString();
        f.cancelWriting();
        return false;
    }
    if (!f.commit()) {
        if (error) *error = f.errorString();
        return false;
    }
    return true;
}

std::optional<QString> DataFile::KeepAside(const QString& path)
{
    QString target = path + QStringLiteral(".bad");
    for (int n = 1; QFileInfo::exists(target); ++n) target = path + QStringLiteral(".bad.") + QString::number(n);
    if (!QFile::rename(path, target)) return std::nullopt;
    return target;
}

bool DataFile::ReadFlag(const msgpack::object& o)
{
    if (o.type != msgpack::type::BOOLEAN) throw FormatError("a flag was expected");
    return o.via.boolean;
}

int32_t DataFile::ReadInt32(const msgpack::object& o)
{
    if (o.type == msgpack::type::POSITIVE_INTEGER) {
        if (o.via.u64 > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
            throw FormatError("an integer is out of range");
        return static_cast<int32_t>(o.via.u64);
    }
    if (o.type == msgpack::type::NEGATIVE_INTEGER) {
        if (o.via.i64 < std::numeric_limits<int32_t>::min()) throw FormatError("an integer is out of range");
        return static_cast<int32_t>(o.via.i64);
    }
    throw FormatError("an integer was expected");
}

std::optional<QString> DataFile::ReadText(const msgpack::object& o)
{
    if (o.type == msgpack::type::NIL) return std::nullopt;
    if (o.type != msgpack::type::STR) throw FormatError("a text was expected");
    return QString::fromUtf8(o.via.str.ptr, static_cast<qsizetype>(o.via.str.size));
}

QByteArray DataFile::ReadKey(const msgpack::object& o)
{
    if (o.type != msgpack::type::STR) throw FormatError("a key is not a text");
    return QByteArray(o.via.str.ptr, static_cast<qsizetype>(o.via.str.size));
}

} // namespace HDS::Client
