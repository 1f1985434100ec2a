import QtQuick
import QtQuick.Controls as T
import HALVORADESK

// The program's menu: the toolkit's menu on the dark window gradient with the
// shell's thin light border, its items made from actions being the program's
// MenuItem. It behaves exactly like the toolkit's (keys, sub-menus, closing);
// every view of the program that says Menu gets this one.
T.Menu {
    delegate: MenuItem {}

    background: Rectangle {
        implicitWidth: 200
        implicitHeight: 40
        border.color: Theme.mainBorderTop
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: Theme.commonWindowBackgroundStart }
            GradientStop { position: 1; color: Theme.commonWindowBackgroundEnd }
        }
    }
}
