#include "Net/Http/CurlMulti.h"

#include "Net/Http/CookieJar.h"
#include "Net/Http/CurlLibrary.h"
#include "Net/Http/CurlTransfer.h"
#include "Net/Http/HttpClientOptions.h"
#include "Net/Http/HttpError.h"

#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cstdlib>

#include <unistd.h>

namespace HDS::Client::Http {

namespace {
void DisposeNotifier(QSocketNotifier* n)
{
    if (!n) return;
    // The notifier may be the one whose signal is being handled right now.
    n->setEnabled(false);
    n->disconnect();
    n->deleteLater();
}
} // namespace

class CurlMulti::CurlCall {
public:
    explicit CurlCall(CurlMulti* m) : m_m(m) { ++m_m->m_curlDepth; }
    ~CurlCall()
    {
        if (--m_m->m_curlDepth == 0) m_m->RunDueTimeouts();
    }
    CurlCall(const CurlCall&) = delete;
    CurlCall& operator=(const CurlCall&) = delete;

private:
    CurlMulti* m_m;
};

CurlMulti::CurlMulti(const HttpClientOptions& options)
    : m_maxConnectionsPerHost(options.maxConnectionsPerHost), m_useProxy(options.useProxy),
      m_cookieJar(options.cookieJar), m_tcpKeepAlive(static_cast<long>(options.tcpKeepAlive.count())),
      m_maxConnectionAge(static_cast<long>(options.maxConnectionAge.count())), m_defaultHeaders(options.defaultHeaders)
{
    m_timer = std::make_unique<QTimer>();
    m_timer->setSingleShot(true);
    // The coroutine a transfer wakes is resumed once curl has returned (see
    // AsyncSignal::DirectResumeScope), not one event-loop pass later; nothing
    // here is touched after that.
    QObject::connect(m_timer.get(), &QTimer::timeout, [this] {
        AsyncSignal::DirectResumeScope resume;
        OnTimeout();
    });
    m_deadlineTimer = std::make_unique<QTimer>();
    m_deadlineTimer->setSingleShot(true);
    QObject::connect(m_deadlineTimer.get(), &QTimer::timeout, [this] { OnDeadlineTimer(); });
}

CurlMulti::~CurlMulti()
{
    Shutdown();
    m_destroying = true;
    if (m_multi) {
        for (Easy& easy : m_idleEasy) m_curl->easy_cleanup(easy.handle);
        m_idleEasy.clear();
        // Closes the pooled connections (through CloseSocketCallback).
        m_curl->multi_cleanup(m_multi);
        m_curl->slist_free_all(m_defaultHeaderList);
    }
    for (auto& [s, w] : m_watches) {
        FreeNotifier(w.read);
        FreeNotifier(w.write);
    }
    if (AsyncSignal::ResumingDirectly()) {
        // The timer's own handler may be what destroys us.
        m_timer->disconnect();
        m_timer.release()->deleteLater();
    }
}

void CurlMulti::FreeNotifier(QSocketNotifier* n)
{
    // A coroutine resumed from a notifier's handler may be what destroys us:
    // that notifier must outlive its handler.
    if (AsyncSignal::ResumingDirectly()) DisposeNotifier(n);
    else delete n;
}

CURLM* CurlMulti::Handle()
{
    if (m_multi) return m_multi;
    // libcurl is loaded by the first transfer, not by making a client.
    const CurlLibrary& curl = Curl();
    m_curl = &curl;
    m_multi = curl.multi_init();
    if (!m_multi) throw HttpError(HttpError::Kind::Transport, "libcurl could not make a transfer pool");
    curl.multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &CurlMulti::SocketCallback);
    curl.multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
    curl.multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &CurlMulti::TimerCallback);
    curl.multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
    if (m_maxConnectionsPerHost > 0)
        curl.multi_setopt(m_multi, CURLMOPT_MAX_HOST_CONNECTIONS, static_cast<long>(m_maxConnectionsPerHost));
    return m_multi;
}

bool CurlMulti::Add(CurlTransfer* transfer)
{
    if (m_shutDown) return false;
    {
        CURLM* multi = Handle();
        CurlCall call(this);
        if (m_curl->multi_add_handle(multi, transfer->Easy()) != CURLM_OK) return false;
        transfer->SetMulti(this);
        m_transfers.push_back(transfer);
    }
    return true;
}

void CurlMulti::Remove(CurlTransfer* transfer)
{
    const auto it = std::find(m_transfers.begin(), m_transfers.end(), transfer);
    if (it == m_transfers.end()) return;
    *it = m_transfers.back();
    m_transfers.pop_back();
    CurlCall call(this);
    m_curl->multi_remove_handle(m_multi, transfer->Easy());
    transfer->SetMulti(nullptr);
}

void CurlMulti::Shutdown()
{
    m_shutDown = true;
    m_timeoutDue = false;
    m_timer->stop();
    const auto transfers = m_transfers;
    for (CurlTransfer* t : transfers) {
        Remove(t);
        t->OnDone(CURLE_ABORTED_BY_CALLBACK);
    }
}

CURL* CurlMulti::NewEasy(const std::string& caFile)
{
    const CurlLibrary& curl = *m_curl;
    CURL* easy = curl.easy_init();
    if (!easy) throw HttpError(HttpError::Kind::Transport, "libcurl could not make a transfer");
    // Every connection of this pool tells us when it closes its socket,
    // whichever transfer opened it.
    curl.easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &CurlMulti::CloseSocketCallback);
    curl.easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, this);
    curl.easy_setopt(easy, CURLOPT_HEADERFUNCTION, &CurlTransfer::HeaderCallback);
    curl.easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CurlTransfer::WriteCallback);
    curl.easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl.easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl.easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are followed by the client, each hop resolved by its own step.
    curl.easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl.easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl.easy_setopt(easy, CURLOPT_TCP_NODELAY, 1L);
    if (m_tcpKeepAlive > 0) {
        curl.easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L);
        curl.easy_setopt(easy, CURLOPT_TCP_KEEPIDLE, m_tcpKeepAlive);
        curl.easy_setopt(easy, CURLOPT_TCP_KEEPINTVL, m_tcpKeepAlive);
    }
    if (!m_useProxy) curl.easy_setopt(easy, CURLOPT_PROXY, "");
    if (m_cookieJar) {
        // Set once per handle: curl adds the name to a list of files to read
        // each time it is set, and a reset does not clear that list.
        curl.easy_setopt(easy, CURLOPT_SHARE, m_cookieJar->Handle());
        curl.easy_setopt(easy, CURLOPT_COOKIEFILE, "");
    }
    if (m_maxConnectionAge > 0) curl.easy_setopt(easy, CURLOPT_MAXLIFETIME_CONN, m_maxConnectionAge);
    // curl's built-in CA bundle path would otherwise win over the variable
    // that OpenSSL itself honours (a plain http transfer does not read it).
    if (!caFile.empty()) curl.easy_setopt(easy, CURLOPT_CAINFO, caFile.c_str());
    return easy;
}

CurlMulti::Easy CurlMulti::TakeEasy()
{
    Handle();
    const char* caEnv = std::getenv("SSL_CERT_FILE");
    const std::string_view caFile = caEnv ? caEnv : "";
    while (!m_idleEasy.empty()) {
        Easy easy = std::move(m_idleEasy.back());
        m_idleEasy.pop_back();
        // A kept handle serves only while the CA file it was given is still
        // the one to use (curl has no way back to its default but a reset).
        if (easy.caFile == caFile) return easy;
        m_curl->easy_cleanup(easy.handle);
    }
    Easy easy;
    easy.caFile = caFile;
    easy.handle = NewEasy(easy.caFile);
    return easy;
}

void CurlMulti::ReturnEasy(Easy easy, bool reusable)
{
    if (!reusable || m_shutDown || m_idleEasy.size() >= MaxIdleEasyHandles) {
        m_curl->easy_cleanup(easy.handle);
        return;
    }
    m_idleEasy.push_back(std::move(easy));
}

curl_slist* CurlMulti::MakeHeaderList(const HttpHeaders& headers) const
{
    const CurlLibrary& curl = *m_curl;
    curl_slist* list = nullptr;
    QByteArray line;
    for (const auto& [name, value] : headers.Fields()) {
        line.clear();
        line.append(name);
        if (value.isEmpty()) {
            line.append(';');
        } else {
            line.append(": ");
            line.append(value);
        }
        list = curl.slist_append(list, line.constData());
    }
    // curl would add a form content type to every POST and an Expect header
    // to large bodies; the request carries only what its caller set.
    if (!headers.Contains(QByteArrayLiteral("Content-Type"))) list = curl.slist_append(list, "Content-Type:");
    list = curl.slist_append(list, "Expect:");
    return list;
}

curl_slist* CurlMulti::DefaultHeaderList()
{
    if (!m_defaultHeaderList) m_defaultHeaderList = MakeHeaderList(m_defaultHeaders);
    return m_defaultHeaderList;
}

CurlMulti::Deadline CurlMulti::AddDeadline(std::chrono::milliseconds in, std::function<void()> onExpiry)
{
    const Deadline d{std::chrono::steady_clock::now() + in, m_nextDeadline++};
    const auto at = std::upper_bound(m_deadlines.begin(), m_deadlines.end(), d,
                                     [](const Deadline& x, const auto& e) { return x < e.first; });
    m_deadlines.emplace(at, d, std::move(onExpiry));
    if (!m_deadlineTimer->isActive() || d.first < m_deadlineArmedFor) ArmDeadlineTimer();
    return d;
}

void CurlMulti::RemoveDeadline(const Deadline& deadline)
{
    // The timer stays as it is: when it fires early it finds nothing due and
    // is armed for the earliest left.
    const auto at = std::lower_bound(m_deadlines.begin(), m_deadlines.end(), deadline,
                                     [](const auto& e, const Deadline& x) { return e.first < x; });
    if (at != m_deadlines.end() && at->first == deadline) m_deadlines.erase(at);
}

void CurlMulti::ArmDeadlineTimer()
{
    if (m_deadlines.empty()) {
        m_deadlineTimer->stop();
        return;
    }
    m_deadlineArmedFor = m_deadlines.front().first.first;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(m_deadlineArmedFor - std::chrono::steady_clock::now());
    m_deadlineTimer->start(std::max(left, std::chrono::milliseconds(0)));
}

void CurlMulti::OnDeadlineTimer()
{
    // Taken out first: what an expiry does may add or remove other deadlines.
    std::vector<std::function<void()>> due;
    const auto now = std::chrono::steady_clock::now();
    size_t n = 0;
    while (n < m_deadlines.size() && m_deadlines[n].first.first <= now) due.push_back(std::move(m_deadlines[n++].second));
    m_deadlines.erase(m_deadlines.begin(), m_deadlines.begin() + static_cast<std::ptrdiff_t>(n));
    ArmDeadlineTimer();
    for (auto& onExpiry : due) onExpiry();
}

int CurlMulti::SocketCallback(CURL*, curl_socket_t s, int what, void* self, void*)
{
    auto* m = static_cast<CurlMulti*>(self);
    if (what == CURL_POLL_REMOVE && m->m_watches.count(s) == 0) return 0;
    Watch& w = m->m_watches[s];
    const bool wantRead = what == CURL_POLL_IN || what == CURL_POLL_INOUT;
    const bool wantWrite = what == CURL_POLL_OUT || what == CURL_POLL_INOUT;
    w.curlReads = wantRead;
    if (wantRead && !w.read) {
        w.read = new QSocketNotifier(s, QSocketNotifier::Read);
        QObject::connect(w.read, &QSocketNotifier::activated, [m, s] { m->OnReadable(s); });
    }
    if (wantWrite && !w.write) {
        w.write = new QSocketNotifier(s, QSocketNotifier::Write);
        QObject::connect(w.write, &QSocketNotifier::activated, [m, s] {
            AsyncSignal::DirectResumeScope resume;
            m->OnSocket(s, CURL_CSELECT_OUT);
        });
    }
    // CURL_POLL_REMOVE also ends here: the socket may go back to the pool and
    // serve the next request, so its notifiers stay, and the read one stays
    // on (see OnReadable).
    const bool readOn = wantRead || (what == CURL_POLL_REMOVE && w.read && w.read->isEnabled());
    if (w.read && w.read->isEnabled() != readOn) w.read->setEnabled(readOn);
    if (w.write && w.write->isEnabled() != wantWrite) w.write->setEnabled(wantWrite);
    return 0;
}

void CurlMulti::OnReadable(curl_socket_t s)
{
    auto it = m_watches.find(s);
    if (it == m_watches.end()) return;
    if (!it->second.curlReads) {
        // An idle pooled connection that has something to read was closed by
        // the peer (or sent what nobody asked for): curl finds out when it
        // next checks the connection. Until then the notifier would fire on
        // every pass of the loop.
        if (it->second.read) it->second.read->setEnabled(false);
        return;
    }
    AsyncSignal::DirectResumeScope resume;
    OnSocket(s, CURL_CSELECT_IN);
}

int CurlMulti::CloseSocketCallback(void* self, curl_socket_t s)
{
    static_cast<CurlMulti*>(self)->DropWatch(s);
    return ::close(s);
}

void CurlMulti::DropWatch(curl_socket_t s)
{
    auto it = m_watches.find(s);
    if (it == m_watches.end()) return;
    if (m_destroying) {
        FreeNotifier(it->second.read);
        FreeNotifier(it->second.write);
    } else {
        DisposeNotifier(it->second.read);
        DisposeNotifier(it->second.write);
    }
    m_watches.erase(it);
}

int CurlMulti::TimerCallback(CURLM*, long timeoutMs, void* self)
{
    auto* m = static_cast<CurlMulti*>(self);
    m->m_timeoutDue = false;
    if (timeoutMs < 0) {
        m->m_timer->stop();
    } else if (timeoutMs == 0 && m->m_curlDepth > 0 && !m->m_shutDown) {
        // curl may not be called from inside this callback; the call that is
        // running now acts on it as soon as it returns (see CurlCall), rather
        // than a pass of the event loop later.
        m->m_timer->stop();
        m->m_timeoutDue = true;
    } else {
        m->m_timer->start(static_cast<int>(timeoutMs));
    }
    return 0;
}

void CurlMulti::RunDueTimeouts()
{
    for (int i = 0; m_timeoutDue && !m_shutDown; ++i) {
        m_timeoutDue = false;
        if (i == MaxImmediateTimeouts) {
            m_timer->start(0);
            return;
        }
        // Counted by hand: a CurlCall here would come back to this loop.
        ++m_curlDepth;
        int running = 0;
        m_curl->multi_socket_action(m_multi, CURL_SOCKET_TIMEOUT, 0, &running);
        CollectDone();
        --m_curlDepth;
    }
}

void CurlMulti::OnSocket(curl_socket_t s, int action)
{
    CurlCall call(this);
    int running = 0;
    m_curl->multi_socket_action(m_multi, s, action, &running);
    CollectDone();
}

void CurlMulti::OnTimeout()
{
    CurlCall call(this);
    int running = 0;
    m_curl->multi_socket_action(m_multi, CURL_SOCKET_TIMEOUT, 0, &running);
    CollectDone();
}

void CurlMulti::CollectDone()
{
    int left = 0;
    while (CURLMsg* msg = m_curl->multi_info_read(m_multi, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        CurlTransfer* t = nullptr;
        m_curl->easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
        const CURLcode result = msg->data.result;
        if (t) {
            Remove(t);
            t->OnDone(result);
        }
    }
}

} // namespace HDS::Client::Http
