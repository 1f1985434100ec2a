import QtQuick

// A small coloured tag: a platform or a localisation mark.
Rectangle {
    id: chip

    property alias text: label.text

    implicitWidth: label.implicitWidth + 12
    implicitHeight: label.implicitHeight + 2
    width: implicitWidth
    height: implicitHeight

    Text {
        id: label
        x: 6
        y: 1
        textFormat: Text.PlainText
        font.pixelSize: 12
        color: "#F5F5F5"
    }
}
