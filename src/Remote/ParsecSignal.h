#pragma once
// The client end of the signalling channel of one connection attempt: one
// WebSocket (TLS, verified against the signalling host's name) that carries the
// offer and the local candidates out and the host's answer, candidates and a
// close in. The TLS WebSocket itself is the signalling library's
// (Remote/SignalModule.h), opened at the first run; when it cannot be opened,
// the run fails like a connection that cannot be made.
//
// The run (connect, receive, shut down) and the send loop run on one thread
// named "pc-signal". The attempt talks to them only through queues:
// SendOffer/SendCandex queue texts, PollInbound takes a received record and
// never waits. Failures are logged with the prefix "[SIG]" and end the run;
// the attempt learns of them through Running() turning false.

#include "ConnectParams.h"
#include "ParsecWire.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace HDS::Client {
class SharedLibrary;
}

namespace HDS::Client::ParsecTypes {

class Signal {
public:
    static constexpr int32_t ReadBufferBytes = 32768;
    // A received message larger than this closes the connection (status 1009).
    static constexpr std::size_t MaxMessageBytes = 1024 * 1024;
    // Time without any transmission after which "__ping__" is sent.
    static constexpr std::chrono::milliseconds KeepaliveInterval{30000};
    // How long an idle send loop sleeps before testing the keep-alive deadline.
    static constexpr std::chrono::milliseconds SendWaitInterval{1000};
    // Limit of the closing handshake at shutdown.
    static constexpr std::chrono::milliseconds CloseHandshakeLimit{1000};
    // Longest that Stop waits for the run to shut down.
    static constexpr std::chrono::milliseconds StopWaitLimit{5000};

    struct Timing {
        std::chrono::milliseconds Keepalive = KeepaliveInterval;
        std::chrono::milliseconds SendWait = SendWaitInterval;
        std::chrono::milliseconds CloseLimit = CloseHandshakeLimit;
        std::chrono::milliseconds StopLimit = StopWaitLimit;
    };

    Signal();
    explicit Signal(Timing timing);
    ~Signal();
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;

    // Starts a run and returns at once; false, changing nothing, while a run
    // is going.
    bool Start(const ConnectParams& p);

    // Queues a text for the send loop; it waits until the connection is open.
    bool Enqueue(std::string json);
    bool SendOffer(const Creds& creds, int32_t mode, int32_t mediaContainer, const std::optional<QString>& secret,
                   const std::optional<QString>& accessLinkId);
    bool SendOfferCancel();
    bool SendCandex(const CandexData& data);
    bool SendClose(const QString& reason);

    // The oldest received record from the peer of this attempt, or nothing.
    std::optional<Inbound> PollInbound();

    // True once every queued text is written; false at the deadline or when
    // the run has ended with texts left.
    bool Flush(std::chrono::milliseconds timeout);

    // Ends the run (closing handshake 1000 "client shutdown") and waits for it
    // at most Timing::StopLimit.
    void Stop();
    void Dispose();

    // True from Start until the run ends: a false value before an answer means
    // the signalling connection failed or was closed.
    bool Running() const;
    int32_t PendingOutbound() const;

    // For tests: runs use this library instead of the program's own
    // signalling library (null restores it).
    static void SetLibraryForTesting(const SharedLibrary* library);

    struct State;

private:
    std::shared_ptr<State> _s;
    std::thread _thread;
    bool _disposed = false;
};

} // namespace HDS::Client::ParsecTypes
