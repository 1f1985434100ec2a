pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import HALVORADESK

// The rental screen: one card per machine type in a carousel that keeps the
// selected card centred, a dot per card, the rent button inside the selected
// card; while queued, the queue clock, the position and the cancel button.
Item {
    id: root
    objectName: "RentalView"

    readonly property RentalViewModel viewModel: vm

    RentalViewModel {
        id: vm
    }

    Component.onCompleted: {
        vm.load()
        vm.ReloadCommand.execute()
    }
    Component.onDestruction: vm.unload()

    // From the cells' widths rather than their positions, which the row lays
    // out only before the next frame (a resize re-centres before that).
    function centerOffset(index) {
        const card = cards.itemAt(index)
        if (!card)
            return scroller.contentX
        let before = cardStack.leftPadding
        let total = cardStack.leftPadding + cardStack.rightPadding
        for (let i = 0; i < cards.count; ++i) {
            const w = cards.itemAt(i).width
            if (i < index)
                before += w
            total += w
        }
        const target = before + card.width / 2 - scroller.width / 2
        return Math.max(0, Math.min(target, Math.max(0, total - scroller.width)))
    }

    // How much of a card shows at a horizontal position in the carousel: the
    // sides fade out over a quarter of its width each (fully shown in the
    // middle half). Each card takes the value at its centre as its opacity,
    // so the cards fade over whatever lies behind and every renderer draws it
    // (no mask, no shader: the software renderer has neither).
    function sideFade(x) {
        const zone = scroller.width / 4
        if (zone <= 0)
            return 1
        return Math.max(0, Math.min(1, Math.min(x, scroller.width - x) / zone))
    }

    // The button slot of a card cell of the repeater.
    function buttonSlotOf(cell) {
        return cell.buttonSlot
    }

    function selectCard(index, animate) {
        if (vm.InQueue || vm.Preparing || index < 0 || index >= cards.count)
            return
        // A newer animation is the latest before the running one is cut
        // short; a selection without animation cuts it short and leaves it
        // the latest, so its end still gives the rent button back.
        const animation = animate ? vm.beginCardAnimation() : 0
        scrollAnimation.stop()
        vm.SelectedIndex = index
        const slotOwner = cards.itemAt(index)
        if (slotOwner)
            rentButton.parent = root.buttonSlotOf(slotOwner)
        const target = root.centerOffset(index)
        if (animate) {
            scrollAnimation.serial = animation
            scrollAnimation.from = scroller.contentX
            scrollAnimation.to = target
            scrollAnimation.start()
        } else {
            scroller.contentX = target
        }
    }

    Connections {
        target: vm
        function onTypesRebuilt() {
            rentButton.parent = rentArea
            firstSelection.restart()
        }
    }

    Timer {
        id: firstSelection
        interval: 100
        onTriggered: root.selectCard(cards.count > 2 ? 1 : 0, true)
    }

    Column {
        id: header
        anchors.top: parent.top
        anchors.topMargin: 24
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 0

        Text {
            objectName: "rentalHeading"
            anchors.horizontalCenter: parent.horizontalCenter
            bottomPadding: 12
            text: vm.InQueue ? "Bạn đang trong hàng chờ, sẽ nhanh thôi!  (⌐_⌐)" : "Bạn muốn thuê loại cấu hình nào?   (¬‿¬)"
            font.pixelSize: 20
            color: "#F5F5F5"
            horizontalAlignment: Text.AlignHCenter
        }

        Row {
            objectName: "queueStatus"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: vm.InQueue
            spacing: 0
            IconGlyph {
                width: 64
                height: queueClock.height
                horizontalAlignment: Text.AlignRight
                topPadding: 3
                text: "\ue425"
                font.pixelSize: 18
                color: "#D3D3D3"
            }
            Text {
                id: queueClock
                objectName: "queueClock"
                leftPadding: 12
                rightPadding: 12
                text: vm.QueuedTime
                font.pixelSize: 24
                color: "#D3D3D3"
            }
            Row {
                width: 64
                height: queueClock.height
                spacing: 8
                IconGlyph {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "\ue7fb"
                    font.pixelSize: 16
                    color: "#D3D3D3"
                }
                Text {
                    objectName: "queuePosition"
                    anchors.verticalCenter: parent.verticalCenter
                    text: vm.QueuePosition
                    textFormat: Text.PlainText
                    color: "#D3D3D3"
                }
            }
        }
    }

    Item {
        id: body
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        ProgressRing {
            objectName: "rentalLoading"
            anchors.centerIn: parent
            width: 32
            height: 32
            strokeWidth: 3
            indeterminate: true
            visible: vm.IsLoading
        }

        Column {
            objectName: "rentalFailure"
            anchors.centerIn: parent
            spacing: 12
            visible: vm.LoadFailed && !vm.IsLoading
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Không tải được dữ liệu từ máy chủ, vui lòng thử lại."
                color: "#D3D3D3"
                font.pixelSize: 14
            }
            AccentButton {
                objectName: "retryButton"
                anchors.horizontalCenter: parent.horizontalCenter
                focusPolicy: Qt.NoFocus
                text: "Thử lại"
                enabled: vm.ReloadCommand.canExecute && !vm.ReloadCommand.running
                onClicked: vm.ReloadCommand.execute()
            }
        }

        Flickable {
            id: scroller
            objectName: "cardScroller"
            anchors.fill: parent
            anchors.bottomMargin: 16
            visible: !vm.IsLoading
            enabled: !vm.InQueue
            interactive: false
            clip: true
            contentWidth: cardStack.width
            contentHeight: height
            // How much of a card's height the carousel has room for.
            readonly property real cardFit: Math.min(1, height / 380)
            onWidthChanged: {
                if (width > 0 && cards.count > 0)
                    recentre.restart()
            }

            // After the resize has been handled everywhere, without animation.
            Timer {
                id: recentre
                interval: 0
                onTriggered: root.selectCard(vm.SelectedIndex, false)
            }

            Row {
                id: cardStack
                objectName: "cardStack"
                leftPadding: scroller.width / 2
                rightPadding: scroller.width / 2
                anchors.verticalCenter: parent.verticalCenter
                spacing: 0
                Repeater {
                    id: cards
                    model: vm.Types
                    delegate: Item {
                        id: cardCell
                        required property var modelData
                        required property int index
                        readonly property alias buttonSlot: card.buttonSlot
                        width: (card.width + 32) * scroller.cardFit
                        height: card.height * scroller.cardFit
                        opacity: root.sideFade(cardCell.x + cardCell.width / 2 - scroller.contentX)
                        TypeCard {
                            id: card
                            objectName: "typeCard" + cardCell.index
                            x: 16 * scroller.cardFit
                            // A short window shrinks the cards rather than cut
                            // the selected one and its button.
                            scale: scroller.cardFit
                            transformOrigin: Item.TopLeft
                            model: cardCell.modelData
                            selected: cardCell.index === vm.SelectedIndex
                            onClicked: root.selectCard(cardCell.index, true)
                        }
                    }
                }
            }

            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.NoButton
                onWheel: function (wheel) {
                    wheel.accepted = true
                    if (!vm.InQueue)
                        root.selectCard(vm.SelectedIndex + (wheel.angleDelta.y > 0 ? -1 : 1), true)
                }
            }

            NumberAnimation {
                id: scrollAnimation
                property int serial: 0
                target: scroller
                property: "contentX"
                duration: 300
                easing.type: Easing.OutCubic
                onRunningChanged: {
                    if (!running)
                        vm.cardAnimationEnded(serial)
                }
            }
        }

        Row {
            objectName: "dotStack"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            visible: !vm.IsLoading
            Repeater {
                model: vm.Types
                delegate: Item {
                    id: dot
                    required property int index
                    objectName: "dot" + dot.index
                    width: 18
                    height: 18
                    Rectangle {
                        anchors.centerIn: parent
                        width: 10
                        height: 10
                        radius: 5
                        color: dot.index === vm.SelectedIndex ? "#F5F5F5" : "#444444"
                    }
                    TapHandler {
                        onTapped: root.selectCard(dot.index, true)
                    }
                }
            }
        }

        Item {
            id: rentArea
            objectName: "rentArea"
            anchors.centerIn: parent
            anchors.verticalCenterOffset: 150
            width: 140
            height: 32
            visible: vm.CanRent

            AccentButton {
                id: rentButton
                objectName: "rentButton"
                anchors.centerIn: parent
                width: 140
                height: 32
                focusPolicy: Qt.NoFocus
                visible: !vm.InQueue && vm.CanRent
                enabled: !vm.JoinQueueCommand.running
                text: vm.Preparing ? "" : "THUÊ NGAY"
                onClicked: vm.JoinQueueCommand.execute()
            }
            Button {
                objectName: "cancelQueueButton"
                anchors.fill: parent
                focusPolicy: Qt.NoFocus
                visible: vm.InQueue
                enabled: !vm.CancelQueueCommand.running
                text: vm.Preparing ? "" : "Hủy"
                onClicked: vm.CancelQueueCommand.execute()
            }
            ProgressRing {
                anchors.centerIn: parent
                width: 20
                height: 20
                strokeWidth: 3
                indeterminate: true
                visible: vm.Preparing
            }
        }
    }
}
