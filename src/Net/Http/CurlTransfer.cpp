#include "Net/Http/CurlTransfer.h"

#include "Net/Http/CurlLibrary.h"
#include "Net/Http/CurlMulti.h"

namespace HDS::Client::Http {

CurlTransfer::CurlTransfer(CurlMulti& pool, AsyncSignal::Notifier notifier, qint64 maxBodyBytes)
    : m_pool(pool), m_easy(pool.TakeEasy()), m_notifier(std::move(notifier)), m_maxBodyBytes(maxBodyBytes)
{
    Curl().easy_setopt(m_easy, CURLOPT_PRIVATE, this);
    Curl().easy_setopt(m_easy, CURLOPT_ERRORBUFFER, m_errorBuffer);
    Curl().easy_setopt(m_easy, CURLOPT_HEADERFUNCTION, &CurlTransfer::HeaderCallback);
    Curl().easy_setopt(m_easy, CURLOPT_HEADERDATA, this);
    Curl().easy_setopt(m_easy, CURLOPT_WRITEFUNCTION, &CurlTransfer::WriteCallback);
    Curl().easy_setopt(m_easy, CURLOPT_WRITEDATA, this);
}

CurlTransfer::~CurlTransfer()
{
    if (m_multi) m_multi->Remove(this);
    // A handle whose transfer curl ended is clean to reuse; one taken away in
    // the middle of a transfer (or held paused) is not worth the doubt.
    if (m_done && !m_paused && m_reusable) m_pool.ReturnEasy(m_easy);
    else Curl().easy_cleanup(m_easy);
    Curl().slist_free_all(m_headerList);
    Curl().slist_free_all(m_resolveList);
}

void CurlTransfer::SetHeaderList(curl_slist* list)
{
    Curl().slist_free_all(m_headerList);
    m_headerList = list;
    Curl().easy_setopt(m_easy, CURLOPT_HTTPHEADER, list);
}

void CurlTransfer::SetResolveList(curl_slist* list)
{
    Curl().slist_free_all(m_resolveList);
    m_resolveList = list;
    Curl().easy_setopt(m_easy, CURLOPT_RESOLVE, list);
}

void CurlTransfer::SetBodySource(std::function<qint64(char*, qint64)> source)
{
    m_bodySource = std::move(source);
    Curl().easy_setopt(m_easy, CURLOPT_READFUNCTION, &CurlTransfer::ReadCallback);
    Curl().easy_setopt(m_easy, CURLOPT_READDATA, this);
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
    return detail.isEmpty() ? QString::fromUtf8(Curl().easy_strerror(m_result)) : detail;
}

QByteArray CurlTransfer::TakeChunk()
{
    if (m_chunks.empty()) return {};
    QByteArray chunk = std::move(m_chunks.front());
    m_chunks.pop_front();
    m_queuedBytes -= chunk.size();
    if (m_paused && m_queuedBytes < PauseThresholdBytes && !m_done) {
        m_paused = false;
        // May deliver the held data through WriteCallback at once.
        Curl().easy_pause(m_easy, CURLPAUSE_CONT);
    }
    return chunk;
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
    t->m_chunks.emplace_back(data, static_cast<qsizetype>(n));
    t->m_queuedBytes += static_cast<qint64>(n);
    t->m_receivedBytes += static_cast<qint64>(n);
    t->m_notifier.Notify();
    return n;
}

} // namespace HDS::Client::Http
