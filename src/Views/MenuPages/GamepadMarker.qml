import QtQuick

// One round marker of the gamepad test: a ring (or a filled dot) of the
// given size with its top-left corner at `at`.
Rectangle {
    id: marker

    property point at
    property int size: 40
    property bool filled: false
    property color outline: "#C744FF"

    x: marker.at.x
    y: marker.at.y
    width: marker.size
    height: marker.size
    radius: marker.size / 2
    color: marker.filled ? "#C744FF" : "transparent"
    border.color: marker.outline
    border.width: 4
}
