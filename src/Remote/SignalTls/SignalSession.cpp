// The signalling channel's library (see Remote/SignalModule.h): the TLS
// WebSocket of one signalling connection, over Boost.Beast and OpenSSL.

#include "Remote/SignalModule.h"

#include <utility> // boost::asio::awaitable uses std::exchange without including it

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

namespace {

using namespace HDS::Client::SignalModule;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using WsStream = websocket::stream<ssl::stream<tcp::socket>>;
using Clock = std::chrono::steady_clock;

constexpr auto kAwait = asio::use_awaitable;
// Makes a co_await report failure through ec instead of throwing, for loops that treat errors as
// an ordinary end.
auto WithEc(boost::system::error_code& ec) { return asio::redirect_error(asio::use_awaitable, ec); }

// Must run before the TLS handshake, which sends the server name and checks the certificate. A
// name is used for both SNI and the certificate match; an address literal gets no SNI, which
// allows names only, and is matched against the certificate's IP addresses.
void SetUpTls(WsStream& ws, const std::string& host)
{
    SSL* handle = ws.next_layer().native_handle();
    boost::system::error_code notIp;
    asio::ip::make_address(host, notIp);
    if (notIp) {
        SSL_set_tlsext_host_name(handle, host.c_str());
        SSL_set1_host(handle, host.c_str());
    } else {
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(handle), host.c_str());
    }
}

// Everything but the cancel flag runs on the thread inside Run, which drives m_io. Other threads
// set that flag or post to m_io, so the stream, the timers and the two callbacks need no lock.
class TlsSession final : public Session {
public:
    TlsSession(const Settings& settings, Link& link) : m_settings(settings), m_link(link), m_socket(m_io)
    {
        // A socket that cannot be adopted is closed here, as the session already owns it. The
        // reason is kept in m_socketError, and RunLoop reports it as a failed opening.
        boost::system::error_code ec;
        m_socket.assign(settings.family == AF_INET6 ? tcp::v6() : tcp::v4(), settings.socket, ec);
        if (ec) {
            ::close(settings.socket);
            m_socketError = ec.message();
        }
    }

    void Run() override
    {
        // Only queues RunLoop; m_io.run() below executes it and returns once no coroutine, timer
        // or posted handler is left. An exception leaving RunLoop ends up in this completion
        // handler and becomes a log line.
        asio::co_spawn(m_io, RunLoop(), [this](std::exception_ptr e) {
            if (!e) return;
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& x) {
                m_link.Note(Level::Warning, std::string("run ended with an error: ") + x.what());
            } catch (...) {
            }
        });
        m_io.run();
        // Covers a RunLoop that ended by an exception before it could clear them itself.
        m_onCancel = nullptr;
        m_onWake = nullptr;
    }

    // Handlers posted after the run has ended are never called; they go with
    // the io_context.
    void Cancel() override
    {
        // The flag goes first, the handler second. With a Cancel before Run, the posted handler
        // finds m_onCancel empty and does nothing, and RunLoop then stops at its first test of the
        // flag.
        m_cancelled = true;
        asio::post(m_io, [this] { if (m_onCancel) m_onCancel(); });
    }

    void Wake() override
    {
        // A wake before the connection is open finds m_onWake empty, yet no text is lost: SendLoop
        // asks for queued texts before it first waits.
        asio::post(m_io, [this] { if (m_onWake) m_onWake(); });
    }

private:
    asio::awaitable<void> SendLoop(WsStream& ws, asio::steady_timer& wait, const bool& stopping, std::function<void()> endRun);
    asio::awaitable<void> RunLoop();

    const Settings m_settings;
    Link& m_link;
    asio::io_context m_io;
    tcp::socket m_socket;
    std::string m_socketError;
    // Atomic because Cancel sets it from any thread while the run's thread reads it.
    std::atomic<bool> m_cancelled{false};
    // Used on the run's thread only.
    std::function<void()> m_onCancel;
    std::function<void()> m_onWake;
};

// Writes one text at a time, since the stream allows a single write in flight. It waits only when
// the queue is empty, and m_onWake cuts that wait short by cancelling the timer. It ends on
// stopping, cancellation, a closed stream or a write error.
asio::awaitable<void> TlsSession::SendLoop(WsStream& ws, asio::steady_timer& wait, const bool& stopping,
                                           std::function<void()> endRun)
{
    // Counts as a transmission, so the first ping comes no sooner than one full keepalive period
    // after opening.
    auto lastTx = Clock::now();
    boost::system::error_code ec;
    while (!stopping && !m_cancelled && ws.is_open()) {
        std::optional<std::string> queued = m_link.TakeOutbound();
        std::string text;
        const bool keepalive = !queued;
        if (keepalive) {
            wait.expires_after(m_settings.sendWait);
            co_await wait.async_wait(WithEc(ec));
            // Tested before ec, because shutdown and Cancel also end the wait by cancelling the
            // timer.
            if (stopping || m_cancelled) break;
            if (ec) continue; // woken by a new text
            // The time is looked at only when a wait runs out. With a sendWait of 2 s and a
            // keepalive of 5 s, an idle connection sends its ping at about 6 s, on the third
            // expiry.
            if (Clock::now() - lastTx < m_settings.keepalive) continue;
            text = "__ping__";
        } else {
            text = std::move(*queued);
        }
        ws.text(true);
        co_await ws.async_write(asio::buffer(text), WithEc(ec));
        if (ec) {
            // During shutdown a failing write is expected and is neither noted nor used to end the
            // run again.
            if (!stopping && !m_cancelled) {
                m_link.Note(Level::Warning, "send loop error: " + ec.message());
                // A connection that cannot carry the candidates is of no use to the attempt.
                endRun();
            }
            break;
        }
        // Pings did not come from TakeOutbound, so the link is not told about them.
        if (!keepalive) m_link.Written();
        lastTx = Clock::now();
    }
}

// Goes through three stages: opening under the deadline, reading while SendLoop runs beside it,
// and a shutdown that waits for both SendLoop and the closing handshake. Both use locals of this
// frame by reference, so it must not return before they are done.
asio::awaitable<void> TlsSession::RunLoop()
{
    auto ex = co_await asio::this_coro::executor;

    ssl::context ctx(ssl::context::tls_client);
    ctx.set_default_verify_paths();
    ctx.set_verify_mode(ssl::verify_peer);
    SSL_CTX_set_min_proto_version(ctx.native_handle(), TLS1_2_VERSION);

    // Opening: TLS and the upgrade, under what is left of the connect time-out.
    std::optional<WsStream> wsSlot;
    // Shared with the deadline's handler, which may run after this frame is gone.
    struct Opening {
        std::function<void()> abort;
        bool timedOut = false;
    };
    const auto opening = std::make_shared<Opening>();
    std::function<void()>& abort = opening->abort;
    const bool& timedOut = opening->timedOut;
    asio::steady_timer deadline(ex);
    // During the opening, a cancel simply closes the socket; there is no WebSocket yet to close
    // politely.
    m_onCancel = [opening] { if (opening->abort) opening->abort(); };
    if (m_settings.openBy != Clock::time_point::max()) {
        deadline.expires_at(m_settings.openBy);
        deadline.async_wait([opening](boost::system::error_code ec) {
            if (ec) return;
            opening->timedOut = true;
            if (opening->abort) opening->abort();
        });
    }
    const std::string& host = m_settings.host;
    std::string failure;
    try {
        if (!m_socketError.empty()) throw std::runtime_error(m_socketError);
        if (m_cancelled) throw boost::system::system_error(asio::error::operation_aborted);
        wsSlot.emplace(std::move(m_socket), ctx);
        WsStream& ws = *wsSlot;
        // Closing the socket makes the pending handshake complete with an error, which leads to
        // the catch below.
        abort = [&] {
            boost::system::error_code ignored;
            beast::get_lowest_layer(ws).close(ignored);
        };
        SetUpTls(ws, host);
        co_await ws.next_layer().async_handshake(ssl::stream_base::client, kAwait);
        // An abort can fall between the handshake's completion and this coroutine's resumption;
        // the handshake then reports success, so the flags are tested again.
        if (m_cancelled || timedOut) throw boost::system::system_error(asio::error::operation_aborted);
        ws.read_message_max(m_settings.maxMessageBytes);
        ws.auto_fragment(false);
        // An IPv6 literal needs its brackets back, and the default port is left out: "::1" with
        // port 8443 gives "[::1]:8443", while a name with port 443 stays bare.
        const std::string hostHeader = (host.find(':') != std::string::npos ? "[" + host + "]" : host)
                                       + (m_settings.port == 443 ? std::string() : ":" + std::to_string(m_settings.port));
        co_await ws.async_handshake(hostHeader, m_settings.target, kAwait);
        if (m_cancelled || timedOut) throw boost::system::system_error(asio::error::operation_aborted);
    } catch (const boost::system::system_error& e) {
        // A closed socket reports only a generic error, so the flags give the real reason, the
        // time-out first.
        failure = timedOut ? std::string("the connection timed out") : m_cancelled ? std::string("cancelled") : e.code().message();
    } catch (const std::exception& e) {
        failure = e.what();
    }
    // Emptied before the timer is cancelled: a deadline handler already queued still runs, and
    // then finds nothing to abort.
    abort = nullptr;
    deadline.cancel();
    if (!failure.empty()) {
        m_onCancel = nullptr;
        m_link.Note(Level::Warning, "connect failed: " + failure);
        co_return;
    }
    WsStream& ws = *wsSlot;
    m_link.Note(Level::Debug, "connected, upgrade=2");

    // Closing handshake, started at most once, limited by its own timer.
    bool closeStarted = false;
    bool closeDone = false;
    asio::steady_timer closeLimit(ex);
    // A timer that never expires serves as an event: cancelling it wakes the waiter. A cancel
    // before anyone waits has no effect, which is why closeDone is kept beside it and tested
    // first.
    asio::steady_timer closeDoneSignal(ex, Clock::time_point::max());
    // Reached from Cancel, from a failed send and from the shutdown below; the first call wins. On
    // a stream no longer open no close handler would ever run, so closeDone is set at once.
    auto beginClose = [&] {
        if (closeStarted) return;
        closeStarted = true;
        if (!ws.is_open()) {
            boost::system::error_code ignored;
            beast::get_lowest_layer(ws).close(ignored);
            closeDone = true;
            return;
        }
        closeLimit.expires_after(m_settings.closeLimit);
        // If the server does not answer the close in time, closing the socket makes async_close
        // finish with an error, and its handler still sets closeDone.
        closeLimit.async_wait([&](boost::system::error_code ec) {
            if (ec) return;
            boost::system::error_code ignored;
            beast::get_lowest_layer(ws).close(ignored);
        });
        ws.async_close(websocket::close_reason(websocket::close_code::normal, "client shutdown"), [&](beast::error_code) {
            closeDone = true;
            closeLimit.cancel();
            closeDoneSignal.cancel();
        });
    };

    bool stopping = false;
    bool sendDone = false;
    asio::steady_timer sendWait(ex);
    asio::steady_timer sendDoneSignal(ex, Clock::time_point::max());
    m_onWake = [&] { sendWait.cancel(); };
    m_onCancel = [&] {
        sendWait.cancel();
        beginClose();
    };
    asio::co_spawn(ex, SendLoop(ws, sendWait, stopping, [&] { beginClose(); }), [&](std::exception_ptr) {
        sendDone = true;
        sendDoneSignal.cancel();
    });
    // A cancel that arrived before the handler above was installed had nothing left to act on, so
    // it is carried out here.
    if (m_cancelled) m_onCancel();

    std::exception_ptr unexpected;
    try {
        std::vector<char> buffer(m_settings.readBufferBytes);
        std::string message;
        message.reserve(m_settings.readBufferBytes);
        while (!m_cancelled && ws.is_open()) {
            message.clear();
            beast::error_code ec;
            // A message may exceed the buffer; its pieces are gathered until the stream says it is
            // complete.
            do {
                const size_t n = co_await ws.async_read_some(asio::buffer(buffer), WithEc(ec));
                if (ec) break;
                message.append(buffer.data(), n);
            } while (!ws.is_message_done());
            if (ec) {
                // After our own close or a cancel, a read error is the expected end and is not
                // noted.
                if (m_cancelled || closeStarted) break;
                if (ec == websocket::error::closed)
                    m_link.Note(Level::Debug, "server close " + std::to_string(static_cast<int>(ws.reason().code)) + " '"
                                                  + std::string(ws.reason().reason.c_str()) + "'");
                else
                    m_link.Note(Level::Warning, "recv error: " + ec.message());
                break;
            }
            // Binary messages are dropped.
            if (!ws.got_text()) continue;
            m_link.Received(message);
        }
    } catch (...) {
        // Kept for later, since a catch block cannot co_await and the shutdown must be finished
        // before the exception leaves.
        unexpected = std::current_exception();
    }

    // Shutdown: end the send loop, close politely, then report the run over.
    stopping = true;
    // With stopping already set, the woken SendLoop leaves instead of taking another text.
    sendWait.cancel();
    beginClose();
    boost::system::error_code ignored;
    if (!sendDone) co_await sendDoneSignal.async_wait(WithEc(ignored));
    if (!closeDone) co_await closeDoneSignal.async_wait(WithEc(ignored));
    // These capture locals of this frame, so they go before it does.
    m_onCancel = nullptr;
    m_onWake = nullptr;
    if (unexpected) std::rethrow_exception(unexpected);
}

} // namespace

// C linkage keeps the name unmangled for lookup by CreateName. The caller owns the result and
// deletes it through Session's virtual destructor.
extern "C" __attribute__((visibility("default"))) Session* hds_signal_create(const Settings& settings, Link& link)
{
    return new TlsSession(settings, link);
}

// The exported function has the type the program looks up.
static_assert(std::is_same_v<decltype(&hds_signal_create), CreateFunction>);
