// Peer codes as a user pastes them: decoded, then encoded again to the same
// key and text.

#include "FuzzCheck.h"
#include "Remote/Parsec.h"

using HDS::Client::Parsec;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString code = QString::fromUtf8(HDS::Fuzz::Bytes(data, size));
    const auto peer = Parsec::DecodePeer(code);
    if (!peer) return 0;
    const auto& [hex, text] = *peer;
    FUZZ_CHECK(hex.size() == 64);
    for (const QChar c : hex) FUZZ_CHECK((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'));
    FUZZ_CHECK(Parsec::DecodePeer(Parsec::EncodePeer(hex, text)) == peer);
    return 0;
}
