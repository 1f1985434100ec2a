#pragma once
// An in-process HTTP/1.1 server on 127.0.0.1, routed by method and path:
// status, headers, cookies, a delay before the reply, a body sent in pieces
// (chunked) with pauses between them, a connection dropped in the middle of
// the body, a reply that never ends, and a body produced while it is sent (an
// event stream). It also answers DNS-over-HTTPS JSON queries from a table.
// Each connection is served on its own thread; handlers run there, so
// whatever they share must be thread-safe. A handler that throws gets a 500.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace HDS::Loopback {

// Thrown by a handler (or by HttpRequest::Query) for a request that cannot be
// understood: the reply is 400 with the message as its body.
struct BadRequest : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct HttpRequest {
    std::string method;
    std::string target; // path and query as sent
    std::string path;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;

    // The first header of that name (case-insensitive), empty when absent.
    std::string Header(const std::string& name) const;
    bool HasHeader(const std::string& name) const;
    // A query parameter, percent-decoded; empty when absent. Throws
    // BadRequest for a malformed escape ("%zz", "%4").
    std::string Query(const std::string& name) const;
    // The same for any request target.
    static std::string QueryOf(const std::string& target, const std::string& name);
};

struct HttpReply {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // Waits before anything is sent.
    std::chrono::milliseconds delay{0};
    // Sent with chunked encoding, one chunk per piece, pausing between them.
    std::vector<std::string> pieces;
    std::chrono::milliseconds pieceDelay{0};
    // Sends this many bytes of the body (announced whole) and closes.
    std::optional<size_t> dropAfter;
    // After the last piece: close without ending the chunked body (a dropped
    // connection), or keep the body open, sending nothing, until the client
    // goes away or the server stops.
    bool dropAfterPieces = false;
    bool holdAfterPieces = false;
    // Sends `endlessPiece` every `pieceDelay` until the client goes away.
    bool endless = false;
    std::string endlessPiece = "tick\n";
    // Sent chunked: called again and again on the connection's thread; it
    // fills `piece` (empty: nothing to send yet) and returns false when the
    // body is complete. It should return within a fraction of a second, so
    // that a client gone or a server stopping is noticed.
    std::function<bool(std::string& piece)> stream;

    void AddHeader(std::string name, std::string value) { headers.emplace_back(std::move(name), std::move(value)); }
    void SetCookie(const std::string& cookie) { AddHeader("Set-Cookie", cookie); }
};

class HttpServer {
public:
    using Handler = std::function<void(const HttpRequest&, HttpReply&)>;

    // Listens on 127.0.0.1 at `port`, or at a free port when it is 0.
    explicit HttpServer(uint16_t port = 0);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    uint16_t Port() const { return m_port; }
    // "http://127.0.0.1:{port}", or with the given host name instead.
    std::string Url(const std::string& path = "/", const std::string& host = "127.0.0.1") const;

    // Routes by method and path (no query); "*" as method matches any. An
    // unknown route answers 404.
    void Route(const std::string& method, const std::string& path, Handler handler);
    // Every path that begins with `prefix` (and is longer than it).
    void RoutePrefix(const std::string& method, const std::string& prefix, Handler handler);
    // Answers GET {path}?name=H&type=A from the table: host (lower case) to
    // addresses and TTL. A host missing from the table gets an empty answer.
    struct DohRecord {
        std::vector<std::string> addresses;
        std::optional<int> ttl = 300;
    };
    void ServeDoh(const std::string& path, std::map<std::string, DohRecord> table);
    static std::string DohJson(const std::vector<std::string>& addresses, std::optional<int> ttl);

    // Requests are kept for Requests() unless this is turned off.
    void SetRecordRequests(bool on);
    // True once Stop has begun.
    bool Stopping() const;
    std::vector<HttpRequest> Requests() const;
    size_t CountRequests(const std::string& path) const;
    void ClearRequests();

    // Time limits of every connection; zero is no limit (the default, for
    // tests that hold connections on purpose). `header`: from the first byte
    // of a request to the end of its header; `body`: the rest of the
    // request; `idle`: a kept-alive connection waiting for its next request;
    // `write`: each piece of a reply. A connection past one is closed.
    struct Limits {
        std::chrono::milliseconds header{0};
        std::chrono::milliseconds body{0};
        std::chrono::milliseconds idle{0};
        std::chrono::milliseconds write{0};
    };
    void SetLimits(const Limits& limits);
    // Connections served at once; one more is answered 503 and closed.
    void SetMaxConnections(size_t n);
    size_t OpenConnections() const;
    // Accepts that failed and were retried (no descriptor left, ...).
    size_t AcceptErrors() const;

    // While a reply streams, what the client sends is read and dropped, so
    // that its leaving is seen; past this many bytes it counts as gone.
    static constexpr size_t MaxUnreadWhileStreaming = 64 * 1024;

    // Closes the listener and every open connection, and joins the threads.
    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    uint16_t m_port = 0;
};

} // namespace HDS::Loopback
