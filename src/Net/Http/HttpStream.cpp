/*
 * Runs one request as a small state machine, with a separate CurlTransfer for every redirect hop.
 * Advance goes as far as it can without waiting and tells its caller what to await; once it
 * reports Opened, the body is read through TakeRest, ReadChunk or ReadAll. Curl's callbacks, the
 * caller's cancellation and the deadline meet in one signal that only wakes the waiting coroutine.
 * The woken code then reads the stored state and throws if the request was aborted. One deadline
 * covers all hops and the body.
 */
#include "Net/Http/HttpStream.h"

#include "Net/Http/CurlLibrary.h"
#include "Net/Http/CurlMulti.h"
#include "Net/Http/CurlTransfer.h"
#include "Net/Http/HttpClientOptions.h"
#include "Net/Http/HttpError.h"


namespace HDS::Client::Http {

namespace {

// Other 3xx replies, such as 304, go to the caller as they are.
bool IsRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

int EffectivePort(const QUrl& url)
{
    return url.port(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80);
}

// Ports are compared after filling in the scheme's default, so an https address with no port and
// one with :443 are the same origin.
bool SameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
           && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && EffectivePort(a) == EffectivePort(b);
}

bool IsIpLiteral(const QString& host)
{
    return IpAddress::Parse(host).has_value();
}

// The address as curl takes it. Encoding a QUrl builds every part anew, and a
// client mostly asks the same few addresses again: the last one is kept.
QByteArray Encoded(const QUrl& url)
{
    // Being per thread, the kept pair needs no lock. The caller gets its own QByteArray, which a
    // later replacement here does not change.
    thread_local QUrl last;
    thread_local QByteArray encoded;
    if (url != last || encoded.isEmpty()) {
        encoded = url.toEncoded();
        last = url;
    }
    return encoded;
}

std::chrono::milliseconds EffectiveDeadline(const HttpRequest& request, const HttpClientOptions& options)
{
    // The shorter of two positive limits wins, and zero means none. A time-out of 30 s against a
    // limit of 100 s gives 30 s; without a time-out it is 100 s. A request's own zero limit
    // replaces the client's, so with no time-out either the result is zero and no deadline is set.
    const std::chrono::milliseconds limit = request.transferLimit.value_or(options.transferLimit);
    if (request.timeout.count() > 0 && limit.count() > 0) return std::min(request.timeout, limit);
    return request.timeout.count() > 0 ? request.timeout : limit;
}

} // namespace

HttpStream::HttpStream(std::shared_ptr<CurlMulti> multi, std::shared_ptr<const HttpClientOptions> options,
                       HttpRequest request)
    : m_multi(std::move(multi)), m_options(std::move(options)), m_request(std::move(request))
{
    // The callback holds only a notifier, not this stream, because the cancel signal may fire on
    // another thread. ThrowIfAborted reads the cancellation itself after the wake-up.
    if (m_request.cancel.CanBeCancelled())
        m_wake = CancelToken::Subscription(m_request.cancel, [n = m_signal.GetNotifier()] { n.Notify(); });
    const auto deadline = EffectiveDeadline(m_request, *m_options);
    if (deadline.count() > 0) {
        // Removed before this stream goes (DropDeadline).
        m_deadline = m_multi->AddDeadline(deadline, [this] {
            // This deadline has fired, so its id is dropped first and DropDeadline will not try to
            // remove it. The flag is set before the notification so that the woken coroutine finds
            // it. During name resolution the coroutine waits on the resolver rather than the
            // signal, hence the separate cancel.
            m_deadline.reset();
            m_timedOut = true;
            m_signal.Notify();
            if (m_resolveCancel) m_resolveCancel->Cancel();
        });
    }
}

HttpStream::~HttpStream() { DropDeadline(); }

// Runs when the body ends and again on destruction; clearing the id makes the second call do
// nothing.
void HttpStream::DropDeadline()
{
    if (m_deadline) m_multi->RemoveDeadline(*m_deadline);
    m_deadline.reset();
}

void HttpStream::ThrowIfAborted() const
{
    // The first condition that holds decides the kind: a request both timed out and cancelled
    // reports TimedOut.
    if (m_multi->IsShutDown()) throw HttpError(HttpError::Kind::ClientDisposed, "The HTTP client was disposed");
    if (m_timedOut) throw HttpError(HttpError::Kind::TimedOut, "The request timed out");
    if (m_request.cancel.IsCancelled()) throw HttpError(HttpError::Kind::Cancelled, "The request was cancelled");
}

void HttpStream::ThrowTransferFailure() const
{
    // An abort outranks curl's own error. The size flag comes next because curl sees an oversized
    // body only as a failed write callback.
    ThrowIfAborted();
    if (m_transfer->BodyTooLarge()) throw HttpError(HttpError::Kind::TooLarge, "The reply body exceeds its size limit");
    throw HttpError(HttpError::Kind::Transport, m_transfer->ErrorText().toStdString());
}

QCoro::Task<void> HttpStream::ResolveHop()
{
    const QString host = m_request.url.host();
    // Made on the first resolve and kept for later hops. It is linked to the caller's token, so
    // either that or the deadline can end the wait. A deadline that fired earlier had nothing to
    // cancel, so its effect is carried over here.
    if (!m_resolveCancel) {
        m_resolveCancel = CancelToken::Linked(m_request.cancel);
        if (m_timedOut) m_resolveCancel->Cancel();
    }
    try {
        QList<IpAddress> addresses = co_await m_options->resolve(host, *m_resolveCancel);
        m_addresses = std::move(addresses);
    } catch (const std::exception& e) {
        // A resolver stopped by cancellation also throws; checking first reports the abort instead
        // of a failed resolution.
        ThrowIfAborted();
        throw HttpError(HttpError::Kind::Transport, "Name resolution failed for " + host.toStdString() + ": " + e.what());
    }
}

HttpStream::Step HttpStream::Advance()
{
    // A redirected request passes Start, Headers and Draining, then Start again for the new
    // address, and ends in Body. The abort check precedes every phase, so no further hop starts
    // after a cancellation.
    for (;;) {
        ThrowIfAborted();
        switch (m_phase) {
        case Phase::Start: {
            // Addresses already present mean this hop was checked and resolved before the last
            // wait, so neither is repeated.
            if (!m_addresses) {
                if (m_options->allowUrl && !m_options->allowUrl(m_request.url))
                    throw HttpError(HttpError::Kind::InvalidRequest,
                                    "Address refused: " + m_request.url.toString().toStdString());
                if (m_options->resolve && !IsIpLiteral(m_request.url.host())) return Step::Resolve;
            }
            StartTransfer();
            m_phase = Phase::Headers;
            break;
        }
        case Phase::Headers:
            if (!m_transfer->HeadersDone()) return Step::Wake;
            // OnDone also marks the headers as done, so a transfer that failed before any reply
            // leaves the wait above and is reported here.
            if (m_transfer->Done() && m_transfer->Result() != CURLE_OK) ThrowTransferFailure();
            m_status = m_transfer->Status();
            m_headers = m_transfer->Headers();
            if (!TakeRedirect()) {
                m_phase = Phase::Body;
                return Step::Opened;
            }
            // The redirect's own body is of no use; end it and move on.
            m_transfer->DiscardBody();
            m_phase = Phase::Draining;
            break;
        case Phase::Draining:
            // The result is ignored: discarding the body makes the write callback refuse data,
            // which curl reports as an error. Resetting the transfer returns its handle to the
            // pool before the next hop takes one.
            if (!m_transfer->Done()) return Step::Wake;
            m_transfer.reset();
            m_request.url = *m_redirectTo;
            m_redirectTo.reset();
            ++m_hop;
            m_phase = Phase::Start;
            break;
        case Phase::Body:
            return Step::Opened;
        }
    }
}

bool HttpStream::TakeRedirect()
{
    // Returning false hands the redirect reply to the caller as an ordinary one. That includes
    // reaching the hop limit, which is not an error.
    if (!m_options->followRedirects || !IsRedirectStatus(m_status) || m_hop >= m_options->maxRedirects
        || m_request.bodySource)
        return false;
    const std::optional<QByteArray> location = m_headers.Value(QByteArrayLiteral("Location"));
    if (!location) return false;
    const QUrl next = m_request.url.resolved(QUrl::fromEncoded(*location));
    const QString scheme = next.scheme().toLower();
    if (!next.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) return false;

    // A POST answered by 301 or 302 becomes a GET, and 303 does this to every method but HEAD. A
    // PUT answered by 302, or anything answered by 307 or 308, keeps its method and body.
    const bool toGet = ((m_status == 301 || m_status == 302) && m_request.method == "POST")
                       || (m_status == 303 && m_request.method != "HEAD");
    if (toGet) {
        m_request.method = "GET";
        m_request.body = QByteArray();
        m_request.headers.Remove("Content-Type");
        m_request.headers.Remove("Content-Length");
    }
    // Credentials meant for one origin never travel to another.
    if (!SameOrigin(m_request.url, next)) m_request.headers.Remove("Authorization");
    m_redirectTo = next;
    return true;
}

void HttpStream::StartTransfer()
{
    const HttpRequest& request = m_request;
    m_transfer = std::make_unique<CurlTransfer>(*m_multi, m_signal.GetNotifier(), request.maxBodyBytes);
    m_transfer->SetUrl(Encoded(request.url));
    const CurlLibrary& curl = m_multi->Lib();
    // Curl takes the entry as host:port:address,address, with IPv6 addresses in brackets because
    // of their colons. The port must be the one the connection will use, so the default is filled
    // in.
    if (m_addresses && !m_addresses->isEmpty()) {
        QStringList parts;
        for (const IpAddress& a : *m_addresses) parts << (a.IsV6() ? u'[' + a.ToString() + u']' : a.ToString());
        const int port = EffectivePort(request.url);
        const QByteArray entry = (request.url.host() + u':' + QString::number(port) + u':' + parts.join(u',')).toUtf8();
        m_transfer->SetResolveList(curl.slist_append(nullptr, entry.constData()));
    }
    // Cleared so that the next hop resolves its own host.
    m_addresses.reset();
    if (request.method != "GET")
        m_transfer->SetMethod(request.method, request.body, request.bodySource, request.bodySourceSize);

    if (request.headers.IsEmpty()) {
        m_transfer->SetHeaderList(m_multi->DefaultHeaderList(), false);
    } else {
        HttpHeaders headers = m_options->defaultHeaders;
        // All overridden defaults go before anything is added. Doing both in one loop would lose
        // the first of two request fields with the same name.
        for (const auto& [name, value] : request.headers.Fields()) headers.Remove(name);
        for (const auto& [name, value] : request.headers.Fields()) headers.Add(name, value);
        m_transfer->SetHeaderList(m_multi->MakeHeaderList(headers), true);
    }

    if (!m_multi->Add(m_transfer.get())) {
        ThrowIfAborted();
        throw HttpError(HttpError::Kind::Transport, "The transfer could not be started");
    }
    m_url = request.url;
}

bool HttpStream::TakeRest(QByteArray& body)
{
    // A body already complete stays complete, even if the request is cancelled afterwards. This
    // also keeps later calls away from the released transfer.
    if (m_ended) return true;
    ThrowIfAborted();
    // Safe to repeat after each wake-up, since only the first call switches the transfer to
    // gathering.
    m_transfer->GatherBody();
    if (!m_transfer->Done()) return false;
    if (m_transfer->Result() != CURLE_OK) ThrowTransferFailure();
    body.append(m_transfer->TakeGathered());
    m_ended = true;
    m_transfer.reset();
    DropDeadline();
    return true;
}

QCoro::Task<QByteArray> HttpStream::ReadChunk()
{
    while (!m_ended) {
        ThrowIfAborted();
        // Waiting pieces are handed out before the result is looked at, so data that came ahead of
        // a failure is still delivered.
        if (m_transfer->HasChunk()) co_return m_transfer->TakeChunk();
        // What a ReadAll given up halfway had gathered.
        if (QByteArray gathered = m_transfer->TakeGathered(); !gathered.isEmpty()) co_return gathered;
        if (m_transfer->Done()) {
            if (m_transfer->Result() != CURLE_OK) ThrowTransferFailure();
            m_ended = true;
            m_transfer.reset();
            DropDeadline();
            break;
        }
        co_await m_signal;
    }
    // An empty array marks the end, and further calls return it again.
    co_return QByteArray();
}

QCoro::Task<QByteArray> HttpStream::ReadAll()
{
    // Stays empty until the transfer has succeeded; bytes gathered so far remain in the transfer.
    QByteArray all;
    while (!TakeRest(all)) co_await m_signal;
    co_return all;
}

} // namespace HDS::Client::Http
