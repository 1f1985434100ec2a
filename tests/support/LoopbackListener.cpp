/*
 * Accepts connections on a loopback port in one thread and runs the handler for each socket in a
 * thread of its own. The open sockets and the connection threads are shared under m_mutex. Stop
 * uses both: it shuts the sockets down to unblock their handlers, then joins the threads.
 */
#include "LoopbackListener.h"

namespace HDS::Test {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

LoopbackListener::LoopbackListener(Handler handler) : m_handler(std::move(handler))
{
    // Port 0 lets the system pick a free port, which is read back below once the bind has settled
    // it.
    tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), 0);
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
        m_sockets.insert(socket);
        m_threads.emplace_back([this, socket] {
            m_handler(socket);
            std::lock_guard lock(m_mutex);
            m_sockets.erase(socket);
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
    // With the accept thread gone, nothing can be added to m_sockets or m_threads any more.
    if (m_acceptThread.joinable()) m_acceptThread.join();
    m_acceptor.close(ec);
    if (wake) wake();
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& s : m_sockets) s->shutdown(tcp::socket::shutdown_both, ec);
        threads.swap(m_threads);
    }
    // Joined without the lock, since each connection thread takes m_mutex to erase its socket
    // before it ends.
    for (auto& t : threads) t.join();
}

} // namespace HDS::Test
