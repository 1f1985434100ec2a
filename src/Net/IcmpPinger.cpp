/*
 * Sends ICMP echoes and times the matching reply over one socket that the constructor opens and
 * the destructor closes. The kind of socket decides how replies are read: a datagram socket yields
 * bare ICMP messages already sorted by the system, a raw one yields whole IP packets from which
 * the code must pick its own. Send blocks its caller and raises the sequence number without a
 * lock, so one pinger serves one thread at a time.
 */
#include "IcmpPinger.h"

#include "DatagramReader.h"

#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace HDS::Client {

namespace {
constexpr unsigned char EchoRequest = 8;
constexpr unsigned char EchoReply = 0;
constexpr size_t HeaderSize = 8;

// Raw sockets see every echo reply of the machine, so each pinger of this
// process gets its own identifier to tell its replies from the others'.
quint16 NextIdentifier()
{
    // Starting from the process id makes it likely that two processes begin at different
    // identifiers; the 16-bit counter wraps after 65535.
    static std::atomic<quint16> next{static_cast<quint16>(::getpid() * 131u)};
    return next.fetch_add(1);
}
}

IcmpPinger::IcmpPinger()
{
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (m_fd >= 0) {
        m_kind = Kind::Datagram;
        return;
    }
    // Saved at once, because the second socket call may overwrite errno and OpenError reports both
    // reasons.
    const int dgramErr = errno;
    m_fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (m_fd >= 0) {
        m_kind = Kind::Raw;
        m_id = NextIdentifier();
        return;
    }
    const int rawErr = errno;
    m_openError = std::string("ICMP datagram socket: ") + std::strerror(dgramErr)
        + "; raw ICMP socket: " + std::strerror(rawErr);
}

IcmpPinger::~IcmpPinger()
{
    if (m_fd >= 0) ::close(m_fd);
}

quint16 IcmpPinger::Checksum(const unsigned char* data, size_t size)
{
    quint32 sum = 0;
    for (size_t i = 0; i + 1 < size; i += 2) sum += (quint32(data[i]) << 8) | data[i + 1];
    // An odd last byte counts as the high half of a word: 01 02 03 sums to 0x0102 + 0x0300 =
    // 0x0402, whose complement is 0xFBFD.
    if (size % 2) sum += quint32(data[size - 1]) << 8;
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<quint16>(~sum & 0xFFFF);
}

int IcmpPinger::Send(const IpAddress& address, std::chrono::milliseconds timeout)
{
    using Clock = std::chrono::steady_clock;
    if (m_fd < 0) return -1;
    const std::optional<uint32_t> v4 = address.ToV4();
    if (!v4) return -1;
    const quint32 target = *v4;

    const quint16 sequence = ++m_sequence;
    unsigned char packet[HeaderSize + PayloadSize] = {};
    packet[0] = EchoRequest;
    packet[4] = m_id >> 8;
    packet[5] = m_id & 0xFF;
    packet[6] = sequence >> 8;
    packet[7] = sequence & 0xFF;
    for (int i = 0; i < PayloadSize; ++i) packet[HeaderSize + i] = static_cast<unsigned char>('a' + i % 23);
    // Summed while bytes 2 and 3 are still zero, as the checksum counts its own field as zero.
    const quint16 sum = Checksum(packet, sizeof packet);
    packet[2] = sum >> 8;
    packet[3] = sum & 0xFF;

    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(target);

    // Drop replies left over from an earlier echo that timed out.
    unsigned char buffer[1500];
    while (::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {}

    const auto start = Clock::now();
    const auto deadline = start + timeout;
    if (::sendto(m_fd, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) != ssize_t(sizeof packet))
        return -1;

    const bool answered = DatagramReader::ReadUntil(m_fd, deadline, [&](const unsigned char* data, size_t size, const sockaddr_in& from) {
        if (from.sin_addr.s_addr != to.sin_addr.s_addr) return false;
        const unsigned char* icmp = data;
        size_t icmpSize = size;
        if (m_kind == Kind::Raw) {
            // A raw socket hands over the IP header too.
            if (icmpSize < 20) return false;
            // The low four bits give the header length in 32-bit words: 5 means 20 bytes, and IP
            // options make it longer.
            const size_t ipHeader = (data[0] & 0x0F) * 4u;
            if (ipHeader < 20 || icmpSize < ipHeader) return false;
            icmp += ipHeader;
            icmpSize -= ipHeader;
        }
        if (icmpSize < HeaderSize || icmp[0] != EchoReply) return false;
        const quint16 id = quint16(icmp[4] << 8 | icmp[5]);
        const quint16 seq = quint16(icmp[6] << 8 | icmp[7]);
        // A datagram socket's identifier is set by the system, which only
        // delivers the replies that belong to it.
        if (m_kind == Kind::Raw && id != m_id) return false;
        // A late reply to an earlier echo carries an older sequence number, so it is skipped and
        // the wait goes on.
        return seq == sequence;
    });
    if (!answered) return -1;
    // Rounds down, so a reply within 0.9 ms yields 0, which is a success.
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

} // namespace HDS::Client
