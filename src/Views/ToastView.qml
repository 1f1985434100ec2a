import QtQuick
import HALVORADESK

// The toast: icon, title and text with a close button, and a 2 px bar along
// its lower edge that stays full for 500 ms and then shrinks (cubic ease-out)
// over the toast's duration. Each new serial restarts the bar.
Rectangle {
    id: toast

    property string title
    property string text
    property int duration: 0
    property int serial: 0
    readonly property bool barRunning: shrink.running
    signal closeClicked()

    width: 300
    height: body.implicitHeight + 24
    radius: 4
    color: "#222222"
    border.color: "#33FFFFFF"

    onSerialChanged: {
        bar.width = 300;
        shrink.restart();
    }

    Row {
        id: body
        x: 12
        y: 12
        width: parent.width - 24
        spacing: 10
        Image {
            asynchronous: true
            width: 20
            height: 20
            source: "qrc:/qt/qml/HALVORADESK/Assets/icon.svg"
            sourceSize.width: 40
            sourceSize.height: 40
        }
        Column {
            width: body.width - 30 - 24
            spacing: 4
            Text {
                objectName: "toastTitle"
                width: parent.width
                text: toast.title
                textFormat: Text.PlainText
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: Theme.textColor
                wrapMode: Text.Wrap
            }
            Text {
                objectName: "toastText"
                width: parent.width
                text: toast.text
                textFormat: Text.PlainText
                font.pixelSize: 13
                color: Theme.dimTextColor
                wrapMode: Text.Wrap
            }
        }
    }

    CloseCross {
        objectName: "toastClose"
        anchors.top: parent.top
        anchors.right: parent.right
        width: 24
        height: 24
        hoverColor: "#33FFFFFF"
        onClicked: {
            // Closed by the user: the bar stops with it.
            shrink.stop();
            toast.closeClicked();
        }
    }

    Item {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 1
        anchors.rightMargin: 1
        height: 2
        clip: true
        Rectangle {
            id: bar
            objectName: "toastProgress"
            width: 300
            height: 2
            color: Theme.accentColor2
        }
    }

    SequentialAnimation {
        id: shrink
        PauseAnimation { duration: 500 }
        NumberAnimation {
            target: bar
            property: "width"
            from: 300
            to: 0
            duration: Math.max(toast.duration, 0)
            easing.type: Easing.OutCubic
        }
    }
}
