import QtQuick
import QtQuick.Controls
import HALVORADESK

// "@name", the balance and the account menu.
MenuHeader {
    id: header

    readonly property Account account: MainViewModel.Account

    onClicked: menu.popup(header, 0, header.height)

    Text {
        objectName: "accountName"
        text: header.account ? "@" + header.account.name : ""
        textFormat: Text.PlainText
        font.pixelSize: 13
        color: Theme.textColor
        anchors.verticalCenter: parent.verticalCenter
    }
    Text {
        objectName: "accountBalance"
        text: Format.balance(header.account ? header.account.balance : 0) + "₫"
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
        objectName: "accountMenuPopup"
        AppMenuItem {
            objectName: "menuAccountTier"
            enabled: false
            glyph: Icons.person
            text: "Tài khoản " + Format.premium(header.account ? header.account.premium : 0)
        }
        AppMenuItem {
            objectName: "menuSupport"
            glyph: Icons.help
            text: "Hỗ trợ"
            enabled: ViewRegistry.revision >= 0 && ViewRegistry.hasPopup("HelpPopup")
            onTriggered: AppbarActions.openSupport()
        }
        AppMenuItem {
            objectName: "menuTopup"
            glyph: Icons.topup
            text: "Nạp tiền"
            enabled: ViewRegistry.revision >= 0 && ViewRegistry.hasPopup("TopupView")
            onTriggered: AppbarActions.openTopup()
        }
        MenuSeparator {}
        AppMenuItem {
            objectName: "menuNewWindow"
            glyph: Icons.newTab
            text: "Cửa sổ mới"
            onTriggered: AppbarActions.newInstance()
        }
        MenuSeparator {}
        AppMenuItem {
            objectName: "menuSignOut"
            glyph: Icons.signOut
            text: "Đăng xuất"
            onTriggered: AppbarActions.signOut()
        }
    }
}
