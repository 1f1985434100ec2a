/*
 * Builds a ZIP archive in memory from a list of entries. Each entry's local header and data go
 * straight to the output while its central directory record gathers in a second string, which is
 * appended after the last entry and closed by the end record. Names, flags and methods are written
 * as given, without checks, so a test can describe archives that a reader ought to refuse.
 */
#include "TestZip.h"

#include <boost/crc.hpp>

#include <zlib.h>

#include <stdexcept>

namespace HDS::Test {

namespace {

// ZIP numbers are little-endian: through U32 the signature 0x04034b50 comes out as the bytes 50 4B
// 03 04, which begin with "PK".
void U16(std::string& out, uint32_t v)
{
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
void U32(std::string& out, uint32_t v)
{
    U16(out, v & 0xFFFF);
    U16(out, v >> 16);
}

// Raw Deflate, as ZIP holds it.
std::string Deflate(const std::string& data)
{
    z_stream z{};
    // Negative window bits leave out the zlib header and checksum, which ZIP entries do not carry.
    if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::bad_alloc();
    // deflateBound gives the worst-case size, so a single Z_FINISH call has room to end the
    // stream.
    std::string out(deflateBound(&z, static_cast<uLong>(data.size())) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int r = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    if (r != Z_STREAM_END) throw std::runtime_error("deflate failed");
    return out;
}

} // namespace

std::string MakeTestZip(const std::vector<TestZipEntry>& entries)
{
    std::string out, central;
    for (const auto& e : entries) {
        boost::crc_32_type crc;
        crc.process_bytes(e.data.data(), e.data.size());
        // The checksum and the plain size describe the data before compression; only the
        // compressed size comes from the body.
        const uint32_t sum = crc.checksum();
        const uint32_t size = static_cast<uint32_t>(e.data.size());
        const uint16_t method = e.method.value_or(e.data.empty() ? 0 : 8);
        const std::string body = method == 8 ? Deflate(e.data) : e.data;
        const uint32_t compressed = static_cast<uint32_t>(body.size());
        // Bit 0 marks encryption and bit 3 a data descriptor. The encrypted bit is only a claim
        // here, as the body stays readable.
        const uint16_t flags = static_cast<uint16_t>((e.encrypted ? 0x1 : 0) | (e.descriptor ? 0x8 : 0) | e.flags);
        // Taken before the local header is written, because the central record has to point at the
        // header's first byte.
        const uint32_t offset = static_cast<uint32_t>(out.size());
        U32(out, 0x04034b50);
        U16(out, e.versionNeeded);
        U16(out, flags);
        U16(out, method);
        U16(out, 0);
        U16(out, 0x21); // 1980-01-01
        U32(out, e.descriptor ? 0 : sum);
        U32(out, e.descriptor ? 0 : compressed);
        U32(out, e.descriptor ? 0 : size);
        U16(out, static_cast<uint32_t>(e.name.size()));
        U16(out, 0);
        out += e.name;
        out += body;
        if (e.descriptor) {
            U32(out, 0x08074b50);
            U32(out, sum);
            U32(out, compressed);
            U32(out, size);
        }
        U32(central, 0x02014b50);
        // A high byte of 3 names Unix as the maker, which tells a reader that the upper half of
        // the external attributes holds a file mode.
        U16(central, e.unixMode ? 0x031E : 20);
        U16(central, e.versionNeeded);
        U16(central, flags);
        U16(central, method);
        U16(central, 0);
        U16(central, 0x21);
        U32(central, sum);
        U32(central, compressed);
        U32(central, size);
        U16(central, static_cast<uint32_t>(e.name.size()));
        U16(central, 0);
        U16(central, 0);
        U16(central, 0);
        U16(central, 0);
        // A symbolic link of mode 0xA1FF, for example, becomes 0xA1FF0000.
        U32(central, e.unixMode << 16);
        U32(central, offset);
        central += e.name;
    }
    // Measured before the directory is appended, so it is the directory's start.
    const uint32_t centralOffset = static_cast<uint32_t>(out.size());
    out += central;
    U32(out, 0x06054b50);
    U16(out, 0);
    U16(out, 0);
    U16(out, static_cast<uint32_t>(entries.size()));
    U16(out, static_cast<uint32_t>(entries.size()));
    U32(out, static_cast<uint32_t>(central.size()));
    U32(out, centralOffset);
    U16(out, 0);
    return out;
}

} // namespace HDS::Test
