/*
 * Runs a reconnecting event-stream reader as a coroutine that nobody awaits. Start copies the
 * settings and handlers into a shared Run and launches RunAsync, which opens the stream, feeds
 * each chunk to SseParser, hands the events to the handlers, then waits and tries again. Client
 * and loop share nothing but that Run: Stop clears its handlers and cancels its token, and the
 * loop sees this at its next check. Each attempt has its own linked token and Watchdog, so a
 * silent service ends the attempt and not the loop.
 */
#include "Client/SseClient.h"

#include "Core/AsyncSignal.h"
#include "Net/Http/HttpClient.h"
#include "Net/Http/HttpError.h"
#include "Client/SseParser.h"

#include <QTimer>

namespace HDS::Client {

// One run of the read loop, from Start to Stop. The loop owns it together
// with the client, so a client destroyed under a running loop leaves nothing
// dangling; Stop clears the handlers so that nothing is raised afterwards.
struct SseClient::Run {
    QUrl uri;
    std::weak_ptr<Http::HttpClient> http;
    std::chrono::milliseconds initialRetry;
    std::chrono::milliseconds maxRetry;
    std::chrono::milliseconds headerTimeout;
    std::chrono::milliseconds idleTimeout;
    Wait wait;
    // One token for each run, so a Start after Stop begins with a token that is not cancelled.
    Http::CancelToken token = Http::CancelToken::Create();
    std::function<void()> opened;
    std::function<void()> closed;
    std::function<void(const std::exception&)> error;
    std::function<void(const SseMessage&)> message;
    // Set when RunAsync ends for whatever reason; IsRunning reads it.
    bool finished = false;

    std::chrono::milliseconds Clamp(std::chrono::milliseconds d) const
    {
        return d < initialRetry ? initialRetry : d > maxRetry ? maxRetry : d;
    }
    bool Live() const { return !token.IsCancelled(); }
    // False when the handler itself threw: that ends the loop.
    bool RaiseError(const std::exception& e) const
    {
        // Without a handler, or after Stop, the error is dropped and the result is true, so a
        // missing handler does not end the loop.
        if (!Live() || !error) return true;
        try {
            error(e);
            return true;
        } catch (...) {
            return false;
        }
    }
};

namespace {

// Ends one attempt when the service goes quiet: the limit runs from the last
// sign of life (the request, then every piece of the body) and cancels the
// attempt's own token, never the reader's.
class Watchdog {
public:
    explicit Watchdog(Http::CancelToken attempt) : m_attempt(std::move(attempt))
    {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_fired = true;
            m_attempt.Cancel();
        });
    }
    // Restarts the limit from now; zero or less turns it off. Only the pointer to the text is
    // kept, so pass a string literal.
    void Arm(std::chrono::milliseconds limit, const char* what)
    {
        m_what = what;
        m_limit = limit;
        if (limit.count() > 0) m_timer.start(limit);
        else m_timer.stop();
    }
    bool Fired() const { return m_fired; }
    Http::HttpError Failure() const
    {
        // With the default header limit this reads "The event stream sent no reply headers within
        // 100000 ms".
        return Http::HttpError(Http::HttpError::Kind::TimedOut,
                               std::string("The event stream sent ") + m_what + " within "
                                   + std::to_string(m_limit.count()) + " ms");
    }

private:
    QTimer m_timer;
    Http::CancelToken m_attempt;
    const char* m_what = "";
    std::chrono::milliseconds m_limit{0};
    bool m_fired = false;
};

} // namespace

SseClient::SseClient(QUrl uri, std::weak_ptr<Http::HttpClient> http, std::chrono::milliseconds initialRetry,
                     std::chrono::milliseconds maxRetry)
    : m_uri(std::move(uri)), m_http(std::move(http)), m_initialRetry(initialRetry), m_maxRetry(maxRetry), m_wait(&RealWait)
{
}

SseClient::~SseClient() { Stop(); }

// An empty function brings RealWait back. Start copies the choice, so a loop already running keeps
// the wait it began with.
void SseClient::SetWaitForTesting(Wait wait) { m_wait = wait ? std::move(wait) : Wait(&RealWait); }

std::chrono::milliseconds SseClient::Clamp(std::chrono::milliseconds delay) const
{
    // With delays of 1000 and 30000 ms, 500 becomes 1000, 60000 becomes 30000 and 5000 stays.
    return delay < m_initialRetry ? m_initialRetry : delay > m_maxRetry ? m_maxRetry : delay;
}

bool SseClient::IsRunning() const { return m_run && !m_run->finished; }

void SseClient::Start()
{
    // A loop that ended by itself, after a throwing Error handler, still holds m_run: IsRunning is
    // false then, but Stop must be called before Start does anything.
    if (m_run) return;
    auto run = std::make_shared<Run>();
    run->uri = m_uri;
    run->http = m_http;
    run->initialRetry = m_initialRetry;
    run->maxRetry = m_maxRetry;
    run->headerTimeout = HeaderTimeout;
    run->idleTimeout = IdleTimeout;
    run->wait = m_wait;
    run->opened = Opened;
    run->closed = Closed;
    run->error = Error;
    run->message = MessageReceived;
    // Stored before the loop is launched, because the coroutine runs at once up to its first
    // suspension and a handler called in that stretch may already call Stop.
    m_run = run;
    RunAsync(std::move(run));
}

void SseClient::Stop()
{
    if (!m_run) return;
    // Cancelling only: the loop notices on its next resumption and ends by
    // itself, so the caller (the UI thread) never waits for it.
    m_run->opened = nullptr;
    m_run->closed = nullptr;
    m_run->error = nullptr;
    m_run->message = nullptr;
    // Cancelled after the handlers are cleared, so that nothing woken by the cancellation can
    // still raise an event.
    m_run->token.Cancel();
    m_run.reset();
}

QCoro::Task<bool> SseClient::RealWait(std::chrono::milliseconds delay, Http::CancelToken cancel)
{
    // Timer and cancellation both wake this one signal. The loop below then checks which of them
    // happened, so a wake-up without a cause only waits again.
    Http::AsyncSignal signal;
    auto notifier = signal.GetNotifier();
    bool elapsed = false;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&elapsed, notifier] {
        elapsed = true;
        notifier.Notify();
    });
    timer.start(delay);
    Http::CancelToken::Subscription wake(cancel, [notifier] { notifier.Notify(); });
    while (!elapsed && !cancel.IsCancelled()) co_await signal;
    // Cancellation wins: if the time ran out and the token fired too, the result is false.
    co_return !cancel.IsCancelled();
}

QCoro::Task<void> SseClient::RunAsync(std::shared_ptr<Run> run)
{
    // Marks the run as finished on every way out, the early returns included.
    struct Finish {
        Run& run;
        ~Finish() { run.finished = true; }
    } finish{*run};

    std::chrono::milliseconds backoff = run->initialRetry;
    // Kept outside the loop so that it survives reconnects and tells the service where to resume.
    QString lastId;
    while (run->Live()) {
        bool opened = false;
        std::optional<std::chrono::milliseconds> serverRetry;
        std::exception_ptr failure;
        // Stop reaches the attempt through the link, while a cancellation by the watchdog stays
        // within the attempt and leaves the run live to reconnect.
        const Http::CancelToken attempt = Http::CancelToken::Linked(run->token);
        Watchdog watchdog(attempt);
        try {
            std::shared_ptr<Http::HttpClient> http = run->http.lock();
            if (!http) throw Http::HttpError(Http::HttpError::Kind::ClientDisposed, "The API connection is gone");
            Http::HttpRequest request;
            request.method = "GET";
            request.url = run->uri;
            request.headers.Add("Accept", "text/event-stream");
            request.headers.Add("Cache-Control", "no-cache");
            if (!lastId.isEmpty()) request.headers.Add("Last-Event-ID", lastId.toUtf8());
            request.transferLimit = std::chrono::milliseconds(0); // open as long as the server keeps it
            request.cancel = attempt;
            watchdog.Arm(run->headerTimeout, "no reply headers");
            auto opening = http->OpenStream(std::move(request));
            // The strong reference is held just for the call, so this loop does not keep the HTTP
            // client alive while the stream is open.
            http.reset();
            std::unique_ptr<Http::HttpStream> stream = co_await std::move(opening);
            if (stream->Status() < 200 || stream->Status() > 299)
                throw Http::HttpError(Http::HttpError::Kind::Status,
                                      "Response status code does not indicate success: " + std::to_string(stream->Status()));
            opened = true;
            watchdog.Arm(run->idleTimeout, "nothing");
            backoff = run->initialRetry;
            if (run->Live() && run->opened) run->opened();

            SseParser parser;
            for (;;) {
                const QByteArray piece = co_await stream->ReadChunk();
                if (piece.isEmpty()) break;
                watchdog.Arm(run->idleTimeout, "nothing"); // comments count: any byte is a sign of life
                bool handlerFailed = false;
                for (const SseParser::Event& e : parser.Feed(piece)) {
                    if (!run->Live()) break;
                    // Noted before the handler runs, so an event whose handler throws still counts
                    // as received. An empty id leaves the last one in place.
                    if (e.id && !e.id->isEmpty()) lastId = *e.id;
                    if (e.retryMs && *e.retryMs > 0) serverRetry = std::chrono::milliseconds(*e.retryMs);
                    try {
                        if (run->message) run->message(SseMessage{e.type, e.data});
                    } catch (const std::exception& ex) {
                        // An exception from the message handler goes to Error and the stream reads
                        // on; only a throwing Error handler stops it.
                        handlerFailed = !run->RaiseError(ex);
                    }
                    if (handlerFailed) break;
                }
                if (handlerFailed) co_return;
            }
            // A body that ends by itself raises Closed; a read that throws skips this line and
            // raises Error below.
            if (run->Live() && run->closed) run->closed();
        } catch (...) {
            failure = std::current_exception();
        }
        // The cancelled attempt may surface as a plain cancellation, so the real cause, the
        // time-out, takes its place.
        if (watchdog.Fired() && run->Live()) failure = std::make_exception_ptr(watchdog.Failure());
        if (!run->Live()) co_return; // stopped: quietly, no Error and no Closed
        if (failure) {
            // A throwing Error handler ends the loop.
            bool handlerFailed = false;
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception& e) {
                handlerFailed = !run->RaiseError(e);
            } catch (...) {
                handlerFailed = !run->RaiseError(std::runtime_error("Unknown failure of the event stream"));
            }
            if (handlerFailed) co_return;
        }
        // Checked again because the Error handler may have called Stop.
        if (!run->Live()) co_return;
        // With delays of 1 s and 30 s, attempts that fail in a row wait 1, 2, 4, 8, 16 and then 30
        // s. The server's retry value counts only for the wait right after the stream that sent
        // it.
        const std::chrono::milliseconds delay =
            opened ? (serverRetry ? run->Clamp(*serverRetry) : run->initialRetry) : backoff;
        if (!co_await run->wait(delay, run->token)) co_return;
        if (!opened) backoff = run->Clamp(2 * backoff);
    }
}

} // namespace HDS::Client
