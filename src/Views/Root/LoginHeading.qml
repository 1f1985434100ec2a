import QtQuick
import HALVORADESK

// A form's heading: its words and the service's name in the accent colour.
Item {
    id: root

    required property string words

    implicitWidth: 240
    implicitHeight: line.implicitHeight + 20

    Row {
        id: line
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 4

        Text {
            text: root.words.trim()
            textFormat: Text.PlainText
            font.pixelSize: 14
            color: Theme.textColor
        }
        Text {
            text: "HalvoraPlay"
            textFormat: Text.PlainText
            font.pixelSize: 14
            font.weight: Font.DemiBold
            color: Theme.accentColor2
        }
    }
}
