#pragma once
// A TCP listener on 127.0.0.1 for the loopback servers: each accepted
// connection is served on its own thread by the handler; Stop closes the
// listener, shuts every open connection down and joins the threads.
//
// The listener outlives its faults: an accept that fails (no file descriptor
// left, a connection reset before it was taken) is retried after a short
// pause, a connection past the cap and one whose thread cannot start are
// answered 503 and closed, and the listener goes on.
//
// Connections are Beast streams on one I/O thread of the listener, so a
// handler can read and write with a time limit (Io) while it runs on its own
// thread as plain blocking code.

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/tcp_stream.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

namespace HDS::Loopback {

class LoopbackListener {
public:
    using Socket = boost::beast::tcp_stream;
    using Handler = std::function<void(const std::shared_ptr<Socket>&)>;
    static constexpr size_t DefaultMaxConnections = 1024;

    // Listens at once on `port`, or on a port the system chooses when it is 0;
    // the handler runs per connection. Throws when the port cannot be bound.
    explicit LoopbackListener(Handler handler, uint16_t port = 0);
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    uint16_t Port() const { return m_port; }
    bool Stopping() const { return m_stopping; }

    // Connections served at once; the next one is answered 503 and closed.
    void SetMaxConnections(size_t n) { m_maxConnections = n; }
    size_t OpenConnections() const;
    // Accepts that failed (and were retried), and connections turned away.
    size_t AcceptErrors() const { return m_acceptErrors; }
    size_t TurnedAway() const { return m_turnedAway; }

    // `wake` runs once nothing more is accepted and before the connections
    // are shut down, for handlers that wait on something of their own.
    void Stop(const std::function<void()>& wake = {});

    // The next `count` connection threads fail to start, as they would when
    // the system has no thread left to give.
    static void FailThreadStartsForTesting(int count);

    // One asynchronous operation on the stream, started on the I/O thread and
    // awaited here: `start` gets the completion handler. `limit` of zero is no
    // limit; a limit that passes gives boost::beast::error::timeout.
    struct IoResult {
        boost::system::error_code ec;
        size_t bytes = 0;
    };
    template <class Start>
    static IoResult Io(Socket& stream, std::chrono::milliseconds limit, Start start)
    {
        auto done = std::make_shared<std::promise<IoResult>>();
        auto result = done->get_future();
        boost::asio::post(stream.get_executor(), [&stream, limit, start = std::move(start), done]() mutable {
            if (limit.count() > 0) stream.expires_after(limit);
            else stream.expires_never();
            // The result is handed over from a handler of its own, once the
            // operation has unwound and no longer touches the stream.
            auto ex = stream.get_executor();
            start([done, ex](boost::system::error_code ec, size_t n) {
                boost::asio::post(ex, [done, ec, n] { done->set_value({ec, n}); });
            });
        });
        return result.get();
    }

    // Whether the peer has closed its side or broken the connection, without
    // waiting. Whatever it sent meanwhile is read and dropped (the end of the
    // input is only seen behind it); `dropped` counts those bytes, and past
    // `maxDropped` the peer counts as gone.
    static bool PeerGone(Socket& stream, size_t& dropped, size_t maxDropped);

private:
    void AcceptLoop();
    // Waits before the next accept; false once stopping.
    bool Pause(std::chrono::milliseconds d);
    static void TurnAway(Socket& socket);

    Handler m_handler;
    boost::asio::io_context m_io;
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> m_work;
    std::thread m_ioThread;
    boost::asio::ip::tcp::acceptor m_acceptor{m_io};
    uint16_t m_port = 0;
    std::thread m_acceptThread;
    std::atomic<bool> m_stopping{false};
    std::atomic<size_t> m_maxConnections{DefaultMaxConnections};
    std::atomic<size_t> m_acceptErrors{0};
    std::atomic<size_t> m_turnedAway{0};
    mutable std::mutex m_mutex;
    std::condition_variable m_pauseCv;
    std::set<std::shared_ptr<Socket>> m_sockets;
    std::vector<std::thread> m_threads;
    std::vector<std::thread::id> m_finished;
};

} // namespace HDS::Loopback
