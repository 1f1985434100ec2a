/*
 * Waits with poll and reads one datagram at a time, working out the remaining time anew on each
 * pass so that skipped datagrams and interrupted calls never push the deadline back.
 */
#include "DatagramReader.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

namespace HDS::Client {

bool DatagramReader::ReadUntil(int fd, std::chrono::steady_clock::time_point deadline, const Accept& accept)
{
    unsigned char buffer[1500];
    for (;;) {
        // Rounded up: with 0.4 ms left, poll still waits 1 ms instead of the loop ending early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        sockaddr_in from{};
        socklen_t fromLen = sizeof from;
        const ssize_t n = ::recvfrom(fd, buffer, sizeof buffer, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fromLen);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == ECONNREFUSED) continue;
            return false;
        }
        if (accept(buffer, static_cast<size_t>(n), from)) return true;
    }
}

} // namespace HDS::Client
