import QtQuick
import HALVORADESK

// The tip: one line of plain text in a dark pill.
Rectangle {
    id: tip

    property string text

    width: label.implicitWidth + 24
    height: label.implicitHeight + 12
    radius: 4
    color: "#E6202020"
    border.color: "#33FFFFFF"

    Text {
        id: label
        objectName: "tipText"
        anchors.centerIn: parent
        text: tip.text
        textFormat: Text.PlainText
        font.pixelSize: 13
        color: Theme.textColor
        horizontalAlignment: Text.AlignHCenter
    }
}
