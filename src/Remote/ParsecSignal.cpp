/*
 * Runs one signalling connection at a time on a thread of its own and trades texts and records
 * with the caller through two queues. Start hands a shared State to RunThread; Serve then loads
 * the library, connects the TCP socket and blocks in the library's session until the connection
 * ends. Outgoing text goes from Enqueue through QueueLink to the session; incoming text goes from
 * QueueLink through HandleText, which filters it, to PollInbound. Stop cancels whichever stage the
 * run has reached. The Send methods use identifiers that Start stores, so Start comes first.
 */
#include "ParsecSignal.h"

#include "Core/Log.h"
#include "Core/SharedLibrary.h"
#include "SignalConnector.h"
#include "SignalModule.h"
#include "SignalUrl.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <pthread.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <utility>

namespace HDS::Client::ParsecTypes {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// Everything the run's thread shares with its Signal. The thread and a posted cancel hold their
// own shared pointers, so the state outlives a Signal whose Stop had to detach the thread.
struct Signal::State : std::enable_shared_from_this<Signal::State> {
    Timing timing;
    std::atomic<int32_t> running{0};
    // Texts queued but not yet reported as written. A text the session has taken still counts, so
    // this can exceed outbound.size().
    std::atomic<int32_t> pending{0};
    std::atomic<bool> cancelled{false};
    // Set by Start before the run begins, read-only afterwards.
    QString peerId;
    QString attemptId;

    std::mutex mu;
    std::deque<std::string> outbound;
    std::deque<Inbound> inbound;
    asio::io_context* io = nullptr;             // while the run connects the socket
    SignalModule::Session* session = nullptr;   // while the connection is served

    // Used on the run's thread only, while the socket is being connected.
    std::function<void()> onCancel;

    std::mutex doneMu;
    std::condition_variable doneCv;
    // Turns true when the run's thread has finished its work, whereas running also drops to 0 when
    // Stop gives up waiting. It begins as true because no run exists yet.
    bool done = true;

    void RequestCancel()
    {
        // Set before the lock is taken. Serve publishes the session under mu and tests this flag
        // afterwards, so a cancel is seen either here through the pointer or there through the
        // flag.
        cancelled = true;
        std::lock_guard lock(mu);
        // While connecting, the cancel is posted so that onCancel runs on the run's thread. Serve
        // clears io under mu before the context is destroyed, so the post cannot reach a dead
        // context.
        if (session) session->Cancel();
        else if (io) asio::post(*io, [self = shared_from_this()] { if (self->onCancel) self->onCancel(); });
    }
    void Wake()
    {
        std::lock_guard lock(mu);
        if (session) session->Wake();
    }
};

namespace {

const SharedLibrary g_library(SignalModule::FileName, SharedLibrary::Where::BesideProgram);
std::atomic<const SharedLibrary*> g_libraryForTesting{nullptr};

const SharedLibrary& Library()
{
    const SharedLibrary* replaced = g_libraryForTesting.load();
    return replaced ? *replaced : g_library;
}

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
    // fromUtf8 turns malformed bytes into replacement characters, so the parser below gets valid
    // UTF-8 whatever arrived.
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

// The run's queues as the signalling library's session sees them.
class QueueLink final : public SignalModule::Link {
public:
    explicit QueueLink(Signal::State& st) : m_st(st) {}

    std::optional<std::string> TakeOutbound() override
    {
        std::lock_guard lock(m_st.mu);
        if (m_st.outbound.empty()) return std::nullopt;
        // pending stays as it is until Written is called. With one text queued, the queue is empty
        // after this step while pending is still 1, so Flush goes on waiting for the write.
        std::string text = std::move(m_st.outbound.front());
        m_st.outbound.pop_front();
        return text;
    }
    void Written() override { --m_st.pending; }
    void Received(const std::string& text) override { HandleText(m_st, text); }
    void Note(SignalModule::Level level, const std::string& text) override
    {
        if (level == SignalModule::Level::Debug) Log::Debug("[SIG] {0}", text);
        else Log::Warn("[SIG] {0}", text);
    }

private:
    Signal::State& m_st;
};

// The TCP step of the opening, under the connect time-out. Leaves the
// connected socket in `out`, or the reason in `failure`.
asio::awaitable<void> ConnectSocket(Signal::State& st, std::string host, uint16_t port, Clock::time_point openBy,
                                    std::optional<tcp::socket>& out, std::string& failure)
{
    auto ex = co_await asio::this_coro::executor;
    // Shared with the deadline's handler, which may run after this frame is gone.
    struct Opening {
        std::function<void()> abort;
        bool timedOut = false;
    };
    const auto opening = std::make_shared<Opening>();
    asio::steady_timer deadline(ex);
    st.onCancel = [opening] { if (opening->abort) opening->abort(); };
    if (openBy != Clock::time_point::max()) {
        deadline.expires_at(openBy);
        deadline.async_wait([opening](boost::system::error_code ec) {
            // Cancelling the timer also calls this handler, with an error code; a real expiry
            // alone counts as a time-out.
            if (ec) return;
            opening->timedOut = true;
            if (opening->abort) opening->abort();
        });
    }
    try {
        // Catches a cancel that came before onCancel was set and so had nothing to call.
        if (st.cancelled) throw boost::system::system_error(asio::error::operation_aborted);
        // The program's resolver gives IPv4 addresses only, which is what
        // ResolveIPv4 asks for; the driver always sets it.
        tcp::socket socket = co_await SignalConnector::ConnectTcp(host, port, opening->abort);
        if (st.cancelled || opening->timedOut) throw boost::system::system_error(asio::error::operation_aborted);
        out.emplace(std::move(socket));
    } catch (const boost::system::system_error& e) {
        // The flags are asked before the error's own text, because an aborted connect would
        // otherwise be logged as a mere socket error. A time-out wins over a cancel.
        failure = opening->timedOut ? std::string("the connection timed out") : st.cancelled ? std::string("cancelled") : e.code().message();
    } catch (const std::exception& e) {
        failure = e.what();
    }
    opening->abort = nullptr;
    st.onCancel = nullptr;
    deadline.cancel();
}

// One run: the library, the TCP connection, then the library's session on
// this thread until the connection ends.
void Serve(Signal::State& st, const ConnectParams& p)
{
    // A negative time-out means no limit. The same point in time later goes to the session, so the
    // TCP step uses up part of it: of 5000 ms, a connect that took 1200 ms leaves 3800 ms.
    const Clock::time_point openBy =
        p.ConnectTimeoutMs >= 0 ? Clock::now() + std::chrono::milliseconds(p.ConnectTimeoutMs) : Clock::time_point::max();
    const std::string url = SignalUrl::BuildKessel(p.HostWithScheme, p.SessionId, p.Build, p.SdkVersion);
    const auto target = SignalUrl::Split(url);
    if (!target) {
        Log::Warn("[SIG] connect failed: {0}", std::string_view("the signalling address is not a wss:// address"));
        return;
    }
    SignalModule::CreateFunction create = nullptr;
    try {
        create = reinterpret_cast<SignalModule::CreateFunction>(Library().Symbol(SignalModule::CreateName));
    } catch (const SharedLibraryError& e) {
        Log::Warn("[SIG] connect failed: {0}", std::string(e.what()));
        return;
    }

    SignalModule::Settings settings;
    std::string failure;
    {
        asio::io_context io;
        {
            std::lock_guard lock(st.mu);
            st.io = &io;
        }
        // Declared after io so that it is destroyed first; a socket must not outlive its context.
        // The coroutine writes to it and to failure by reference, which holds because io.run()
        // returns before this scope ends.
        std::optional<tcp::socket> socket;
        asio::co_spawn(io, ConnectSocket(st, target->host, target->port, openBy, socket, failure), [&](std::exception_ptr e) {
            if (!e) return;
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& x) {
                failure = x.what();
            } catch (...) {
                failure = "unknown error";
            }
        });
        io.run();
        {
            std::lock_guard lock(st.mu);
            st.io = nullptr;
        }
        st.onCancel = nullptr;
        if (socket && failure.empty()) {
            boost::system::error_code ec;
            const tcp::endpoint local = socket->local_endpoint(ec);
            if (!ec) settings.family = local.protocol().family();
            // release detaches the descriptor from the context, so the session can use it after io
            // is gone. If reading the local address failed, the socket stays in place and its
            // destructor closes it.
            if (!ec) settings.socket = socket->release(ec);
            if (ec) failure = ec.message();
        }
    }
    if (!failure.empty()) {
        Log::Warn("[SIG] connect failed: {0}", failure);
        return;
    }

    settings.host = target->host;
    settings.port = target->port;
    settings.target = target->path;
    settings.openBy = openBy;
    settings.maxMessageBytes = Signal::MaxMessageBytes;
    settings.readBufferBytes = Signal::ReadBufferBytes;
    settings.keepalive = st.timing.Keepalive;
    settings.sendWait = st.timing.SendWait;
    settings.closeLimit = st.timing.CloseLimit;
    QueueLink link(st);
    const std::unique_ptr<SignalModule::Session> session(create(settings, link));
    {
        std::lock_guard lock(st.mu);
        st.session = session.get();
    }
    // A cancel that came before the session was reachable.
    if (st.cancelled) session->Cancel();
    session->Run();
    {
        std::lock_guard lock(st.mu);
        // Cleared under mu before the session is destroyed, so a RequestCancel or Wake on another
        // thread either finishes its call first or finds null.
        st.session = nullptr;
    }
}

void RunThread(std::shared_ptr<Signal::State> st, ConnectParams p)
{
    pthread_setname_np(pthread_self(), "pc-signal");
    Serve(*st, p);
    // Comes before done. Start lets a new run in once done is true, and a later store of 0 could
    // wipe out that run's 1.
    st->running = 0;
    {
        std::lock_guard lock(st->doneMu);
        st->done = true;
    }
    st->doneCv.notify_all();
}

} // namespace

void Signal::SetLibraryForTesting(const SharedLibrary* library) { g_libraryForTesting = library; }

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
    // A run that ended by itself leaves its thread joinable, and assigning to a joinable
    // std::thread terminates the program.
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
    // Called after the lock is released, since Wake locks the same non-recursive mutex.
    _s->Wake();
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

// Received records stay in the queue when the run ends, so a close that arrived just before the
// end can still be read.
std::optional<Inbound> Signal::PollInbound()
{
    std::lock_guard lock(_s->mu);
    if (_s->inbound.empty()) return std::nullopt;
    Inbound rec = std::move(_s->inbound.front());
    _s->inbound.pop_front();
    return rec;
}

// Polls every 2 ms. The count is tested before the deadline and the run, so nothing pending gives
// true even with a zero time-out or no run.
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
    // Also set for a detached run: Running() turns false at once, while done keeps Start refusing
    // until that thread ends.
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
