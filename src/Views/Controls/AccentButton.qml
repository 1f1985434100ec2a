import QtQuick
import HALVORADESK

// A button in the accent colour with white text (lighter while pressed,
// dimmed while disabled). Made of plain Qt Quick items, so that the sign-in
// screen, which shows one, loads no control library before its first frame.
// It keeps a stock button's manners: the left mouse button clicks on a
// release over it, Space (or Select) clicks on its release while it has the
// focus, a press takes the focus as focusPolicy allows, and it shows the
// pointer over it only where the platform uses hover effects.
Item {
    id: control

    property string text
    property int focusPolicy: Qt.StrongFocus
    property alias font: label.font
    readonly property bool pressed: area.containsPress || keys.down
    readonly property bool down: control.pressed
    readonly property bool hovered: area.hoverEnabled && area.containsMouse
    readonly property Item background: face
    readonly property Item contentItem: label
    signal clicked()

    implicitWidth: Math.max(92, label.implicitWidth + 16)
    implicitHeight: Math.max(32, label.implicitHeight + 8)
    activeFocusOnTab: (control.focusPolicy & Qt.TabFocus) !== 0
    Accessible.role: Accessible.Button
    Accessible.name: control.text
    Accessible.onPressAction: control.clicked()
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
        control.clicked();
    }

    QtObject {
        id: keys
        property bool down: false
    }

    Rectangle {
        id: face
        objectName: "accentButtonBackground"
        anchors.fill: parent
        radius: 4
        color: Theme.accentColor
        opacity: control.enabled ? (control.down ? 0.8 : 1) : 0.5
        // Disabled, the button keeps the ordinary thin border, not the accent.
        border.color: control.enabled ? Theme.accentColor2 : Theme.mainBorderTop
        border.width: 1
    }

    Text {
        id: label
        x: 8
        y: 4
        width: control.width - 16
        height: control.height - 8
        text: control.text
        font.pixelSize: 12
        color: !control.enabled ? "#80FFFFFF" : control.down ? "#D3D3D3" : control.hovered ? "#F5F5F5" : "#FFFFFF"
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: Theme.hoverEffects
        onPressed: {
            if ((control.focusPolicy & Qt.ClickFocus) !== 0)
                control.forceActiveFocus(Qt.MouseFocusReason);
        }
        onClicked: control.clicked()
    }
}
