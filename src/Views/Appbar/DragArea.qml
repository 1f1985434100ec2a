import QtQuick
import HALVORADESK

// The empty middle of the bar: a left press moves the window, a double click
// maximizes or restores it. The live figures at its right end let presses
// through.
Item {
    id: area

    MouseArea {
        objectName: "dragMouseArea"
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton
        onPressed: mouse => {
            if (mouse.button === Qt.LeftButton)
                Shell.dragMove();
        }
        onDoubleClicked: Shell.toggleMaximize()
    }

    StreamFigures {
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        visible: MainViewModel.Remoting
    }
}
