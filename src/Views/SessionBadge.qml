import QtQuick

// A small rounded label of the session screen's header.
Item {
    id: badge
    property alias text: label.text
    property alias color: box.color
    width: box.width + 8
    height: box.height + 8

    Rectangle {
        id: box
        x: 4
        y: 4
        radius: 8
        color: "#11FFFFFF"
        width: label.implicitWidth + 12
        height: label.implicitHeight + 4
        Text {
            id: label
            anchors.centerIn: parent
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: "#D3D3D3"
        }
    }
}
