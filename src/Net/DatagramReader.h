#pragma once
// Reads datagrams from a socket until one is accepted or a deadline passes:
// the answer-waiting loop shared by the ICMP echo and the STUN probe, which
// both skip whatever is not the answer to their own request.

#include <netinet/in.h>

#include <chrono>
#include <cstddef>
#include <functional>

namespace HDS::Client {

class DatagramReader {
public:
    // (datagram, its size, sender) -> true to stop with this datagram.
    using Accept = std::function<bool(const unsigned char* data, size_t size, const sockaddr_in& from)>;

    // True when `accept` took a datagram before `deadline`; false on the
    // deadline or a socket error. An ICMP port-unreachable report left on the
    // socket by an earlier exchange is skipped.
    static bool ReadUntil(int fd, std::chrono::steady_clock::time_point deadline, const Accept& accept);
};

} // namespace HDS::Client
