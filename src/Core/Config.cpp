/*
 * Turns the settings into MessagePack and back by walking each section's Fields() list, and moves
 * them between memory and disk. Loading builds a fresh ConfigData and assigns it to the shared
 * object only once the whole file has parsed. Both kinds of save serialise that object and end in
 * WriteFile, which checks the file it is about to replace. Background writes share one worker
 * thread, which Save drains before it writes on the caller's thread.
 */
#include "Core/Config.h"

#include "Core/DataFile.h"
#include "Core/Log.h"
#include "Core/UserData.h"

#include <QFileInfo>
#include <QThreadPool>

#include <type_traits>

namespace HDS::Client {

namespace {

// True for a type whose Fields() accepts a generic visitor; this steers sections to the recursive
// overloads and plain values to the others.
template <class T> constexpr bool kIsSection = requires(T& t) { t.Fields([](const char*, auto&) {}); };

// Number of members a section (or the root) lists.
template <class T> uint32_t FieldCount(T& t)
{
    uint32_t n = 0;
    t.Fields([&](const char*, auto&) { ++n; });
    return n;
}

struct Writer {
    msgpack::packer<msgpack::sbuffer>& pk;

    void Value(bool v) { v ? pk.pack_true() : pk.pack_false(); }
    void Value(int32_t v) { pk.pack_int32(v); }
    void Value(const std::optional<QString>& v) { DataFile::WriteText(pk, v); }
    template <class T> requires kIsSection<T> void Value(T& section)
    {
        // MessagePack puts the entry count ahead of the entries, so the members are counted in a
        // separate pass first; _Video, for one, gives 9.
        pk.pack_map(FieldCount(section));
        section.Fields([&](const char* key, auto& member) {
            DataFile::WriteKey(pk, key);
            Value(member);
        });
    }
};

void ReadValue(const msgpack::object& o, bool& out) { out = DataFile::ReadFlag(o); }
void ReadValue(const msgpack::object& o, int32_t& out) { out = DataFile::ReadInt32(o); }
void ReadValue(const msgpack::object& o, std::optional<QString>& out) { out = DataFile::ReadText(o); }

// A map read into a freshly defaulted object: known keys are stored (the later
// of two equal keys wins), unknown keys are skipped whatever their value.
template <class T> requires kIsSection<T> void ReadValue(const msgpack::object& o, T& out)
{
    // Starting from defaults means a repeated section replaces the earlier one instead of merging:
    // "video" with width 1280, then "video" with height 720, ends as 1920 by 720. A throw below
    // leaves out untouched.
    T value{};
    if (o.type == msgpack::type::NIL) {
        out = value;
        return;
    }
    if (o.type != msgpack::type::MAP) throw DataFile::FormatError("a map was expected");
    for (uint32_t i = 0; i < o.via.map.size; ++i) {
        const auto& kv = o.via.map.ptr[i];
        const QByteArray key = DataFile::ReadKey(kv.key);
        value.Fields([&](const char* name, auto& member) {
            if (key == name) ReadValue(kv.val, member);
        });
    }
    out = value;
}

} // namespace

QByteArray Config::ConfigData::Serialize() const
{
    msgpack::sbuffer buf;
    msgpack::packer<msgpack::sbuffer> pk(buf);
    Writer w{pk};
    // Fields() is not const because the reader stores through it; the Writer only reads the
    // members, so the cast changes nothing.
    w.Value(const_cast<ConfigData&>(*this));
    return QByteArray(buf.data(), static_cast<qsizetype>(buf.size()));
}

Config::ConfigData Config::ConfigData::Deserialize(const QByteArray& bytes)
{
    // The handle owns the memory that root points into, so it must outlive the ReadValue call.
    const auto handle = DataFile::Decode(bytes);
    const msgpack::object& root = handle.get();
    // ReadValue would accept a nil root as all defaults, so it has to be refused here.
    if (root.type == msgpack::type::NIL) throw DataFile::FormatError("the settings are nil");
    ConfigData data;
    ReadValue(root, data);
    return data;
}

Config::ConfigData& Config::Data()
{
    static ConfigData data;
    return data;
}

QString Config::FilePath() { return DataFile::Join(UserData::ProfileDir(), QString::fromLatin1(FILENAME)); }

void Config::Load() { LoadFile(FilePath()); }

namespace {
// One worker: the writes run one at a time, in the order they were asked for.
QThreadPool& SaveWorker()
{
    // The pool is never deleted, so no static destructor tears it down at process exit; pending
    // writes are waited for explicitly.
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool();
        p->setMaxThreadCount(1);
        p->setExpiryTimeout(-1);
        return p;
    }();
    return *pool;
}
} // namespace

bool Config::Save()
{
    WaitForBackgroundSaves();
    return SaveFile(FilePath());
}

void Config::SaveInBackground()
{
    QString path = FilePath();
    QByteArray bytes = Data().Serialize();
    SaveWorker().start([path = std::move(path), bytes = std::move(bytes)] { WriteFile(path, bytes); });
}

void Config::WaitForBackgroundSaves() { SaveWorker().waitForDone(); }

void Config::LoadFile(const QString& path)
{
    const auto content = DataFile::Read(path);
    if (content.state == DataFile::State::Missing) return;
    if (content.state == DataFile::State::Read) {
        try {
            Data() = ConfigData::Deserialize(content.bytes);
            return;
        } catch (const DataFile::FormatError& e) {
            Log::Warn("User settings {0} cannot be read ({1}); defaults are used and the file is kept aside at the next save",
                      path, e.what());
            return;
        }
    }
    Log::Warn("User settings {0} cannot be read ({1}); defaults are used and the file is kept aside at the next save",
              path, content.error);
}

bool Config::SaveFile(const QString& path) { return WriteFile(path, Data().Serialize()); }

bool Config::WriteFile(const QString& path, const QByteArray& bytes)
{
    // A file that does not read as settings is someone's data we do not
    // understand (or a damaged copy worth a look): move it, never overwrite it.
    const auto existing = DataFile::Read(path);
    bool readable = existing.state == DataFile::State::Missing;
    if (existing.state == DataFile::State::Read) {
        try {
            // Only whether this throws matters. State::Read just means the bytes decode as
            // MessagePack: a file holding the integer 5 gets this far, fails as "a map was
            // expected" and is moved aside.
            ConfigData::Deserialize(existing.bytes);
            readable = true;
        } catch (const DataFile::FormatError&) {
        }
    }
    if (!readable) {
        const auto aside = DataFile::KeepAside(path);
        if (!aside) {
            Log::Warn("User settings not saved: the unreadable {0} could not be moved aside", path);
            return false;
        }
        Log::Warn("Kept the unreadable user settings {0} as {1}", path, *aside);
    }
    QString error;
    if (!DataFile::WriteAtomically(path, bytes, &error)) {
        Log::Warn("User settings not saved to {0}: {1}", path, error);
        return false;
    }
    return true;
}

} // namespace HDS::Client
