/*
 * Answers HTTP/1.1 requests with handlers looked up in a route table. The listener runs Serve for
 * a connection; Serve reads a request, records a copy if wanted, lets the handler fill an
 * HttpReply and passes it to Send, which writes it whole or in chunks and tells whether the
 * connection may carry another request. Routes, recorded requests and limits share one mutex, held
 * for short lookups and copies but not while a handler runs or a socket is written, so routes and
 * limits can change while connections are served.
 */
#include "HttpServer.h"

#include "LoopbackListener.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <set>
#include <sstream>

namespace HDS::Loopback {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
using Stream = LoopbackListener::Socket;

namespace {

bool IEquals(const std::string& a, const std::string& b)
{
    return a.size() == b.size()
           && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

// Gives -1 for anything else, including the zero byte, so the caller can tell a bad digit from the
// value 0.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes one query value: "a%2Fb+c" becomes "a/b c", while "%4" or "%zz" throws BadRequest.
std::string PercentDecode(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%') {
            // The index is checked before the digit is read, so an escape cut off by the end of
            // the text counts as a bad digit. For "%2F", hi is 2 and lo is 15, giving 47, the
            // slash.
            const int hi = i + 1 < s.size() ? HexDigit(s[i + 1]) : -1;
            const int lo = i + 2 < s.size() ? HexDigit(s[i + 2]) : -1;
            if (hi < 0 || lo < 0) throw BadRequest("malformed escape in the query");
            out += static_cast<char>(hi * 16 + lo);
            // Skips the two digits; the loop's own step passes the percent sign.
            i += 2;
        } else if (s[i] == '+') {
            out += ' ';
        } else {
            out += s[i];
        }
    }
    return out;
}

const char* Reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 404: return "Not Found";
    case 408: return "Request Timeout";
    case 413: return "Payload Too Large";
    case 504: return "Gateway Timeout";
    case 503: return "Service Unavailable";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

} // namespace

// The first header of that name wins, whatever its case. An absent header and an empty one both
// give an empty string; HasHeader tells them apart.
std::string HttpRequest::Header(const std::string& name) const
{
    for (const auto& [n, v] : headers)
        if (IEquals(n, name)) return v;
    return {};
}

bool HttpRequest::HasHeader(const std::string& name) const
{
    return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return IEquals(h.first, name); });
}

std::string HttpRequest::Query(const std::string& name) const { return QueryOf(target, name); }

// The name is compared as it was sent, without decoding, and only the value of the first match is
// decoded, so a malformed escape in another parameter does not throw. In a route handler, Serve
// turns the BadRequest into a 400; other callers must catch it themselves.
std::string HttpRequest::QueryOf(const std::string& target, const std::string& name)
{
    const auto q = target.find('?');
    if (q == std::string::npos) return {};
    std::stringstream ss(target.substr(q + 1));
    std::string part;
    while (std::getline(ss, part, '&')) {
        const auto eq = part.find('=');
        // Without an equals sign eq is npos and substr takes the whole part, so asking "a&b=1" for
        // "a" finds it with an empty value.
        if (part.substr(0, eq) == name) return eq == std::string::npos ? std::string() : PercentDecode(part.substr(eq + 1));
    }
    return {};
}

struct HttpServer::Impl {
    // Guards routes, requests, record and limits. The listener is used without it.
    mutable std::mutex mutex;
    struct RouteEntry {
        std::string method;
        std::string path;
        bool prefix = false;
        Handler handler;
    };
    std::vector<RouteEntry> routes;
    // Grows with each request while record is on, until it is cleared.
    std::vector<HttpRequest> requests;
    bool record = true;
    Limits limits;
    // Last: stopped before the state its connections use goes.
    std::unique_ptr<LoopbackListener> listener;

    bool Stopping() const { return listener->Stopping(); }

    // Searches the newest route first, so a later registration overrides an earlier one for the
    // same path. The handler is returned as a copy, which lets it run after the lock is released,
    // even if it takes long or adds routes itself.
    Handler Find(const std::string& method, const std::string& path)
    {
        std::lock_guard lock(mutex);
        for (auto it = routes.rbegin(); it != routes.rend(); ++it) {
            if (it->method != "*" && it->method != method) continue;
            // A prefix needs at least one character after it: "/update/" matches "/update/a.zip"
            // but not "/update/" itself.
            if (it->prefix ? path.size() > it->path.size() && path.compare(0, it->path.size(), it->path) == 0 : it->path == path)
                return it->handler;
        }
        return nullptr;
    }

    // Sleeps in slices of at most 10 ms, so that a stop is noticed soon even in a long delay.
    // False means the server is stopping and the caller should give up the connection.
    bool Pause(std::chrono::milliseconds d)
    {
        const auto until = std::chrono::steady_clock::now() + d;
        while (std::chrono::steady_clock::now() < until) {
            if (Stopping()) return false;
            std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(d, std::chrono::milliseconds(10)));
        }
        return !Stopping();
    }

    // A copy, so a request in progress keeps the limits it began with and a change counts from the
    // next round of Serve.
    Limits CurrentLimits() const
    {
        std::lock_guard lock(mutex);
        return limits;
    }

    // Whether the client has gone. A request pipelined behind an event
    // stream is read and dropped, so that the end of the input behind it is
    // seen; a client that keeps sending counts as gone.
    static bool ClientGone(Stream& stream, size_t& dropped)
    {
        return LoopbackListener::PeerGone(stream, dropped, MaxUnreadWhileStreaming);
    }

    // Until the peer closes its side or the server stops.
    void WaitForClientGone(Stream& stream)
    {
        size_t dropped = 0;
        while (!Stopping()) {
            pollfd p{stream.socket().native_handle(), POLLIN, 0};
            // The short poll timeout brings the loop back to the stop check even when the client
            // stays silent.
            if (::poll(&p, 1, 10) > 0 && ClientGone(stream, dropped)) return;
        }
    }

    bool Write(Stream& stream, const std::string& data, std::chrono::milliseconds limit)
    {
        return !LoopbackListener::Io(stream, limit, [&](auto handler) {
                    asio::async_write(stream, asio::buffer(data), std::move(handler));
                }).ec;
    }

    void Serve(Stream& stream)
    {
        boost::beast::flat_buffer buffer;
        for (;;) {
            const Limits l = CurrentLimits();
            // A kept-alive connection waits this long for its next request.
            if (buffer.size() == 0) {
                // The idle limit covers only the wait for the first bytes; the header limit starts
                // once they are here. When bytes of a pipelined request are already in the buffer,
                // this wait is skipped, as the client may send nothing more.
                const auto got = LoopbackListener::Io(stream, l.idle, [&](auto handler) {
                    stream.async_read_some(buffer.prepare(4096), std::move(handler));
                });
                if (got.ec) return;
                // Makes the received bytes part of the readable buffer; without this the parser
                // would not see the start of the request.
                buffer.commit(got.bytes);
            }
            // Made anew for each request, since a Beast parser holds one message only. The buffer
            // outlives it and keeps bytes read beyond that message.
            http::request_parser<http::string_body> parser;
            auto ec = LoopbackListener::Io(stream, l.header, [&](auto handler) {
                          http::async_read_header(stream, buffer, parser, std::move(handler));
                      }).ec;
            // A request without a body is complete after its header. Otherwise the same parser
            // goes on with the body, under a limit of its own.
            if (!ec && !parser.is_done())
                ec = LoopbackListener::Io(stream, l.body, [&](auto handler) {
                         http::async_read(stream, buffer, parser, std::move(handler));
                     }).ec;
            // A read that fails, times out or cannot be parsed ends the connection without a
            // reply.
            if (ec) return;
            const auto& raw = parser.get();
            HttpRequest req;
            req.method = std::string(raw.method_string());
            req.target = std::string(raw.target());
            req.path = req.target.substr(0, req.target.find('?'));
            req.body = raw.body();
            for (const auto& field : raw) req.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
            {
                // Recorded before the handler runs, so a request whose handler throws or blocks is
                // counted too, and so is one that finds no route.
                std::lock_guard lock(mutex);
                if (record) requests.push_back(req);
            }
            HttpReply reply;
            if (Handler h = Find(req.method, req.path)) {
                try {
                    h(req, reply);
                } catch (const BadRequest& e) {
                    // The handler may have filled part of the reply before it threw, so the reply
                    // starts afresh.
                    reply = HttpReply{};
                    reply.status = 400;
                    reply.AddHeader("Content-Type", "text/plain; charset=utf-8");
                    reply.body = std::string(e.what()) + "\n";
                } catch (const std::exception&) {
                    reply = HttpReply{};
                    reply.status = 500;
                }
            } else {
                reply.status = 404;
            }
            if (!Send(stream, reply, l) || !raw.keep_alive()) {
                stream.socket().shutdown(tcp::socket::shutdown_both, ec);
                return;
            }
        }
    }

    // False when the connection is to be closed.
    bool Send(Stream& stream, const HttpReply& reply, const Limits& l)
    {
        // The delay comes before the status line, so the client sees nothing at all until it is
        // over.
        if (reply.delay.count() > 0 && !Pause(reply.delay)) return false;
        // The reply kinds are tried in the order stream, endless, pieces, plain body. For the
        // first three the length is not known in the header, and reply.body is not sent.
        const bool chunked = !reply.pieces.empty() || reply.endless || reply.stream;
        std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + Reason(reply.status) + "\r\n";
        for (const auto& [n, v] : reply.headers) head += n + ": " + v + "\r\n";
        head += chunked ? "Transfer-Encoding: chunked\r\n" : "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
        head += "\r\n";
        if (!Write(stream, head, l.write)) return false;
        // Frames a piece as its size in hexadecimal, then its bytes: 26 bytes are announced as
        // "1a".
        auto chunk = [&](const std::string& piece) {
            std::ostringstream s;
            s << std::hex << piece.size() << "\r\n" << piece << "\r\n";
            return Write(stream, s.str(), l.write);
        };
        static const std::string last = "0\r\n\r\n";
        if (reply.stream) {
            std::string piece;
            size_t dropped = 0;
            for (;;) {
                if (Stopping()) return false;
                piece.clear();
                // The callback returns false with its last piece, which is still sent before the
                // loop ends. It must return from time to time, with an empty piece if need be,
                // since a stop and a departed client are noticed only between calls.
                const bool more = reply.stream(piece);
                // An empty piece is skipped, because a chunk of size zero would mark the end of
                // the body.
                if (!piece.empty() && !chunk(piece)) return false;
                if (!more) break;
                if (ClientGone(stream, dropped)) return false;
            }
            // Input dropped while streaming cannot be read as the next request.
            return Write(stream, last, l.write) && dropped == 0;
        }
        if (reply.endless) {
            // Ends only when a write fails or the server stops; the end mark is never sent, so the
            // connection cannot be reused.
            while (chunk(reply.endlessPiece))
                if (!Pause(reply.pieceDelay)) return false;
            return false;
        }
        if (chunked) {
            for (size_t i = 0; i < reply.pieces.size(); ++i) {
                if (i > 0 && !Pause(reply.pieceDelay)) return false;
                if (!chunk(reply.pieces[i])) return false;
            }
            // Closing without the end mark lets the client see the body as cut short.
            if (reply.dropAfterPieces) return false;
            // The client has all the pieces but no end mark, so it goes on waiting until it leaves
            // or the server stops.
            if (reply.holdAfterPieces) {
                WaitForClientGone(stream);
                return false;
            }
            return Write(stream, last, l.write);
        }
        if (reply.dropAfter) {
            // The header has announced the full length: with a body of 100 bytes and dropAfter 40,
            // the client is promised 100 and gets 40. A dropAfter beyond the body sends it whole,
            // but the connection still closes.
            Write(stream, reply.body.substr(0, std::min(*reply.dropAfter, reply.body.size())), l.write);
            return false;
        }
        return Write(stream, reply.body, l.write);
    }
};

HttpServer::HttpServer(uint16_t port) : m_impl(std::make_unique<Impl>())
{
    // The raw pointer stays valid because Impl owns the listener and destroys it before its other
    // members.
    m_impl->listener = std::make_unique<LoopbackListener>([impl = m_impl.get()](const auto& socket) { impl->Serve(*socket); }, port);
    m_port = m_impl->listener->Port();
}

HttpServer::~HttpServer() { Stop(); }

void HttpServer::Stop() { m_impl->listener->Stop(); }

void HttpServer::SetLimits(const Limits& limits)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->limits = limits;
}

void HttpServer::SetMaxConnections(size_t n) { m_impl->listener->SetMaxConnections(n); }
size_t HttpServer::OpenConnections() const { return m_impl->listener->OpenConnections(); }
size_t HttpServer::AcceptErrors() const { return m_impl->listener->AcceptErrors(); }

std::string HttpServer::Url(const std::string& path, const std::string& host) const
{
    return "http://" + host + ":" + std::to_string(m_port) + path;
}

void HttpServer::Route(const std::string& method, const std::string& path, Handler handler)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->routes.push_back({method, path, false, std::move(handler)});
}

// The handler gets the whole path, prefix included, and cuts the prefix off itself if it needs the
// rest.
void HttpServer::RoutePrefix(const std::string& method, const std::string& prefix, Handler handler)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->routes.push_back({method, prefix, true, std::move(handler)});
}

// Each address becomes an answer of type 1, an A record. The addresses go into the text without
// escaping, so they must hold no quotes or backslashes. An empty list still gives status 0, with
// no answers.
std::string HttpServer::DohJson(const std::vector<std::string>& addresses, std::optional<int> ttl)
{
    std::string json = R"({"Status":0,"Answer":[)";
    for (size_t i = 0; i < addresses.size(); ++i) {
        if (i) json += ',';
        json += R"({"name":"x","type":1,"data":")" + addresses[i] + '"';
        if (ttl) json += R"(,"TTL":)" + std::to_string(*ttl);
        json += '}';
    }
    return json + "]}";
}

void HttpServer::ServeDoh(const std::string& path, std::map<std::string, DohRecord> table)
{
    // The table moves into the handler and is fixed from then on; calling ServeDoh again for the
    // same path replaces it, since the newest route wins.
    Route("GET", path, [table = std::move(table)](const HttpRequest& req, HttpReply& reply) {
        std::string name = req.Query("name");
        // Only the asked name is lowered, so the keys of the table must be in lower case to be
        // found.
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        reply.AddHeader("Content-Type", "application/dns-json");
        auto it = table.find(name);
        reply.body = it == table.end() ? DohJson({}, std::nullopt) : DohJson(it->second.addresses, it->second.ttl);
    });
}

// Turning recording off also drops what was recorded; turning it on keeps the list as it is.
void HttpServer::SetRecordRequests(bool on)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->record = on;
    if (!on) m_impl->requests.clear();
}

bool HttpServer::Stopping() const { return m_impl->Stopping(); }

// Returns a copy, which the caller can read while connections go on adding requests.
std::vector<HttpRequest> HttpServer::Requests() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->requests;
}

// Compares the path without its query and counts requests of every method.
size_t HttpServer::CountRequests(const std::string& path) const
{
    std::lock_guard lock(m_impl->mutex);
    return std::count_if(m_impl->requests.begin(), m_impl->requests.end(), [&](const auto& r) { return r.path == path; });
}

void HttpServer::ClearRequests()
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->requests.clear();
}

} // namespace HDS::Loopback
