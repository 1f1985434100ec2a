import QtQuick
import HALVORADESK

// The program's title bar: main-menu button and title, the account and
// session menus, the drag area with the live stream figures, the stream
// buttons and the window controls. Dimmed while the window is inactive.
Item {
    id: bar

    activeFocusOnTab: false

    Item {
        id: container
        objectName: "appbarContainer"
        anchors.fill: parent
        clip: true
        opacity: MainViewModel.WindowActive ? 1 : 0.6

        Row {
            id: leftGroup
            anchors.left: parent.left
            height: parent.height
            TitleButton {
                objectName: "mainMenuButton"
                height: parent.height
            }
            // The account and session menus, with their drop-down windows,
            // are made when they first show: the sign-in screen shows
            // neither. The names stay on the part that shows and hides.
            ShownOnceLoader {
                objectName: "accountMenu"
                height: parent.height
                wanted: MainViewModel.Logged
                visible: MainViewModel.Logged
                part: Qt.resolvedUrl("Appbar/AccountMenu.qml")
            }
            ShownOnceLoader {
                objectName: "sessionMenu"
                height: parent.height
                wanted: MainViewModel.Remoting
                visible: MainViewModel.Remoting
                part: Qt.resolvedUrl("Appbar/SessionMenu.qml")
            }
        }

        DragArea {
            objectName: "dragArea"
            anchors.left: leftGroup.right
            anchors.right: rightGroup.left
            height: parent.height
        }

        Row {
            id: rightGroup
            anchors.right: parent.right
            height: parent.height
            // Made with the first stream.
            ShownOnceLoader {
                height: parent.height
                wanted: MainViewModel.Remoting
                visible: MainViewModel.Remoting
                part: Qt.resolvedUrl("Appbar/StreamButtons.qml")
            }
            WindowControls {
                objectName: "windowControls"
                height: parent.height
            }
        }
    }
}
