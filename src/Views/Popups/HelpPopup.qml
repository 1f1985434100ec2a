import QtQuick
import QtQuick.Controls
import HALVORADESK

// The support popup: the chat community's icon, name and link, a button that
// opens the link in the browser, and a hint line.
Item {
    id: popup

    readonly property string title: "Kênh Hỗ Trợ"

    objectName: "helpPopup"
    width: 500
    height: 330

    Column {
        x: 32 + (popup.width - 64 - 240) / 2
        y: 32
        width: 240
        spacing: 12

        Image {
            asynchronous: true
            width: 96
            height: 96
            anchors.horizontalCenter: parent.horizontalCenter
            source: "qrc:/qt/qml/HALVORADESK/Assets/img/chat.svg"
            sourceSize.width: 192
            sourceSize.height: 192
        }
        Text {
            width: parent.width
            text: "Discord"
            font.pixelSize: 20
            color: Theme.textColor
            horizontalAlignment: Text.AlignHCenter
        }
        Row {
            width: parent.width
            spacing: 6
            TextField {
                objectName: "helpLink"
                width: parent.width - openButton.width - 6
                text: HelpLinks.chat
                readOnly: true
                activeFocusOnTab: false
                activeFocusOnPress: false
                horizontalAlignment: TextInput.AlignHCenter
                font.pixelSize: 12
                leftPadding: 0
                rightPadding: 0
                background: null
                color: Theme.textColor
            }
            Button {
                id: openButton
                objectName: "helpOpenLink"
                readonly property string linkTag: "discord"
                focusPolicy: Qt.NoFocus
                implicitWidth: 32
                implicitHeight: 32
                background: Rectangle {
                    radius: 4
                    color: openButton.down ? "#33FFFFFF" : openButton.hovered ? "#1AFFFFFF" : "transparent"
                    border.color: Theme.mainBorderTop
                }
                ToolTip.visible: openButton.hovered && openButton.Window.window !== null
                ToolTip.text: "Mở liên kết"
                contentItem: IconGlyph {
                    text: Icons.open
                    font.pixelSize: 16
                }
                onClicked: HelpLinks.openLink(openButton.linkTag)
            }
        }
    }

    Rectangle {
        x: 32
        y: 250 + 32
        width: 2
        height: hint.height
        color: "#444444"
    }
    Text {
        id: hint
        x: 32 + 2 + 12
        y: 250 + 32
        topPadding: 4
        bottomPadding: 4
        text: "Xem hướng dẫn và gửi yêu cầu vào kênh hỗ trợ member."
        textFormat: Text.PlainText
        font.pixelSize: 12
        color: "#A9A9A9"
    }
}
