#pragma once
// Reads a server-sent-event stream over a borrowed HTTP client and reconnects
// after every end or failure until it is stopped: after a stream that had
// opened it waits the initial delay (or the server's "retry", clamped between
// the two delays); after failed attempts it waits the initial delay and then
// doubles it up to the longest. A service that does not send the reply
// headers within HeaderTimeout, or sends nothing at all (not even a comment)
// for IdleTimeout once the body runs, fails the attempt like a dropped
// connection: Error, then the usual reconnect.
//
// Threads: the read loop is a coroutine on the thread of the HTTP client (the
// UI thread), so it never blocks that thread; the four events are raised
// there, one at a time, in stream order. Stop only cancels: it returns at once
// and no event is raised after it.

#include "Net/Http/CancelToken.h"

#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>

namespace HDS::Client {

namespace Http {
class HttpClient;
}

class SseClient {
public:
    struct SseMessage {
        QString Event;
        QString Data;
        bool operator==(const SseMessage&) const = default;
    };

    // Waits the given time; false when the token fired first.
    using Wait = std::function<QCoro::Task<bool>(std::chrono::milliseconds, Http::CancelToken)>;

    // The API connection's overall limit, applied to the wait for the headers.
    static constexpr std::chrono::milliseconds DefaultHeaderTimeout{100'000};
    // A live stream sends events or comments well within this.
    static constexpr std::chrono::milliseconds DefaultIdleTimeout{120'000};

    SseClient(QUrl uri, std::weak_ptr<Http::HttpClient> http, std::chrono::milliseconds initialRetry,
              std::chrono::milliseconds maxRetry);
    ~SseClient();
    SseClient(const SseClient&) = delete;
    SseClient& operator=(const SseClient&) = delete;

    void Start();
    void Stop();
    void Dispose() { Stop(); }
    bool IsRunning() const;

    std::chrono::milliseconds Clamp(std::chrono::milliseconds delay) const;

    // Set before Start.
    std::function<void()> Opened;
    std::function<void()> Closed;
    std::function<void(const std::exception&)> Error;
    std::function<void(const SseMessage&)> MessageReceived;
    std::chrono::milliseconds HeaderTimeout = DefaultHeaderTimeout;
    std::chrono::milliseconds IdleTimeout = DefaultIdleTimeout;

    // Replaces the reconnect wait (tests record the delays instead of sleeping).
    void SetWaitForTesting(Wait wait);
    static QCoro::Task<bool> RealWait(std::chrono::milliseconds delay, Http::CancelToken cancel);

private:
    struct Run;
    static QCoro::Task<void> RunAsync(std::shared_ptr<Run> run);

    QUrl m_uri;
    std::weak_ptr<Http::HttpClient> m_http;
    std::chrono::milliseconds m_initialRetry;
    std::chrono::milliseconds m_maxRetry;
    Wait m_wait;
    std::shared_ptr<Run> m_run;
};

} // namespace HDS::Client
