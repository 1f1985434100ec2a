#pragma once
// The two STUN (RFC 5389) messages of the NAT test: the Binding request the
// client sends, and the reading of a Binding success response down to the
// IPv4 XOR-MAPPED-ADDRESS it carries.

#include <QtGlobal>

#include <array>
#include <cstddef>
#include <optional>

namespace HDS::Client {

class StunMessage {
public:
    static constexpr size_t HeaderSize = 20;
    static constexpr quint32 MagicCookie = 0x2112A442;
    static constexpr quint16 BindingRequest = 0x0001;
    static constexpr quint16 BindingSuccess = 0x0101;
    static constexpr quint16 XorMappedAddress = 0x0020;

    using TransactionId = std::array<unsigned char, 12>;

    // An IPv4 address (host byte order) and port.
    struct Endpoint {
        quint32 address = 0;
        quint16 port = 0;
        bool operator==(const Endpoint&) const = default;
    };

    // A new transaction id from the system's cryptographically secure source.
    static TransactionId NewTransactionId();

    // The 20-byte Binding request without attributes.
    static std::array<unsigned char, HeaderSize> BindingRequestFor(const TransactionId& id);

    // The mapped IPv4 endpoint of a Binding success response to `id`, or
    // nothing for anything else: another message type, another transaction,
    // no IPv4 XOR-MAPPED-ADDRESS, or an attribute list that runs past the end.
    static std::optional<Endpoint> ParseBindingSuccess(const unsigned char* data, size_t size, const TransactionId& id);
};

} // namespace HDS::Client
