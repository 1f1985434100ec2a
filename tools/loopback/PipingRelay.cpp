/*
 * Passes the body of a POST into the waiting GET at the same path, with one blocking thread for
 * each end. The receiver's thread registers its socket in the pairs map and then only waits; the
 * sender's thread claims that entry, writes to the receiver's socket itself and marks the pair
 * done, after which the receiver's thread removes it. The map, scripts, counters, limits and
 * recorded bodies share one mutex, which is released before network writes. The script copied when
 * the pair forms decides how the receiver's answer goes on and ends.
 */
#include "PipingRelay.h"

#include "LoopbackListener.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/read.hpp>

#include <condition_variable>
#include <limits>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

namespace HDS::Loopback {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

struct PipingRelay::Impl {
    using Stream = LoopbackListener::Socket;
    // Goes one way: receiver set by the GET, claimed by the POST, done by the POST, erased by the
    // GET's thread. Only the receiver's thread erases an entry, and once claimed it does so only
    // after done or at a stop.
    struct Pair {
        std::shared_ptr<Stream> receiver;
        bool claimed = false; // a sender has taken the receiver
        bool done = false;
    };

    mutable std::mutex mutex;
    // Shared by all paths, so changes are announced with notify_all and each waiter checks its own
    // path again.
    std::condition_variable cv;
    std::map<std::string, Pair> pairs;
    std::map<std::string, Script> scripts;
    Script defaultScript;
    std::map<std::string, std::string> posted;
    size_t gets = 0, posts = 0;
    bool record = true;
    Limits limits;
    // Last: stopped before the state its connections use goes.
    std::unique_ptr<LoopbackListener> listener;

    bool Stopping() const { return listener->Stopping(); }

    Limits CurrentLimits() const
    {
        std::lock_guard lock(mutex);
        return limits;
    }

    // True when all of data was written within the limit. Callers here ignore the result, so a
    // receiver that left does not keep a sender's body from being read and recorded.
    static bool Write(Stream& s, const std::string& data, std::chrono::milliseconds limit)
    {
        return !LoopbackListener::Io(s, limit, [&](auto handler) {
                    asio::async_write(s, asio::buffer(data), std::move(handler));
                }).ec;
    }

    // Frames one HTTP chunk, its size in hex: 26 bytes give "1a", a line break, the bytes, a line
    // break. An empty piece would come out as the chunk that ends the body, which is why
    // ServeSender skips empty pieces.
    static std::string Chunk(const std::string& piece)
    {
        std::ostringstream s;
        s << std::hex << piece.size() << "\r\n" << piece << "\r\n";
        return s.str();
    }

    static std::string Status(int status, const char* reason)
    {
        return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    }

    // Zero or less means no limit and gives the latest time the clock can hold.
    std::chrono::steady_clock::time_point Deadline(std::chrono::milliseconds wait) const
    {
        return wait.count() > 0 ? std::chrono::steady_clock::now() + wait : std::chrono::steady_clock::time_point::max();
    }

    void Serve(const std::shared_ptr<Stream>& socket)
    {
        // Copied once, so SetLimits() reaches only connections that start later.
        const Limits l = CurrentLimits();
        // May already hold the start of the body after the header is read, so ServeSender has to
        // go on with this same buffer and parser.
        boost::beast::flat_buffer buffer;
        http::request_parser<http::buffer_body> parser;
        // Not boost::none: this Beast compares a declared length against an
        // empty limit as "exceeded".
        parser.body_limit(std::numeric_limits<std::uint64_t>::max());
        boost::system::error_code ec = LoopbackListener::Io(*socket, l.header, [&](auto handler) {
                                           http::async_read_header(*socket, buffer, parser, std::move(handler));
                                       }).ec;
        if (ec) return;
        const std::string method(parser.get().method_string());
        const std::string path(parser.get().target());
        if (method == "GET") ServeReceiver(socket, path, l);
        else if (method == "POST") ServeSender(socket, buffer, parser, path, l);
        else Write(*socket, Status(405, "Method Not Allowed"), l.idle);
        // For a receiver this comes only after its pair is done, since ServeReceiver does not
        // return while a sender is still writing.
        socket->socket().shutdown(tcp::socket::shutdown_both, ec);
    }

    // Offers the socket to a sender and keeps this thread, and so the connection, alive until the
    // sender has finished with it. After the claim it neither reads nor writes the socket.
    void ServeReceiver(const std::shared_ptr<Stream>& socket, const std::string& path, const Limits& l)
    {
        // A receiver sends nothing after its request; a few bytes are
        // dropped, more count as leaving.
        size_t dropped = 0;
        std::unique_lock lock(mutex);
        // Counted before the conflict check, so refused receivers are included.
        ++gets;
        // The reference stays good across the waits below: other entries coming and going do not
        // move a map node, and only this thread erases this one.
        Pair& pair = pairs[path];
        if (pair.receiver) {
            // One receiver per path: a second one would take the data of the first.
            lock.unlock();
            Write(*socket, Status(409, "Conflict"), l.idle);
            return;
        }
        pair.receiver = socket;
        cv.notify_all();
        const auto deadline = Deadline(l.pairWait);
        for (;;) {
            if (Stopping() || pair.done) break;
            // Once claimed, the deadline and the check for a departed peer no longer apply; the
            // sender's thread decides when it ends.
            if (!pair.claimed) {
                // Nobody sends yet: the receiver may leave, or wait too long.
                const bool late = std::chrono::steady_clock::now() >= deadline;
                if (late || LoopbackListener::PeerGone(*socket, dropped, 4096)) {
                    // Erased before the slow write below, so the path is free for another receiver
                    // at once.
                    pairs.erase(path);
                    lock.unlock();
                    if (late) Write(*socket, Status(504, "Gateway Timeout"), l.idle);
                    return;
                }
            }
            // Nothing signals cv when the peer leaves, so the loop looks again at least about
            // every 20 ms.
            cv.wait_for(lock, std::chrono::milliseconds(20));
        }
        pairs.erase(path);
    }

    void ServeSender(const std::shared_ptr<Stream>& socket, boost::beast::flat_buffer& buffer,
                     http::request_parser<http::buffer_body>& parser, const std::string& path, const Limits& l)
    {
        std::shared_ptr<Stream> receiver;
        Script script;
        bool keep = true;
        {
            std::unique_lock lock(mutex);
            ++posts;
            auto ready = [&] {
                auto it = pairs.find(path);
                return it != pairs.end() && it->second.receiver && !it->second.claimed;
            };
            auto taken = [&] {
                auto it = pairs.find(path);
                return it != pairs.end() && it->second.claimed;
            };
            // Only a sender that arrives during a transfer is refused. Of two senders already
            // waiting, the first to wake claims the receiver and the other goes on waiting for the
            // next one.
            if (taken()) {
                lock.unlock();
                Write(*socket, Status(409, "Conflict"), l.idle);
                return;
            }
            if (!cv.wait_until(lock, Deadline(l.pairWait), [&] { return Stopping() || ready(); })) {
                // No receiver came: the sender is told so, not kept forever.
                lock.unlock();
                Write(*socket, Status(504, "Gateway Timeout"), l.idle);
                return;
            }
            if (Stopping()) return;
            // Set under the same lock that found the receiver unclaimed, so two senders cannot
            // take it both.
            pairs[path].claimed = true;
            receiver = pairs[path].receiver;
            // A script for the path wins over the default. It is copied, so SetScript() during a
            // transfer changes later pairings only.
            auto it = scripts.find(path);
            script = it != scripts.end() ? it->second : defaultScript;
            keep = record;
        }
        // Has to run on each way out after the claim, or the receiver's thread would wait until
        // the relay stops.
        auto finish = [&] {
            std::lock_guard lock(mutex);
            pairs[path].done = true;
            cv.notify_all();
        };
        Write(*receiver, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n", l.idle);
        // The receiver has its header but gets no body, and the sender's body is neither read nor
        // answered.
        if (script.mode == Script::Mode::Stall) {
            while (!Stopping()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            finish();
            return;
        }
        std::string body;
        size_t forwarded = 0;
        bool cut = false;
        char buf[16384];
        while (!parser.is_done()) {
            // The parser fills buf and leaves in size the room still free: 15384 left of 16384
            // means a piece of 1000 bytes. Both fields must be set again before each read.
            parser.get().body().data = buf;
            parser.get().body().size = sizeof buf;
            boost::system::error_code ec = LoopbackListener::Io(*socket, l.idle, [&](auto handler) {
                                               http::async_read(*socket, buffer, parser, std::move(handler));
                                           }).ec;
            // Only says that buf is full, not that the read failed.
            if (ec == http::error::need_buffer) ec = {};
            if (ec) break;
            std::string piece(buf, sizeof buf - parser.get().body().size);
            if (keep) body += piece;
            // After a cut the sender's body is still read to its end, so it can be recorded and
            // answered.
            if (piece.empty() || cut) continue;
            // With bytes at 10000, 8000 forwarded and a piece of 4000, the last 2000 are passed on
            // and the socket is shut without the ending chunk. A body shorter than bytes is never
            // cut.
            if (script.mode == Script::Mode::Drop && forwarded + piece.size() >= script.bytes) {
                Write(*receiver, Chunk(piece.substr(0, script.bytes - forwarded)), l.idle);
                boost::system::error_code ignored;
                receiver->socket().shutdown(tcp::socket::shutdown_both, ignored);
                cut = true;
                continue;
            }
            forwarded += piece.size();
            Write(*receiver, Chunk(piece), l.idle);
        }
        // Recorded before the receiver sees the end, so whoever has read the
        // whole body also finds it in Posted().
        if (parser.is_done() && keep) {
            std::lock_guard lock(mutex);
            posted[path] = body;
        }
        if (!cut) {
            if (script.mode == Script::Mode::Extra) Write(*receiver, Chunk(std::string(script.bytes, 'X')), l.idle);
            Write(*receiver, "0\r\n\r\n", l.idle);
        }
        // Must follow the last write to the receiver, whose thread may shut the socket down from
        // here on.
        finish();
        Write(*socket, "HTTP/1.1 " + std::to_string(script.senderStatus) + " Relay\r\nContent-Length: 0\r\nConnection: close\r\n\r\n",
              l.idle);
    }
};

PipingRelay::PipingRelay(uint16_t port) : m_impl(std::make_unique<Impl>())
{
    // The raw pointer holds because Impl owns the listener and destroys it first.
    m_impl->listener = std::make_unique<LoopbackListener>([impl = m_impl.get()](const auto& socket) { impl->Serve(socket); }, port);
    m_port = m_impl->listener->Port();
}

PipingRelay::~PipingRelay() { Stop(); }

std::string PipingRelay::Url() const { return "http://127.0.0.1:" + std::to_string(m_port); }

void PipingRelay::SetScript(Script script)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->defaultScript = script;
}

void PipingRelay::SetScript(const std::string& path, Script script)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->scripts[path] = script;
}

// Switching off also forgets what was kept. A transfer already paired goes by the setting it
// copied and may still add its body.
void PipingRelay::SetRecordPosted(bool on)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->record = on;
    if (!on) m_impl->posted.clear();
}

std::map<std::string, std::string> PipingRelay::Posted() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->posted;
}

size_t PipingRelay::CountGets() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->gets;
}

size_t PipingRelay::CountPosts() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->posts;
}

void PipingRelay::SetLimits(const Limits& limits)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->limits = limits;
}

void PipingRelay::SetMaxConnections(size_t n) { m_impl->listener->SetMaxConnections(n); }
size_t PipingRelay::OpenConnections() const { return m_impl->listener->OpenConnections(); }

void PipingRelay::Stop()
{
    // A sender waiting for a receiver sleeps on cv without polling, so it notices the stop only
    // when notified. Taking the mutex keeps the notify from falling between its check and its
    // sleep.
    m_impl->listener->Stop([this] {
        std::lock_guard lock(m_impl->mutex);
        m_impl->cv.notify_all();
    });
}

} // namespace HDS::Loopback
