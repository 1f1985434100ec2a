#pragma once
// The connection-status popup: live latencies of the service's server and of
// the ping host, and what the NAT test found. Each opening is a new view
// model, so the NAT test runs once per opening.

#include "Net/NetworkUtil.h"
#include "Net/PingCallback.h"

#include <QColor>
#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace HDS::Client::ViewModels {

class NetworkPopupViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString ServerPingValue READ ServerPingValue NOTIFY ServerPingChanged)
    Q_PROPERTY(QColor ServerPingColor READ ServerPingColor NOTIFY ServerPingChanged)
    Q_PROPERTY(QString HostPingValue READ HostPingValue NOTIFY HostPingChanged)
    Q_PROPERTY(QColor HostPingColor READ HostPingColor NOTIFY HostPingChanged)
    Q_PROPERTY(QString NatTypeInfo READ NatTypeInfo NOTIFY NatChanged)
    Q_PROPERTY(QString ConnectionInfo READ ConnectionInfo NOTIFY NatChanged)
public:
    static const QColor Gray, LimeGreen, Gold, Red;

    struct Latency {
        QString text;
        QColor color;
        bool operator==(const Latency&) const = default;
    };
    // The text and colour of a link for a value (-1 for a failed echo).
    static Latency LatencyFor(int value);
    // The ping host's report as shown: above 10 it is lowered by 2.
    static int HostEstimate(int reported) { return reported > 10 ? reported - 2 : reported; }
    // The host of the service address, or empty when it has none.
    static QString ServerHost();
    // The two NAT lines for a result.
    static std::pair<QString, QString> NatLines(const NetworkUtil::NatResult& result);

    explicit NetworkPopupViewModel(QObject* parent = nullptr);
    ~NetworkPopupViewModel() override;

    // The popup is shown / closed: starts the NAT test and both pings / stops
    // the pings. A report arriving after unload is dropped.
    Q_INVOKABLE void load();
    Q_INVOKABLE void unload();

    const QString& ServerPingValue() const { return m_server.text; }
    const QColor& ServerPingColor() const { return m_server.color; }
    const QString& HostPingValue() const { return m_host.text; }
    const QColor& HostPingColor() const { return m_host.color; }
    const QString& NatTypeInfo() const { return m_natTypeInfo; }
    const QString& ConnectionInfo() const { return m_connectionInfo; }
    // The server host pinged by this popup (empty: not pinged).
    const QString& PingedServerHost() const { return m_serverHost; }

    void ApplyServerPing(int value);
    void ApplyHostPing(int estimate);
    void ApplyNat(const NetworkUtil::NatResult& result);

Q_SIGNALS:
    void ServerPingChanged();
    void HostPingChanged();
    void NatChanged();

private:
    std::shared_ptr<QPointer<NetworkPopupViewModel>> m_guard;
    PingCallback m_serverCallback;
    PingCallback m_hostCallback;
    QString m_serverHost;
    QString m_pingHost;
    bool m_loaded = false;
    QFutureWatcher<NetworkUtil::NatResult>* m_natWatcher = nullptr;

    Latency m_server;
    Latency m_host;
    QString m_natTypeInfo = QStringLiteral("Đang kiểm tra kết nối...");
    QString m_connectionInfo = QStringLiteral("...");
};

} // namespace HDS::Client::ViewModels
