import QtQuick
import QtQuick.Layouts

// A section heading of a settings page; 8 below it, optionally 16 above it.
Text {
    id: heading

    property bool spaced: false

    Layout.fillWidth: true
    Layout.topMargin: heading.spaced ? 16 : 0
    bottomPadding: 8
    textFormat: Text.PlainText
    font.pixelSize: 14
    font.weight: Font.DemiBold
    color: "#A9A9A9"
}
