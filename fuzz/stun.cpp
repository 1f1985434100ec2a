// STUN Binding responses. The transaction the client waits for is the one the
// message names, so the fuzzer reaches the attributes without guessing it;
// every other byte is the message.

#include "FuzzCheck.h"
#include "Net/StunMessage.h"

#include <cstring>
#include <vector>

using HDS::Client::StunMessage;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StunMessage::TransactionId id{};
    if (size >= StunMessage::HeaderSize) std::memcpy(id.data(), data + 8, id.size());
    // A copy of exactly the input's length: any read past it is reported.
    const std::vector<unsigned char> message(data, data + size);
    const auto endpoint = StunMessage::ParseBindingSuccess(message.data(), message.size(), id);
    if (endpoint) FUZZ_CHECK(size >= StunMessage::HeaderSize + 4 + 8);
    // Another transaction's response never gives an address.
    StunMessage::TransactionId other = id;
    other[0] ^= 0xff;
    FUZZ_CHECK(!StunMessage::ParseBindingSuccess(message.data(), message.size(), other));
    return 0;
}
