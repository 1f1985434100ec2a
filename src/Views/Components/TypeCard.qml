import QtQuick
import HALVORADESK

// The card of one machine type. A click on an unselected card emits clicked;
// the selected card is full size, drawn on top and shows its button slot.
Item {
    id: card

    required property TypeCardModel model
    property bool selected: false
    readonly property alias buttonSlot: slot
    signal clicked()

    implicitWidth: 230
    implicitHeight: 380
    z: card.selected ? 1 : 0
    opacity: card.selected || card.enabled ? 1.0 : 0.3

    Rectangle {
        id: face
        objectName: "cardFace"
        anchors.fill: parent
        radius: 8
        color: card.model.background
        scale: card.selected ? 1.0 : 0.85
        Behavior on scale { NumberAnimation { duration: 150 } }

        Rectangle {
            anchors.fill: parent
            radius: 8
            color: "transparent"
            border.width: 1
            border.color: hover.hovered && !card.selected ? "#FFFFFF" : Theme.mainBorderTop
        }

        Column {
            x: 12
            y: 20
            width: parent.width - 24
            spacing: 12

            Text {
                objectName: "cardName"
                width: parent.width
                text: card.model.name
                textFormat: Text.PlainText
                font.pixelSize: 20
                font.weight: Font.DemiBold
                color: "#FFFFFF"
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
            // The tier tag beside the struck-through price, above the price:
            // neither covers the other however long the price.
            Row {
                objectName: "cardTagRow"
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 8
                visible: tagBox.visible || baseCost.visible
                Rectangle {
                    id: tagBox
                    objectName: "cardTag"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: card.model.premiumTag.length > 0 && card.model.tagOpacity > 0
                    radius: 4
                    color: Theme.accentColor2
                    width: Math.max(52, tag.implicitWidth) + 12
                    height: tag.implicitHeight + 8
                    Text {
                        id: tag
                        anchors.centerIn: parent
                        text: card.model.premiumTag
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                        color: Theme.textColor
                    }
                }
                Text {
                    id: baseCost
                    objectName: "cardBaseCost"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: card.model.baseCostVisible
                    text: card.model.baseCost
                    textFormat: Text.PlainText
                    font.pixelSize: 16
                    font.strikeout: true
                    color: Theme.dimTextColor
                }
            }
            Row {
                id: price
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 4
                Text {
                    objectName: "cardCost"
                    text: card.model.cost
                    textFormat: Text.PlainText
                    font.pixelSize: 32 + card.model.costFontDelta
                    font.weight: Font.DemiBold
                    color: "#FFFFFF"
                }
                Text {
                    objectName: "cardUnit"
                    anchors.verticalCenter: parent.verticalCenter
                    text: card.model.unit
                    textFormat: Text.PlainText
                    font.pixelSize: 18 - card.model.costFontDelta
                    color: Theme.dimTextColor
                }
            }
            Text {
                width: parent.width
                text: card.model.description
                textFormat: Text.PlainText
                font.pixelSize: 14
                color: "#DDDDDD"
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
            }
        }

        Column {
            anchors.bottom: slot.top
            anchors.bottomMargin: 16
            anchors.horizontalCenter: parent.horizontalCenter
            width: parent.width - 24
            spacing: 4
            Text {
                text: "Cấu hình máy"
                font.pixelSize: 12
                color: Theme.dimTextColor
                bottomPadding: 4
            }
            HardwareLine { width: parent.width; icon: "qrc:/qt/qml/HALVORADESK/Assets/img/icons/cpu.svg"; text: card.model.cpu }
            HardwareLine {
                objectName: "cardGpu"
                width: parent.width
                icon: card.model.secondGpuIcon ? "qrc:/qt/qml/HALVORADESK/Assets/img/icons/gpu2.svg"
                                               : "qrc:/qt/qml/HALVORADESK/Assets/img/icons/gpu.svg"
                text: card.model.gpu
            }
            HardwareLine { width: parent.width; icon: "qrc:/qt/qml/HALVORADESK/Assets/img/icons/ram.svg"; text: card.model.ram }
        }

        Item {
            id: slot
            objectName: "buttonSlot"
            anchors.bottom: parent.bottom
            anchors.horizontalCenter: parent.horizontalCenter
            width: parent.width - 24
            height: 34
            visible: card.selected
        }
    }

    HoverHandler {
        id: hover
    }
    TapHandler {
        onTapped: if (!card.selected) card.clicked()
    }
}
