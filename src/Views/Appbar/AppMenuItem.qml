import QtQuick
import QtQuick.Controls
import HALVORADESK

// The program's menu item with an icon glyph, its text and an optional
// right-hand note.
MenuItem {
    id: item

    property string glyph
    property string note

    implicitWidth: 260
    font.pixelSize: 13
    contentItem: Row {
        spacing: 12
        IconGlyph {
            width: 16
            text: item.glyph
            font.pixelSize: 16
            color: item.enabled ? "#FFFFFF" : "#80FFFFFF"
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            width: 150
            text: item.text
            textFormat: Text.PlainText
            font: item.font
            color: item.enabled ? Theme.textColor : "#A9A9A9"
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            visible: item.note.length > 0
            text: item.note
            textFormat: Text.PlainText
            font.pixelSize: 13
            color: Theme.dimTextColor
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
