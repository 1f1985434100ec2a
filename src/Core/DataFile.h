#pragma once
// A file of the program's own that holds one MessagePack value (config.dat,
// login.dat): read as a whole, written atomically, and kept aside instead of
// overwritten when its content cannot be read.

#include <QByteArray>
#include <QString>

#include <msgpack.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>

namespace HDS::Client {

class DataFile {
public:
    enum class State { Missing, Read, Damaged };

    // The content does not have the expected form.
    class FormatError : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    struct Content {
        State state = State::Missing;
        QByteArray bytes;             // the whole file, when it was read
        msgpack::object_handle value; // its first value, when it decoded
        QString error;                // why it is damaged
    };

    // Reads the file and decodes its first MessagePack value; bytes after it
    // are ignored.
    static Content Read(const QString& path);

    // Decodes the first MessagePack value of bytes; throws FormatError.
    static msgpack::object_handle Decode(const QByteArray& bytes);

    // Replaces the file with bytes in one step: a crash or a full disk leaves
    // either the old file or the new one, never a part.
    static bool WriteAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr);

    // Renames a damaged file to path + ".bad" (or ".bad.N" when that exists),
    // so that a later write does not destroy it. Returns the new name, or
    // nothing when the file could not be moved.
    static std::optional<QString> KeepAside(const QString& path);

    // The path of name inside folder: appended directly when the folder ends
    // with "/", the bare name for an empty folder.
    static QString Join(const QString& folder, const QString& name);

    // Strict value readers: any other MessagePack type throws FormatError.
    static bool ReadFlag(const msgpack::object& o);
    static int32_t ReadInt32(const msgpack::object& o);
    static std::optional<QString> ReadText(const msgpack::object& o);
    static QByteArray ReadKey(const msgpack::object& o);

    // Writers in the shortest MessagePack forms.
    template <class Stream> static void WriteText(msgpack::packer<Stream>& pk, const std::optional<QString>& text)
    {
        if (!text) {
            pk.pack_nil();
            return;
        }
        const QByteArray utf8 = text->toUtf8();
        pk.pack_str(static_cast<uint32_t>(utf8.size()));
        pk.pack_str_body(utf8.constData(), static_cast<uint32_t>(utf8.size()));
    }
    template <class Stream> static void WriteKey(msgpack::packer<Stream>& pk, const char* key)
    {
        const auto n = static_cast<uint32_t>(std::char_traits<char>::length(key));
        pk.pack_str(n);
        pk.pack_str_body(key, n);
    }
};

} // namespace HDS::Client
