import QtQuick
import HALVORADESK

// The clickable header of an app-bar menu; the menu opens below it.
Rectangle {
    id: header

    default property alias content: row.data
    signal clicked()

    width: row.implicitWidth + 20
    color: area.containsMouse || area.pressed ? "#1AFFFFFF" : "transparent"

    Row {
        id: row
        x: 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: header.clicked()
    }
}
