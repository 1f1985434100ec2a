#include "LoopbackListener.h"

#include <algorithm>

namespace HDS::Loopback {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

LoopbackListener::LoopbackListener(Handler handler, uint16_t port) : m_handler(std::move(handler))
{
    tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), port);
    m_acceptor.open(ep.protocol());
    m_acceptor.set_option(tcp::acceptor::reuse_address(true));
    m_acceptor.bind(ep);
    m_acceptor.listen();
    m_port = m_acceptor.local_endpoint().port();
    m_acceptThread = std::thread([this] { AcceptLoop(); });
}

LoopbackListener::~LoopbackListener() { Stop(); }

void LoopbackListener::AcceptLoop()
{
    for (;;) {
        auto socket = std::make_shared<Socket>(m_io);
        boost::system::error_code ec;
        m_acceptor.accept(*socket, ec);
        if (ec || m_stopping) return;
        std::lock_guard lock(m_mutex);
        // Threads whose connection has ended are joined here, so a server that
        // runs for hours does not pile them up.
        for (auto id : m_finished) {
            auto it = std::find_if(m_threads.begin(), m_threads.end(), [id](const std::thread& t) { return t.get_id() == id; });
            if (it != m_threads.end()) {
                it->join();
                m_threads.erase(it);
            }
        }
        m_finished.clear();
        m_sockets.insert(socket);
        m_threads.emplace_back([this, socket] {
            m_handler(socket);
            std::lock_guard lock(m_mutex);
            m_sockets.erase(socket);
            m_finished.push_back(std::this_thread::get_id());
        });
    }
}

void LoopbackListener::Stop(const std::function<void()>& wake)
{
    if (m_stopping.exchange(true)) return;
    boost::system::error_code ec;
    // Wake the blocked accept with a connection of our own.
    {
        tcp::socket poke(m_io);
        poke.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), m_port), ec);
    }
    if (m_acceptThread.joinable()) m_acceptThread.join();
    m_acceptor.close(ec);
    if (wake) wake();
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& s : m_sockets) s->shutdown(tcp::socket::shutdown_both, ec);
        threads.swap(m_threads);
    }
    for (auto& t : threads) t.join();
}

} // namespace HDS::Loopback
