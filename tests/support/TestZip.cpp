#include "TestZip.h"

#include <boost/crc.hpp>

namespace HDS::Test {

namespace {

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

} // namespace

std::string MakeTestZip(const std::vector<TestZipEntry>& entries)
{
    std::string out, central;
    for (const auto& e : entries) {
        boost::crc_32_type crc;
        crc.process_bytes(e.data.data(), e.data.size());
        const uint32_t sum = crc.checksum();
        const uint32_t size = static_cast<uint32_t>(e.data.size());
        const uint16_t flags = (e.encrypted ? 0x1 : 0) | (e.descriptor ? 0x8 : 0);
        const uint32_t offset = static_cast<uint32_t>(out.size());
        U32(out, 0x04034b50);
        U16(out, 20);
        U16(out, flags);
        U16(out, 0); // stored
        U16(out, 0);
        U16(out, 0x21); // 1980-01-01
        U32(out, e.descriptor ? 0 : sum);
        U32(out, e.descriptor ? 0 : size);
        U32(out, e.descriptor ? 0 : size);
        U16(out, static_cast<uint32_t>(e.name.size()));
        U16(out, 0);
        out += e.name;
        out += e.data;
        if (e.descriptor) {
            U32(out, 0x08074b50);
            U32(out, sum);
            U32(out, size);
            U32(out, size);
        }
        U32(central, 0x02014b50);
        U16(central, e.unixMode ? 0x031E : 20);
        U16(central, 20);
        U16(central, flags);
        U16(central, 0);
        U16(central, 0);
        U16(central, 0x21);
        U32(central, sum);
        U32(central, size);
        U32(central, size);
        U16(central, static_cast<uint32_t>(e.name.size()));
        U16(central, 0);
        U16(central, 0);
        U16(central, 0);
        U16(central, 0);
        U32(central, e.unixMode << 16);
        U32(central, offset);
        central += e.name;
    }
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
