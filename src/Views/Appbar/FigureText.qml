import QtQuick
import HALVORADESK

// One small figure of the app bar.
Text {
    textFormat: Text.PlainText
    font.pixelSize: 11
    color: Theme.dimTextColor
    anchors.verticalCenter: parent ? parent.verticalCenter : undefined
}
