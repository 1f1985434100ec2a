import QtQuick
import HALVORADESK

// A form's one button, bound to its command, with a thin bar over its lower
// edge that runs while the command does.
Item {
    id: root

    required property string name
    required property string label
    required property AsyncCommand command

    implicitWidth: 240
    implicitHeight: button.implicitHeight + 20

    AccentButton {
        id: button
        objectName: root.name
        y: 20
        width: 240
        text: root.label
        enabled: !root.command.running
        onClicked: root.command.execute()
    }

    // Made the first time the command runs, and kept: a screen showing the
    // button does not pay for the bar before that.
    ShownOnceLoader {
        objectName: root.name + "Progress"
        anchors.left: button.left
        anchors.right: button.right
        anchors.bottom: button.bottom
        anchors.leftMargin: 2
        anchors.rightMargin: 2
        anchors.bottomMargin: 1
        height: 2
        visible: root.command.running
        wanted: root.command.running
        atOnce: true
        part: Qt.resolvedUrl("../Controls/ThinProgressBar.qml")
        partProperties: ({ indeterminate: true })
    }
}
