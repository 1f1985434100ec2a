import QtQuick
import HALVORADESK

// The empty middle of the bar: dragging it with the left button moves the
// window, once the pointer has gone past the drag threshold (a plain press,
// or the second press of a double click, starts no move the window manager
// could swallow); a double click maximizes or restores it. The live figures
// at its right end let presses through.
Item {
    id: area

    // The window operations, connected to the shell by default.
    signal moveRequested()
    signal maximizeRequested()

    onMoveRequested: Shell.dragMove()
    onMaximizeRequested: Shell.toggleMaximize()

    DragHandler {
        id: drag
        objectName: "dragHandler"
        target: null
        acceptedButtons: Qt.LeftButton
        onActiveChanged: {
            if (drag.active)
                area.moveRequested();
        }
    }
    TapHandler {
        objectName: "doubleTapHandler"
        acceptedButtons: Qt.LeftButton
        onDoubleTapped: area.maximizeRequested()
    }

    // Made with the first stream.
    ShownOnceLoader {
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        wanted: MainViewModel.Remoting
        visible: MainViewModel.Remoting
        part: Qt.resolvedUrl("StreamFigures.qml")
    }
}
