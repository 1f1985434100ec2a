import QtQuick
import QtQuick.Window
import HALVORADESK

// The window of a popup view: its own 32 px title bar, then the view.
Window {
    id: root

    required property bool modal
    property Item view: null

    flags: Qt.Dialog | Qt.FramelessWindowHint
    color: Theme.windowBackground
    width: root.view ? root.view.width : 320
    height: Theme.titleBarHeight + (root.view ? root.view.height : 0)

    onViewChanged: if (root.view) root.view.parent = content
    // Closing hides the window, kept for the next popup.
    onClosing: close => {
        close.accepted = false;
        root.visible = false;
    }

    WindowGradient {
        objectName: "popupGradient"
        anchors.fill: parent
    }

    PopupTitleBar {
        id: titleBar
        objectName: "popupTitleBar"
        anchors.left: parent.left
        anchors.right: parent.right
        title: root.title
        windowActive: root.active
        accentWhenActive: !root.modal
        onCloseClicked: root.close()
        onDragStarted: root.startSystemMove()
    }

    Item {
        id: content
        anchors.top: titleBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }

    // The window's own thin light edge, as the menus have. A frameless window
    // gets no frame or shadow from a window system without a compositor, so
    // without it the popup runs straight into what lies behind: a strip of
    // the session card's picture just above it read as a blue line of its own.
    Rectangle {
        objectName: "popupBorder"
        anchors.fill: parent
        color: "transparent"
        border.color: Theme.mainBorderTop
    }
}
