#pragma once
// A reply whose body is read as it arrives. Made by HttpClient::OpenStream once
// the final hop's headers have come; ReadChunk then hands over the body piece
// by piece. The request's time-out, whole-transfer limit and cancel signal
// keep covering the body while the stream is open. Destroying the stream
// aborts the transfer. Use it only on the thread of the client that made it.

#include "Core/AsyncSignal.h"
#include "Net/Http/CancelToken.h"
#include "Net/Http/HttpHeaders.h"
#include "Net/Http/HttpRequest.h"
#include "Net/IpAddress.h"

#include <QByteArray>
#include <QList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

namespace HDS::Client::Http {

class CurlMulti;
class CurlTransfer;
struct HttpClientOptions;

class HttpStream {
public:
    ~HttpStream();
    HttpStream(const HttpStream&) = delete;
    HttpStream& operator=(const HttpStream&) = delete;

    int Status() const { return m_status; }
    const HttpHeaders& Headers() const { return m_headers; }
    const QUrl& Url() const { return m_url; }

    // The next piece of the body as it arrived; an empty array at the end.
    // Throws HttpError when the transfer breaks, times out or is cancelled.
    QCoro::Task<QByteArray> ReadChunk();
    // The rest of the body.
    QCoro::Task<QByteArray> ReadAll();

private:
    friend class HttpClient;
    HttpStream(std::shared_ptr<CurlMulti> multi, std::shared_ptr<const HttpClientOptions> options, HttpRequest request);

    // What opening the stream waits for next. The coroutine that opens it
    // (HttpClient's) loops: Advance, then await what it names, until Opened.
    enum class Step { Wake, Resolve, Opened };
    // Sends the request, follows redirects, as far as it goes without
    // waiting. Throws HttpError.
    Step Advance();
    // Resolves the host of the hop about to start through the client's step.
    QCoro::Task<void> ResolveHop();
    // The whole rest of the body once it has come; false while it comes.
    // Throws HttpError.
    bool TakeRest(QByteArray& body);
    // Starts the hop of m_request on a new transfer.
    void StartTransfer();
    // After a hop's final headers: whether it is a redirect to follow (then
    // m_request becomes the next hop once the body is drained).
    bool TakeRedirect();
    void ThrowIfAborted() const;
    void DropDeadline();
    [[noreturn]] void ThrowTransferFailure() const;

    enum class Phase { Start, Headers, Draining, Body };

    std::shared_ptr<CurlMulti> m_multi;
    std::shared_ptr<const HttpClientOptions> m_options;
    // The hop being sent; redirects rewrite it.
    HttpRequest m_request;
    Phase m_phase = Phase::Start;
    int m_hop = 0;
    std::optional<QUrl> m_redirectTo;
    // The resolve step's answer for the hop about to start.
    std::optional<QList<IpAddress>> m_addresses;
    AsyncSignal m_signal;
    // Wakes the signal when the caller cancels (from any thread).
    CancelToken::Subscription m_wake;
    // Handed to the resolve step: fires on the caller's cancel and on the
    // time limit. Made at the first hop that resolves.
    std::optional<CancelToken> m_resolveCancel;
    // The request's time limit on the pool's timer, while it runs.
    std::optional<std::pair<std::chrono::steady_clock::time_point, uint64_t>> m_deadline;
    bool m_timedOut = false;
    std::unique_ptr<CurlTransfer> m_transfer;
    int m_status = 0;
    HttpHeaders m_headers;
    QUrl m_url;
    bool m_ended = false;
};

} // namespace HDS::Client::Http
