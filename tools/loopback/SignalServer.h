#pragma once
// A scriptable signalling server over WSS on loopback (127.0.0.1), with a
// certificate from a LocalCa. It serves one connection at a time, records what
// the client sends, and lets its owner refuse an upgrade by its target; tests
// and the local service script the replies.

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
