import QtQuick
import QtQuick.Window
import HALVORADESK

// The main window: frameless, the app bar is its title bar. The root view
// fills it; the tip and the toast float over it while a stream is shown.
Window {
    id: root

    title: MainViewModel.Title
    flags: Qt.Window | Qt.FramelessWindowHint
    color: Theme.windowBackground
    width: 1280
    height: 752
    minimumWidth: 1008
    minimumHeight: 599
    visible: false

    onClosing: close => {
        close.accepted = !Shell.beforeClosing();
        if (close.accepted)
            Shell.windowClosed();
    }

    MainView {
        id: mainView
        objectName: "mainView"
        anchors.fill: parent
    }

    TipView {
        objectName: "tip"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 120
        visible: MainViewModel.Remoting && Shell.tipVisible
        text: Shell.tipText
    }

    ToastView {
        objectName: "toast"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.rightMargin: 20
        anchors.bottomMargin: 30
        visible: MainViewModel.Remoting && Shell.toastVisible
        title: Shell.toastTitle
        text: Shell.toastText
        duration: Shell.toastDuration
        serial: Shell.toastSerial
        onCloseClicked: Shell.hideToast()
    }

    ResizeEdges {
        anchors.fill: parent
        enabled: root.visibility === Window.Windowed
        onResizeStarted: edges => Shell.startResize(edges)
    }
}
