import QtQuick
import HALVORADESK

// The manners of a stock button, for our own controls made of plain Qt Quick
// items: the left mouse button activates on a release over it, Space (or
// Select) on its release while it has the focus; a press takes the focus as
// focusPolicy allows, and the pointer over it shows only where the platform
// uses hover effects. The control draws itself over this and says what an
// activation does.
Item {
    id: control

    property string text
    property int focusPolicy: Qt.StrongFocus
    readonly property bool pressed: area.containsPress || keys.down
    readonly property bool down: control.pressed
    readonly property bool hovered: area.hoverEnabled && area.containsMouse
    signal activated()

    activeFocusOnTab: (control.focusPolicy & Qt.TabFocus) !== 0
    Accessible.name: control.text
    onActiveFocusChanged: keys.down = false
    onEnabledChanged: keys.down = false

    Keys.onPressed: event => {
        if (event.key !== Qt.Key_Space && event.key !== Qt.Key_Select) {
            event.accepted = false;
            return;
        }
        keys.down = true;
    }
    Keys.onReleased: event => {
        if (!keys.down || (event.key !== Qt.Key_Space && event.key !== Qt.Key_Select)) {
            event.accepted = false;
            return;
        }
        keys.down = false;
        control.activated();
    }

    QtObject {
        id: keys
        property bool down: false
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: Theme.hoverEffects
        onPressed: {
            if ((control.focusPolicy & Qt.ClickFocus) !== 0)
                control.forceActiveFocus(Qt.MouseFocusReason);
        }
        onClicked: control.activated()
    }
}
