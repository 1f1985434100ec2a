import QtQuick
import QtQuick.Window

// A small frameless window above the main window, sized to its content: the
// stream's native video window would hide an item of the main window's scene.
// It takes no focus and shows while its content is visible.
Window {
    id: layer

    required property Window host
    default property alias content: holder.data
    property Item body: holder.children.length > 0 ? holder.children[0] : null

    flags: Qt.Tool | Qt.FramelessWindowHint | Qt.WindowDoesNotAcceptFocus | Qt.WindowStaysOnTopHint
    color: "transparent"
    transientParent: layer.host
    width: Math.max(1, layer.body ? layer.body.width : 1)
    height: Math.max(1, layer.body ? layer.body.height : 1)
    visible: layer.host.visible && layer.body !== null && layer.body.visible

    Item {
        id: holder
        anchors.fill: parent
    }
}
