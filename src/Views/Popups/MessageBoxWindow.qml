import QtQuick
import QtQuick.Controls
import QtQuick.Window
import HALVORADESK

// A modal box over the main window: badge, title, message (plain text) and one
// or two buttons. Enter answers the first button, Escape the second.
Window {
    id: root

    required property string heading
    required property string message
    required property string glyph
    required property color badgeColor
    required property bool confirm
    property bool result: false
    signal answered(bool yes)

    function answer(yes: bool) {
        root.result = yes;
        root.answered(yes);
    }

    objectName: "MessageBoxWindow"
    title: "HalvoraDesk"
    flags: Qt.Dialog | Qt.WindowTitleHint | Qt.WindowCloseButtonHint
    color: "#FFFFFF"
    width: card.width
    height: card.height
    minimumWidth: card.width
    maximumWidth: card.width
    minimumHeight: card.height
    maximumHeight: card.height

    FocusScope {
        id: card
        focus: true
        width: Math.max(400, Math.min(540, layout.implicitWidth + 48))
        height: layout.implicitHeight + 32

        Keys.onPressed: event => {
            if (event.key === Qt.Key_Escape) {
                event.accepted = true;
                root.answer(false);
            } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                event.accepted = true;
                root.answer(true);
            }
        }

        Column {
            id: layout
            x: 24
            y: 16
            width: card.width - 48
            spacing: 24

            Row {
                spacing: 16
                Rectangle {
                    objectName: "badge"
                    width: 32
                    height: 32
                    radius: 16
                    color: root.badgeColor
                    Text {
                        anchors.centerIn: parent
                        text: root.glyph
                        font.pixelSize: 24
                        font.weight: Font.Bold
                        color: "#FFFFFF"
                    }
                }
                Column {
                    spacing: 6
                    anchors.verticalCenter: parent.verticalCenter
                    Text {
                        text: root.heading
                        textFormat: Text.PlainText
                        font.pixelSize: 17
                        font.weight: Font.DemiBold
                        color: "#111111"
                    }
                    Text {
                        objectName: "message"
                        width: Math.min(420, implicitWidth)
                        text: root.message
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        lineHeightMode: Text.FixedHeight
                        lineHeight: 20
                        color: "#111111"
                    }
                }
            }

            Row {
                anchors.right: parent.right
                spacing: 10
                AccentButton {
                    objectName: "yesButton"
                    text: root.confirm ? "Có" : "OK"
                    focusPolicy: Qt.NoFocus
                    onClicked: root.answer(true)
                }
                Button {
                    id: noButton
                    objectName: "noButton"
                    visible: root.confirm
                    text: "Không"
                    implicitWidth: 92
                    font.pixelSize: 12
                    focusPolicy: Qt.NoFocus
                    // Dark text on the light button: the style would draw its
                    // own (white, dark theme) foreground otherwise.
                    contentItem: Text {
                        text: noButton.text
                        font: noButton.font
                        color: noButton.down ? "#444444" : "#111111"
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                    background: Rectangle {
                        implicitHeight: 32
                        color: noButton.down ? "#DDDDDD" : noButton.hovered ? "#EAEAEA" : "#F5F5F5"
                        border.color: "#D3D3D3"
                        border.width: 1
                        radius: 4
                    }
                    onClicked: root.answer(false)
                }
            }
        }
    }
}
