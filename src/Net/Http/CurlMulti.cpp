#include "Net/Http/CurlMulti.h"

#include "Net/Http/CurlTransfer.h"

#include <QSocketNotifier>
#include <QTimer>

#include <mutex>

namespace HDS::Client::Http {

namespace {
std::once_flag g_globalInit;
}

CurlMulti::CurlMulti(int maxConnectionsPerHost)
{
    std::call_once(g_globalInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    m_multi = curl_multi_init();
    m_timer = std::make_unique<QTimer>();
    m_timer->setSingleShot(true);
    QObject::connect(m_timer.get(), &QTimer::timeout, [this] { OnTimeout(); });
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &CurlMulti::SocketCallback);
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &CurlMulti::TimerCallback);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
    if (maxConnectionsPerHost > 0)
        curl_multi_setopt(m_multi, CURLMOPT_MAX_HOST_CONNECTIONS, static_cast<long>(maxConnectionsPerHost));
}

CurlMulti::~CurlMulti()
{
    Shutdown();
    curl_multi_cleanup(m_multi);
    for (auto& [s, w] : m_watches) {
        delete w.read;
        delete w.write;
    }
}

bool CurlMulti::Add(CurlTransfer* transfer)
{
    if (m_shutDown) return false;
    if (curl_multi_add_handle(m_multi, transfer->Easy()) != CURLM_OK) return false;
    transfer->SetMulti(this);
    m_transfers.insert(transfer);
    return true;
}

void CurlMulti::Remove(CurlTransfer* transfer)
{
    if (m_transfers.erase(transfer) == 0) return;
    curl_multi_remove_handle(m_multi, transfer->Easy());
    transfer->SetMulti(nullptr);
}

void CurlMulti::Shutdown()
{
    m_shutDown = true;
    m_timer->stop();
    const auto transfers = m_transfers;
    for (CurlTransfer* t : transfers) {
        Remove(t);
        t->OnDone(CURLE_ABORTED_BY_CALLBACK);
    }
}

int CurlMulti::SocketCallback(CURL*, curl_socket_t s, int what, void* self, void*)
{
    auto* m = static_cast<CurlMulti*>(self);
    if (what == CURL_POLL_REMOVE) {
        m->Unwatch(s);
        return 0;
    }
    Watch& w = m->m_watches[s];
    const bool wantRead = what == CURL_POLL_IN || what == CURL_POLL_INOUT;
    const bool wantWrite = what == CURL_POLL_OUT || what == CURL_POLL_INOUT;
    if (wantRead && !w.read) {
        w.read = new QSocketNotifier(s, QSocketNotifier::Read);
        QObject::connect(w.read, &QSocketNotifier::activated, [m, s] { m->OnSocket(s, CURL_CSELECT_IN); });
    }
    if (wantWrite && !w.write) {
        w.write = new QSocketNotifier(s, QSocketNotifier::Write);
        QObject::connect(w.write, &QSocketNotifier::activated, [m, s] { m->OnSocket(s, CURL_CSELECT_OUT); });
    }
    if (w.read) w.read->setEnabled(wantRead);
    if (w.write) w.write->setEnabled(wantWrite);
    return 0;
}

void CurlMulti::Unwatch(curl_socket_t s)
{
    auto it = m_watches.find(s);
    if (it == m_watches.end()) return;
    // The notifier may be the one whose signal is being handled right now.
    for (QSocketNotifier* n : {it->second.read, it->second.write}) {
        if (!n) continue;
        n->setEnabled(false);
        n->disconnect();
        n->deleteLater();
    }
    m_watches.erase(it);
}

int CurlMulti::TimerCallback(CURLM*, long timeoutMs, void* self)
{
    auto* m = static_cast<CurlMulti*>(self);
    if (timeoutMs < 0) m->m_timer->stop();
    else m->m_timer->start(static_cast<int>(timeoutMs));
    return 0;
}

void CurlMulti::OnSocket(curl_socket_t s, int action)
{
    int running = 0;
    curl_multi_socket_action(m_multi, s, action, &running);
    CollectDone();
}

void CurlMulti::OnTimeout()
{
    int running = 0;
    curl_multi_socket_action(m_multi, CURL_SOCKET_TIMEOUT, 0, &running);
    CollectDone();
}

void CurlMulti::CollectDone()
{
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(m_multi, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        CurlTransfer* t = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
        const CURLcode result = msg->data.result;
        if (t) {
            Remove(t);
            t->OnDone(result);
        }
    }
}

} // namespace HDS::Client::Http
