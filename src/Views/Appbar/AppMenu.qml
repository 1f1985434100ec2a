import QtQuick
import QtQuick.Controls
import QtQuick.Window
import HALVORADESK

// The drop-down of an app-bar menu: the program's Menu, as wide as the
// app-bar items, in a popup window of its own so that the stream's native
// video window below the app bar cannot hide it. A click outside it or Escape
// closes it, as does choosing an item.
Window {
    id: host

    default property alias items: menu.contentData
    readonly property bool opened: menu.opened

    flags: Qt.Popup | Qt.FramelessWindowHint
    color: "transparent"
    width: Math.max(1, menu.implicitWidth)
    height: Math.max(1, menu.implicitHeight)
    visible: false

    // Opens below the given item's point (x, y), in screen coordinates.
    function popup(item, x, y) {
        const p = item.mapToGlobal(x, y);
        host.x = p.x;
        host.y = p.y;
        host.show();
        host.requestActivate();
        menu.open();
    }

    onActiveChanged: {
        if (!host.active && host.visible)
            host.close();
    }
    onVisibleChanged: {
        if (!host.visible)
            menu.close();
    }

    Menu {
        id: menu
        x: 0
        y: 0
        background.implicitWidth: 260
        onClosed: host.close()
    }
}
