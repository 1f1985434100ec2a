import QtQuick
import HALVORADESK

// "Nhấn [keys] action": a hot key in its badge between two texts.
Row {
    id: hint

    required property string keys
    required property string action

    spacing: 8

    Text {
        text: "Nhấn"
        color: "white"
        anchors.verticalCenter: parent.verticalCenter
    }
    Rectangle {
        radius: 4
        color: Theme.accentColor2
        width: badge.implicitWidth + 12
        height: badge.implicitHeight + 2
        anchors.verticalCenter: parent.verticalCenter
        Text {
            id: badge
            anchors.centerIn: parent
            text: hint.keys
            color: "white"
        }
    }
    Text {
        text: hint.action
        color: "white"
        anchors.verticalCenter: parent.verticalCenter
    }
}
