#pragma once
// Writes ZIP archives byte by byte for tests, including the ones no archiver
// would make: unsafe names, repeated names, links, encrypted flags, entries
// whose sizes follow their data, and any compression method, flag or
// version in the local header.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace HDS::Test {

struct TestZipEntry {
    std::string name;
    std::string data;
    // Stored with the size in the local header (default), or with CRC and
    // sizes zero there and a data descriptor after the data.
    bool descriptor = false;
    bool encrypted = false;
    // Unix mode for the central directory (0 leaves it a plain file).
    uint32_t unixMode = 0;
    // The compression method: by default Deflate for data and stored for an
    // empty entry. Only Deflate compresses; any other method carries the
    // bytes as they are.
    std::optional<uint16_t> method = std::nullopt;
    // General-purpose flags added to those of `descriptor` and `encrypted`.
    uint16_t flags = 0;
    uint16_t versionNeeded = 20;
};

std::string MakeTestZip(const std::vector<TestZipEntry>& entries);

} // namespace HDS::Test
