import QtQuick

// A latency figure over a link of the network diagram: bold, on black.
Rectangle {
    id: label

    property alias text: figure.text
    property alias textColor: figure.color

    width: figure.implicitWidth + 8
    height: figure.implicitHeight
    color: "#000000"

    Text {
        id: figure
        x: 4
        textFormat: Text.PlainText
        font.pixelSize: 14
        font.weight: Font.DemiBold
    }
}
