import QtQuick

// A small frameless window above the main window, sized to its content: the
// stream's native video window would hide an item of the main window's scene.
// It takes no focus and shows while its content is visible.
Window {
    id: layer

    required property Window host
    default property alias content: holder.data
    property Item body: holder.children.length > 0 ? holder.children[0] : null
    // Set for a moment while the program starts: the window shows as one
    // pixel, so that its first showing is paid then (see MainWindow.qml).
    property bool warming: false
    // Shows the warming window; set after warming, so that the window never
    // shows at its old place and size.
    property bool warmShown: false

    flags: Qt.Tool | Qt.FramelessWindowHint | Qt.WindowDoesNotAcceptFocus | Qt.WindowStaysOnTopHint
    color: "transparent"
    transientParent: layer.host
    width: layer.warming ? 1 : Math.max(1, layer.body ? layer.body.width : 1)
    height: layer.warming ? 1 : Math.max(1, layer.body ? layer.body.height : 1)
    visible: layer.host.visible && (layer.warming ? layer.warmShown : layer.body !== null && layer.body.visible)

    Item {
        id: holder
        anchors.fill: parent
    }
}
