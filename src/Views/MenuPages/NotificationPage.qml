import QtQuick
import HALVORADESK

// The notification page: hints, remaining-time toasts and sounds.
PageColumn {
    id: page

    readonly property NotificationViewModel vm: NotificationViewModel {}

    objectName: "notificationPage"
    spacing: 6

    SettingRow {
        glyph: MenuIcons.tip
        textRightMargin: 48
        title: "Hiển thị gợi ý"
        description: "Cho phép hiển thị gợi ý khi bật các tính năng điều khiển."
        BoundSwitch {
            objectName: "tipSwitch"
            value: page.vm.IsToolTipEnabled
            onEdited: v => page.vm.IsToolTipEnabled = v
        }
    }
    SettingRow {
        glyph: MenuIcons.toast
        textRightMargin: 48
        title: "Thông báo hệ thống"
        description: "Cho phép hiển thị thông báo đẩy khi gần hết thời gian."
        BoundSwitch {
            objectName: "toastSwitch"
            value: page.vm.IsPushNotificationEnabled
            onEdited: v => page.vm.IsPushNotificationEnabled = v
        }
    }
    SettingRow {
        glyph: MenuIcons.sound
        textRightMargin: 48
        title: "Thông báo âm thanh"
        description: "Cho phép thông báo âm thanh khi kết nối và gần hết thời gian với giọng Chị Google."
        BoundSwitch {
            objectName: "soundNotificationSwitch"
            value: page.vm.IsSoundNotificationEnabled
            onEdited: v => page.vm.IsSoundNotificationEnabled = v
        }
    }
}
