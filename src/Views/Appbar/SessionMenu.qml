import QtQuick
import QtQuick.Controls
import HALVORADESK

// The session's name and remaining time, and the session menu.
MenuHeader {
    id: header

    onClicked: menu.popup(header, 0, header.height)

    Text {
        objectName: "sessionName"
        text: SessionViewModel.Name
        textFormat: Text.PlainText
        font.pixelSize: 13
        color: Theme.textColor
        anchors.verticalCenter: parent.verticalCenter
    }
    IconGlyph {
        text: Icons.timer
        font.pixelSize: 14
        anchors.verticalCenter: parent.verticalCenter
    }
    Text {
        objectName: "sessionRemaining"
        text: SessionViewModel.RemainingTime
        textFormat: Text.PlainText
        font.pixelSize: 13
        color: Theme.textColor
        anchors.verticalCenter: parent.verticalCenter
    }
    IconGlyph {
        text: Icons.chevron
        font.pixelSize: 14
        anchors.verticalCenter: parent.verticalCenter
    }

    AppMenu {
        id: menu
        objectName: "sessionMenuPopup"
        AppMenuItem {
            enabled: false
            text: "Phiên #" + SessionViewModel.Id + " - " + SessionViewModel.Cost + " đ/h"
        }
        AppMenuItem {
            enabled: false
            glyph: Icons.bill
            text: "Sử dụng: " + SessionViewModel.ElapsedTime + " ~ " + SessionViewModel.TotalCost + " đ"
        }
        MenuSeparator {}
        AppMenuItem {
            objectName: "menuKeepAlive"
            glyph: Icons.keepAlive
            text: "Treo Máy"
            note: "[" + Format.onOff(SessionViewModel.KeepAlive) + "]"
            onTriggered: AppbarActions.keepSessionAlive()
        }
        AppMenuItem {
            objectName: "menuStats"
            glyph: Icons.stat
            text: "Xem thông số"
            enabled: ViewRegistry.revision >= 0 && ViewRegistry.hasPopup("StatsView")
            onTriggered: AppbarActions.openStats()
        }
        AppMenuItem {
            objectName: "menuGateway"
            glyph: Icons.gateway
            text: "Đổi đường truyền"
            enabled: ViewRegistry.revision >= 0 && ViewRegistry.hasPopup("GatewayView")
            onTriggered: AppbarActions.switchGateway()
        }
        MenuSeparator {}
        AppMenuItem {
            objectName: "menuRestart"
            glyph: Icons.restart
            text: "Khởi động lại máy"
            onTriggered: AppbarActions.restartPC()
        }
        MenuSeparator {}
        AppMenuItem {
            objectName: "menuDisconnect"
            glyph: Icons.disconnect
            text: "Ngắt kết nối"
            onTriggered: AppbarActions.disconnectPC()
        }
    }
}
