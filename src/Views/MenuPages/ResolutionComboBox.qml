import QtQuick
import QtQuick.Controls
import HALVORADESK

// The resolution chooser: each row "W × H" with its badge (2K, 4K ...) when
// the preset has one. value and edited as PlainComboBox.
ComboBox {
    id: control

    property int value: -1
    signal edited(int index)

    focusPolicy: Qt.NoFocus
    currentIndex: control.value
    displayText: control.currentIndex >= 0 && control.currentIndex < control.count
                 ? control.model[control.currentIndex].Width + " × " + control.model[control.currentIndex].Height : ""
    onActivated: index => {
        control.edited(index);
        control.currentIndex = Qt.binding(() => control.value);
    }
    // The style's padding already keeps the arrow's room on the right.
    contentItem: Text {
        leftPadding: 10
        rightPadding: 4
        text: control.displayText
        textFormat: Text.PlainText
        font.pixelSize: 14
        verticalAlignment: Text.AlignVCenter
        color: control.enabled ? Theme.textColor : "#808080"
    }
    delegate: ItemDelegate {
        id: entry

        required property int index
        required property var modelData

        width: entry.ListView.view ? entry.ListView.view.width : 100
        highlighted: entry.ListView.isCurrentItem
        contentItem: Item {
            implicitHeight: 24
            Text {
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                text: entry.modelData.Width + " × " + entry.modelData.Height
                textFormat: Text.PlainText
                font.pixelSize: 14
                color: Theme.textColor
            }
            Rectangle {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: entry.modelData.HasLabel
                width: 32
                height: 18
                radius: 3
                color: Theme.badgeColor
                Text {
                    anchors.centerIn: parent
                    text: entry.modelData.Label
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    color: Theme.textColor
                }
            }
        }
    }
}
