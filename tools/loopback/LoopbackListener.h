#pragma once
// A blocking TCP listener on 127.0.0.1 for the loopback servers: each accepted
// connection is served on its own thread by the handler; Stop closes the
// listener, shuts every open connection down and joins the threads.

#include <boost/asio/ip/tcp.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace HDS::Loopback {

class LoopbackListener {
public:
    using Socket = boost::asio::ip::tcp::socket;
    using Handler = std::function<void(const std::shared_ptr<Socket>&)>;

    // Listens at once on `port`, or on a port the system chooses when it is 0;
    // the handler runs per connection. Throws when the port cannot be bound.
    explicit LoopbackListener(Handler handler, uint16_t port = 0);
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    uint16_t Port() const { return m_port; }
    bool Stopping() const { return m_stopping; }

    // `wake` runs once nothing more is accepted and before the connections
    // are shut down, for handlers that wait on something of their own.
    void Stop(const std::function<void()>& wake = {});

private:
    void AcceptLoop();

    Handler m_handler;
    boost::asio::io_context m_io;
    boost::asio::ip::tcp::acceptor m_acceptor{m_io};
    uint16_t m_port = 0;
    std::thread m_acceptThread;
    std::atomic<bool> m_stopping{false};
    std::mutex m_mutex;
    std::set<std::shared_ptr<Socket>> m_sockets;
    std::vector<std::thread> m_threads;
    std::vector<std::thread::id> m_finished;
};

} // namespace HDS::Loopback
