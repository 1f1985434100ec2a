#include "LoopbackListener.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include <sys/socket.h>

namespace HDS::Loopback {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

std::atomic<int> g_failThreadStarts{0};

// The first pause after a failed accept, and the longest one.
constexpr std::chrono::milliseconds FirstPause{5};
constexpr std::chrono::milliseconds LongestPause{200};

} // namespace

LoopbackListener::LoopbackListener(Handler handler, uint16_t port) : m_handler(std::move(handler))
{
    tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), port);
    m_acceptor.open(ep.protocol());
    m_acceptor.set_option(tcp::acceptor::reuse_address(true));
    m_acceptor.bind(ep);
    m_acceptor.listen();
    m_port = m_acceptor.local_endpoint().port();
    m_work.emplace(m_io.get_executor());
    m_ioThread = std::thread([this] { m_io.run(); });
    m_acceptThread = std::thread([this] { AcceptLoop(); });
}

LoopbackListener::~LoopbackListener() { Stop(); }

void LoopbackListener::FailThreadStartsForTesting(int count) { g_failThreadStarts = count; }

size_t LoopbackListener::OpenConnections() const
{
    std::lock_guard lock(m_mutex);
    return m_sockets.size();
}

bool LoopbackListener::Pause(std::chrono::milliseconds d)
{
    std::unique_lock lock(m_mutex);
    return !m_pauseCv.wait_for(lock, d, [this] { return m_stopping.load(); });
}

void LoopbackListener::TurnAway(Socket& socket)
{
    // One try, without waiting: a client that cannot take these few bytes
    // at once just sees the connection close.
    static constexpr char Busy[] =
        "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nRetry-After: 1\r\nConnection: close\r\n\r\n";
    const int fd = socket.socket().native_handle();
    [[maybe_unused]] const ssize_t n = ::send(fd, Busy, sizeof Busy - 1, MSG_DONTWAIT | MSG_NOSIGNAL);
    boost::system::error_code ec;
    socket.socket().shutdown(tcp::socket::shutdown_both, ec);
    socket.socket().close(ec);
}

bool LoopbackListener::PeerGone(Socket& stream, size_t& dropped, size_t maxDropped)
{
    const int fd = stream.socket().native_handle();
    char scratch[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, scratch, sizeof scratch, MSG_DONTWAIT);
        if (n == 0) return true;
        if (n < 0) return errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
        dropped += static_cast<size_t>(n);
        if (dropped > maxDropped) return true;
    }
}

void LoopbackListener::AcceptLoop()
{
    auto pause = FirstPause;
    for (;;) {
        auto socket = std::make_shared<Socket>(m_io);
        boost::system::error_code ec;
        m_acceptor.accept(socket->socket(), ec);
        if (m_stopping) return;
        if (ec) {
            // Out of file descriptors (EMFILE, ENFILE), of buffers, or a
            // connection that died in the queue: none of it is the
            // listener's end. Wait a little longer each time a failure
            // repeats, so that a full descriptor table is not spun on.
            ++m_acceptErrors;
            if (!Pause(pause)) return;
            pause = std::min(pause * 2, LongestPause);
            continue;
        }
        pause = FirstPause;
        std::unique_lock lock(m_mutex);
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
        if (m_sockets.size() >= m_maxConnections) {
            lock.unlock();
            ++m_turnedAway;
            TurnAway(*socket);
            continue;
        }
        m_sockets.insert(socket);
        try {
            if (g_failThreadStarts > 0 && g_failThreadStarts-- > 0)
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            m_threads.emplace_back([this, socket] {
                m_handler(socket);
                std::lock_guard lock(m_mutex);
                m_sockets.erase(socket);
                m_finished.push_back(std::this_thread::get_id());
            });
        } catch (const std::system_error&) {
            // No thread for it: the connection is refused, the listener goes on.
            m_sockets.erase(socket);
            lock.unlock();
            ++m_turnedAway;
            TurnAway(*socket);
            if (!Pause(pause)) return;
        }
    }
}

void LoopbackListener::Stop(const std::function<void()>& wake)
{
    if (m_stopping.exchange(true)) return;
    boost::system::error_code ec;
    {
        std::lock_guard lock(m_mutex);
    }
    m_pauseCv.notify_all();
    // Shutting the listening socket down wakes a blocked accept; a connection
    // of our own does it where that is not enough.
    if (::shutdown(m_acceptor.native_handle(), SHUT_RDWR) != 0) {
        tcp::socket poke(m_io);
        poke.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), m_port), ec);
    }
    if (m_acceptThread.joinable()) m_acceptThread.join();
    m_acceptor.close(ec);
    if (wake) wake();
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& s : m_sockets) s->socket().shutdown(tcp::socket::shutdown_both, ec);
        threads.swap(m_threads);
    }
    for (auto& t : threads) t.join();
    m_work.reset();
    if (m_ioThread.joinable()) m_ioThread.join();
}

} // namespace HDS::Loopback
