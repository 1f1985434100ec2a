import QtQuick
import HALVORADESK

// A check box with its text, in the dark theme's look, made of plain Qt Quick
// items so that the sign-in screen loads no control library. `checked` shows
// the owner's state: a click, or Space while it has the focus, asks the owner
// to flip it through toggled (then clicked), and the owner's binding shows
// the new state. A press takes the focus as focusPolicy allows; the pointer
// over it shows only where the platform uses hover effects.
Pressable {
    id: control

    property bool checked: false
    property alias font: label.font
    property real spacing: 8
    property real leftPadding: 6
    property real topPadding: 6
    property real rightPadding: 6
    property real bottomPadding: 6
    readonly property Item indicator: box
    signal toggled()
    signal clicked()

    function toggle() {
        control.toggled();
        control.clicked();
    }

    implicitWidth: label.implicitWidth + control.leftPadding + control.rightPadding
    implicitHeight: Math.max(label.implicitHeight, box.height) + control.topPadding + control.bottomPadding
    Accessible.role: Accessible.CheckBox
    Accessible.checkable: true
    Accessible.checked: control.checked
    Accessible.onToggleAction: control.toggle()
    Accessible.onPressAction: control.toggle()
    onActivated: control.toggle()

    Rectangle {
        id: box
        x: control.leftPadding
        y: control.topPadding + (control.height - control.topPadding - control.bottomPadding - box.height) / 2
        width: 20
        height: 20
        color: !control.enabled ? "transparent" : control.down ? "#99FFFFFF" : control.checked ? Theme.accentColor : "transparent"
        border.width: 2
        border.color: !control.enabled ? "#33FFFFFF" : control.down ? "#99FFFFFF"
                      : control.checked ? Theme.accentColor : "#CCFFFFFF"

        // The tick: two thin strokes meeting at the lower left.
        Item {
            anchors.fill: parent
            visible: control.checked
            Rectangle {
                x: 5.2 - width / 2
                y: 12.7 - height / 2
                width: 7.5
                height: 1.0
                rotation: 45
                antialiasing: true
                color: control.enabled ? "#FFFFFF" : "#33FFFFFF"
            }
            Rectangle {
                x: 12.38 - width / 2
                y: 10.12 - height / 2
                width: 14.3
                height: 1.0
                rotation: -45
                antialiasing: true
                color: control.enabled ? "#FFFFFF" : "#33FFFFFF"
            }
        }

        // Under the pointer, a lighter frame over the box.
        Rectangle {
            anchors.fill: parent
            visible: !control.pressed && control.enabled && control.hovered
            color: "transparent"
            border.width: 2
            border.color: "#66FFFFFF"
        }
    }

    Text {
        id: label
        x: control.leftPadding
        y: control.topPadding
        width: control.width - control.leftPadding - control.rightPadding
        height: control.height - control.topPadding - control.bottomPadding
        leftPadding: box.width + control.spacing
        text: control.text
        textFormat: Text.PlainText
        color: "#D3D3D3"
        opacity: control.enabled ? 1 : 0.5
        verticalAlignment: Text.AlignVCenter
    }
}
