import QtQuick

// One hardware line of a machine-type card: a 24 px icon and its text.
Row {
    id: line

    property url icon
    property string text

    spacing: 10
    Image {
        width: 24
        height: 24
        source: line.icon
        sourceSize.width: 48
        sourceSize.height: 48
        smooth: true
    }
    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: line.text
        textFormat: Text.PlainText
        font.pixelSize: 14
        font.weight: Font.Medium
        color: "#FFFFFF"
    }
}
