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
    struct Pair {
        std::shared_ptr<tcp::socket> receiver;
        bool done = false;
    };

    mutable std::mutex mutex;
    std::condition_variable cv;
    std::map<std::string, Pair> pairs;
    std::map<std::string, Script> scripts;
    Script defaultScript;
    std::map<std::string, std::string> posted;
    size_t gets = 0, posts = 0;
    bool record = true;
    // Last: stopped before the state its connections use goes.
    std::unique_ptr<LoopbackListener> listener;

    bool Stopping() const { return listener->Stopping(); }

    static bool Write(tcp::socket& s, const std::string& data)
    {
        boost::system::error_code ec;
        asio::write(s, asio::buffer(data), ec);
        return !ec;
    }

    static std::string Chunk(const std::string& piece)
    {
        std::ostringstream s;
        s << std::hex << piece.size() << "\r\n" << piece << "\r\n";
        return s.str();
    }

    void Serve(const std::shared_ptr<tcp::socket>& socket)
    {
        boost::beast::flat_buffer buffer;
        http::request_parser<http::buffer_body> parser;
        // Not boost::none: this Beast compares a declared length against an
        // empty limit as "exceeded".
        parser.body_limit(std::numeric_limits<std::uint64_t>::max());
        boost::system::error_code ec;
        http::read_header(*socket, buffer, parser, ec);
        if (ec) return;
        const std::string method(parser.get().method_string());
        const std::string path(parser.get().target());
        if (method == "GET") ServeReceiver(socket, path);
        else if (method == "POST") ServeSender(socket, buffer, parser, path);
        else Write(*socket, "HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->shutdown(tcp::socket::shutdown_both, ec);
    }

    void ServeReceiver(const std::shared_ptr<tcp::socket>& socket, const std::string& path)
    {
        std::unique_lock lock(mutex);
        ++gets;
        pairs[path].receiver = socket;
        cv.notify_all();
        cv.wait(lock, [&] { return Stopping() || pairs[path].done; });
        pairs.erase(path);
    }

    void ServeSender(const std::shared_ptr<tcp::socket>& socket, boost::beast::flat_buffer& buffer,
                     http::request_parser<http::buffer_body>& parser, const std::string& path)
    {
        std::shared_ptr<tcp::socket> receiver;
        Script script;
        bool keep = true;
        {
            std::unique_lock lock(mutex);
            ++posts;
            cv.wait(lock, [&] { return Stopping() || (pairs.count(path) && pairs[path].receiver); });
            if (Stopping()) return;
            receiver = pairs[path].receiver;
            auto it = scripts.find(path);
            script = it != scripts.end() ? it->second : defaultScript;
            keep = record;
        }
        auto finish = [&] {
            std::lock_guard lock(mutex);
            pairs[path].done = true;
            cv.notify_all();
        };
        Write(*receiver, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n");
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
            parser.get().body().data = buf;
            parser.get().body().size = sizeof buf;
            boost::system::error_code ec;
            http::read(*socket, buffer, parser, ec);
            if (ec == http::error::need_buffer) ec = {};
            if (ec) break;
            std::string piece(buf, sizeof buf - parser.get().body().size);
            if (keep) body += piece;
            if (piece.empty() || cut) continue;
            if (script.mode == Script::Mode::Drop && forwarded + piece.size() >= script.bytes) {
                Write(*receiver, Chunk(piece.substr(0, script.bytes - forwarded)));
                boost::system::error_code ignored;
                receiver->shutdown(tcp::socket::shutdown_both, ignored);
                cut = true;
                continue;
            }
            forwarded += piece.size();
            Write(*receiver, Chunk(piece));
        }
        if (!cut) {
            if (script.mode == Script::Mode::Extra) Write(*receiver, Chunk(std::string(script.bytes, 'X')));
            Write(*receiver, "0\r\n\r\n");
        }
        finish();
        {
            std::lock_guard lock(mutex);
            if (parser.is_done() && keep) posted[path] = body;
        }
        Write(*socket, "HTTP/1.1 " + std::to_string(script.senderStatus) + " Relay\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    }
};

PipingRelay::PipingRelay(uint16_t port) : m_impl(std::make_unique<Impl>())
{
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

void PipingRelay::Stop()
{
    m_impl->listener->Stop([this] {
        std::lock_guard lock(m_impl->mutex);
        m_impl->cv.notify_all();
    });
}

} // namespace HDS::Loopback
