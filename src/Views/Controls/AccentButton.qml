import QtQuick
import QtQuick.Controls
import HALVORADESK

// A button in the accent colour with white text (lighter while pressed,
// dimmed while disabled).
Button {
    id: control
    implicitWidth: Math.max(92, implicitContentWidth + leftPadding + rightPadding)
    font.pixelSize: 12
    contentItem: Text {
        text: control.text
        font: control.font
        color: !control.enabled ? "#80FFFFFF" : control.down ? "#D3D3D3" : control.hovered ? "#F5F5F5" : "#FFFFFF"
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        objectName: "accentButtonBackground"
        implicitHeight: 32
        radius: 4
        color: Theme.accentColor
        opacity: control.enabled ? (control.down ? 0.8 : 1) : 0.5
        // Disabled, the button keeps the ordinary thin border, not the accent.
        border.color: control.enabled ? Theme.accentColor2 : Theme.mainBorderTop
        border.width: 1
    }
}
