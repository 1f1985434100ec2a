import QtQuick
import QtQuick.Controls
import HALVORADESK

// A combo box whose entries are plain text (device and controller names come
// from outside). It shows value and reports the user's choice through
// edited on activation only, so the view model's notification never loops.
ComboBox {
    id: control

    property int value: -1
    // Set where the entries come from outside and may be longer than the box.
    property bool mayElide: false
    signal edited(int index)

    focusPolicy: Qt.NoFocus
    currentIndex: control.value
    onActivated: index => {
        control.edited(index);
        control.currentIndex = Qt.binding(() => control.value);
    }
    // The style's padding already keeps the arrow's room on the right.
    contentItem: Text {
        // Names from outside (devices, decoders) may be long; the program's
        // own entries fit.
        property bool mayElide: control.mayElide
        leftPadding: 10
        rightPadding: 4
        text: control.displayText
        textFormat: Text.PlainText
        font.pixelSize: 14
        // A value a little too long shrinks a point or two before it is cut.
        fontSizeMode: Text.HorizontalFit
        minimumPixelSize: 12
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
        color: control.enabled ? Theme.textColor : "#808080"
    }
    delegate: ItemDelegate {
        id: entry

        required property int index
        required property var modelData

        width: entry.ListView.view ? entry.ListView.view.width : 100
        highlighted: entry.ListView.isCurrentItem
        contentItem: Text {
            text: entry.modelData
            textFormat: Text.PlainText
            font.pixelSize: 14
            elide: Text.ElideRight
            color: Theme.textColor
        }
    }
}
