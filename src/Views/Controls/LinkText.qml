import QtQuick
import HALVORADESK

// A clickable text: light grey, blue under the pointer, grey when disabled.
Text {
    id: link
    signal clicked()
    textFormat: Text.PlainText
    font.pixelSize: 13
    color: !link.enabled ? Theme.linkDisabledColor : area.containsMouse ? Theme.linkHoverColor : Theme.linkColor
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: link.clicked()
    }
}
