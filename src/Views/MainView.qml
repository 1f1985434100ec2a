import QtQuick
import HALVORADESK

// The root view: the app bar over the current screen, and the remote view,
// made once, over the screen area. Screens come from the view registry; each
// switch builds a fresh screen. Keys nobody took reach the window shortcuts.
FocusScope {
    id: root

    readonly property int screenKind: MainViewModel.NeedUpdate ? ViewRegistry.Splash
                                      : MainViewModel.Logged ? ViewRegistry.Home : ViewRegistry.Login

    function loadScreen() {
        screen.source = "";
        const kind = root.screenKind;
        if (ViewRegistry.isPlaceholder(kind))
            screen.setSource(ViewRegistry.screenSource(kind), { kind: ViewRegistry.screenName(kind) });
        else
            screen.setSource(ViewRegistry.screenSource(kind));
    }

    function loadRemote() {
        const kind = ViewRegistry.Remote;
        if (ViewRegistry.isPlaceholder(kind))
            remote.setSource(ViewRegistry.screenSource(kind), { kind: ViewRegistry.screenName(kind) });
        else
            remote.setSource(ViewRegistry.screenSource(kind));
    }

    // The remote view (connecting screen, video view) is made after the
    // window's first frame, or at once when an attempt shows it before that.
    readonly property bool remoteWanted: Shell.firstFrameDrawn || RemoteViewController.Visible
    function makeRemote() {
        if (root.remoteWanted && remote.status === Loader.Null)
            root.loadRemote();
    }

    focus: true
    onScreenKindChanged: root.loadScreen()
    onRemoteWantedChanged: {
        if (root.remoteWanted)
            remoteLater.start();
    }
    Component.onCompleted: {
        root.loadScreen();
        root.makeRemote();
    }
    Keys.onPressed: event => {
        if (Shell.handleKey(event.key, event.modifiers))
            event.accepted = true;
    }

    Connections {
        target: ViewRegistry
        function onChanged() {
            root.loadScreen();
        }
    }

    // The window's picture ("MainBackground"): decoded once off the UI
    // thread and drawn as one texture, nothing repainted while it shows. Its
    // 30 % over the window colour is baked into the picture, which is opaque:
    // each frame (a caret blink) writes it without blending, where a
    // software renderer would blend a window-sized texture. Decoding starts
    // once the window's first frame is out, so that it does not compete with
    // making the first screen (it never showed in the first frame: the
    // picture is decoded in the background either way).
    WindowPicture {
        id: background
        objectName: "mainBackground"
        anchors.fill: parent
        source: Shell.firstFrameDrawn ? "qrc:/qt/qml/HALVORADESK/Assets/img/background.jpg" : ""
    }

    Appbar {
        id: appbar
        objectName: "appbar"
        anchors.left: parent.left
        anchors.right: parent.right
        height: Theme.titleBarHeight
        visible: !MainViewModel.WindowFullscreen
    }

    Item {
        id: area
        anchors.top: appbar.visible ? appbar.bottom : parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        Loader {
            id: screen
            objectName: "screenLoader"
            anchors.fill: parent
            focus: true
            visible: !MainViewModel.Remoting
        }

        Loader {
            id: remote
            objectName: "remoteLoader"
            anchors.fill: parent
        }
    }

    Timer {
        id: remoteLater
        interval: 0
        onTriggered: root.makeRemote()
    }
}
