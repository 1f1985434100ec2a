/*
 * Passes three notification switches through to the shared notification settings and keeps no
 * copy, so a change made elsewhere shows in the next read but raises no signal here.
 */
#include "ViewModels/NotificationViewModel.h"

#include "Core/Config.h"

namespace HDS::Client::ViewModels {

bool NotificationViewModel::IsToolTipEnabled() const { return Config::Notification().AllowTip; }
bool NotificationViewModel::IsPushNotificationEnabled() const { return Config::Notification().AllowToast; }
bool NotificationViewModel::IsSoundNotificationEnabled() const { return Config::Notification().AllowSound; }

void NotificationViewModel::SetIsToolTipEnabled(bool v)
{
    // Changes the setting in memory; neither this setter nor the two below ask for a save.
    Config::Notification().AllowTip = v;
    Q_EMIT IsToolTipEnabledChanged();
}

void NotificationViewModel::SetIsPushNotificationEnabled(bool v)
{
    Config::Notification().AllowToast = v;
    Q_EMIT IsPushNotificationEnabledChanged();
}

void NotificationViewModel::SetIsSoundNotificationEnabled(bool v)
{
    Config::Notification().AllowSound = v;
    Q_EMIT IsSoundNotificationEnabledChanged();
}

} // namespace HDS::Client::ViewModels
