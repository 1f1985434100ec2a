import QtQuick

// One hardware line of a machine-type card: a 24 px icon and its text, as
// wide as the card gives it. A name too long for one line ("NVIDIA GeForce
// GTX 1660 Super 6GB") takes two lines in a smaller size, so the card never
// hides the part that tells the models apart.
Item {
    id: line

    property url icon
    property string text

    readonly property real textWidth: Math.max(0, line.width - 34)

    implicitWidth: 34 + oneLine.advanceWidth
    implicitHeight: Math.max(24, label.implicitHeight)

    TextMetrics {
        id: oneLine
        font.pixelSize: 14
        font.weight: Font.Medium
        text: line.text
    }

    Image {
        asynchronous: true
        width: 24
        height: 24
        anchors.verticalCenter: parent.verticalCenter
        source: line.icon
        sourceSize.width: 48
        sourceSize.height: 48
        smooth: true
    }
    Text {
        id: label
        objectName: "hardwareText"
        x: 34
        width: line.textWidth
        anchors.verticalCenter: parent.verticalCenter
        text: line.text
        textFormat: Text.PlainText
        font.pixelSize: oneLine.advanceWidth <= line.textWidth ? 14 : 12
        font.weight: Font.Medium
        lineHeight: 0.95
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        color: "#FFFFFF"
    }
}
