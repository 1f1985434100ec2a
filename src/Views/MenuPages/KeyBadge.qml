import QtQuick
import HALVORADESK

// A hot-key reminder: the keys on the accent badge.
Rectangle {
    property alias text: label.text

    implicitWidth: label.implicitWidth + 16
    implicitHeight: label.implicitHeight + 4
    radius: 4
    color: Theme.accentColor2

    Text {
        id: label
        anchors.centerIn: parent
        textFormat: Text.PlainText
        font.pixelSize: 13
        font.weight: Font.DemiBold
        color: Theme.textColor
    }
}
