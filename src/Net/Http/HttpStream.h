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

#include <QByteArray>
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
    HttpStream(std::shared_ptr<CurlMulti> multi, std::shared_ptr<const HttpClientOptions> options, const HttpRequest& request);

    // Sends the request, following redirects, until the final headers arrive.
    QCoro::Task<void> Open(HttpRequest request);
    QCoro::Task<void> StartHop(const HttpRequest& request);
    void ThrowIfAborted() const;
    void DropDeadline();
    [[noreturn]] void ThrowTransferFailure() const;

    std::shared_ptr<CurlMulti> m_multi;
    std::shared_ptr<const HttpClientOptions> m_options;
    AsyncSignal m_signal;
    CancelToken m_token;
    CancelToken::Subscription m_wake;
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
