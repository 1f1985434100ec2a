#pragma once
// The network switches (UPnP, IPv6, relay): each property reads its setting
// when asked and writes it when set, holding nothing itself. One shared
// instance, so the settings page and the session screen's relay box always
// show the same value. Nothing here acts on a running stream: the settings
// are read when the next connection is made.

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace HDS::Client::ViewModels {

class NetworkPageViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool UseUPnP READ UseUPnP WRITE SetUseUPnP NOTIFY UseUPnPChanged)
    Q_PROPERTY(bool PreferIPv6 READ PreferIPv6 WRITE SetPreferIPv6 NOTIFY PreferIPv6Changed)
    Q_PROPERTY(bool UseRelay READ UseRelay WRITE SetUseRelay NOTIFY UseRelayChanged)
public:
    static NetworkPageViewModel* Instance();
    static NetworkPageViewModel* create(QQmlEngine*, QJSEngine*);

    bool UseUPnP() const;
    void SetUseUPnP(bool v);
    bool PreferIPv6() const;
    void SetPreferIPv6(bool v);
    bool UseRelay() const;
    void SetUseRelay(bool v);

Q_SIGNALS:
    void UseUPnPChanged();
    void PreferIPv6Changed();
    void UseRelayChanged();

private:
    NetworkPageViewModel() = default;
};

} // namespace HDS::Client::ViewModels
