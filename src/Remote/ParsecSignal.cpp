#include "ParsecSignal.h"

#include "Core/Log.h"
#include "SignalConnector.h"
#include "SignalUrl.h"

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

#include <pthread.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <utility>

namespace HDS::Client::ParsecTypes {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using WsStream = websocket::stream<ssl::stream<tcp::socket>>;
using Clock = std::chrono::steady_clock;

struct Signal::State : std::enable_shared_from_this<Signal::State> {
    Timing timing;
    std::atomic<int32_t> running{0};
    std::atomic<int32_t> pending{0};
    std::atomic<bool> cancelled{false};
    // Set by Start before the run begins, read-only afterwards.
    QString peerId;
    QString attemptId;

    std::mutex mu;
    std::deque<std::string> outbound;
    std::deque<Inbound> inbound;
    asio::io_context* io = nullptr; // while the run's thread runs its loop

    // Used on the run's thread only.
    std::function<void()> onCancel;
    std::function<void()> onWake;

    std::mutex doneMu;
    std::condition_variable doneCv;
    bool done = true;

    // Runs f on the run's thread, when a run is going.
    void Post(void (*f)(State&))
    {
        std::lock_guard lock(mu);
        if (io) asio::post(*io, [self = shared_from_this(), f] { f(*self); });
    }
    void RequestCancel()
    {
        cancelled = true;
        Post([](State& s) { if (s.onCancel) s.onCancel(); });
    }
};

namespace {

constexpr auto kAwait = asio::use_awaitable;
auto WithEc(boost::system::error_code& ec) { return asio::redirect_error(asio::use_awaitable, ec); }

// Only the attempt's own peer may answer it or hand it candidates. A close
// carries neither identifier and is the server's own word.
bool FromPeer(const Inbound& rec, const Signal::State& st)
{
    auto check = [&](const auto& r) { return r.AttemptId == st.attemptId && r.From == st.peerId; };
    if (const auto* a = std::get_if<AnswerRelay>(&rec)) return check(*a);
    if (const auto* c = std::get_if<CandexRelay>(&rec)) return check(*c);
    return true;
}

const char* KindName(const Inbound& rec)
{
    if (std::holds_alternative<AnswerRelay>(rec)) return "answer_relay";
    if (std::holds_alternative<CandexRelay>(rec)) return "candex_relay";
    return "close";
}

void HandleText(Signal::State& st, const std::string& bytes)
{
    const QString text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    if (text == QLatin1String("__ping__") || text == QLatin1String("__pong__")) return;
    const QByteArray utf8 = text.toUtf8();
    auto rec = Wire::ParseInbound(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
    if (!rec) {
        Log::Warn("[SIG] dropped unparseable msg len={0}", text.size());
        return;
    }
    if (!FromPeer(*rec, st)) {
        Log::Warn("[SIG] dropped {0} not sent by this attempt's peer", KindName(*rec));
        return;
    }
    std::lock_guard lock(st.mu);
    st.inbound.push_back(std::move(*rec));
}

asio::awaitable<void> SendLoop(Signal::State& st, WsStream& ws, asio::steady_timer& wait, const bool& stopping,
                               std::function<void()> endRun)
{
    auto lastTx = Clock::now();
    boost::system::error_code ec;
    while (!stopping && !st.cancelled && ws.is_open()) {
        std::string text;
        bool keepalive = false;
        {
            std::lock_guard lock(st.mu);
            if (!st.outbound.empty()) {
                text = std::move(st.outbound.front());
                st.outbound.pop_front();
            } else {
                keepalive = true;
            }
        }
        if (keepalive) {
            wait.expires_after(st.timing.SendWait);
            co_await wait.async_wait(WithEc(ec));
            if (stopping || st.cancelled) break;
            if (ec) continue; // woken by a new text
            if (Clock::now() - lastTx < st.timing.Keepalive) continue;
            text = "__ping__";
        }
        ws.text(true);
        co_await ws.async_write(asio::buffer(text), WithEc(ec));
        if (ec) {
            if (!stopping && !st.cancelled) {
                Log::Warn("[SIG] send loop error: {0}", ec.message());
                // A connection that cannot carry the candidates is of no use to the attempt.
                endRun();
            }
            break;
        }
        if (!keepalive) --st.pending;
        lastTx = Clock::now();
    }
}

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

asio::awaitable<void> RunLoop(std::shared_ptr<Signal::State> stPtr, ConnectParams p)
{
    Signal::State& st = *stPtr;
    auto ex = co_await asio::this_coro::executor;

    const std::string url = SignalUrl::BuildKessel(p.HostWithScheme, p.SessionId, p.Build, p.SdkVersion);
    const auto target = SignalUrl::Split(url);
    if (!target) {
        Log::Warn("[SIG] connect failed: {0}", std::string_view("the signalling address is not a wss:// address"));
        st.running = 0;
        co_return;
    }

    ssl::context ctx(ssl::context::tls_client);
    ctx.set_default_verify_paths();
    ctx.set_verify_mode(ssl::verify_peer);
    SSL_CTX_set_min_proto_version(ctx.native_handle(), TLS1_2_VERSION);

    // Opening: TCP, TLS and the upgrade, all under the connect time-out.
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
    st.onCancel = [opening] { if (opening->abort) opening->abort(); };
    if (p.ConnectTimeoutMs >= 0) {
        deadline.expires_after(std::chrono::milliseconds(p.ConnectTimeoutMs));
        deadline.async_wait([opening](boost::system::error_code ec) {
            if (ec) return;
            opening->timedOut = true;
            if (opening->abort) opening->abort();
        });
    }
    std::string failure;
    try {
        if (st.cancelled) throw boost::system::system_error(asio::error::operation_aborted);
        // The program's resolver gives IPv4 addresses only, which is what
        // ResolveIPv4 asks for; the driver always sets it.
        tcp::socket socket = co_await SignalConnector::ConnectTcp(target->host, target->port, abort);
        if (st.cancelled || timedOut) throw boost::system::system_error(asio::error::operation_aborted);
        wsSlot.emplace(std::move(socket), ctx);
        WsStream& ws = *wsSlot;
        abort = [&] {
            boost::system::error_code ignored;
            beast::get_lowest_layer(ws).close(ignored);
        };
        SetUpTls(ws, target->host);
        co_await ws.next_layer().async_handshake(ssl::stream_base::client, kAwait);
        if (st.cancelled || timedOut) throw boost::system::system_error(asio::error::operation_aborted);
        ws.read_message_max(Signal::MaxMessageBytes);
        ws.auto_fragment(false);
        const std::string hostHeader = (target->host.find(':') != std::string::npos ? "[" + target->host + "]" : target->host)
                                       + (target->port == 443 ? std::string() : ":" + std::to_string(target->port));
        co_await ws.async_handshake(hostHeader, target->path, kAwait);
        if (st.cancelled || timedOut) throw boost::system::system_error(asio::error::operation_aborted);
    } catch (const boost::system::system_error& e) {
        failure = timedOut ? std::string("the connection timed out") : st.cancelled ? std::string("cancelled") : e.code().message();
    } catch (const std::exception& e) {
        failure = e.what();
    }
    abort = nullptr;
    deadline.cancel();
    if (!failure.empty()) {
        st.onCancel = nullptr;
        Log::Warn("[SIG] connect failed: {0}", failure);
        st.running = 0;
        co_return;
    }
    WsStream& ws = *wsSlot;
    Log::Debug("[SIG] connected, upgrade={0}", 2);

    // Closing handshake, started at most once, limited by its own timer.
    bool closeStarted = false;
    bool closeDone = false;
    asio::steady_timer closeLimit(ex);
    asio::steady_timer closeDoneSignal(ex, Clock::time_point::max());
    auto beginClose = [&] {
        if (closeStarted) return;
        closeStarted = true;
        if (!ws.is_open()) {
            boost::system::error_code ignored;
            beast::get_lowest_layer(ws).close(ignored);
            closeDone = true;
            return;
        }
        closeLimit.expires_after(st.timing.CloseLimit);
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
    st.onWake = [&] { sendWait.cancel(); };
    st.onCancel = [&] {
        sendWait.cancel();
        beginClose();
    };
    asio::co_spawn(ex, SendLoop(st, ws, sendWait, stopping, [&] { beginClose(); }), [&](std::exception_ptr) {
        sendDone = true;
        sendDoneSignal.cancel();
    });
    if (st.cancelled) st.onCancel();

    std::exception_ptr unexpected;
    try {
        std::vector<char> buffer(Signal::ReadBufferBytes);
        std::string message;
        message.reserve(Signal::ReadBufferBytes);
        while (!st.cancelled && ws.is_open()) {
            message.clear();
            beast::error_code ec;
            do {
                const size_t n = co_await ws.async_read_some(asio::buffer(buffer), WithEc(ec));
                if (ec) break;
                message.append(buffer.data(), n);
            } while (!ws.is_message_done());
            if (ec) {
                if (st.cancelled || closeStarted) break;
                if (ec == websocket::error::closed)
                    Log::Debug("[SIG] server close {0} '{1}'", static_cast<int>(ws.reason().code), std::string(ws.reason().reason.c_str()));
                else
                    Log::Warn("[SIG] recv error: {0}", ec.message());
                break;
            }
            if (!ws.got_text()) continue;
            HandleText(st, message);
        }
    } catch (...) {
        unexpected = std::current_exception();
    }

    // Shutdown: end the send loop, close politely, then report the run over.
    stopping = true;
    sendWait.cancel();
    beginClose();
    boost::system::error_code ignored;
    if (!sendDone) co_await sendDoneSignal.async_wait(WithEc(ignored));
    if (!closeDone) co_await closeDoneSignal.async_wait(WithEc(ignored));
    st.onCancel = nullptr;
    st.onWake = nullptr;
    st.running = 0;
    if (unexpected) std::rethrow_exception(unexpected);
}

void RunThread(std::shared_ptr<Signal::State> st, ConnectParams p)
{
    pthread_setname_np(pthread_self(), "pc-signal");
    {
        asio::io_context io;
        {
            std::lock_guard lock(st->mu);
            st->io = &io;
        }
        asio::co_spawn(io, RunLoop(st, std::move(p)), [](std::exception_ptr e) {
            if (!e) return;
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& x) {
                Log::Warn("[SIG] run ended with an error: {0}", x.what());
            } catch (...) {
            }
        });
        io.run();
        {
            std::lock_guard lock(st->mu);
            st->io = nullptr;
        }
    }
    st->onCancel = nullptr;
    st->onWake = nullptr;
    st->running = 0;
    {
        std::lock_guard lock(st->doneMu);
        st->done = true;
    }
    st->doneCv.notify_all();
}

} // namespace

Signal::Signal() : Signal(Timing{}) {}

Signal::Signal(Timing timing) : _s(std::make_shared<State>()) { _s->timing = timing; }

Signal::~Signal() { Dispose(); }

bool Signal::Start(const ConnectParams& p)
{
    {
        std::lock_guard lock(_s->doneMu);
        if (!_s->done) return false; // a run that Stop gave up on is still finishing
    }
    int32_t idle = 0;
    if (!_s->running.compare_exchange_strong(idle, 1)) return false;
    if (_thread.joinable()) _thread.join();
    _s->peerId = p.PeerId;
    _s->attemptId = p.AttemptId;
    _s->cancelled = false;
    {
        std::lock_guard lock(_s->doneMu);
        _s->done = false;
    }
    _thread = std::thread(RunThread, _s, p);
    return true;
}

bool Signal::Enqueue(std::string json)
{
    {
        std::lock_guard lock(_s->mu);
        ++_s->pending;
        _s->outbound.push_back(std::move(json));
    }
    _s->Post([](State& s) { if (s.onWake) s.onWake(); });
    return true;
}

bool Signal::SendOffer(const Creds& creds, int32_t mode, int32_t mediaContainer, const std::optional<QString>& secret,
                       const std::optional<QString>& accessLinkId)
{
    return Enqueue(Wire::Serialize(Offer{_s->peerId, _s->attemptId, creds, std::nullopt, mode, mediaContainer, secret, accessLinkId}));
}

bool Signal::SendOfferCancel() { return Enqueue(Wire::Serialize(OfferCancel{_s->peerId, _s->attemptId})); }

bool Signal::SendCandex(const CandexData& data) { return Enqueue(Wire::Serialize(Candex{_s->peerId, _s->attemptId, data})); }

bool Signal::SendClose(const QString& reason) { return Enqueue(Wire::Serialize(CloseOut{_s->peerId, reason})); }

std::optional<Inbound> Signal::PollInbound()
{
    std::lock_guard lock(_s->mu);
    if (_s->inbound.empty()) return std::nullopt;
    Inbound rec = std::move(_s->inbound.front());
    _s->inbound.pop_front();
    return rec;
}

bool Signal::Flush(std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    while (_s->pending.load() > 0) {
        if (Clock::now() >= deadline || _s->running.load() != 1) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void Signal::Stop()
{
    _s->RequestCancel();
    if (_thread.joinable()) {
        std::unique_lock lock(_s->doneMu);
        const bool finished = _s->doneCv.wait_for(lock, _s->timing.StopLimit, [&] { return _s->done; });
        lock.unlock();
        if (finished) _thread.join();
        else _thread.detach(); // it finishes by itself and owns what it uses
    }
    _s->running = 0;
}

void Signal::Dispose()
{
    if (_disposed) return;
    _disposed = true;
    Stop();
}

bool Signal::Running() const { return _s->running.load() == 1; }

int32_t Signal::PendingOutbound() const { return _s->pending.load(); }

} // namespace HDS::Client::ParsecTypes
