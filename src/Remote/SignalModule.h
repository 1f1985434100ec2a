#pragma once
// The signalling channel's TLS WebSocket runs in a library of this program of
// its own (built from Remote/SignalTls/ beside the program), which the
// signalling client opens at its first connection: OpenSSL is not loaded on
// the way to the first frame. Both sides are built together, with the same
// compiler and standard library, so the interface is plain C++.
//
// The program connects the TCP socket itself (its own resolver picks the
// addresses) and hands the connected socket over; the library does the TLS
// handshake (SNI and verification of the host's name), the WebSocket upgrade,
// reading, the send loop with its keep-alive, and the closing handshake.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace HDS::Client::SignalModule {

struct Settings {
    int socket = -1;     // a connected TCP socket, owned by the session from creation on
    int family = 0;      // its address family (AF_INET or AF_INET6)
    std::string host;    // the name (or literal) the certificate must match
    uint16_t port = 443;
    std::string target;  // the upgrade request's path and query
    // The end of the opening (TLS and upgrade); max() for none.
    std::chrono::steady_clock::time_point openBy = std::chrono::steady_clock::time_point::max();
    std::size_t maxMessageBytes = 0;
    std::size_t readBufferBytes = 0;
    std::chrono::milliseconds keepalive{0}; // time without any transmission before "__ping__"
    std::chrono::milliseconds sendWait{0};  // an idle send loop's wait between keep-alive tests
    std::chrono::milliseconds closeLimit{0};
};

enum class Level { Debug, Warning };

// The program's side of a session. Called on the thread that runs the
// session only.
class Link {
public:
    virtual ~Link() = default;
    // Takes the oldest queued text, or nothing when none is queued.
    virtual std::optional<std::string> TakeOutbound() = 0;
    // A text taken with TakeOutbound has been written whole.
    virtual void Written() = 0;
    // One whole text message arrived.
    virtual void Received(const std::string& text) = 0;
    // One line for the program's log, without its "[SIG] " prefix.
    virtual void Note(Level level, const std::string& text) = 0;
};

class Session {
public:
    virtual ~Session() = default;
    // Opens, then serves the connection until it ends, on the calling thread.
    // A failed opening is noted as "connect failed: {why}".
    virtual void Run() = 0;
    // Any thread, any number of times, also before Run: ends the session
    // (the closing handshake once open).
    virtual void Cancel() = 0;
    // Any thread: a text has been queued.
    virtual void Wake() = 0;
};

// Creates a session over `settings.socket`; `link` must outlive it. Never
// returns null.
using CreateFunction = Session* (*)(const Settings& settings, Link& link);

inline constexpr const char* FileName = "libhds_signal.so";
inline constexpr const char* CreateName = "hds_signal_create";

} // namespace HDS::Client::SignalModule
