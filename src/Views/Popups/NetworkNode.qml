import QtQuick
import HALVORADESK

// One node of the network diagram: a large glyph over its label.
Column {
    id: node

    property string glyph
    property string label
    property color labelColor: "#FFFFFF"

    spacing: 12

    IconGlyph {
        anchors.horizontalCenter: parent.horizontalCenter
        text: node.glyph
        font.pixelSize: 42
    }
    Text {
        anchors.horizontalCenter: parent.horizontalCenter
        horizontalAlignment: Text.AlignHCenter
        text: node.label
        textFormat: Text.PlainText
        font.pixelSize: 14
        color: node.labelColor
    }
}
