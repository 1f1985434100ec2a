/*
 * Serves a package's two files over loopback HTTP and misbehaves on request. The constructor
 * routes both spellings of each path to Serve, which looks up the settings for that extension at
 * each request and shapes the reply from them. Tests change the settings while the server answers,
 * so the mutex guards the modes, delays and piece settings.
 */
#include "UpdateHost.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <fstream>
#include <sstream>

namespace HDS::Test {

UpdateHost::UpdateHost(std::string folder, std::string package) : m_folder(std::move(folder)), m_package(std::move(package))
{
    for (const std::string ext : {".json", ".zip"}) {
        // The handlers keep a pointer to this object. The server is the last member and so is
        // destroyed first, while the members they read still exist.
        auto handler = [this, ext](const TestHttpRequest&, TestHttpReply& reply) { Serve(ext, reply); };
        m_server.Route("GET", "/" + m_package + ext, handler);
        m_server.Route("GET", "//" + m_package + ext, handler);
    }
}

std::string UpdateHost::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(m_server.Port()); }

std::string UpdateHost::RefusedUrl()
{
    boost::asio::io_context io;
    // Port 0 lets the system pick a free port. Closing the acceptor before returning leaves that
    // port without a listener.
    boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    const auto port = acceptor.local_endpoint().port();
    acceptor.close();
    return "http://127.0.0.1:" + std::to_string(port);
}

void UpdateHost::SetMode(const std::string& extension, Mode mode)
{
    std::lock_guard lock(m_mutex);
    m_modes[extension] = mode;
}

void UpdateHost::SetPieces(size_t size, std::chrono::milliseconds delay)
{
    std::lock_guard lock(m_mutex);
    m_pieceSize = size;
    m_pieceDelay = delay;
}

void UpdateHost::SetDelay(const std::string& extension, std::chrono::milliseconds delay)
{
    std::lock_guard lock(m_mutex);
    m_delays[extension] = delay;
}

size_t UpdateHost::Count(const std::string& extension) const
{
    // Requests are recorded by exact path, so the two spellings are added up.
    return m_server.CountRequests("/" + m_package + extension) + m_server.CountRequests("//" + m_package + extension);
}

void UpdateHost::Serve(const std::string& extension, TestHttpReply& reply)
{
    Mode mode;
    size_t pieceSize;
    {
        // The lock covers only the copying of settings; the file is read after it is released.
        std::lock_guard lock(m_mutex);
        auto it = m_modes.find(extension);
        mode = it == m_modes.end() ? Mode::Serve : it->second;
        // A piece size of zero would keep the loop in pieces from ever advancing.
        pieceSize = std::max<size_t>(1, m_pieceSize);
        reply.pieceDelay = m_pieceDelay;
        if (auto d = m_delays.find(extension); d != m_delays.end()) reply.delay = d->second;
    }
    std::ifstream file(m_folder + "/" + m_package + extension, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    // The stream tests false if the file could not be opened, whereas an empty file still counts
    // as found. Only Mode::Serve turns a missing file into a 404.
    const std::string body = file ? bytes.str() : std::string();
    // At the default size of 16384, 40000 bytes become pieces of 16384, 16384 and 7232. Nothing to
    // send still gives one empty piece, so the list is not left empty.
    auto pieces = [&](size_t upTo) {
        for (size_t at = 0; at < upTo; at += pieceSize) reply.pieces.push_back(body.substr(at, std::min(pieceSize, upTo - at)));
        if (reply.pieces.empty()) reply.pieces.push_back(std::string());
    };
    switch (mode) {
    case Mode::Serve:
        if (!file) reply.status = 404;
        else reply.body = body;
        break;
    case Mode::Chunked: pieces(body.size()); break;
    case Mode::BrokenBody:
        reply.body = body;
        reply.dropAfter = body.size() / 2;
        break;
    case Mode::Stalled:
        pieces(body.size() / 2);
        reply.holdAfterPieces = true;
        break;
    case Mode::NotFound: reply.status = 404; break;
    case Mode::ServerError: reply.status = 500; break;
    case Mode::JsonNull: reply.body = "null"; break;
    case Mode::RedirectInsecure:
        reply.status = 302;
        // The .invalid domain is reserved and never resolves, so a client that follows the
        // redirect reaches no real host.
        reply.AddHeader("Location", "http://update.invalid/" + m_package + extension);
        break;
    }
}

} // namespace HDS::Test
