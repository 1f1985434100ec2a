// login.dat: the bytes of the file through the load path's decoder. What
// reads is written again and must read back to the same record.

#include "Core/DataFile.h"
#include "FuzzCheck.h"
#include "Core/LoginData.h"

using HDS::Client::DataFile;
using HDS::Client::LoginData;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        const LoginData login = LoginData::Deserialize(HDS::Fuzz::Bytes(data, size));
        const QByteArray written = login.Serialize();
        const LoginData again = LoginData::Deserialize(written);
        FUZZ_CHECK(again.Serialize() == written);
        FUZZ_CHECK(again.Username() == login.Username());
        FUZZ_CHECK(again.RememberPassword == login.RememberPassword);
    } catch (const DataFile::FormatError&) {
    }
    return 0;
}
