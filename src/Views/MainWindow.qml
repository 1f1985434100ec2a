import QtQuick
import QtQuick.Controls

ApplicationWindow {
    id: root
    title: "HalvoraDesk"
    width: 1280
    height: 760
    minimumWidth: 960
    minimumHeight: 600
    visible: false
    color: "#1A1A1A"

    Label {
        anchors.centerIn: parent
        text: "HalvoraDesk"
        color: "#F5F5F5"
        font.pixelSize: 28
        font.weight: Font.DemiBold
    }

    // Toast: top right, over every screen.
    Rectangle {
        objectName: "toast"
        visible: mainWindow.toastVisible
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 16
        width: 320
        height: toastColumn.implicitHeight + 24
        radius: 8
        color: "#2B2B2B"
        border.color: "#3D3D3D"
        z: 100

        Column {
            id: toastColumn
            anchors.fill: parent
            anchors.margins: 12
            spacing: 4
            Label {
                width: parent.width
                text: mainWindow.toastTitle
                textFormat: Text.PlainText
                font.weight: Font.DemiBold
                color: "#F5F5F5"
                wrapMode: Text.Wrap
            }
            Label {
                width: parent.width
                text: mainWindow.toastText
                textFormat: Text.PlainText
                color: "#D0D0D0"
                wrapMode: Text.Wrap
            }
        }
    }

    // Tip: bottom centre.
    Rectangle {
        objectName: "tip"
        visible: mainWindow.tipVisible
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottomMargin: 32
        width: Math.min(tipLabel.implicitWidth + 32, parent.width - 64)
        height: tipLabel.implicitHeight + 16
        radius: height / 2
        color: "#CC000000"
        z: 100

        Label {
            id: tipLabel
            anchors.centerIn: parent
            width: parent.width - 32
            horizontalAlignment: Text.AlignHCenter
            text: mainWindow.tipText
            textFormat: Text.PlainText
            color: "#FFFFFF"
            elide: Text.ElideRight
        }
    }
}
