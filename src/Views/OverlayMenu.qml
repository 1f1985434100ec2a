import QtQuick
import QtQuick.Window
import HALVORADESK

// The overlay's command menu: its own popup window below the button, closed
// by a click outside it (the window loses activation) or Escape.
Window {
    id: menu

    objectName: "overlayMenu"
    flags: Qt.Popup | Qt.FramelessWindowHint
    color: "#2B2B2B"
    width: 280
    height: items.implicitHeight + 8
    visible: false

    onActiveChanged: {
        if (!menu.active && menu.visible)
            menu.close();
    }

    component Entry: Rectangle {
        id: entry
        signal chosen
        required property string glyph
        required property string label
        property string state2
        property string keys
        property var command
        width: 280
        height: 32
        color: area.containsMouse ? "#3A3A3A" : "transparent"
        Row {
            x: 12
            height: parent.height
            spacing: 10
            IconGlyph {
                text: entry.glyph
                font.pixelSize: 16
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                width: entry.state2.length > 0 ? 80 : 126
                text: entry.label
                color: "#F5F5F5"
                font.pixelSize: 12
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                visible: entry.state2.length > 0
                width: 32
                text: entry.state2
                horizontalAlignment: Text.AlignRight
                color: "#D3D3D3"
                font.pixelSize: 12
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                width: 90
                text: entry.keys
                horizontalAlignment: Text.AlignRight
                color: "#808080"
                font.pixelSize: 12
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        MouseArea {
            id: area
            anchors.fill: parent
            hoverEnabled: true
            onClicked: {
                entry.chosen();
                if (entry.command)
                    entry.command.execute();
            }
        }
    }
    component Separator: Rectangle {
        width: 264
        x: 8
        height: 1
        color: "#40FFFFFF"
    }

    Item {
        anchors.fill: parent
        focus: true
        Keys.onEscapePressed: menu.close()

        Column {
            id: items
            y: 4
            Entry {
                objectName: "menuMouseLock"
                glyph: Icons.mouse
                label: "Khóa Chuột"
                state2: Format.onOff(RemoteViewModel.MouseLock)
                keys: "CTRL+ALT+I"
                command: RemoteViewModel.ToggleMouseLockCommand
                onChosen: menu.close()
            }
            Entry {
                objectName: "menuKeyGrab"
                glyph: Icons.keyboard
                label: "Khóa Phím"
                state2: Format.onOff(RemoteViewModel.KeyGrab)
                keys: "CTRL+ALT+K"
                command: RemoteViewModel.ToggleKeyGrabCommand
                onChosen: menu.close()
            }
            Separator {}
            Entry {
                objectName: "menuSecureAttention"
                glyph: Icons.keyboard
                label: "Ctrl Alt Delete"
                keys: "CTRL+ALT+END"
                command: RemoteViewModel.SendSecureAttentionCommand
                onChosen: menu.close()
            }
            Separator {}
            Entry {
                objectName: "menuFullscreen"
                glyph: Icons.fullscreen
                label: "Thoát toàn màn hình"
                keys: "CTRL+ALT+F"
                command: RemoteViewModel.ToggleFullscreenCommand
                onChosen: menu.close()
            }
            Entry {
                objectName: "menuOpenMenu"
                glyph: Icons.menu
                label: "Mở Menu tổng"
                keys: "CTRL+ALT+X"
                command: RemoteViewModel.OpenMenuCommand
                onChosen: menu.close()
            }
            Separator {}
            Entry {
                objectName: "menuDisconnect"
                glyph: Icons.disconnect
                label: "Ngắt kết nối"
                command: RemoteViewModel.DisconnectCommand
                onChosen: menu.close()
            }
        }
    }
}
