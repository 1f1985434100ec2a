#pragma once
// One hop of one request on a curl easy handle: what curl reports through its
// callbacks is stored here and the waiting coroutine is notified. The
// callbacks never resume anything themselves (see AsyncSignal).

#include "Core/AsyncSignal.h"
#include "Net/Http/CurlMulti.h"
#include "Net/Http/HttpHeaders.h"

#include <QByteArray>

#include <curl/curl.h>

#include <functional>
#include <utility>
#include <vector>

namespace HDS::Client::Http {

class CurlTransfer {
public:
    // Queued body bytes above which curl is paused until the reader catches up.
    static constexpr qint64 PauseThresholdBytes = 4 * 1024 * 1024;

    // Runs on an easy handle of the pool's, and gives it back when done with
    // every option it set taken off again.
    CurlTransfer(CurlMulti& pool, AsyncSignal::Notifier notifier, qint64 maxBodyBytes);
    ~CurlTransfer();
    CurlTransfer(const CurlTransfer&) = delete;
    CurlTransfer& operator=(const CurlTransfer&) = delete;

    CURL* Easy() const { return m_easy.handle; }
    void SetUrl(const QByteArray& url);
    // Header lists made here are owned here; the pool's own list stays the pool's.
    void SetHeaderList(curl_slist* list, bool owned);
    void SetResolveList(curl_slist* list);
    // A method other than GET: its body held here, or streamed from the
    // source through curl's read callback (-1 size: chunked).
    void SetMethod(const QByteArray& method, const QByteArray& body, std::function<qint64(char*, qint64)> source,
                   qint64 sourceSize);

    int Status() const { return m_status; }
    const HttpHeaders& Headers() const { return m_headers; }
    bool HeadersDone() const { return m_headersDone; }
    bool Done() const { return m_done; }
    CURLcode Result() const { return m_result; }
    bool BodyTooLarge() const { return m_tooLarge; }
    QString ErrorText() const;

    // Ends the body early without counting it as a failure (a redirect's body).
    void DiscardBody() { m_discardBody = true; }
    bool DiscardingBody() const { return m_discardBody; }

    bool HasChunk() const { return m_nextChunk < m_chunks.size(); }
    // Takes the next chunk and resumes a paused transfer.
    QByteArray TakeChunk();
    // From now on the body is gathered here in one array, the pieces that
    // wait included, instead of piece by piece; nothing holds curl back.
    void GatherBody();
    // The body gathered so far.
    QByteArray TakeGathered() { return std::exchange(m_gathered, QByteArray()); }

    // Called by CurlMulti.
    void OnDone(CURLcode result);
    void SetMulti(CurlMulti* multi) { m_multi = multi; }
    CurlMulti* Multi() const { return m_multi; }

private:
    // Set on each handle once by the pool.
    friend class CurlMulti;
    static size_t HeaderCallback(char* data, size_t size, size_t count, void* self);
    static size_t WriteCallback(char* data, size_t size, size_t count, void* self);
    static size_t ReadCallback(char* data, size_t size, size_t count, void* self);

    CurlMulti& m_pool;
    const CurlLibrary& m_curl;
    CurlMulti::Easy m_easy;
    CurlMulti* m_multi = nullptr;
    AsyncSignal::Notifier m_notifier;
    curl_slist* m_headerList = nullptr;
    bool m_ownsHeaderList = false;
    curl_slist* m_resolveList = nullptr;
    // The request set a method, a body or a body source.
    bool m_methodSet = false;
    QByteArray m_postBody;
    std::function<qint64(char*, qint64)> m_bodySource;
    char m_errorBuffer[CURL_ERROR_SIZE] = {};

    int m_status = 0;
    HttpHeaders m_headers;
    bool m_headersDone = false;
    // Pieces up to m_nextChunk are taken already.
    std::vector<QByteArray> m_chunks;
    size_t m_nextChunk = 0;
    bool m_gathering = false;
    QByteArray m_gathered;
    qint64 m_queuedBytes = 0;
    qint64 m_receivedBytes = 0;
    qint64 m_maxBodyBytes;
    bool m_paused = false;
    bool m_discardBody = false;
    bool m_tooLarge = false;
    bool m_done = false;
    CURLcode m_result = CURLE_OK;
};

} // namespace HDS::Client::Http
