import QtQuick
import QtQuick.Controls as T
import QtQuick.Controls.impl
import HALVORADESK

// The program's menu item: the toolkit's menu item with the shell's text
// colours and a faint highlight under the pointer or keyboard focus. It
// behaves exactly like the toolkit's (triggering, check marks, sub-menus,
// icons); every view of the program that says MenuItem gets this one.
T.MenuItem {
    id: item

    readonly property color textColor: item.enabled ? Theme.textColor : Theme.linkDisabledColor

    font.pixelSize: 13
    icon.color: item.textColor

    contentItem: IconLabel {
        readonly property real arrowPadding: item.subMenu && item.arrow ? item.arrow.width + item.spacing : 0
        readonly property real indicatorPadding: item.checkable && item.indicator ? item.indicator.width + item.spacing : 0
        leftPadding: !item.mirrored ? indicatorPadding : arrowPadding
        rightPadding: item.mirrored ? indicatorPadding : arrowPadding

        spacing: item.spacing
        mirrored: item.mirrored
        display: item.display
        alignment: Qt.AlignLeft

        icon: item.icon
        text: item.text
        font: item.font
        color: item.textColor
    }

    background: Rectangle {
        implicitWidth: 200
        implicitHeight: 40
        color: item.down ? "#26FFFFFF" : item.highlighted ? "#1AFFFFFF" : "transparent"
        border.width: item.visualFocus ? 1 : 0
        border.color: Theme.accentColor2
    }
}
