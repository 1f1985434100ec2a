import QtQuick

// A 48 px window-control cell that acts on the release of the left button
// over it.
Rectangle {
    id: cell

    property color hoverColor: "#1AFFFFFF"
    default property alias glyph: holder.data
    signal activated()

    width: 48
    color: area.containsMouse ? cell.hoverColor : "transparent"

    Item {
        id: holder
        width: 10
        height: 10
        anchors.centerIn: parent
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton | Qt.RightButton | Qt.MiddleButton
        onReleased: mouse => {
            if (mouse.button === Qt.LeftButton && cell.contains(Qt.point(mouse.x, mouse.y)))
                cell.activated();
        }
    }
}
