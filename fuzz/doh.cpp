// DNS-over-HTTPS JSON replies.

#include "FuzzCheck.h"
#include "Net/DnsResolver.h"

#include <stdexcept>

using HDS::Client::DnsResolver;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        const DnsResolver::Answer answer = DnsResolver::ParseDohJson(HDS::Fuzz::Bytes(data, size));
        for (const auto& a : answer.Addresses) FUZZ_CHECK(a.IsV4());
    } catch (const std::exception&) {
        // Refused replies throw (the JSON library's own errors derive from
        // std::exception too); anything else escapes and is a finding.
    }
    return 0;
}
