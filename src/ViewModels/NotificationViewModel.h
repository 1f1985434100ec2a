#pragma once
// The notification settings of the settings menu: hints, remaining-time
// toasts and sounds. Each property reads its setting when asked; each set
// writes it and notifies, every time. Their readers read them at each use.

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace HDS::Client::ViewModels {

class NotificationViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool IsToolTipEnabled READ IsToolTipEnabled WRITE SetIsToolTipEnabled NOTIFY IsToolTipEnabledChanged)
    Q_PROPERTY(bool IsPushNotificationEnabled READ IsPushNotificationEnabled WRITE SetIsPushNotificationEnabled NOTIFY
                   IsPushNotificationEnabledChanged)
    Q_PROPERTY(bool IsSoundNotificationEnabled READ IsSoundNotificationEnabled WRITE SetIsSoundNotificationEnabled
                   NOTIFY IsSoundNotificationEnabledChanged)
public:
    using QObject::QObject;

    bool IsToolTipEnabled() const;
    void SetIsToolTipEnabled(bool v);
    bool IsPushNotificationEnabled() const;
    void SetIsPushNotificationEnabled(bool v);
    bool IsSoundNotificationEnabled() const;
    void SetIsSoundNotificationEnabled(bool v);

Q_SIGNALS:
    void IsToolTipEnabledChanged();
    void IsPushNotificationEnabledChanged();
    void IsSoundNotificationEnabledChanged();
};

} // namespace HDS::Client::ViewModels
