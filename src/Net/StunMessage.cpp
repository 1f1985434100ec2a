/*
 * Builds the Binding request and reads the mapped endpoint out of the reply. One transaction id
 * ties the two together: it is copied into the request and compared with the reply before the
 * attributes are read. Multi-byte fields are big-endian and handled byte by byte, so the host's
 * byte order does not matter.
 */
#include "StunMessage.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace HDS::Client {

namespace {
quint16 Read16(const unsigned char* p) { return quint16(p[0] << 8 | p[1]); }
quint32 Read32(const unsigned char* p) { return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3]; }
}

StunMessage::TransactionId StunMessage::NewTransactionId()
{
    TransactionId id{};
    size_t filled = 0;
    while (filled < id.size()) {
        // getrandom may return fewer bytes than asked or be interrupted by a signal, so the loop
        // goes on from filled.
        const ssize_t n = ::getrandom(id.data() + filled, id.size() - filled, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error(std::string("getrandom: ") + std::strerror(errno));
        }
        filled += static_cast<size_t>(n);
    }
    return id;
}

std::array<unsigned char, StunMessage::HeaderSize> StunMessage::BindingRequestFor(const TransactionId& id)
{
    std::array<unsigned char, HeaderSize> m{};
    m[0] = BindingRequest >> 8;
    m[1] = BindingRequest & 0xFF;
    // bytes 2-3: message length 0
    m[4] = MagicCookie >> 24;
    m[5] = (MagicCookie >> 16) & 0xFF;
    m[6] = (MagicCookie >> 8) & 0xFF;
    m[7] = MagicCookie & 0xFF;
    std::memcpy(m.data() + 8, id.data(), id.size());
    return m;
}

std::optional<StunMessage::Endpoint> StunMessage::ParseBindingSuccess(const unsigned char* data, size_t size, const TransactionId& id)
{
    if (size < HeaderSize) return std::nullopt;
    if (Read16(data) != BindingSuccess) return std::nullopt;
    if (Read32(data + 4) != MagicCookie) return std::nullopt;
    if (std::memcmp(data + 8, id.data(), id.size()) != 0) return std::nullopt;

    // The smaller of received and declared size bounds the walk: bytes after the message are
    // ignored and a short datagram is not overread.
    const size_t end = std::min(size, HeaderSize + Read16(data + 2));
    size_t at = HeaderSize;
    // Padding can carry at past end; testing that first keeps the unsigned difference from
    // wrapping.
    while (at < end && end - at >= 4) {
        const quint16 type = Read16(data + at);
        const size_t length = Read16(data + at + 2);
        const unsigned char* value = data + at + 4;
        if (length > end - at - 4) return std::nullopt;
        if (type == XorMappedAddress && length >= 8 && value[1] == 0x01) {
            Endpoint e;
            // Port bytes 0x3112 become 0x3112 ^ 0x2112 = 0x1000, that is 4096.
            e.port = Read16(value + 2) ^ quint16(MagicCookie >> 16);
            e.address = Read32(value + 4) ^ MagicCookie;
            return e;
        }
        // Values are padded to four bytes: a length of 5 advances by 4 + 8 = 12.
        at += 4 + ((length + 3) / 4) * 4;
    }
    return std::nullopt;
}

} // namespace HDS::Client
