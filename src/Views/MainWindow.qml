import QtQuick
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

    // A small window's first showing (platform window, graphics context,
    // first frame) stalls the UI thread once, over 100 ms on a software
    // renderer. The tip and the toast show only during a stream, so their
    // windows pay it after the sign-in (or when a stream comes first), shown
    // for a moment as one pixel at the main window's corner, instead of
    // when the first toast comes during a stream; the sign-in screen keeps
    // neither their graphics memory nor the stall.
    property bool warmingLayers: false
    property bool warmShown: false
    property bool layersWarm: false
    readonly property bool layersWanted: root.visible && (MainViewModel.Logged || MainViewModel.Remoting)

    function warmLayers() {
        if (!root.layersWanted || root.layersWarm || root.warmingLayers || warmStart.running)
            return;
        // The offscreen platform has no window to make and hands the
        // activation to every window it shows: nothing to pay there.
        if (Qt.platform.pluginName === "offscreen")
            root.layersWarm = true;
        else
            warmStart.start();
    }
    onLayersWantedChanged: root.warmLayers()
    Component.onCompleted: root.warmLayers()

    Timer {
        id: warmStart
        interval: 300
        onTriggered: {
            // A stream already running shows the layers itself.
            if (root.streaming) {
                root.layersWarm = true;
                return;
            }
            root.warmingLayers = true;
            root.warmShown = true;
            warmEnd.start();
        }
    }
    Timer {
        id: warmEnd
        interval: 300
        onTriggered: root.endWarming()
    }
    function endWarming() {
        warmEnd.stop();
        root.warmShown = false;
        root.warmingLayers = false;
        root.layersWarm = true;
        // Then a popup's window, the same way (the first popup opened after
        // the sign-in no longer pays it); not while a stream starts.
        if (!root.streaming)
            Shell.preparePopupWindow();
    }
    // A stream that starts while the layers warm gets them at once, with
    // its own content at its own places.
    readonly property bool streaming: MainViewModel.Remoting
    onStreamingChanged: {
        if (root.streaming && root.warmingLayers)
            root.endWarming();
    }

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

    // The tip's and the toast's windows are made with the sign-in too: the
    // sign-in screen shows neither.
    ShownOnceLoader {
        objectName: "noticeLayers"
        wanted: MainViewModel.Logged || MainViewModel.Remoting
        part: Qt.resolvedUrl("NoticeLayers.qml")
        partProperties: ({ host: root })
    }

    // The in-stream overlay's window is made with the sign-in, ready before
    // the first stream starts: the program starts without it.
    ShownOnceLoader {
        wanted: MainViewModel.Logged || MainViewModel.Remoting
        part: Qt.resolvedUrl("OverlayView.qml")
        partProperties: ({ host: root })
    }

    ResizeEdges {
        anchors.fill: parent
        enabled: root.visibility === Window.Windowed
        onResizeStarted: edges => Shell.startResize(edges)
    }
}
