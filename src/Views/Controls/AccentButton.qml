import QtQuick
import HALVORADESK

// A button in the accent colour with white text (lighter while pressed,
// dimmed while disabled). Made of plain Qt Quick items, so that the sign-in
// screen, which shows one, loads no control library before its first frame.
// It keeps a stock button's manners (Pressable): a click or Space clicks it.
Pressable {
    id: control

    property alias font: label.font
    readonly property Item background: face
    readonly property Item contentItem: label
    signal clicked()

    implicitWidth: Math.max(92, label.implicitWidth + 16)
    implicitHeight: Math.max(32, label.implicitHeight + 8)
    Accessible.role: Accessible.Button
    Accessible.onPressAction: control.clicked()
    onActivated: control.clicked()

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
}
