import QtQuick
import HALVORADESK

// One glyph of the icon font; set text to a glyph of Icons.
Text {
    font.family: Icons.family
    font.pixelSize: Theme.symbolSize
    color: "#FFFFFF"
    verticalAlignment: Text.AlignVCenter
    horizontalAlignment: Text.AlignHCenter
}
