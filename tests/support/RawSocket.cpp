/*
 * Wraps one blocking TCP socket and gathers what the peer sends in m_received. ReadUntil and
 * WaitClosed both loop over ReadSome in steps of 10 ms, so that their own deadline ends the wait.
 * A negative m_fd means no connection, and m_closed records that the input has ended; ReadSome
 * refuses to read in either case.
 */
#include "RawSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace HDS::Test {

RawSocket::RawSocket(uint16_t port)
{
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0) {
        m_error = errno;
        return;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(m_fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        m_error = errno;
        ::close(m_fd);
        m_fd = -1;
    }
}

RawSocket::RawSocket(RawSocket&& other) noexcept
    : m_fd(other.m_fd), m_error(other.m_error), m_closed(other.m_closed), m_received(std::move(other.m_received))
{
    // The source gives up the descriptor, so its destructor does not close the one taken over
    // here.
    other.m_fd = -1;
}

RawSocket& RawSocket::operator=(RawSocket&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = other.m_fd;
        m_error = other.m_error;
        m_closed = other.m_closed;
        m_received = std::move(other.m_received);
        other.m_fd = -1;
    }
    return *this;
}

RawSocket::~RawSocket()
{
    if (m_fd >= 0) ::close(m_fd);
}

bool RawSocket::Send(std::string_view bytes)
{
    while (!bytes.empty() && m_fd >= 0) {
        // MSG_NOSIGNAL makes a send to a closed connection fail with an error instead of raising
        // SIGPIPE, which would end the test process.
        const ssize_t n = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        // A send may take only part of the bytes; the loop goes on with the rest.
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return bytes.empty();
}

void RawSocket::ShutdownSend()
{
    if (m_fd >= 0) ::shutdown(m_fd, SHUT_WR);
}

bool RawSocket::ReadSome(std::chrono::milliseconds wait)
{
    if (m_fd < 0 || m_closed) return false;
    pollfd p{m_fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(wait.count()));
    // A timeout is not an end of input: true tells the caller to go on until its deadline.
    if (ready <= 0) return true;
    char buffer[4096];
    const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    // Zero is the peer's orderly end and a negative value an error such as a reset; both close the
    // input for good.
    if (n <= 0) {
        m_closed = true;
        return false;
    }
    m_received.append(buffer, static_cast<size_t>(n));
    return true;
}

std::string RawSocket::ReadUntil(std::string_view marker, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    // Nothing is consumed from m_received, so a marker that arrived during an earlier call is
    // found at once.
    while (m_received.find(marker) == std::string::npos && std::chrono::steady_clock::now() < end)
        if (!ReadSome(std::chrono::milliseconds(10))) break;
    return m_received;
}

bool RawSocket::WaitClosed(std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!m_closed && std::chrono::steady_clock::now() < end) ReadSome(std::chrono::milliseconds(10));
    return m_closed;
}

} // namespace HDS::Test
