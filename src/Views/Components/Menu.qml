import QtQuick
import QtQuick.Controls as T
import HALVORADESK

// The program's menu: the toolkit's menu on the dark window gradient with the
// shell's thin light border, its items made from actions being the program's
// MenuItem. It behaves exactly like the toolkit's (keys, sub-menus, closing);
// every view of the program that says Menu gets this one.
T.Menu {
    delegate: MenuItem {}

    background: Item {
        implicitWidth: 200
        implicitHeight: 40
        WindowGradient {
            objectName: "menuGradient"
            anchors.fill: parent
        }
        Rectangle {
            objectName: "menuBorder"
            anchors.fill: parent
            color: "transparent"
            border.color: Theme.mainBorderTop
        }
    }
}
