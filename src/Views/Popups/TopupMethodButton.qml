import QtQuick
import QtQuick.Controls
import HALVORADESK

// One way to pay in the top-up popup: a glyph and a text, in the accent
// colour while chosen.
Button {
    id: button

    property string glyph

    height: 32
    focusPolicy: Qt.NoFocus
    font.pixelSize: 13

    contentItem: Item {
        IconGlyph {
            width: 36
            height: parent.height
            text: button.glyph
            font.pixelSize: 18
        }
        Text {
            x: 36
            width: parent.width - 36
            height: parent.height
            text: button.text
            textFormat: Text.PlainText
            font: button.font
            color: "#FFFFFF"
            verticalAlignment: Text.AlignVCenter
        }
    }
    background: Rectangle {
        radius: 4
        color: button.highlighted ? Theme.accentColor : button.hovered ? "#1AFFFFFF" : "transparent"
    }
}
