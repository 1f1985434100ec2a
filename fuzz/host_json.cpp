// The stream's small JSON formats: the host configuration, a display output
// and the machine description. The first byte picks the format. What reads is
// written again and must read back the same.

#include "FuzzCheck.h"
#include "Json/JsonError.h"
#include "Remote/ParsecJson.h"

using HDS::Client::JsonError;
using HDS::Client::Parsec;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const QByteArray json = HDS::Fuzz::Bytes(data + 1, size - 1);
    const auto& context = Parsec::SerializationContext::Default();
    try {
        switch (data[0] % 3) {
        case 0: {
            const auto config = context.ReadConfig(json);
            FUZZ_CHECK(context.ReadConfig(context.Write(config)) == config);
            break;
        }
        case 1: {
            const auto output = context.ReadOutput(json);
            FUZZ_CHECK(context.ReadOutput(context.Write(output)) == output);
            break;
        }
        case 2: {
            const auto spec = context.ReadMachineSpec(json);
            FUZZ_CHECK(context.ReadMachineSpec(context.Write(spec)) == spec);
            FUZZ_CHECK(Parsec::JsonMachineSpec::Parse(spec.Serialize().toUtf8()) == spec);
            break;
        }
        }
    } catch (const JsonError&) {
    }
    return 0;
}
