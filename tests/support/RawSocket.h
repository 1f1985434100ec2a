#pragma once
// A plain TCP client socket to a loopback server, for tests that need what an
// HTTP client library hides: half a request, bytes after a request, a
// half-close, a connection held open doing nothing.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace HDS::Test {

class RawSocket {
public:
    // Connects to 127.0.0.1:port at once; Valid() tells whether it worked.
    explicit RawSocket(uint16_t port);
    ~RawSocket();
    RawSocket(RawSocket&& other) noexcept;
    RawSocket& operator=(RawSocket&& other) noexcept;
    RawSocket(const RawSocket&) = delete;
    RawSocket& operator=(const RawSocket&) = delete;

    bool Valid() const { return m_fd >= 0; }
    // The errno of a failed connect.
    int Error() const { return m_error; }

    bool Send(std::string_view bytes);
    // Ends our side (a FIN); the other direction stays open.
    void ShutdownSend();

    // Reads until `marker` is in what arrived, the peer closes or the limit
    // passes; returns everything read so far.
    std::string ReadUntil(std::string_view marker, std::chrono::milliseconds limit);
    // True once the peer has closed the connection (an end of input or a
    // reset) within the limit; what arrives before is kept.
    bool WaitClosed(std::chrono::milliseconds limit);
    const std::string& Received() const { return m_received; }

private:
    // One read of what is there, waiting at most `wait`; false at the end
    // of the input or on an error.
    bool ReadSome(std::chrono::milliseconds wait);

    int m_fd = -1;
    int m_error = 0;
    bool m_closed = false;
    std::string m_received;
};

} // namespace HDS::Test
