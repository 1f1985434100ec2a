#include "Net/Http/HttpStream.h"

#include "Net/Http/CurlLibrary.h"
#include "Net/Http/CurlMulti.h"
#include "Net/Http/CurlTransfer.h"
#include "Net/Http/HttpClientOptions.h"
#include "Net/Http/HttpError.h"

#include <QHostAddress>

#include <cstdlib>

namespace HDS::Client::Http {

namespace {

bool IsRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

int EffectivePort(const QUrl& url)
{
    return url.port(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80);
}

bool SameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
           && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && EffectivePort(a) == EffectivePort(b);
}

bool IsIpLiteral(const QString& host)
{
    QHostAddress a;
    return a.setAddress(host);
}

// The address as curl takes it. Encoding a QUrl builds every part anew, and a
// client mostly asks the same few addresses again: the last one is kept.
QByteArray Encoded(const QUrl& url)
{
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
    const std::chrono::milliseconds limit = request.transferLimit.value_or(options.transferLimit);
    if (request.timeout.count() > 0 && limit.count() > 0) return std::min(request.timeout, limit);
    return request.timeout.count() > 0 ? request.timeout : limit;
}

} // namespace

HttpStream::HttpStream(std::shared_ptr<CurlMulti> multi, std::shared_ptr<const HttpClientOptions> options,
                       const HttpRequest& request)
    : m_multi(std::move(multi)), m_options(std::move(options)), m_token(CancelToken::Linked(request.cancel))
{
    m_wake = CancelToken::Subscription(m_token, [n = m_signal.GetNotifier()] { n.Notify(); });
    const auto deadline = EffectiveDeadline(request, *m_options);
    if (deadline.count() > 0) {
        // Removed before this stream goes (DropDeadline).
        m_deadline = m_multi->AddDeadline(deadline, [this] {
            m_deadline.reset();
            m_timedOut = true;
            m_token.Cancel();
        });
    }
}

HttpStream::~HttpStream() { DropDeadline(); }

void HttpStream::DropDeadline()
{
    if (m_deadline) m_multi->RemoveDeadline(*m_deadline);
    m_deadline.reset();
}

void HttpStream::ThrowIfAborted() const
{
    if (m_multi->IsShutDown()) throw HttpError(HttpError::Kind::ClientDisposed, "The HTTP client was disposed");
    if (m_timedOut) throw HttpError(HttpError::Kind::TimedOut, "The request timed out");
    if (m_token.IsCancelled()) throw HttpError(HttpError::Kind::Cancelled, "The request was cancelled");
}

void HttpStream::ThrowTransferFailure() const
{
    ThrowIfAborted();
    if (m_transfer->BodyTooLarge()) throw HttpError(HttpError::Kind::TooLarge, "The reply body exceeds its size limit");
    throw HttpError(HttpError::Kind::Transport, m_transfer->ErrorText().toStdString());
}

QCoro::Task<void> HttpStream::StartHop(const HttpRequest& request)
{
    ThrowIfAborted();
    if (m_options->allowUrl && !m_options->allowUrl(request.url))
        throw HttpError(HttpError::Kind::InvalidRequest, "Address refused: " + request.url.toString().toStdString());
    const QString host = m_options->resolve ? request.url.host() : QString();
    QList<QHostAddress> addresses;
    if (m_options->resolve && !IsIpLiteral(host)) {
        try {
            addresses = co_await m_options->resolve(host, m_token);
        } catch (const std::exception& e) {
            ThrowIfAborted();
            throw HttpError(HttpError::Kind::Transport,
                            "Name resolution failed for " + host.toStdString() + ": " + e.what());
        }
        ThrowIfAborted();
    }

    m_transfer = std::make_unique<CurlTransfer>(*m_multi, m_signal.GetNotifier(), request.maxBodyBytes);
    CURL* easy = m_transfer->Easy();
    const QByteArray url = Encoded(request.url);
    Curl().easy_setopt(easy, CURLOPT_URL, url.constData());
    Curl().easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    Curl().easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    Curl().easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    Curl().easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    Curl().easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    Curl().easy_setopt(easy, CURLOPT_TCP_NODELAY, 1L);
    if (const long idle = static_cast<long>(m_options->tcpKeepAlive.count()); idle > 0) {
        Curl().easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L);
        Curl().easy_setopt(easy, CURLOPT_TCP_KEEPIDLE, idle);
        Curl().easy_setopt(easy, CURLOPT_TCP_KEEPINTVL, idle);
    }
    if (!m_options->useProxy) Curl().easy_setopt(easy, CURLOPT_PROXY, "");
    if (m_options->cookieJar) {
        Curl().easy_setopt(easy, CURLOPT_SHARE, m_options->cookieJar->Handle());
        Curl().easy_setopt(easy, CURLOPT_COOKIEFILE, "");
        m_transfer->KeepFromReuse();
    }
    if (m_options->maxConnectionAge.count() > 0)
        Curl().easy_setopt(easy, CURLOPT_MAXLIFETIME_CONN, static_cast<long>(m_options->maxConnectionAge.count()));
    // curl's built-in CA bundle path would otherwise win over the variable
    // that OpenSSL itself honours (a plain http hop has no use for either).
    if (request.url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) != 0)
        if (const char* caFile = std::getenv("SSL_CERT_FILE"); caFile && *caFile)
            Curl().easy_setopt(easy, CURLOPT_CAINFO, caFile);

    if (!addresses.isEmpty()) {
        QStringList parts;
        for (const QHostAddress& a : addresses)
            parts << (a.protocol() == QAbstractSocket::IPv6Protocol ? u'[' + a.toString() + u']' : a.toString());
        const int port = EffectivePort(request.url);
        const QByteArray entry = (host + u':' + QString::number(port) + u':' + parts.join(u',')).toUtf8();
        m_transfer->SetResolveList(Curl().slist_append(nullptr, entry.constData()));
    }

    const QByteArray& method = request.method;
    if (method == "GET") {
        Curl().easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
        Curl().easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else {
        if (method != "POST") Curl().easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.constData());
        if (request.bodySource) {
            Curl().easy_setopt(easy, CURLOPT_POST, 1L);
            m_transfer->SetBodySource(request.bodySource);
            Curl().easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.bodySourceSize));
        } else if (method == "POST" || !request.body.isEmpty()) {
            m_transfer->SetPostBody(request.body.isNull() ? QByteArray("") : request.body);
            Curl().easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(m_transfer->PostBody().size()));
            Curl().easy_setopt(easy, CURLOPT_POSTFIELDS, m_transfer->PostBody().constData());
        }
    }

    HttpHeaders headers = m_options->defaultHeaders;
    for (const auto& [name, value] : request.headers.Fields()) headers.Remove(name);
    for (const auto& [name, value] : request.headers.Fields()) headers.Add(name, value);
    curl_slist* list = nullptr;
    for (const auto& [name, value] : headers.Fields()) {
        const QByteArray line = value.isEmpty() ? name + ';' : name + ": " + value;
        list = Curl().slist_append(list, line.constData());
    }
    // curl would add a form content type to every POST and an Expect header
    // to large bodies; the request carries only what its caller set.
    if (!headers.Contains(QByteArrayLiteral("Content-Type"))) list = Curl().slist_append(list, "Content-Type:");
    list = Curl().slist_append(list, "Expect:");
    m_transfer->SetHeaderList(list);

    if (!m_multi->Add(m_transfer.get())) {
        ThrowIfAborted();
        throw HttpError(HttpError::Kind::Transport, "The transfer could not be started");
    }
    m_url = request.url;
}

QCoro::Task<void> HttpStream::Open(HttpRequest request)
{
    for (int hop = 0;; ++hop) {
        co_await StartHop(request);
        while (!m_transfer->HeadersDone()) {
            ThrowIfAborted();
            co_await m_signal;
        }
        ThrowIfAborted();
        if (m_transfer->Done() && m_transfer->Result() != CURLE_OK) ThrowTransferFailure();
        m_status = m_transfer->Status();
        m_headers = m_transfer->Headers();

        const std::optional<QByteArray> location = m_headers.Value(QByteArrayLiteral("Location"));
        if (!m_options->followRedirects || !IsRedirectStatus(m_status) || !location || hop >= m_options->maxRedirects
            || request.bodySource)
            co_return;
        const QUrl next = request.url.resolved(QUrl::fromEncoded(*location));
        const QString scheme = next.scheme().toLower();
        if (!next.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) co_return;

        // The redirect's own body is of no use; end it and move on.
        m_transfer->DiscardBody();
        while (!m_transfer->Done()) {
            ThrowIfAborted();
            co_await m_signal;
        }
        m_transfer.reset();

        const bool toGet = ((m_status == 301 || m_status == 302) && request.method == "POST")
                           || (m_status == 303 && request.method != "HEAD");
        if (toGet) {
            request.method = "GET";
            request.body = QByteArray();
            request.headers.Remove("Content-Type");
            request.headers.Remove("Content-Length");
        }
        // Credentials meant for one origin never travel to another.
        if (!SameOrigin(request.url, next)) request.headers.Remove("Authorization");
        request.url = next;
    }
}

QCoro::Task<QByteArray> HttpStream::ReadChunk()
{
    while (!m_ended) {
        ThrowIfAborted();
        if (m_transfer->HasChunk()) co_return m_transfer->TakeChunk();
        if (m_transfer->Done()) {
            if (m_transfer->Result() != CURLE_OK) ThrowTransferFailure();
            m_ended = true;
            m_transfer.reset();
            DropDeadline();
            break;
        }
        co_await m_signal;
    }
    co_return QByteArray();
}

QCoro::Task<QByteArray> HttpStream::ReadAll()
{
    QByteArray all;
    for (;;) {
        QByteArray chunk = co_await ReadChunk();
        if (chunk.isEmpty()) co_return all;
        all.append(chunk);
    }
}

} // namespace HDS::Client::Http
