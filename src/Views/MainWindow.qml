import QtQuick
import QtQuick.Window
import HALVORADESK

// The main window: frameless, the app bar is its title bar. The root view
// fills it; the tip, the toast and the overlay float over it in small windows
// of their own while a stream is shown (above the native video window).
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

    FloatingLayer {
        objectName: "tipLayer"
        host: root
        x: root.x + (root.width - width) / 2
        y: root.y + root.height - 120 - height
        TipView {
            objectName: "tip"
            visible: MainViewModel.Remoting && Shell.tipVisible
            text: Shell.tipText
        }
    }

    FloatingLayer {
        objectName: "toastLayer"
        host: root
        x: root.x + root.width - 20 - width
        y: root.y + root.height - 30 - height
        ToastView {
            objectName: "toast"
            visible: MainViewModel.Remoting && Shell.toastVisible
            title: Shell.toastTitle
            text: Shell.toastText
            duration: Shell.toastDuration
            serial: Shell.toastSerial
            onCloseClicked: Shell.hideToast()
        }
    }

    OverlayView {
        objectName: "xOverlay"
        host: root
        shown: MainViewModel.Remoting && MainViewModel.WindowFullscreen
    }

    ResizeEdges {
        anchors.fill: parent
        enabled: root.visibility === Window.Windowed
        onResizeStarted: edges => Shell.startResize(edges)
    }
}
