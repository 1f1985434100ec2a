#pragma once
// An in-process HTTP piping relay on 127.0.0.1: the body of one POST at a
// path is passed through, as it arrives, to one GET at the same path,
// whichever comes first waiting for the other; a second GET or POST on a
// path already taken is answered 409. The GET is answered chunked,
// so a script can make it end early (drop), hang (stall) or carry bytes the
// sender never sent (extra); tests use that, the local service passes bytes
// through. Each connection is served on its own thread.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace HDS::Loopback {

class PipingRelay {
public:
    struct Script {
        enum class Mode { Pass, Drop, Stall, Extra } mode = Mode::Pass;
        // Drop: bytes passed on before the connection is cut; Extra: bytes added.
        size_t bytes = 0;
        // The answer to the sender once its body is through.
        int senderStatus = 200;
    };

    // Listens at `port`, or at a free port when it is 0.
    explicit PipingRelay(uint16_t port = 0);
    ~PipingRelay();
    PipingRelay(const PipingRelay&) = delete;
    PipingRelay& operator=(const PipingRelay&) = delete;

    uint16_t Port() const { return m_port; }
    // "http://127.0.0.1:{port}".
    std::string Url() const;

    // The script of every pairing from now on, or of one path only.
    void SetScript(Script script);
    void SetScript(const std::string& path, Script script);

    // Whether posted bodies are kept for Posted() (on by default).
    void SetRecordPosted(bool on);
    // Bytes that senders posted, by path (complete bodies only).
    std::map<std::string, std::string> Posted() const;
    size_t CountGets() const;
    size_t CountPosts() const;

    // Time limits; zero is no limit (the default). `header`: the request's
    // header; `idle`: each read of a sender's body and each write to a
    // receiver; `pairWait`: a sender or a receiver waiting for its other end,
    // answered 504 when it passes.
    struct Limits {
        std::chrono::milliseconds header{0};
        std::chrono::milliseconds idle{0};
        std::chrono::milliseconds pairWait{0};
    };
    void SetLimits(const Limits& limits);
    void SetMaxConnections(size_t n);
    size_t OpenConnections() const;

    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    uint16_t m_port = 0;
};

} // namespace HDS::Loopback
