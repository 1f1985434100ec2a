import QtQuick

// A trigger's name and how far it is pulled.
Column {
    id: readout

    property string label
    property string value: "0%"

    width: 40

    Text {
        anchors.horizontalCenter: parent.horizontalCenter
        text: readout.label
        textFormat: Text.PlainText
        font.pixelSize: 14
        font.weight: Font.Bold
        color: "#C744FF"
    }
    Text {
        anchors.horizontalCenter: parent.horizontalCenter
        text: readout.value
        textFormat: Text.PlainText
        font.pixelSize: 13
        color: "#F5F5F5"
    }
}
