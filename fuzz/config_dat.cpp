// config.dat: the bytes of the file through the load path's decoder. What
// reads is written again and must read back to the same settings.

#include "Core/Config.h"
#include "Core/DataFile.h"
#include "FuzzCheck.h"

using HDS::Client::Config;
using HDS::Client::DataFile;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Config::ConfigData settings;
    try {
        settings = Config::ConfigData::Deserialize(HDS::Fuzz::Bytes(data, size));
    } catch (const DataFile::FormatError&) {
        return 0;
    }
    const QByteArray written = settings.Serialize();
    FUZZ_CHECK(Config::ConfigData::Deserialize(written).Serialize() == written);
    return 0;
}
