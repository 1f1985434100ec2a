/*
 * Walks a ZIP archive from front to back over the pieces a callback hands out. Next() parses a
 * local header into m_entry, Read() inflates that entry's data into the caller's buffer, and
 * FinishEntry() compares sizes and CRC once the data has ended. All of them take bytes through
 * Fill() and share one position, m_pos, in the current piece, so each step must consume exactly
 * its own bytes or the next header is not found. Damage is thrown as Error.
 */
#include "Updater/ZipStreamReader.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

namespace HDS::Client {

namespace {

// Signatures as U32 returns them, low byte first: this one stands in the archive as the bytes 50
// 4B 03 04.
constexpr uint32_t kLocalHeader = 0x04034b50;
constexpr uint32_t kCentralHeader = 0x02014b50;
constexpr uint32_t kEndRecord = 0x06054b50;
constexpr uint32_t kZip64EndRecord = 0x06064b50;
constexpr uint32_t kDescriptor = 0x08074b50;
constexpr uint16_t kZip64Extra = 0x0001;

uint16_t U16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// The upper half is widened before the shift; a uint16_t would be promoted to int, and shifting it
// by 16 could overflow.
uint32_t U32(const unsigned char* p) { return U16(p) | static_cast<uint32_t>(U16(p + 2)) << 16; }
uint64_t U64(const unsigned char* p) { return U32(p) | static_cast<uint64_t>(U32(p + 4)) << 32; }

[[noreturn]] void Fail(const std::string& what) { throw ZipStreamReader::Error(what); }

} // namespace

struct ZipStreamReader::Inflater {
    z_stream z{};
    bool ready = false;
    Inflater()
    {
        // Negative window bits select raw Deflate, which is how ZIP stores it: no zlib header and
        // no checksum, so the CRC is computed separately in Read.
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK) throw std::bad_alloc();
        ready = true;
    }
    ~Inflater()
    {
        if (ready) inflateEnd(&z);
    }
    void Reset() { inflateReset(&z); }
};

ZipStreamReader::ZipStreamReader(Source source) : m_source(std::move(source)) {}
// Defined here because destroying m_inflater needs the complete Inflater type, which the header
// only declares.
ZipStreamReader::~ZipStreamReader() = default;

std::optional<std::string> ZipStreamReader::Refusal(const Entry& e)
{
    if (e.flags & 0x0001) return "is encrypted";
    // Flags 0x0808 leave 0 and pass; 0x2808 leaves 0x2000 and is refused with that number in the
    // text.
    if (const uint16_t other = e.flags & ~(DataDescriptorFlag | Utf8NameFlag)) {
        char text[64];
        std::snprintf(text, sizeof text, "uses general-purpose flags 0x%04X", other);
        return std::string(text);
    }
    // The low byte is the version (times ten); the high byte names a system.
    const unsigned version = e.versionNeeded & 0xFF;
    if (version > MaxVersionNeeded)
        return "needs ZIP version " + std::to_string(version / 10) + "." + std::to_string(version % 10);
    if (e.method == 8) return std::nullopt;
    // Stored data has no end marker of its own, so it passes only when the header itself says that
    // there is none.
    if (e.method == 0 && !e.SizesFollow() && e.compressedSize == 0 && e.size == 0) return std::nullopt;
    return "uses compression method " + std::to_string(e.method) + " (only Deflate is accepted for data)";
}

bool ZipStreamReader::Fill()
{
    // Both sizes start at 0, so the first call already asks the source. The end is remembered in
    // m_end, and the source is not called again after it returned 0.
    while (m_pos >= m_pieceSize) {
        if (m_end) return false;
        const char* data = nullptr;
        const size_t n = m_source(&data);
        if (n == 0) {
            m_end = true;
            return false;
        }
        m_piece = data;
        m_pieceSize = n;
        m_pos = 0;
    }
    return true;
}

// The returned pointer lies either in the current piece or in m_scratch, so it holds only until
// the next Take or Fill: callers decode or copy before they take more.
const unsigned char* ZipStreamReader::Take(size_t n, const char* what)
{
    if (!Fill()) Fail(std::string("the archive ends early (in ") + what + ")");
    if (m_pieceSize - m_pos >= n) {
        const auto* p = reinterpret_cast<const unsigned char*>(m_piece + m_pos);
        m_pos += n;
        return p;
    }
    // Spans pieces: gathered into one place.
    m_scratch.clear();
    // With 3 bytes left in the piece and n = 4, the first round appends 3 and the second appends 1
    // from the next piece.
    while (m_scratch.size() < n) {
        if (!Fill()) Fail(std::string("the archive ends early (in ") + what + ")");
        const size_t k = std::min(n - m_scratch.size(), m_pieceSize - m_pos);
        m_scratch.append(m_piece + m_pos, k);
        m_pos += k;
    }
    return reinterpret_cast<const unsigned char*>(m_scratch.data());
}

void ZipStreamReader::Need(size_t n, const char* what) { (void)Take(n, what); }

std::optional<ZipStreamReader::Entry> ZipStreamReader::Next()
{
    // The next header starts only after this entry's data and descriptor, so the rest is inflated
    // and checked, not jumped over. An unread entry that Refusal rejects therefore makes Next
    // throw.
    if (m_entry && !m_entryDone) {
        char sink[1 << 16];
        while (Read(sink, sizeof sink) > 0) {
        }
    }
    m_entry.reset();
    if (!Fill()) {
        if (!m_started) Fail("no data");
        Fail("the archive ends early (no central directory)");
    }
    const uint32_t signature = U32(Take(4, "a header"));
    // The signature's four bytes are already taken, so a caller must stop at this result; another
    // call would read on inside the directory.
    if (signature == kCentralHeader || signature == kEndRecord || signature == kZip64EndRecord) {
        m_started = true;
        return std::nullopt;
    }
    if (signature != kLocalHeader) Fail(m_started ? "unexpected data between entries" : "not a ZIP archive");
    m_started = true;

    // The rest of the fixed 30-byte header after its signature. Both lengths are decoded before
    // the name is taken, as that may invalidate h.
    const unsigned char* h = Take(26, "a local header");
    Entry e;
    e.versionNeeded = U16(h);
    e.flags = U16(h + 2);
    e.method = U16(h + 4);
    e.crc = U32(h + 10);
    e.compressedSize = U32(h + 14);
    e.size = U32(h + 18);
    const uint16_t nameLength = U16(h + 22), extraLength = U16(h + 24);
    const unsigned char* name = Take(nameLength, "an entry name");
    e.name.assign(reinterpret_cast<const char*>(name), nameLength);
    const unsigned char* extra = Take(extraLength, "an extra field");
    const std::string extras(reinterpret_cast<const char*>(extra), extraLength);
    // ZIP64: the sizes that do not fit the header, in header order.
    for (size_t at = 0; at + 4 <= extras.size();) {
        const auto* x = reinterpret_cast<const unsigned char*>(extras.data() + at);
        const uint16_t id = U16(x), length = U16(x + 2);
        if (at + 4 + length > extras.size()) Fail("a damaged extra field in \"" + e.name + "\"");
        if (id == kZip64Extra) {
            // Set even if neither size is replaced below, because it also decides how wide the
            // descriptor's sizes are in FinishEntry.
            e.zip64 = true;
            // Counted from the start of the record, hence the limit of 4 + length. With both sizes
            // at 0xFFFFFFFF, size is at 4 and compressedSize at 12, so length must be at least 16;
            // if only compressedSize is, it is at 4.
            size_t off = 4;
            if (e.size == 0xFFFFFFFFu) {
                if (off + 8 > 4u + length) Fail("a damaged ZIP64 field in \"" + e.name + "\"");
                e.size = U64(x + off);
                off += 8;
            }
            if (e.compressedSize == 0xFFFFFFFFu) {
                if (off + 8 > 4u + length) Fail("a damaged ZIP64 field in \"" + e.name + "\"");
                e.compressedSize = U64(x + off);
            }
        }
        at += 4 + length;
    }
    m_entry = e;
    m_entryDone = false;
    m_consumed = 0;
    m_produced = 0;
    m_crc = crc32(0L, Z_NULL, 0);
    // One inflater serves all Deflate entries and must be reset, or it would still be in the state
    // the previous stream left.
    if (e.method == 8) {
        if (!m_inflater) m_inflater = std::make_unique<Inflater>();
        else m_inflater->Reset();
    }
    return e;
}

// Goes through as many pieces as it takes to fill the buffer or reach the end of the stream. The
// final checks run in the call that meets that end, so on a mismatch it throws instead of
// returning the last bytes.
size_t ZipStreamReader::Read(char* buffer, size_t size)
{
    if (!m_entry || m_entryDone || size == 0) return 0;
    const Entry& e = *m_entry;
    if (Refusal(e)) Fail("entry \"" + e.name + "\" cannot be read");
    if (e.method == 0) {
        // Only an empty entry is stored.
        FinishEntry();
        return 0;
    }
    z_stream& z = m_inflater->z;
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = static_cast<uInt>(std::min<size_t>(size, std::numeric_limits<uInt>::max()));
    bool streamEnd = false;
    while (z.avail_out > 0 && !streamEnd) {
        if (!Fill()) Fail("the archive ends early (in the data of \"" + e.name + "\")");
        size_t available = m_pieceSize - m_pos;
        if (!e.SizesFollow()) {
            // Input is capped at what the header promises: with 100 compressed bytes, 60 consumed
            // and 500 in the piece, inflate is offered 40. So m_consumed cannot pass
            // compressedSize and the subtraction cannot wrap.
            const uint64_t left = e.compressedSize - m_consumed;
            if (left == 0) Fail("the data of \"" + e.name + "\" is longer than its header says");
            available = static_cast<size_t>(std::min<uint64_t>(available, left));
        }
        available = std::min<size_t>(available, std::numeric_limits<uInt>::max());
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(m_piece + m_pos));
        z.avail_in = static_cast<uInt>(available);
        const int r = inflate(&z, Z_NO_FLUSH);
        // Bytes that inflate left alone stay in the piece; after the end of the stream they belong
        // to the descriptor or the next header.
        const size_t used = available - z.avail_in;
        m_pos += used;
        m_consumed += used;
        if (r == Z_STREAM_END) streamEnd = true;
        else if (r == Z_BUF_ERROR && used == 0) Fail("the data of \"" + e.name + "\" is damaged");
        else if (r != Z_OK && r != Z_BUF_ERROR) Fail("the data of \"" + e.name + "\" is damaged (" + (z.msg ? z.msg : "inflate") + ")");
    }
    const size_t produced = static_cast<size_t>(reinterpret_cast<char*>(z.next_out) - buffer);
    if (!m_crcByCaller) m_crc = crc32(m_crc, reinterpret_cast<const Bytef*>(buffer), static_cast<uInt>(produced));
    m_produced += produced;
    // Must come after m_crc and m_produced are updated, since FinishEntry compares both.
    if (streamEnd) FinishEntry();
    // Callers take 0 as the end of the entry, so it may not be returned before that.
    if (produced == 0 && !m_entryDone) Fail("the data of \"" + e.name + "\" is damaged");
    return produced;
}

// The entry's data has ended: its sizes and CRC must agree with what came.
void ZipStreamReader::FinishEntry()
{
    Entry& e = *m_entry;
    // Set before the checks, so that after a failure here Read returns 0 and Next does not try to
    // drain the entry again.
    m_entryDone = true;
    uint32_t crc = e.crc;
    uint64_t compressed = e.compressedSize, size = e.size;
    if (e.SizesFollow()) {
        // The descriptor: an optional signature, the CRC, then both sizes
        // (eight bytes each after a ZIP64 header).
        const unsigned char* first = Take(4, "a data descriptor");
        uint32_t word = U32(first);
        if (word == kDescriptor) word = U32(Take(4, "a data descriptor"));
        crc = word;
        if (e.zip64) {
            const unsigned char* s = Take(16, "a data descriptor");
            compressed = U64(s);
            size = U64(s + 8);
        } else {
            const unsigned char* s = Take(8, "a data descriptor");
            compressed = U32(s);
            size = U32(s + 4);
        }
        // Stored in m_entry for EntryCrc; the copy that Next returned keeps the header's value.
        e.crc = crc;
    }
    if (compressed != m_consumed || size != m_produced)
        Fail("the sizes of \"" + e.name + "\" do not match its data");
    if (!m_crcByCaller && crc != m_crc) Fail(CrcMismatch(e.name));
}

std::string ZipStreamReader::CrcMismatch(const std::string& name)
{
    return "the CRC of \"" + name + "\" does not match its data";
}

} // namespace HDS::Client
