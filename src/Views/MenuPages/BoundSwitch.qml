import QtQuick
import QtQuick.Controls

// A switch that shows value and reports the user's change through edited;
// the view model's notification brings the new value back.
Switch {
    id: control

    property bool value
    signal edited(bool value)

    focusPolicy: Qt.NoFocus
    text: ""
    checked: control.value
    onToggled: {
        control.edited(control.checked);
        control.checked = Qt.binding(() => control.value);
    }
}
