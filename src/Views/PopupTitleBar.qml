import QtQuick
import HALVORADESK

// The title bar of a popup: icon, title, close; a left press moves the window.
// Dimmed while the window is inactive; accent-coloured while active unless the
// popup is modal.
Rectangle {
    id: bar

    property string title
    property bool windowActive: true
    property bool accentWhenActive: true
    signal closeClicked()
    signal dragStarted()

    height: Theme.titleBarHeight
    color: bar.windowActive && bar.accentWhenActive ? Theme.accentColor : "transparent"
    opacity: bar.windowActive ? 1 : 0.6

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton
        onPressed: bar.dragStarted()
    }

    Row {
        anchors.left: parent.left
        anchors.leftMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10
        Image {
            asynchronous: true
            width: 16
            height: 16
            source: "qrc:/qt/qml/HALVORADESK/Assets/icon.svg"
            sourceSize.width: 32
            sourceSize.height: 32
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            text: bar.title
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: Theme.textColor
            anchors.verticalCenter: parent.verticalCenter
        }
    }

    CloseCross {
        objectName: "popupClose"
        anchors.right: parent.right
        width: 46
        height: Theme.titleBarHeight
        onClicked: bar.closeClicked()
    }
}
