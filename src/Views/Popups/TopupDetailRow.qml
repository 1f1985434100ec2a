import QtQuick
import QtQuick.Controls
import HALVORADESK

// A label and a read-only box with one detail of the bank transfer.
Column {
    id: row

    property string label
    property string value

    spacing: 4

    Text {
        x: 4
        text: row.label
        textFormat: Text.PlainText
        font.pixelSize: 12
        color: "#A9A9A9"
    }
    TextField {
        objectName: row.objectName + "Box"
        width: row.width
        text: row.value
        readOnly: true
        activeFocusOnPress: false
        activeFocusOnTab: false
        leftPadding: 12
        rightPadding: 12
        topPadding: 6
        bottomPadding: 6
        font.pixelSize: 13
        color: Theme.textColor
        background: Rectangle {
            radius: 4
            color: "#14FFFFFF"
        }
    }
}
