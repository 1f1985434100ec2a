// The manifest format, its reader and writer, the file hash and the rule for
// safe entry names.

#include "Updater/Updater.h"

#include "Core/AppConfig.h"
#include "Json/JsonError.h"
#include "Json/LimitedSax.h"

#include <nlohmann/json.hpp>

// XXH3 compiled here, inlined into the hashing loop: through the shared
// library it ran at three quarters of xxhsum's speed.
#define XXH_INLINE_ALL
#include <xxhash.h>

#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace HDS::Client {

namespace {

using OJson = nlohmann::ordered_json;
using namespace std::chrono;

// Deserialize applies both limits: the byte limit before parsing, the depth limit through
// LimitedSax while the text is parsed.
constexpr int kMaxDepth = 64;
constexpr size_t kMaxManifestBytes = 32u * 1024u * 1024u;
// 64 KiB: the buffer stays in the cache between the read and the hash; a
// 1 MiB one measured twice as slow.
constexpr size_t kHashBuffer = 65'536;

[[noreturn]] void Fail(const std::string& what, const std::string& problem)
{
    throw JsonError("update manifest: " + what + ": " + problem);
}

std::optional<std::string> OptString(const OJson& v, const std::string& what)
{
    if (v.is_null()) return std::nullopt;
    if (!v.is_string()) Fail(what, "expected a string or null");
    return v.get<std::string>();
}

// nlohmann::json keeps a parsed non-negative integer as unsigned and a negative one as signed,
// hence the two branches. 9223372036854775807 passes; one more is refused instead of wrapping to a
// negative number. 5.0 is a floating-point number and is refused as well.
int64_t Int64(const OJson& v, const std::string& what)
{
    if (v.is_number_unsigned()) {
        const auto u = v.get<uint64_t>();
        if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) Fail(what, "number out of range");
        return static_cast<int64_t>(u);
    }
    if (v.is_number_integer()) return v.get<int64_t>();
    Fail(what, "expected an integer number");
}

// Decodes each sequence to its code point, so that the value itself can be judged and not just the
// bit patterns. C3 A9 starts with 3, then 3 << 6 | 0x29 gives 0xE9, which passes.
bool IsValidUtf8(std::string_view s)
{
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        int len = 0;
        uint32_t cp = 0;
        if ((c & 0xE0) == 0xC0) len = 2, cp = c & 0x1F;
        else if ((c & 0xF0) == 0xE0) len = 3, cp = c & 0x0F;
        else if ((c & 0xF8) == 0xF0) len = 4, cp = c & 0x07;
        else return false;
        if (i + len > n) return false;
        for (int k = 1; k < len; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Only the shortest form is accepted: C0 80 decodes to 0 from two bytes and is refused.
        // Without this test one name could be spelled as several different byte strings.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000)) return false;
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

// Reads exactly count digits, with no sign or space, and checks the length itself, so
// ParseTimestamp may call it with a position past the end. When it returns false, out may hold
// part of a number.
bool Digits(std::string_view s, size_t pos, size_t count, int& out)
{
    if (pos + count > s.size()) return false;
    out = 0;
    for (size_t i = pos; i < pos + count; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        out = out * 10 + (s[i] - '0');
    }
    return true;
}

} // namespace

// ---- FileMap

bool Updater::FileMap::Add(std::string key, FileItem item)
{
    if (m_index.count(key)) return false;
    // The index maps a key to its position in m_entries, and the size before appending is the
    // position the new entry gets. The key is copied here and moved only in the next line; the
    // other way round a moved-from string would be indexed.
    m_index.emplace(key, m_entries.size());
    m_entries.emplace_back(std::move(key), std::move(item));
    return true;
}

// Unlike Add, this replaces the item of a known key, and the key keeps its old position.
void Updater::FileMap::Set(std::string key, FileItem item)
{
    if (auto it = m_index.find(key); it != m_index.end()) {
        m_entries[it->second].second = std::move(item);
        return;
    }
    Add(std::move(key), std::move(item));
}

const Updater::FileItem* Updater::FileMap::Find(const std::string& key) const
{
    auto it = m_index.find(key);
    return it == m_index.end() ? nullptr : &m_entries[it->second].second;
}

// ---- names, hash

Updater::Timestamp Updater::ZeroTimestamp()
{
    return Timestamp(sys_days(year{1} / January / 1).time_since_epoch());
}

QString Updater::PackageName() { return AppConfig::UpdatePackage(); }

// Matches an ending after a dot, in upper or lower case: "app.LOG" and "a.json" match,
// "a.json.bak" and "config" do not. ScanFiles leaves matching files out of the package. The
// pattern is compiled once, on first use.
const QRegularExpression& Updater::ExclusionPattern()
{
    static const QRegularExpression pattern(QStringLiteral("\\.(pdb|exp|log|config|xml|lib|json|bat|ini)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// Accepts only names that stay below the folder they are joined to, as InstallUpdate joins
// manifest keys to the application folder. "lib/x.so" passes. "../x", "a//b" and "a/" do not, the
// last because an empty segment follows its slash. "..x" passes, since only whole segments of one
// or two dots are refused.
bool Updater::IsSafeEntryName(std::string_view name)
{
    if (name.empty() || name.front() == '/' || !IsValidUtf8(name)) return false;
    if (name.find('\0') != std::string_view::npos || name.find('\\') != std::string_view::npos) return false;
    size_t start = 0;
    for (;;) {
        const size_t slash = name.find('/', start);
        const std::string_view seg = name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (seg.empty() || seg == "." || seg == "..") return false;
        if (slash == std::string_view::npos) return true;
        start = slash + 1;
    }
}

// Fills the text from the right, four bits a step, so leading zeros stay: 0x1F gives
// "000000000000001F".
std::string Updater::FormatHash(uint64_t digest)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out(16, '0');
    for (int i = 15; i >= 0; --i) {
        out[i] = hex[digest & 0xF];
        digest >>= 4;
    }
    return out;
}

// XXH3_createState makes its own aligned allocation, so the state must go back through
// XXH3_freeState; the default delete of unique_ptr would not fit.
struct Updater::Hasher::State {
    std::unique_ptr<XXH3_state_t, decltype(&XXH3_freeState)> xxh{XXH3_createState(), &XXH3_freeState};
};

Updater::Hasher::Hasher() : m_state(std::make_unique<State>())
{
    if (!m_state->xxh) throw std::bad_alloc();
    Reset();
}

// Defaulted here, where State is a complete type; unique_ptr cannot destroy it where it is only
// declared.
Updater::Hasher::~Hasher() = default;

void Updater::Hasher::Reset()
{
    if (XXH3_64bits_reset(m_state->xxh.get()) != XXH_OK) throw std::bad_alloc();
}

void Updater::Hasher::Update(const void* data, size_t size) { XXH3_64bits_update(m_state->xxh.get(), data, size); }

std::string Updater::Hasher::Hex() const { return FormatHash(XXH3_64bits_digest(m_state->xxh.get())); }

std::string Updater::GetXxHash3(const std::string& path, int64_t& size)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "Cannot open " + path);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) throw std::system_error(errno, std::generic_category(), "Cannot read " + path);
    if (!S_ISREG(st.st_mode)) throw std::system_error(EINVAL, std::generic_category(), "Not a regular file: " + path);
    Hasher hasher;
    // One buffer per thread, kept across calls: hashing many files allocates it once, and two
    // threads do not share it.
    thread_local std::unique_ptr<char[]> buffer(new char[kHashBuffer]);
    for (;;) {
        const ssize_t n = ::read(fd, buffer.get(), kHashBuffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), "Cannot read " + path);
        }
        if (n == 0) break;
        hasher.Update(buffer.get(), static_cast<size_t>(n));
    }
    size = static_cast<int64_t>(st.st_size);
    return hasher.Hex();
}

// ---- timestamps

std::string Updater::UpdaterJson::FormatTimestamp(Timestamp t)
{
    // floor rounds towards the past also before 1970, so rest is never negative and the time of
    // day stays between 00:00:00 and 23:59:59.9999999. A plain duration_cast would round towards
    // zero.
    const auto day = floor<days>(t);
    const year_month_day ymd{sys_days(day.time_since_epoch())};
    Ticks rest = t - day;
    const auto h = duration_cast<hours>(rest);
    rest -= h;
    const auto m = duration_cast<minutes>(rest);
    rest -= m;
    const auto s = duration_cast<seconds>(rest);
    rest -= s;
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), static_cast<int>(h.count()),
                  static_cast<int>(m.count()), static_cast<int>(s.count()));
    std::string out = text;
    // A tick is 100 ns, hence seven decimals. 5000000 ticks end as ".5"; 1200 ticks are padded to
    // "0001200" and end as ".00012". A whole second gets no fraction.
    if (rest.count() > 0) {
        char frac[16];
        std::snprintf(frac, sizeof frac, "%07lld", static_cast<long long>(rest.count()));
        std::string f = frac;
        while (!f.empty() && f.back() == '0') f.pop_back();
        out += '.' + f;
    }
    return out + 'Z';
}

// Takes a date alone or a date with a time, in which seconds, fraction and zone are optional. A
// date alone means midnight, and a time without a zone is taken as it stands, the same as with Z.
std::optional<Updater::Timestamp> Updater::UpdaterJson::ParseTimestamp(std::string_view s)
{
    int y = 0, mo = 0, d = 0;
    if (!Digits(s, 0, 4, y) || s.size() < 10 || s[4] != '-' || !Digits(s, 5, 2, mo) || s[7] != '-' || !Digits(s, 8, 2, d))
        return std::nullopt;
    const year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
    if (y < 1 || !ymd.ok()) return std::nullopt;
    Timestamp t(sys_days(ymd).time_since_epoch());
    size_t i = 10;
    if (i == s.size()) return t;
    if (s[i] != 'T') return std::nullopt;
    int hh = 0, mm = 0, ss = 0;
    if (!Digits(s, i + 1, 2, hh) || i + 3 >= s.size() || s[i + 3] != ':' || !Digits(s, i + 4, 2, mm)) return std::nullopt;
    i += 6;
    if (i < s.size() && s[i] == ':') {
        if (!Digits(s, i + 1, 2, ss)) return std::nullopt;
        i += 3;
        if (i < s.size() && s[i] == '.') {
            ++i;
            const size_t start = i;
            int64_t frac = 0;
            while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
                // Digits after the seventh are read but dropped, and more than 16 are refused.
                // ".12" gives 12, and five added zeros make it 1200000 ticks, which is 0.12
                // seconds.
                if (i - start < 7) frac = frac * 10 + (s[i] - '0');
                ++i;
            }
            const size_t count = i - start;
            if (count == 0 || count > 16) return std::nullopt;
            for (size_t k = count; k < 7; ++k) frac *= 10;
            t += Ticks(frac);
        }
    }
    if (hh > 23 || mm > 59 || ss > 59) return std::nullopt;
    t += hours(hh) + minutes(mm) + seconds(ss);
    if (i < s.size()) {
        if (s[i] == 'Z') {
            ++i;
        } else if (s[i] == '+' || s[i] == '-') {
            int oh = 0, om = 0;
            if (!Digits(s, i + 1, 2, oh) || i + 3 >= s.size() || s[i + 3] != ':' || !Digits(s, i + 4, 2, om) || oh > 14
                || om > 59)
                return std::nullopt;
            // The result is UTC: 12:00+02:00 becomes 10:00.
            const auto offset = hours(oh) + minutes(om);
            t = s[i] == '+' ? t - offset : t + offset;
            i += 6;
        } else {
            return std::nullopt;
        }
    }
    if (i != s.size()) return std::nullopt;
    // The offset can carry a valid date over the year limits: 9999-12-31T23:30-01:00 lands in year
    // 10000, which the four-digit year of the format cannot hold.
    const int outYear = static_cast<int>(year_month_day{floor<days>(sys_time<Ticks>(t.time_since_epoch()))}.year());
    if (outYear < 1 || outYear > 9999) return std::nullopt;
    return t;
}

// ---- reader and writer

const Updater::UpdaterJson& Updater::UpdaterJson::Default()
{
    static const UpdaterJson instance;
    return instance;
}

// ordered_json writes keys in the order of insertion, so the fields come out as set here and the
// files in the order of the FileMap. An absent version, build, hash or package is written as null,
// which Deserialize reads back as absent.
std::string Updater::UpdaterJson::Serialize(const Manifest& m) const
{
    OJson j = OJson::object();
    j["version"] = m.version ? OJson(*m.version) : OJson(nullptr);
    j["build"] = m.build ? OJson(*m.build) : OJson(nullptr);
    j["datetime"] = FormatTimestamp(m.datetime);
    j["size"] = m.size;
    if (m.package) {
        OJson files = OJson::object();
        for (const auto& [key, item] : *m.package) {
            OJson f = OJson::object();
            f["size"] = item.size;
            f["hash"] = item.hash ? OJson(*item.hash) : OJson(nullptr);
            files[key] = std::move(f);
        }
        j["package"] = std::move(files);
    } else {
        j["package"] = nullptr;
    }
    return j.dump(2, ' ', true, OJson::error_handler_t::replace);
}

// An empty result means that the document was the JSON value null; malformed content throws
// JsonError instead. Unknown names are skipped, and names that are absent leave the defaults of
// Manifest in place.
std::optional<Updater::Manifest> Updater::UpdaterJson::Deserialize(std::string_view text) const
{
    if (text.size() > kMaxManifestBytes) Fail("document", "larger than " + std::to_string(kMaxManifestBytes) + " bytes");
    OJson root;
    bool tooDeep = false;
    std::string error;
    if (!LimitedSax<OJson>::Parse(text, root, kMaxDepth, tooDeep, error)) {
        if (tooDeep) Fail("document", "nesting deeper than " + std::to_string(kMaxDepth) + " levels");
        Fail("document", error.empty() ? std::string("malformed JSON") : error);
    }
    if (root.is_null()) return std::nullopt;
    if (!root.is_object()) Fail("document", "expected an object");

    Manifest m;
    for (const auto& [name, value] : root.items()) {
        if (name == "version") {
            m.version = OptString(value, "version");
        } else if (name == "build") {
            m.build = OptString(value, "build");
        } else if (name == "datetime") {
            if (!value.is_string()) Fail("datetime", "expected a string");
            const auto t = ParseTimestamp(value.get_ref<const std::string&>());
            if (!t) Fail("datetime", "not an ISO 8601 date and time");
            m.datetime = *t;
        } else if (name == "size") {
            m.size = Int64(value, "size");
        } else if (name == "package") {
            if (value.is_null()) {
                // An explicit null means that there is no file list, unlike {}, which gives an
                // empty one.
                m.package.reset();
                continue;
            }
            if (!value.is_object()) Fail("package", "expected an object or null");
            FileMap files;
            for (const auto& [key, entry] : value.items()) {
                // Checked before the key goes into later messages or into the map, so a manifest
                // read here holds only names that stay below the folder they are joined to.
                if (!IsSafeEntryName(key)) Fail("package", "unsafe file name");
                if (!entry.is_object()) Fail("package/" + key, "expected an object");
                FileItem item;
                for (const auto& [field, v] : entry.items()) {
                    if (field == "size") item.size = Int64(v, "package/" + key + "/size");
                    else if (field == "hash") item.hash = OptString(v, "package/" + key + "/hash");
                }
                files.Set(key, std::move(item));
            }
            m.package = std::move(files);
        }
    }
    return m;
}

} // namespace HDS::Client
