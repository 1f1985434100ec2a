import QtQuick
import HALVORADESK

// One boot step of the session screen: its number in a circle (spinning
// while in progress, filled when done) and its label.
Row {
    id: step
    property int number: 1
    property string text
    property bool loading: false
    property bool done: false
    spacing: 8

    Item {
        width: 32
        height: 32
        anchors.verticalCenter: parent.verticalCenter
        Rectangle {
            anchors.centerIn: parent
            width: 24
            height: 24
            radius: 12
            color: "#22FFFFFF"
        }
        ProgressRing {
            anchors.centerIn: parent
            width: 24
            height: 24
            strokeWidth: 2
            indeterminate: true
            visible: step.loading
        }
        Rectangle {
            anchors.centerIn: parent
            width: 24
            height: 24
            radius: 12
            color: Theme.accentColor2
            visible: step.done
        }
        Text {
            anchors.centerIn: parent
            text: step.number
            color: "#FFFFFF"
            font.pixelSize: 12
        }
    }
    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: step.text
        color: "#D3D3D3"
    }
}
