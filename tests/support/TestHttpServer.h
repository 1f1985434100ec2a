#pragma once
// An in-process HTTP/1.1 server on 127.0.0.1 for tests, scriptable per route:
// status, headers, cookies, a delay before the reply, a body sent in pieces
// (chunked) with pauses between them, a connection dropped in the middle of
// the body, and a reply that never ends. It also answers DNS-over-HTTPS JSON
// queries from a table. Each connection is served on its own thread; handlers
// run there, so whatever they share with the test must be thread-safe.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace HDS::Test {

struct TestHttpRequest {
    std::string method;
    std::string target; // path and query as sent
    std::string path;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;

    // The first header of that name (case-insensitive), empty when absent.
    std::string Header(const std::string& name) const;
    bool HasHeader(const std::string& name) const;
    // A query parameter, percent-decoded.
    std::string Query(const std::string& name) const;
};

struct TestHttpReply {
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

    void AddHeader(std::string name, std::string value) { headers.emplace_back(std::move(name), std::move(value)); }
    void SetCookie(const std::string& cookie) { AddHeader("Set-Cookie", cookie); }
};

class TestHttpServer {
public:
    using Handler = std::function<void(const TestHttpRequest&, TestHttpReply&)>;

    // Listens on 127.0.0.1 at a free port.
    TestHttpServer();
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    uint16_t Port() const { return m_port; }
    // "http://127.0.0.1:{port}", or with the given host name instead.
    std::string Url(const std::string& path = "/", const std::string& host = "127.0.0.1") const;

    // Routes by method and path (no query); "*" as method matches any. An
    // unknown route answers 404.
    void Route(const std::string& method, const std::string& path, Handler handler);
    // Answers GET {path}?name=H&type=A from the table: host (lower case) to
    // addresses and TTL. A host missing from the table gets an empty answer.
    struct DohRecord {
        std::vector<std::string> addresses;
        std::optional<int> ttl = 300;
    };
    void ServeDoh(const std::string& path, std::map<std::string, DohRecord> table);
    static std::string DohJson(const std::vector<std::string>& addresses, std::optional<int> ttl);

    std::vector<TestHttpRequest> Requests() const;
    size_t CountRequests(const std::string& path) const;
    void ClearRequests();

    // Closes the listener and every open connection, and joins the threads.
    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    uint16_t m_port = 0;
};

} // namespace HDS::Test
