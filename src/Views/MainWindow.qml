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
}
