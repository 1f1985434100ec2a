#pragma once
// Writes ZIP archives byte by byte for tests, including the ones no archiver
// would make: unsafe names, repeated names, links, encrypted flags, sizes that
// entries whose sizes follow their data.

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
};

std::string MakeTestZip(const std::vector<TestZipEntry>& entries);

} // namespace HDS::Test
