import QtQuick

// A 10 × 10 white cross that acts on a left click; red under the pointer.
Rectangle {
    id: cell

    property color hoverColor: "#F44336"
    signal clicked()

    color: mouse.containsMouse ? cell.hoverColor : "transparent"

    Repeater {
        model: [45, -45]
        Rectangle {
            required property int modelData
            anchors.centerIn: parent
            width: 1
            height: 14
            color: "#F5F5F5"
            rotation: modelData
            antialiasing: true
        }
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton
        onReleased: mouse => { if (mouse.button === Qt.LeftButton && cell.contains(Qt.point(mouse.x, mouse.y))) cell.clicked(); }
    }
}
