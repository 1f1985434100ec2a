import QtQuick

// One hardware line of a machine-type card: a 24 px icon and its text, as
// wide as the card gives it. A long name shrinks a little to stay on one
// line; a name longer still (the service's text) ends in an ellipsis.
Item {
    id: line

    property url icon
    property string text

    implicitWidth: 34 + label.implicitWidth
    implicitHeight: 24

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
        // The service's hardware names can be of any length.
        property bool mayElide: true
        objectName: "hardwareText"
        x: 34
        width: line.width - 34
        anchors.verticalCenter: parent.verticalCenter
        text: line.text
        textFormat: Text.PlainText
        font.pixelSize: 14
        font.weight: Font.Medium
        fontSizeMode: Text.HorizontalFit
        minimumPixelSize: 11
        elide: Text.ElideRight
        color: "#FFFFFF"
    }
}
