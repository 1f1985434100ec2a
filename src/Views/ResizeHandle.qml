import QtQuick

// One edge or corner of the resize band.
MouseArea {
    id: handle

    required property int edges
    signal resizeStarted(int edges)

    acceptedButtons: Qt.LeftButton
    onPressed: handle.resizeStarted(handle.edges)
}
