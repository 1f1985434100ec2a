/*
 * Answers STUN Binding requests over UDP from one background thread, correctly or with a chosen
 * fault. The constructor binds two sockets and starts the thread, which polls the main socket,
 * counts each datagram and hands it to Answer. The second socket is never read; it only gives
 * replies a different source port. The destructor stops the thread through an atomic flag.
 */
#include "StunServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <stdexcept>
#include <vector>

namespace HDS::Loopback {

namespace {
constexpr quint32 Cookie = 0x2112A442;

int BoundSocket(const QString& address, quint16 port = 0)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("StunServer: socket failed");
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.toUtf8().constData(), &a.sin_addr) != 1 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        throw std::runtime_error("StunServer: bind failed");
    }
    return fd;
}

// A Binding success response carrying one IPv4 XOR-MAPPED-ADDRESS.
std::vector<unsigned char> Success(const unsigned char* transaction, quint32 address, quint16 port)
{
    // 20 bytes of header plus a 12-byte attribute; the length field at bytes 2 and 3 counts only
    // the 12 after the header.
    std::vector<unsigned char> m(32, 0);
    m[0] = 0x01; m[1] = 0x01;
    m[2] = 0; m[3] = 12;
    m[4] = 0x21; m[5] = 0x12; m[6] = 0xA4; m[7] = 0x42;
    std::memcpy(m.data() + 8, transaction, 12);
    m[20] = 0x00; m[21] = 0x20; m[22] = 0; m[23] = 8;
    m[25] = 0x01;
    // The port is XORed with the cookie's upper half: 5000 (0x1388) ^ 0x2112 = 0x329A, sent as
    // 0x32, 0x9A.
    const quint16 xport = port ^ quint16(Cookie >> 16);
    const quint32 xaddr = address ^ Cookie;
    m[26] = xport >> 8; m[27] = xport & 0xFF;
    m[28] = xaddr >> 24; m[29] = (xaddr >> 16) & 0xFF; m[30] = (xaddr >> 8) & 0xFF; m[31] = xaddr & 0xFF;
    return m;
}
}

StunServer::StunServer(Behaviour behaviour, const QString& address, std::chrono::milliseconds delay, quint16 port)
    : m_behaviour(behaviour), m_address(address), m_delay(delay)
{
    m_fd = BoundSocket(address, port);
    try {
        // The destructor does not run when a constructor throws, so the first socket is closed
        // here.
        m_strayFd = BoundSocket(address);
    } catch (...) {
        ::close(m_fd);
        throw;
    }
    // Reads the bound port back, since a requested port of 0 lets the system choose.
    sockaddr_in a{};
    socklen_t len = sizeof a;
    ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
    m_port = ntohs(a.sin_port);
    // Started last, because Run uses the sockets set up above.
    m_thread = std::thread([this] { Run(); });
}

StunServer::~StunServer()
{
    // The flag must be set before the join, and the sockets closed only after it, while no thread
    // uses them.
    m_stop = true;
    m_thread.join();
    ::close(m_fd);
    ::close(m_strayFd);
}

void StunServer::Run()
{
    unsigned char buffer[1500];
    while (!m_stop) {
        pollfd p{m_fd, POLLIN, 0};
        // The 20 ms timeout lets the loop notice m_stop when no datagrams arrive.
        if (::poll(&p, 1, 20) <= 0) continue;
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n = ::recvfrom(m_fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n <= 0) continue;
        // Counted before any check, so datagrams that Answer ignores count too.
        ++m_received;
        Answer(buffer, static_cast<size_t>(n), &from);
    }
}

void StunServer::Answer(const unsigned char* request, size_t size, const void* fromPtr)
{
    const auto& from = *static_cast<const sockaddr_in*>(fromPtr);
    if (size < 20 || request[0] != 0x00 || request[1] != 0x01) return;
    const unsigned char* transaction = request + 8;
    const quint32 address = ntohl(from.sin_addr.s_addr);
    const quint16 port = ntohs(from.sin_port);
    auto send = [&](int fd, const std::vector<unsigned char>& m) {
        ::sendto(fd, m.data(), m.size(), 0, reinterpret_cast<const sockaddr*>(&from), sizeof from);
    };
    unsigned char otherTransaction[12];
    std::memcpy(otherTransaction, transaction, 12);
    otherTransaction[0] ^= 0xFF;

    switch (m_behaviour) {
    case Behaviour::Cone:
        send(m_fd, Success(transaction, address, port));
        break;
    case Behaviour::Symmetric:
        // The sum wraps at 16 bits: port 65000 is reported as 464.
        send(m_fd, Success(transaction, address, quint16(port + PortShift)));
        break;
    case Behaviour::Late: {
        // This wait holds up the receiving thread, so later requests queue in the socket; short
        // sleeps let a stop end it early.
        const auto until = std::chrono::steady_clock::now() + m_delay;
        while (!m_stop && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        send(m_fd, Success(transaction, address, port));
        break;
    }
    case Behaviour::WrongTransaction:
        send(m_fd, Success(otherTransaction, address, port));
        break;
    case Behaviour::WrongTransactionThenCone:
        send(m_fd, Success(otherTransaction, address, quint16(port + PortShift)));
        send(m_fd, Success(transaction, address, port));
        break;
    case Behaviour::WrongSenderThenCone:
        send(m_strayFd, Success(transaction, address, quint16(port + PortShift)));
        send(m_fd, Success(transaction, address, port));
        break;
    case Behaviour::Garbage: {
        // Seeded with the sender's port, so the same port gets the same bytes each time.
        std::mt19937 random(static_cast<unsigned>(port));
        std::vector<unsigned char> junk(64);
        for (auto& b : junk) b = static_cast<unsigned char>(random());
        send(m_fd, junk);
        break;
    }
    case Behaviour::Silent:
        break;
    }
}

} // namespace HDS::Loopback
