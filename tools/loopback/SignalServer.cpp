#include "SignalServer.h"

#include <utility> // boost::asio::awaitable uses std::exchange

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

namespace HDS::Loopback {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using WsStream = websocket::stream<ssl::stream<tcp::socket>>;

namespace {
// Makes an operation awaitable and puts its error into ec instead of throwing it out of the
// coroutine. The ec must live until the await is over.
auto WithEc(boost::system::error_code& ec) { return asio::redirect_error(asio::use_awaitable, ec); }
}

namespace {
// One outgoing action. The data is the message, or the reason for Close; piece matters only to
// Fragmented and code only to Close. Callers fill it by position, so the order of the fields
// counts.
struct Cmd {
    enum Kind { Text, Binary, Fragmented, Close, Drop } kind;
    std::string data;
    std::size_t piece = 0;
    int code = 0;
};
} // namespace

// A connection as its Peer reaches it: weak, so a reply to a connection that
// has ended is dropped.
struct SignalServer::PeerState {
    std::weak_ptr<Impl> impl;
    // Held without its type because Conn belongs to Impl, which is not defined yet at this point;
    // Submit casts it back.
    std::weak_ptr<void> conn;
    void Submit(Cmd cmd);
};

// Shared, because the thread and posted commands hold it as well as the server object. A Peer
// holds it weakly and may outlive it.
struct SignalServer::Impl : std::enable_shared_from_this<SignalServer::Impl> {
    using Cmd = HDS::Loopback::Cmd;
    struct Conn {
        explicit Conn(tcp::socket s, ssl::context& ctx) : ws(std::move(s), ctx), handshakeTimer(ws.get_executor()) {}
        WsStream ws;
        asio::steady_timer handshakeTimer;
        std::deque<Cmd> cmds;
        // True from the moment a Drain is started until it has emptied cmds.
        bool writing = false;
        // Set for a connection accepted through OnConnection.
        PeerHandler handler;
        // Points back to this connection only weakly, so the two do not keep each other alive.
        std::shared_ptr<PeerState> peer;
    };

    asio::io_context io;
    ssl::context ctx{ssl::context::tls_server};
    tcp::acceptor acceptor{io};
    std::thread thread;
    SignalServer* owner = nullptr;

    // Guards the settings and results below, up to ended, with the exception of open.
    mutable std::mutex mu;
    std::condition_variable cv;
    Mode mode = Mode::Normal;
    std::function<void(SignalServer&, const std::string&)> onText;
    std::function<bool(const std::string&)> onUpgrade;
    std::function<PeerHandler(const std::string&)> onConnection;
    Limits limits;
    // Used on the server's thread only and without the mutex, which is why OpenConnections()
    // fetches it through a post.
    int open = 0;
    std::vector<std::string> texts;
    std::string target;
    std::string hostHeader;
    std::optional<CloseFrame> clientClose;
    // These three counters only grow, so a wait on one is also satisfied by something that
    // happened before the wait began.
    int accepts = 0;
    int connected = 0;
    int ended = 0;

    // Server thread only.
    std::shared_ptr<Conn> current;
    // Keeps the sockets of SilentTcp open: the client gets a TCP connection that never answers its
    // TLS handshake. Destroying them would close the connection.
    std::vector<tcp::socket> silent;

    asio::awaitable<void> Accept()
    {
        auto pause = std::chrono::milliseconds(5);
        for (;;) {
            boost::system::error_code ec;
            tcp::socket s = co_await acceptor.async_accept(WithEc(ec));
            // Closing the acceptor in the destructor ends the pending accept this way, and with it
            // the loop.
            if (ec == asio::error::operation_aborted || !acceptor.is_open()) co_return;
            if (ec) {
                // Out of descriptors or a connection that died in the queue:
                // wait a little, longer while it repeats, and go on.
                asio::steady_timer wait(io, pause);
                co_await wait.async_wait(WithEc(ec));
                // Repeated failures wait 5, 10, 20, 40, 80, 160 and then 200 ms each time; one
                // success starts again at 5.
                pause = std::min(pause * 2, std::chrono::milliseconds(200));
                continue;
            }
            pause = std::chrono::milliseconds(5);
            Mode m;
            size_t cap;
            {
                std::lock_guard lock(mu);
                // Counts each accepted TCP connection, also those closed just below by the cap or
                // the mode.
                ++accepts;
                m = mode;
                cap = limits.maxConnections;
            }
            if (open >= static_cast<int>(cap)) {
                s.close(ec);
                continue;
            }
            cv.notify_all();
            if (m == Mode::DropOnConnect) {
                s.close(ec);
                continue;
            }
            if (m == Mode::SilentTcp) {
                silent.push_back(std::move(s));
                continue;
            }
            asio::co_spawn(io, Serve(std::make_shared<Conn>(std::move(s), ctx)), asio::detached);
        }
    }

    // Carries one connection from the TLS handshake to its end. The coroutine owns the connection
    // through c, so returning early is enough to let go of it.
    asio::awaitable<void> Serve(std::shared_ptr<Conn> c)
    {
        ++open;
        // Takes the connection off the count on each way out, early returns included.
        struct Closed {
            int& open;
            ~Closed() { --open; }
        } closed{open};
        Limits l;
        {
            std::lock_guard lock(mu);
            l = limits;
        }
        boost::system::error_code ec;
        // The TLS handshake and the upgrade request within the limit, or the
        // connection is closed under them.
        if (l.handshake.count() > 0) {
            c->handshakeTimer.expires_after(l.handshake);
            // Holds the connection weakly, so a running timer does not prolong it. Closing the TCP
            // socket makes the pending handshake or read fail, and Serve returns; a cancelled
            // timer arrives with an error and does nothing.
            c->handshakeTimer.async_wait([weak = std::weak_ptr<Conn>(c)](boost::system::error_code e) {
                if (auto conn = weak.lock(); conn && !e) {
                    boost::system::error_code ignored;
                    beast::get_lowest_layer(conn->ws).close(ignored);
                }
            });
        }
        co_await c->ws.next_layer().async_handshake(ssl::stream_base::server, WithEc(ec));
        if (ec) co_return;
        beast::flat_buffer buf;
        http::request_parser<http::string_body> parser;
        parser.body_limit(64 * 1024);
        // Read here rather than by the WebSocket accept, so the target can be judged while a plain
        // HTTP refusal is still possible.
        co_await http::async_read(c->ws.next_layer(), buf, parser, WithEc(ec));
        if (ec) co_return;
        http::request<http::string_body> req = parser.release();
        if (!websocket::is_upgrade(req)) co_return;
        std::function<bool(const std::string&)> check;
        std::function<PeerHandler(const std::string&)> accept;
        {
            // The handlers are copied and called after the lock is released, because they may call
            // methods of the server that take the same mutex. Target and host are stored even if
            // the request is refused next.
            std::lock_guard lock(mu);
            target = std::string(req.target());
            hostHeader = std::string(req[http::field::host]);
            check = onUpgrade;
            accept = onConnection;
        }
        bool refused = check && !check(std::string(req.target()));
        // Asked only when OnUpgrade did not refuse. An empty handler in return is a refusal too.
        if (!refused && accept) {
            c->handler = accept(std::string(req.target()));
            c->peer = std::make_shared<PeerState>(PeerState{weak_from_this(), c});
            refused = !c->handler;
        }
        if (refused) {
            http::response<http::string_body> forbidden{http::status::forbidden, req.version()};
            forbidden.set(http::field::connection, "close");
            forbidden.prepare_payload();
            co_await http::async_write(c->ws.next_layer(), forbidden, WithEc(ec));
            beast::get_lowest_layer(c->ws).close(ec);
            co_return;
        }
        c->ws.read_message_max(64 * 1024 * 1024);
        // The handshake part is left without limit because handshakeTimer covers it. With pings
        // switched on, a quiet client that still answers stays connected, and one that is gone
        // makes the read fail.
        if (l.idle.count() > 0)
            c->ws.set_option(websocket::stream_base::timeout{websocket::stream_base::none(), l.idle, true});
        co_await c->ws.async_accept(req, WithEc(ec));
        c->handshakeTimer.cancel();
        if (ec) co_return;
        // The newest connection takes over SendText() and the other commands of the server. An
        // older one is still read, but new commands reach it only through its Peer.
        current = c;
        {
            std::lock_guard lock(mu);
            ++connected;
        }
        cv.notify_all();
        for (;;) {
            // A fresh buffer for each message, since a reused one would still hold the earlier
            // messages.
            beast::flat_buffer msg;
            co_await c->ws.async_read(msg, WithEc(ec));
            if (ec) {
                // The reason is known once the close frame arrived, whatever the
                // TLS shutdown after it reported.
                if (c->ws.reason().code != websocket::close_code::none) {
                    std::lock_guard lock(mu);
                    clientClose = CloseFrame{static_cast<int>(c->ws.reason().code), std::string(c->ws.reason().reason.c_str())};
                }
                break;
            }
            // Binary messages are read and dropped.
            if (!c->ws.got_text()) continue;
            std::string text = beast::buffers_to_string(msg.data());
            if (c->handler) {
                // A connection with a handler of its own is not recorded: a
                // server that runs for days would keep every text.
                Peer peer(c->peer);
                // Runs on the server's thread, so a handler that blocks holds up all the
                // connections.
                c->handler(peer, text);
                continue;
            }
            std::function<void(SignalServer&, const std::string&)> handler;
            {
                // Recorded before the handler is called, so the handler finds the text in Texts().
                // The call itself is made without the lock.
                std::lock_guard lock(mu);
                texts.push_back(text);
                handler = onText;
            }
            cv.notify_all();
            if (handler) handler(*owner, text);
        }
        // Frees what the handler captured now, even if a Drain still holds the connection.
        c->handler = nullptr;
        // A newer connection may have taken the place, and it must keep it.
        if (current == c) current.reset();
        {
            std::lock_guard lock(mu);
            // Only connections that completed the upgrade get here; a failed handshake or a
            // refusal does not count as ended.
            ++ended;
        }
        cv.notify_all();
    }

    void Submit(Cmd cmd)
    {
        // Whether there is a connection is decided when the command runs on the server's thread;
        // with none, the command is dropped.
        asio::post(io, [self = shared_from_this(), cmd = std::move(cmd)]() mutable {
            if (self->current) self->Queue(self->current, std::move(cmd));
        });
    }

    // On the server's thread.
    void Queue(const std::shared_ptr<Conn>& c, Cmd cmd)
    {
        c->cmds.push_back(std::move(cmd));
        if (!c->writing) {
            // Set before the coroutine starts, so a second command queued meanwhile does not start
            // another Drain. A WebSocket stream allows only one write at a time.
            c->writing = true;
            asio::co_spawn(io, Drain(c), asio::detached);
        }
    }

    asio::awaitable<void> Drain(std::shared_ptr<Conn> c)
    {
        boost::system::error_code ec;
        while (!c->cmds.empty()) {
            // Moved into the coroutine because the write refers to cmd.data until it completes.
            Cmd cmd = std::move(c->cmds.front());
            c->cmds.pop_front();
            switch (cmd.kind) {
            case Cmd::Text:
                c->ws.text(true);
                co_await c->ws.async_write(asio::buffer(cmd.data), WithEc(ec));
                break;
            case Cmd::Binary:
                c->ws.binary(true);
                co_await c->ws.async_write(asio::buffer(cmd.data), WithEc(ec));
                break;
            case Cmd::Fragmented: {
                c->ws.text(true);
                std::size_t at = 0;
                // Ten bytes in pieces of 4 go out as frames of 4, 4 and 2, the last marked final.
                // An empty text still sends one empty final frame. For any other text piece must
                // be above zero, or at would not advance.
                do {
                    const std::size_t n = std::min(cmd.piece, cmd.data.size() - at);
                    const bool last = at + n == cmd.data.size();
                    co_await c->ws.async_write_some(last, asio::buffer(cmd.data.data() + at, n), WithEc(ec));
                    at += n;
                } while (!ec && at < cmd.data.size());
                break;
            }
            case Cmd::Close:
                co_await c->ws.async_close(websocket::close_reason(static_cast<websocket::close_code>(cmd.code), cmd.data), WithEc(ec));
                break;
            case Cmd::Drop:
                // Closes the TCP socket at once, with neither a close frame nor a TLS shutdown.
                beast::get_lowest_layer(c->ws).close(ec);
                break;
            }
        }
        // Nothing suspends between the last look at cmds and this line, so no command can slip in
        // and be left unsent.
        c->writing = false;
    }

    // The predicate runs with mu held and must not lock it again. The result is its last value, so
    // false means the time ran out.
    template <class P> bool Wait(std::chrono::milliseconds timeout, P pred)
    {
        std::unique_lock lock(mu);
        return cv.wait_for(lock, timeout, pred);
    }
};

void SignalServer::PeerState::Submit(Cmd cmd)
{
    auto server = impl.lock();
    if (!server) return;
    // The connection is looked up again on the server's thread, as it may end between the call and
    // the post; then the command is dropped.
    asio::post(server->io, [server, weak = conn, cmd = std::move(cmd)]() mutable {
        if (auto c = std::static_pointer_cast<Impl::Conn>(weak.lock())) server->Queue(c, std::move(cmd));
    });
}

void SignalServer::Peer::SendText(std::string text) { _state->Submit({Impl::Cmd::Text, std::move(text)}); }
void SignalServer::Peer::Close(int code, std::string reason) { _state->Submit({Impl::Cmd::Close, std::move(reason), 0, code}); }

// Read at each upgrade request, so connections already open keep the handler they have. Texts of
// connections accepted this way go to their own handler, not to OnText() or Texts().
void SignalServer::OnConnection(std::function<PeerHandler(const std::string&)> accept)
{
    std::lock_guard lock(_impl->mu);
    _impl->onConnection = std::move(accept);
}

// The connection cap applies from the next accept; the time limits are copied when a connection
// starts, so running ones keep theirs.
void SignalServer::SetLimits(const Limits& limits)
{
    std::lock_guard lock(_impl->mu);
    _impl->limits = limits;
}

int SignalServer::OpenConnections() const
{
    std::promise<int> count;
    // Waits for the server's thread to answer, so it must not be called from a handler, which runs
    // on that very thread and would wait for itself.
    asio::post(_impl->io, [impl = _impl, &count] { count.set_value(impl->open); });
    return count.get_future().get();
}

SignalServer::SignalServer(const LocalCa::Issued& cert, uint16_t port) : _impl(std::make_shared<Impl>())
{
    _impl->owner = this;
    _impl->ctx.use_certificate_chain(asio::buffer(cert.certPem));
    _impl->ctx.use_private_key(asio::buffer(cert.keyPem), ssl::context::pem);
    const tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), port);
    _impl->acceptor.open(ep.protocol());
    _impl->acceptor.set_option(tcp::acceptor::reuse_address(true));
    _impl->acceptor.bind(ep);
    // Listening starts before the constructor returns, so a client may connect right away. An
    // address that cannot be bound throws here, before the thread exists.
    _impl->acceptor.listen();
    // Spawned before the thread starts: without pending work, run() would return at once.
    asio::co_spawn(_impl->io, _impl->Accept(), asio::detached);
    _impl->thread = std::thread([impl = _impl] { impl->io.run(); });
}

SignalServer::~SignalServer()
{
    std::promise<void> closed;
    // Sockets are not for use from two threads, so they are closed on the server's own.
    asio::post(_impl->io, [impl = _impl, &closed] {
        boost::system::error_code ec;
        impl->acceptor.close(ec);
        for (auto& s : impl->silent) s.close(ec);
        impl->silent.clear();
        if (impl->current) beast::get_lowest_layer(impl->current->ws).close(ec);
        impl->current.reset();
        closed.set_value();
    });
    // The wait is bounded in case a handler keeps the thread busy. The promise is still there if
    // the post runs late, because the thread is joined before it goes. That join also means a
    // handler must not destroy the server.
    closed.get_future().wait_for(std::chrono::seconds(5));
    _impl->io.stop();
    _impl->thread.join();
    {
        // Impl may live on through other shared pointers; what the handlers captured should not.
        std::lock_guard lock(_impl->mu);
        _impl->onText = nullptr;
        _impl->onUpgrade = nullptr;
        _impl->onConnection = nullptr;
    }
}

// Asks the socket, so the real port is returned even if the constructor was given 0.
uint16_t SignalServer::Port() const { return _impl->acceptor.local_endpoint().port(); }

std::string SignalServer::HostWithScheme(const std::string& host) const
{
    return "wss://" + host + ":" + std::to_string(Port());
}

// Looked at on each accept; connections already accepted are not affected.
void SignalServer::SetMode(Mode mode)
{
    std::lock_guard lock(_impl->mu);
    _impl->mode = mode;
}

void SignalServer::OnText(std::function<void(SignalServer&, const std::string&)> handler)
{
    std::lock_guard lock(_impl->mu);
    _impl->onText = std::move(handler);
}

// The handler gets the request's target and returns false to have it answered 403. Without one,
// this check lets all requests pass.
void SignalServer::OnUpgrade(std::function<bool(const std::string&)> handler)
{
    std::lock_guard lock(_impl->mu);
    _impl->onUpgrade = std::move(handler);
}

void SignalServer::SendText(std::string text) { _impl->Submit({Impl::Cmd::Text, std::move(text)}); }
void SignalServer::SendBinary(std::string bytes) { _impl->Submit({Impl::Cmd::Binary, std::move(bytes)}); }
void SignalServer::SendFragmented(std::string text, std::size_t pieceBytes)
{
    _impl->Submit({Impl::Cmd::Fragmented, std::move(text), pieceBytes});
}
// The protocol leaves 123 bytes for the reason in a close frame.
void SignalServer::Close(int code, std::string reason) { _impl->Submit({Impl::Cmd::Close, std::move(reason), 0, code}); }
void SignalServer::Drop() { _impl->Submit({Impl::Cmd::Drop, {}}); }

bool SignalServer::WaitConnected(std::chrono::milliseconds timeout)
{
    return _impl->Wait(timeout, [&] { return _impl->connected > 0; });
}

// Counts texts over all connections since the start, not only the current one.
bool SignalServer::WaitTexts(std::size_t count, std::chrono::milliseconds timeout)
{
    return _impl->Wait(timeout, [&] { return _impl->texts.size() >= count; });
}

bool SignalServer::WaitEnded(std::chrono::milliseconds timeout)
{
    return _impl->Wait(timeout, [&] { return _impl->ended > 0; });
}

std::optional<SignalServer::CloseFrame> SignalServer::WaitClientClose(std::chrono::milliseconds timeout)
{
    _impl->Wait(timeout, [&] { return _impl->clientClose.has_value(); });
    // Wait has released the mutex by now, so it is taken again to copy the frame. After a timeout
    // the result is empty.
    std::lock_guard lock(_impl->mu);
    return _impl->clientClose;
}

std::vector<std::string> SignalServer::Texts() const
{
    std::lock_guard lock(_impl->mu);
    return _impl->texts;
}

std::string SignalServer::Target() const
{
    std::lock_guard lock(_impl->mu);
    return _impl->target;
}

std::string SignalServer::HostHeader() const
{
    std::lock_guard lock(_impl->mu);
    return _impl->hostHeader;
}

int SignalServer::TcpAccepts() const
{
    std::lock_guard lock(_impl->mu);
    return _impl->accepts;
}

std::string SignalServer::AnswerJson(const std::string& from, const std::string& attemptId, bool approved, const std::string& ufrag,
                                     const std::string& pwd, const std::string& fingerprint, const std::string& aes, int userId)
{
    // Nested lists of name and value pairs become JSON objects. dump() escapes the strings and
    // throws if one is not valid UTF-8.
    const nlohmann::json j = {
        {"action", "answer_relay"},
        {"version", 1},
        {"payload",
         {{"from", from},
          {"to", "client"},
          {"attempt_id", attemptId},
          {"approved", approved},
          {"user_id", userId},
          {"data",
           {{"ver_data", 1},
            {"versions", {{"bud", 1}, {"control", 1}, {"p2p", 1}, {"audio", 1}, {"init", 1}, {"video", 1}}},
            {"creds", {{"ice_ufrag", ufrag}, {"ice_pwd", pwd}, {"fingerprint", fingerprint}, {"aes256", aes}}}}}}}};
    return j.dump();
}

std::string SignalServer::CandexRelayJson(const std::string& from, const std::string& attemptId, const std::string& ip, int port,
                                          bool lan, bool fromStun, bool sync)
{
    const nlohmann::json j = {
        {"action", "candex_relay"},
        {"version", 1},
        {"payload",
         {{"from", from},
          {"to", "client"},
          {"attempt_id", attemptId},
          {"data", {{"ver_data", 1}, {"ip", ip}, {"port", port}, {"lan", lan}, {"from_stun", fromStun}, {"sync", sync}}}}}};
    return j.dump();
}

std::string SignalServer::CloseJson(const std::string& reason)
{
    const nlohmann::json j = {{"action", "close"}, {"version", 1}, {"payload", {{"to", "client"}, {"reason", reason}}}};
    return j.dump();
}

} // namespace HDS::Loopback
