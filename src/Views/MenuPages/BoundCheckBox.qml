import QtQuick
import QtQuick.Controls
import HALVORADESK

// A check box that shows value and reports the user's change through edited.
CheckBox {
    id: control

    property bool value
    signal edited(bool value)

    focusPolicy: Qt.NoFocus
    checked: control.value
    onToggled: {
        control.edited(control.checked);
        control.checked = Qt.binding(() => control.value);
    }
    contentItem: Text {
        leftPadding: control.indicator.width + control.spacing
        text: control.text
        textFormat: Text.PlainText
        font.pixelSize: 14
        color: control.enabled ? Theme.textColor : "#808080"
        verticalAlignment: Text.AlignVCenter
    }
}
