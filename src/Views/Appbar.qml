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
            AccountMenu {
                objectName: "accountMenu"
                height: parent.height
                visible: MainViewModel.Logged
            }
            SessionMenu {
                objectName: "sessionMenu"
                height: parent.height
                visible: MainViewModel.Remoting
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
            StreamButtons {
                height: parent.height
                visible: MainViewModel.Remoting
            }
            WindowControls {
                objectName: "windowControls"
                height: parent.height
            }
        }
    }
}
