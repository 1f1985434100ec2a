#pragma once
// One hop of one request on a curl easy handle: what curl reports through its
// callbacks is stored here and the waiting coroutine is notified. The
// callbacks never resume anything themselves (see AsyncSignal).

#include "Core/AsyncSignal.h"
#include "Net/Http/HttpHeaders.h"

#include <QByteArray>

#include <curl/curl.h>

#include <deque>
#include <functional>

namespace HDS::Client::Http {

class CurlMulti;

class CurlTransfer {
public:
    // Queued body bytes above which curl is paused until the reader catches up.
    static constexpr qint64 PauseThresholdBytes = 4 * 1024 * 1024;

    // Runs on an easy handle of the pool's, and gives it back when done.
    CurlTransfer(CurlMulti& pool, AsyncSignal::Notifier notifier, qint64 maxBodyBytes);
    ~CurlTransfer();
    CurlTransfer(const CurlTransfer&) = delete;
    CurlTransfer& operator=(const CurlTransfer&) = delete;

    CURL* Easy() const { return m_easy; }
    // Lists handed to curl stay owned here.
    void SetHeaderList(curl_slist* list);
    void SetResolveList(curl_slist* list);
    void SetPostBody(const QByteArray& body) { m_postBody = body; }
    const QByteArray& PostBody() const { return m_postBody; }
    // Streams the request body from the source through curl's read callback.
    void SetBodySource(std::function<qint64(char*, qint64)> source);

    int Status() const { return m_status; }
    const HttpHeaders& Headers() const { return m_headers; }
    bool HeadersDone() const { return m_headersDone; }
    bool Done() const { return m_done; }
    // A handle that read a cookie file keeps that file's name in curl's own
    // state across curl_easy_reset, and the next use adds another: such a
    // handle is cleaned up instead of going back to the pool.
    void KeepFromReuse() { m_reusable = false; }
    CURLcode Result() const { return m_result; }
    bool BodyTooLarge() const { return m_tooLarge; }
    QString ErrorText() const;

    // Ends the body early without counting it as a failure (a redirect's body).
    void DiscardBody() { m_discardBody = true; }
    bool DiscardingBody() const { return m_discardBody; }

    bool HasChunk() const { return !m_chunks.empty(); }
    // Takes the next chunk and resumes a paused transfer.
    QByteArray TakeChunk();

    // Called by CurlMulti.
    void OnDone(CURLcode result);
    void SetMulti(CurlMulti* multi) { m_multi = multi; }
    CurlMulti* Multi() const { return m_multi; }

private:
    static size_t HeaderCallback(char* data, size_t size, size_t count, void* self);
    static size_t WriteCallback(char* data, size_t size, size_t count, void* self);
    static size_t ReadCallback(char* data, size_t size, size_t count, void* self);

    CurlMulti& m_pool;
    CURL* m_easy;
    CurlMulti* m_multi = nullptr;
    AsyncSignal::Notifier m_notifier;
    curl_slist* m_headerList = nullptr;
    curl_slist* m_resolveList = nullptr;
    QByteArray m_postBody;
    std::function<qint64(char*, qint64)> m_bodySource;
    char m_errorBuffer[CURL_ERROR_SIZE] = {};

    int m_status = 0;
    HttpHeaders m_headers;
    bool m_headersDone = false;
    std::deque<QByteArray> m_chunks;
    qint64 m_queuedBytes = 0;
    qint64 m_receivedBytes = 0;
    qint64 m_maxBodyBytes;
    bool m_paused = false;
    bool m_discardBody = false;
    bool m_tooLarge = false;
    bool m_done = false;
    bool m_reusable = true;
    CURLcode m_result = CURLE_OK;
};

} // namespace HDS::Client::Http
