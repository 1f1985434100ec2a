#pragma once
// curl's multi interface driven by the Qt event loop of the thread that made
// it: curl tells us which sockets to watch (QSocketNotifier) and when to call
// it back (a single-shot QTimer). Every transfer of one client runs here,
// sharing its connection pool. Not thread-safe: use it only on its thread.

#include <QObject>

#include <curl/curl.h>

#include <memory>
#include <set>
#include <unordered_map>

class QSocketNotifier;
class QTimer;

namespace HDS::Client::Http {

class CurlTransfer;

class CurlMulti {
public:
    CurlMulti(int maxConnectionsPerHost);
    ~CurlMulti();
    CurlMulti(const CurlMulti&) = delete;
    CurlMulti& operator=(const CurlMulti&) = delete;

    bool Add(CurlTransfer* transfer);
    void Remove(CurlTransfer* transfer);
    // Ends every transfer (each learns it is done with CURLE_ABORTED_BY_CALLBACK)
    // and refuses new ones.
    void Shutdown();
    bool IsShutDown() const { return m_shutDown; }

private:
    struct Watch {
        QSocketNotifier* read = nullptr;
        QSocketNotifier* write = nullptr;
    };

    static int SocketCallback(CURL* easy, curl_socket_t s, int what, void* self, void* socketp);
    static int TimerCallback(CURLM* multi, long timeoutMs, void* self);
    void OnSocket(curl_socket_t s, int action);
    void OnTimeout();
    void CollectDone();
    void Unwatch(curl_socket_t s);

    CURLM* m_multi;
    std::unique_ptr<QTimer> m_timer;
    std::unordered_map<curl_socket_t, Watch> m_watches;
    std::set<CurlTransfer*> m_transfers;
    bool m_shutDown = false;
};

} // namespace HDS::Client::Http
