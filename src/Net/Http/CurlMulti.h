#pragma once
// curl's multi interface driven by the Qt event loop of the thread that made
// it: curl tells us which sockets to watch (QSocketNotifier) and when to call
// it back (a single-shot QTimer, or at once when curl asks for a zero
// time-out). Every transfer of one client runs here, sharing its connection
// pool; finished easy handles are kept for the next transfers with the
// options that are the same for every request of the client, so a request
// sets only what is its own (and takes it off again when done). A coroutine
// woken by a transfer is resumed as soon as curl returns to the event
// handler. Not thread-safe: use it only on its thread.

#include "Net/Http/HttpHeaders.h"

#include <QObject>

#include <curl/curl.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class QSocketNotifier;
class QTimer;

namespace HDS::Client::Http {

class CookieJar;
class CurlTransfer;
struct CurlLibrary;
struct HttpClientOptions;

class CurlMulti {
public:
    // Finished easy handles kept for reuse; more than this are freed.
    static constexpr size_t MaxIdleEasyHandles = 8;
    // Zero time-outs handled in a row before the rest waits for the event loop,
    // so a transfer that keeps asking for one cannot starve everything else.
    static constexpr int MaxImmediateTimeouts = 16;

    // Takes from the client's options what every request of it shares.
    explicit CurlMulti(const HttpClientOptions& options);
    ~CurlMulti();
    CurlMulti(const CurlMulti&) = delete;
    CurlMulti& operator=(const CurlMulti&) = delete;

    bool Add(CurlTransfer* transfer);
    void Remove(CurlTransfer* transfer);
    // Ends every transfer (each learns it is done with CURLE_ABORTED_BY_CALLBACK)
    // and refuses new ones.
    void Shutdown();
    bool IsShutDown() const { return m_shutDown; }

    // An easy handle and what it was set up with.
    struct Easy {
        CURL* handle = nullptr;
        // The CA file it was given (empty: curl's own default).
        std::string caFile;
    };
    // An easy handle set up with the client's shared options and nothing of
    // any request: a kept one, or a new one. Throws HttpError when libcurl
    // cannot be loaded.
    Easy TakeEasy();
    // Takes back the handle of a transfer that ended and is out of the multi,
    // with every option of that request taken off again. `reusable` false:
    // it is freed.
    void ReturnEasy(Easy easy, bool reusable);
    // The header list of a request that sets no headers of its own: the
    // client's default headers and what curl must not add by itself. Lives
    // as long as the pool.
    curl_slist* DefaultHeaderList();
    // The request header list for these header fields (the caller owns it).
    curl_slist* MakeHeaderList(const HttpHeaders& headers) const;
    // libcurl's table, once a transfer has loaded it.
    const CurlLibrary& Lib() const { return *m_curl; }

    // Time limits of the requests on this pool, all served by one timer:
    // it is armed for the earliest limit and moved only when an earlier one
    // comes, so a request that ends in time starts and stops no timer of its
    // own. `onExpiry` runs from the event loop once the time has passed,
    // unless the limit was removed first.
    using Deadline = std::pair<std::chrono::steady_clock::time_point, uint64_t>;
    Deadline AddDeadline(std::chrono::milliseconds in, std::function<void()> onExpiry);
    void RemoveDeadline(const Deadline& deadline);

private:
    struct Watch {
        QSocketNotifier* read = nullptr;
        QSocketNotifier* write = nullptr;
        // What curl last asked for: whether it waits to read the socket.
        bool curlReads = false;
    };
    // Counts nested calls into curl; the outermost one runs a zero time-out
    // that curl asked for meanwhile.
    class CurlCall;

    static int SocketCallback(CURL* easy, curl_socket_t s, int what, void* self, void* socketp);
    static int TimerCallback(CURLM* multi, long timeoutMs, void* self);
    static int CloseSocketCallback(void* self, curl_socket_t s);
    void OnSocket(curl_socket_t s, int action);
    // A read event: for curl, or on an idle pooled socket.
    void OnReadable(curl_socket_t s);
    void OnTimeout();
    void RunDueTimeouts();
    void CollectDone();
    void OnDeadlineTimer();
    void ArmDeadlineTimer();
    void DropWatch(curl_socket_t s);
    static void FreeNotifier(QSocketNotifier* n);
    // Made at the first transfer. Throws HttpError when libcurl cannot be loaded.
    CURLM* Handle();
    CURL* NewEasy(const std::string& caFile);

    int m_maxConnectionsPerHost;
    bool m_useProxy;
    std::shared_ptr<CookieJar> m_cookieJar;
    long m_tcpKeepAlive;
    long m_maxConnectionAge;
    HttpHeaders m_defaultHeaders;
    curl_slist* m_defaultHeaderList = nullptr;
    const CurlLibrary* m_curl = nullptr;
    CURLM* m_multi = nullptr;
    std::unique_ptr<QTimer> m_timer;
    // A socket's notifiers live as long as curl keeps the socket open, also
    // while its connection waits in the pool. The read notifier stays on
    // there, so that the next request on the connection changes no watch; it
    // is switched off only if the idle socket becomes readable (the peer
    // closed it), until curl reads it again.
    std::unordered_map<curl_socket_t, Watch> m_watches;
    // Few at a time: a vector takes no allocation per request.
    std::vector<CurlTransfer*> m_transfers;
    std::vector<Easy> m_idleEasy;
    // Sorted by time; a request's limit mostly goes at the end.
    std::vector<std::pair<Deadline, std::function<void()>>> m_deadlines;
    uint64_t m_nextDeadline = 1;
    std::unique_ptr<QTimer> m_deadlineTimer;
    // When the deadline timer fires, if it is running: never after the
    // earliest deadline.
    std::chrono::steady_clock::time_point m_deadlineArmedFor{};
    int m_curlDepth = 0;
    bool m_timeoutDue = false;
    bool m_shutDown = false;
    bool m_destroying = false;
};

} // namespace HDS::Client::Http
