import QtQuick
import QtQuick.Controls
import HALVORADESK

// The drop-down of an app-bar menu: the program's Menu, as wide as the
// app-bar items.
Menu {
    background.implicitWidth: 260
}
