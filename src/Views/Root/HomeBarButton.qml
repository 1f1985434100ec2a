import QtQuick
import QtQuick.Controls

// A flat button of the home screen's bottom bar: transparent, light grey
// text, a tooltip, and never a focus stop.
Button {
    id: control

    property string tip

    height: 36
    leftPadding: 12
    rightPadding: 12
    focusPolicy: Qt.NoFocus
    activeFocusOnTab: false
    hoverEnabled: true
    palette.buttonText: "#D3D3D3"
    opacity: control.enabled ? 1 : 0.5
    // The tip waits half a second: one whose button has left its window by
    // then (the screen changed, the window closed) would open nowhere.
    ToolTip.visible: control.hovered && control.tip.length > 0 && control.Window.window !== null
    ToolTip.delay: 500
    ToolTip.text: control.tip
    background: Rectangle {
        radius: 4
        color: control.down ? "#33FFFFFF" : control.hovered ? "#1AFFFFFF" : "transparent"
    }
}
