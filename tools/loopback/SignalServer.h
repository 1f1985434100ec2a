#pragma once
// A scriptable signalling server over WSS on loopback (127.0.0.1), with a
// certificate from a LocalCa. It records what clients send and lets its owner
// refuse an upgrade by its target. Tests script the replies to the newest
// connection (SendText, Close, ...); a server that keeps state per connection
// (the local service) gives each accepted connection a handler of its own,
// whose replies go to that connection only (OnConnection).

#include "LocalCa.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace HDS::Loopback {

class SignalServer {
public:
    enum class Mode {
        Normal,        // TLS, the upgrade, then messages
        DropOnConnect, // accept the TCP connection and close it at once
        SilentTcp,     // accept the TCP connection and never answer
    };

    struct CloseFrame {
        int code = 0;
        std::string reason;
    };

    // Listens at `port`, or at a free port when it is 0.
    explicit SignalServer(const LocalCa::Issued& cert, uint16_t port = 0);
    ~SignalServer();
    SignalServer(const SignalServer&) = delete;
    SignalServer& operator=(const SignalServer&) = delete;

    uint16_t Port() const;
    // "wss://{host}:{port}", the form the driver hands to the client.
    std::string HostWithScheme(const std::string& host = "localhost") const;

    void SetMode(Mode mode);
    // Called on the server's thread for every text the client sends, in order.
    void OnText(std::function<void(SignalServer&, const std::string&)> handler);
    // Called on the server's thread with the request target of each upgrade;
    // false answers 403 and closes the connection.
    void OnUpgrade(std::function<bool(const std::string& target)> handler);

    // One accepted connection, for handlers that keep state per connection.
    struct PeerState;
    class Peer {
    public:
        explicit Peer(std::shared_ptr<PeerState> state) : _state(std::move(state)) {}
        // Carried out in order on the server's thread, on this connection only.
        void SendText(std::string text);
        void Close(int code, std::string reason);

    private:
        std::shared_ptr<PeerState> _state;
    };
    using PeerHandler = std::function<void(Peer&, const std::string& text)>;
    // Called on the server's thread with the request target of each upgrade:
    // a handler takes that connection's texts from then on (they are neither
    // recorded nor passed to OnText); an empty one answers 403 and closes
    // the connection.
    // `ended` runs on the server's thread when such a connection ends.
    void OnConnection(std::function<PeerHandler(const std::string& target)> accept);

    // Limits; zero is none (the default). `handshake`: from the accepted TCP
    // connection to the finished upgrade; `idle`: an open connection without
    // any frame (pings are sent at half of it). Connections past
    // `maxConnections` are closed at once.
    struct Limits {
        std::chrono::milliseconds handshake{0};
        std::chrono::milliseconds idle{0};
        size_t maxConnections = 1024;
    };
    void SetLimits(const Limits& limits);
    int OpenConnections() const;

    // Commands to the open connection, carried out in order on the server's thread.
    void SendText(std::string text);
    void SendBinary(std::string bytes);
    void SendFragmented(std::string text, std::size_t pieceBytes);
    void Close(int code, std::string reason);
    void Drop();

    bool WaitConnected(std::chrono::milliseconds timeout);
    bool WaitTexts(std::size_t count, std::chrono::milliseconds timeout);
    bool WaitEnded(std::chrono::milliseconds timeout);
    std::optional<CloseFrame> WaitClientClose(std::chrono::milliseconds timeout);
    std::vector<std::string> Texts() const;
    std::string Target() const;     // request target of the upgrade
    std::string HostHeader() const; // Host header of the upgrade
    int TcpAccepts() const;

    // Envelopes as the service writes them.
    static std::string AnswerJson(const std::string& from, const std::string& attemptId, bool approved,
                                  const std::string& ufrag = "hu", const std::string& pwd = "hp",
                                  const std::string& fingerprint = "hf", const std::string& aes = "ha", int userId = 7);
    static std::string CandexRelayJson(const std::string& from, const std::string& attemptId, const std::string& ip, int port,
                                       bool lan = false, bool fromStun = true, bool sync = false);
    static std::string CloseJson(const std::string& reason);

    struct Impl;

private:
    std::shared_ptr<Impl> _impl;
};

} // namespace HDS::Loopback
