#pragma once
// One ICMP echo sender for IPv4. It uses an unprivileged ICMP datagram socket
// where the system allows it (Linux ping_group_range, macOS) and a raw socket
// otherwise; when neither can be opened the pinger is unusable and every echo
// fails. No outside `ping` program is run.

#include "Net/IpAddress.h"

#include <QtGlobal>

#include <chrono>
#include <string>

namespace HDS::Client {

class IcmpPinger {
public:
    // Bytes of echo payload, as the usual ping facilities send by default.
    static constexpr int PayloadSize = 32;

    enum class Kind { None, Datagram, Raw };

    IcmpPinger();
    ~IcmpPinger();
    IcmpPinger(const IcmpPinger&) = delete;
    IcmpPinger& operator=(const IcmpPinger&) = delete;

    Kind SocketKind() const { return m_kind; }
    // Why no socket could be opened; empty when one is open.
    const std::string& OpenError() const { return m_openError; }

    // Sends one echo request and waits for its reply at most `timeout`.
    // Yields the round-trip time in whole milliseconds, or -1 for no socket,
    // an address that is not IPv4, a send error or no reply in time.
    int Send(const IpAddress& address, std::chrono::milliseconds timeout);

    // The 16-bit Internet checksum (RFC 1071) of a buffer.
    static quint16 Checksum(const unsigned char* data, size_t size);

private:
    int m_fd = -1;
    Kind m_kind = Kind::None;
    std::string m_openError;
    quint16 m_id = 0;
    quint16 m_sequence = 0;
};

} // namespace HDS::Client
