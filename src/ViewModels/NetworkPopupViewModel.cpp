/*
 * Feeds the connection popup from a NAT test and two ping subscriptions, which load() starts and
 * unload() lets go. Ping reports are posted to the UI thread and applied there if the view model
 * still exists; the NAT result arrives through a future watcher. The Apply methods turn raw
 * results into display text and emit only when what is shown changes.
 */
#include "NetworkPopupViewModel.h"

#include "Core/AppConfig.h"
#include "Client/Client.h"

#include <QCoreApplication>
#include <QUrl>

namespace HDS::Client::ViewModels {

const QColor NetworkPopupViewModel::Gray{0x80, 0x80, 0x80};
const QColor NetworkPopupViewModel::LimeGreen{0x32, 0xCD, 0x32};
const QColor NetworkPopupViewModel::Gold{0xFF, 0xD7, 0x00};
const QColor NetworkPopupViewModel::Red{0xFF, 0x00, 0x00};

namespace {
// Only the addresses matter: they give the two callbacks of one view model distinct keys.
const char s_serverKey = 0;
const char s_hostKey = 0;

// A ping callback that only posts the value to the UI thread, where the view
// model is looked up again.
PingCallback Posting(const void* target, const void* key, std::weak_ptr<QPointer<NetworkPopupViewModel>> weak,
                     void (NetworkPopupViewModel::*apply)(int), int (*adjust)(int))
{
    return PingCallback::Keyed(target, key, [weak, apply, adjust](int rtt) {
        const int value = adjust ? adjust(rtt) : rtt;
        auto* app = QCoreApplication::instance();
        if (!app) return;
        // Posted to the application object, because the view model may already be gone when the
        // report comes in.
        QMetaObject::invokeMethod(app, [weak, apply, value] {
            if (auto guard = weak.lock(); guard && *guard) ((*guard)->*apply)(value);
        }, Qt::QueuedConnection);
    });
}
} // namespace

// 79 is still green, 80 to 119 gold, and 120 or more red.
NetworkPopupViewModel::Latency NetworkPopupViewModel::LatencyFor(int v)
{
    if (v < 0) return {QStringLiteral("N/A"), Gray};
    const QString text = QString::number(v) + QStringLiteral(" ms");
    if (v < 80) return {text, LimeGreen};
    if (v < 120) return {text, Gold};
    return {text, Red};
}

QString NetworkPopupViewModel::ServerHost() { return QUrl(Client::ServerUrl()).host(); }

std::pair<QString, QString> NetworkPopupViewModel::NatLines(const NetworkUtil::NatResult& result)
{
    return {QStringLiteral("NAT: ") + result.type,
            QStringLiteral("Mạng của bạn ") + (result.open ? QStringLiteral("sẵn sàng cho") : QStringLiteral("có thể cản trở")) +
                QStringLiteral(" kết nối ngang hàng (P2P) đến Cloud PC.")};
}

// m_guard must stay declared before the two callbacks: members are built in declaration order, and
// Posting takes a weak reference to it.
NetworkPopupViewModel::NetworkPopupViewModel(QObject* parent)
    : QObject(parent), m_guard(std::make_shared<QPointer<NetworkPopupViewModel>>(this)),
      m_serverCallback(Posting(this, &s_serverKey, m_guard, &NetworkPopupViewModel::ApplyServerPing, nullptr)),
      m_hostCallback(Posting(this, &s_hostKey, m_guard, &NetworkPopupViewModel::ApplyHostPing, &HostEstimate)),
      m_server(LatencyFor(-1)), m_host(LatencyFor(-1))
{
}

// Covers a popup destroyed without being closed; after an earlier unload() this does nothing.
NetworkPopupViewModel::~NetworkPopupViewModel() { unload(); }

void NetworkPopupViewModel::load()
{
    // A second load() without an unload() between them would subscribe both callbacks again.
    if (m_loaded) return;
    m_loaded = true;
    m_natWatcher = new QFutureWatcher<NetworkUtil::NatResult>(this);
    connect(m_natWatcher, &QFutureWatcherBase::finished, this, [this, watcher = m_natWatcher] {
        // The result count is checked because a cancelled future can finish without a result to
        // read.
        if (watcher == m_natWatcher && m_loaded && watcher->future().resultCount() > 0) ApplyNat(watcher->result());
    });
    // Set after the connect, so a test that finishes early still reaches the handler.
    m_natWatcher->setFuture(NetworkUtil::QueryNatType());
    // Without a host in the service address the server link stays "N/A".
    m_serverHost = ServerHost();
    if (!m_serverHost.isEmpty()) NetworkUtil::SubscribePing(m_serverHost, m_serverCallback);
    // Both hosts are kept in members so that unload() unsubscribes exactly what was subscribed
    // here, even if the configured host changes meanwhile.
    m_pingHost = AppConfig::PingHost();
    NetworkUtil::SubscribePing(m_pingHost, m_hostCallback);
    // The home screen watches the same hosts: show what it already knows
    // rather than "N/A" until the next cycle.
    if (!m_serverHost.isEmpty())
        if (const auto last = NetworkUtil::LastPing(m_serverHost)) ApplyServerPing(*last);
    // The host callback's adjustment is repeated for the stored value: 81 is shown as "79 ms", in
    // green instead of gold.
    if (const auto last = NetworkUtil::LastPing(m_pingHost)) ApplyHostPing(HostEstimate(*last));
}

void NetworkPopupViewModel::unload()
{
    if (!m_loaded) return;
    m_loaded = false;
    if (!m_serverHost.isEmpty()) NetworkUtil::UnsubscribePing(m_serverHost, m_serverCallback);
    NetworkUtil::UnsubscribePing(m_pingHost, m_hostCallback);
    if (m_natWatcher) {
        // Dropping the watcher does not cancel the test; its result just has no receiver any more.
        m_natWatcher->disconnect(this);
        m_natWatcher->deleteLater();
        m_natWatcher = nullptr;
    }
}

void NetworkPopupViewModel::ApplyServerPing(int value)
{
    if (!m_loaded) return;
    const Latency l = LatencyFor(value);
    if (l == m_server) return;
    m_server = l;
    Q_EMIT ServerPingChanged();
}

void NetworkPopupViewModel::ApplyHostPing(int estimate)
{
    if (!m_loaded) return;
    const Latency l = LatencyFor(estimate);
    if (l == m_host) return;
    m_host = l;
    Q_EMIT HostPingChanged();
}

void NetworkPopupViewModel::ApplyNat(const NetworkUtil::NatResult& result)
{
    auto [type, verdict] = NatLines(result);
    if (type == m_natTypeInfo && verdict == m_connectionInfo) return;
    m_natTypeInfo = type;
    m_connectionInfo = verdict;
    // One signal serves both lines, so both are assigned before it is emitted.
    Q_EMIT NatChanged();
}

} // namespace HDS::Client::ViewModels
