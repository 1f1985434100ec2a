#include "Net/Http/CurlTransfer.h"

#include "Net/Http/CurlLibrary.h"
#include "Net/Http/CurlMulti.h"

#include <algorithm>
#include <optional>

namespace HDS::Client::Http {

CurlTransfer::CurlTransfer(CurlMulti& pool, AsyncSignal::Notifier notifier, qint64 maxBodyBytes)
    : m_pool(pool), m_curl(Curl()), m_easy(pool.TakeEasy()), m_notifier(std::move(notifier)), m_maxBodyBytes(maxBodyBytes)
{
    CURL* easy = m_easy.handle;
    m_curl.easy_setopt(easy, CURLOPT_PRIVATE, this);
    m_curl.easy_setopt(easy, CURLOPT_ERRORBUFFER, m_errorBuffer);
    m_curl.easy_setopt(easy, CURLOPT_HEADERDATA, this);
    m_curl.easy_setopt(easy, CURLOPT_WRITEDATA, this);
}

CurlTransfer::~CurlTransfer()
{
    if (m_multi) m_multi->Remove(this);
    // A handle whose transfer curl ended is clean to reuse; one taken away in
    // the middle of a transfer (or held paused) is not worth the doubt.
    const bool reusable = m_done && !m_paused;
    CURL* easy = m_easy.handle;
    if (reusable) {
        // Back to what the pool hands out: the client's options only.
        m_curl.easy_setopt(easy, CURLOPT_ERRORBUFFER, nullptr);
        // (The pool's own header list lives as long as its handles.)
        if (m_ownsHeaderList) m_curl.easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
        if (m_resolveList) m_curl.easy_setopt(easy, CURLOPT_RESOLVE, nullptr);
        if (m_methodSet) {
            m_curl.easy_setopt(easy, CURLOPT_CUSTOMREQUEST, nullptr);
            m_curl.easy_setopt(easy, CURLOPT_POSTFIELDS, nullptr);
            m_curl.easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(-1));
            m_curl.easy_setopt(easy, CURLOPT_READFUNCTION, nullptr);
            m_curl.easy_setopt(easy, CURLOPT_READDATA, nullptr);
            // Last: also ends the POST or HEAD that the options above imply.
            m_curl.easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        }
    }
    m_pool.ReturnEasy(std::move(m_easy), reusable);
    if (m_ownsHeaderList) m_curl.slist_free_all(m_headerList);
    m_curl.slist_free_all(m_resolveList);
}

void CurlTransfer::SetUrl(const QByteArray& url) { m_curl.easy_setopt(m_easy.handle, CURLOPT_URL, url.constData()); }

void CurlTransfer::SetHeaderList(curl_slist* list, bool owned)
{
    if (m_ownsHeaderList) m_curl.slist_free_all(m_headerList);
    m_headerList = list;
    m_ownsHeaderList = owned;
    m_curl.easy_setopt(m_easy.handle, CURLOPT_HTTPHEADER, list);
}

void CurlTransfer::SetResolveList(curl_slist* list)
{
    m_curl.slist_free_all(m_resolveList);
    m_resolveList = list;
    m_curl.easy_setopt(m_easy.handle, CURLOPT_RESOLVE, list);
}

void CurlTransfer::SetMethod(const QByteArray& method, const QByteArray& body,
                             std::function<qint64(char*, qint64)> source, qint64 sourceSize)
{
    CURL* easy = m_easy.handle;
    m_methodSet = true;
    if (method == "HEAD") {
        m_curl.easy_setopt(easy, CURLOPT_NOBODY, 1L);
        return;
    }
    if (method != "POST") m_curl.easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.constData());
    if (source) {
        m_bodySource = std::move(source);
        m_curl.easy_setopt(easy, CURLOPT_POST, 1L);
        m_curl.easy_setopt(easy, CURLOPT_READFUNCTION, &CurlTransfer::ReadCallback);
        m_curl.easy_setopt(easy, CURLOPT_READDATA, this);
        m_curl.easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(sourceSize));
    } else if (method == "POST" || !body.isEmpty()) {
        m_postBody = body.isNull() ? QByteArray("") : body;
        m_curl.easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(m_postBody.size()));
        m_curl.easy_setopt(easy, CURLOPT_POSTFIELDS, m_postBody.constData());
    }
}

size_t CurlTransfer::ReadCallback(char* data, size_t size, size_t count, void* self)
{
    auto* t = static_cast<CurlTransfer*>(self);
    const qint64 n = t->m_bodySource(data, static_cast<qint64>(size * count));
    if (n < 0) return CURL_READFUNC_ABORT;
    return static_cast<size_t>(n);
}

QString CurlTransfer::ErrorText() const
{
    const QString detail = QString::fromUtf8(m_errorBuffer);
    return detail.isEmpty() ? QString::fromUtf8(m_curl.easy_strerror(m_result)) : detail;
}

QByteArray CurlTransfer::TakeChunk()
{
    if (!HasChunk()) return {};
    QByteArray chunk = std::move(m_chunks[m_nextChunk++]);
    if (m_nextChunk == m_chunks.size()) {
        m_chunks.clear();
        m_nextChunk = 0;
    } else if (m_nextChunk >= 64 && m_nextChunk * 2 >= m_chunks.size()) {
        // A reader that never quite catches up: the taken ones go.
        m_chunks.erase(m_chunks.begin(), m_chunks.begin() + static_cast<std::ptrdiff_t>(m_nextChunk));
        m_nextChunk = 0;
    }
    m_queuedBytes -= chunk.size();
    if (m_paused && m_queuedBytes < PauseThresholdBytes && !m_done) {
        m_paused = false;
        // May deliver the held data through WriteCallback at once.
        m_curl.easy_pause(m_easy.handle, CURLPAUSE_CONT);
    }
    return chunk;
}

void CurlTransfer::GatherBody()
{
    // Room for the announced length, within reason: the announcement comes
    // from the server.
    constexpr qint64 MaxReserve = 16 * 1024 * 1024;
    if (m_gathering) return;
    m_gathering = true;
    // (A transfer that has ended has all of its body in the pieces already.)
    std::optional<QByteArray> length;
    if (!m_done) length = m_headers.Value(QByteArrayLiteral("Content-Length"));
    if (length) {
        bool ok = false;
        const qint64 n = length->toLongLong(&ok);
        const qint64 limit = m_maxBodyBytes > 0 ? std::min(m_maxBodyBytes, MaxReserve) : MaxReserve;
        if (ok && n > 0 && n <= limit) m_gathered.reserve(n);
    }
    // All that waits first: resuming a paused transfer may deliver more at once.
    for (; m_nextChunk < m_chunks.size(); ++m_nextChunk) m_gathered.append(m_chunks[m_nextChunk]);
    m_chunks.clear();
    m_nextChunk = 0;
    m_queuedBytes = 0;
    if (m_paused && !m_done) {
        m_paused = false;
        m_curl.easy_pause(m_easy.handle, CURLPAUSE_CONT);
    }
}

void CurlTransfer::OnDone(CURLcode result)
{
    m_done = true;
    m_result = result;
    if (!m_headersDone) m_headersDone = true;
    m_notifier.Notify();
}

size_t CurlTransfer::HeaderCallback(char* data, size_t size, size_t count, void* self)
{
    auto* t = static_cast<CurlTransfer*>(self);
    const size_t n = size * count;
    // Read in place: only the name and value of a field are copied.
    const QByteArrayView raw(data, static_cast<qsizetype>(n));
    const QByteArrayView line = raw.trimmed();
    if (raw.startsWith("HTTP/")) {
        // A new header block: an interim 1xx reply, or the real one. The
        // status is the second word of "HTTP/1.1 200 OK".
        t->m_headers = HttpHeaders();
        const qsizetype space = line.indexOf(' ');
        QByteArrayView status;
        if (space >= 0) {
            status = line.sliced(space + 1);
            if (const qsizetype end = status.indexOf(' '); end >= 0) status = status.first(end);
        }
        t->m_status = status.toInt();
        return n;
    }
    if (line.isEmpty()) {
        if (t->m_status >= 200) {
            t->m_headersDone = true;
            t->m_notifier.Notify();
        }
        return n;
    }
    const qsizetype colon = line.indexOf(':');
    if (colon > 0)
        t->m_headers.Add(line.first(colon).trimmed().toByteArray(), line.sliced(colon + 1).trimmed().toByteArray());
    return n;
}

size_t CurlTransfer::WriteCallback(char* data, size_t size, size_t count, void* self)
{
    auto* t = static_cast<CurlTransfer*>(self);
    const size_t n = size * count;
    if (t->m_discardBody) return 0;
    if (t->m_maxBodyBytes > 0 && t->m_receivedBytes + static_cast<qint64>(n) > t->m_maxBodyBytes) {
        t->m_tooLarge = true;
        return 0;
    }
    if (t->m_queuedBytes >= PauseThresholdBytes) {
        t->m_paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    if (n == 0) return 0;
    if (t->m_gathering) {
        t->m_gathered.append(data, static_cast<qsizetype>(n));
        t->m_receivedBytes += static_cast<qint64>(n);
        return n;
    }
    t->m_chunks.emplace_back(data, static_cast<qsizetype>(n));
    t->m_queuedBytes += static_cast<qint64>(n);
    t->m_receivedBytes += static_cast<qint64>(n);
    t->m_notifier.Notify();
    return n;
}

} // namespace HDS::Client::Http
