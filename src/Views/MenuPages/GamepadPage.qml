import QtQuick
import QtQuick.Layouts
import HALVORADESK

// The gamepad page: a hint until a controller reports, then the live test
// panel; below, the three forwarding switches. Shown, it becomes the test
// listener; leaving it stops the library's reports.
Item {
    id: page

    readonly property GamepadViewModel vm: GamepadViewModel {}

    objectName: "gamepadPage"
    width: parent ? parent.width : 700
    implicitHeight: 12 + 400 + switches.implicitHeight + 24 + 12 + 12
    Component.onCompleted: page.vm.Load()
    Component.onDestruction: page.vm.Unload()

    Column {
        objectName: "gamepadHint"
        x: 24
        y: 12 + (400 - height) / 2
        width: page.width - 48
        spacing: 12
        visible: !page.vm.Connected

        IconGlyph {
            anchors.horizontalCenter: parent.horizontalCenter
            text: MenuIcons.controllerError
            font.pixelSize: 48
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            horizontalAlignment: Text.AlignHCenter
            text: "Kết nối tay cầm chơi game\rvà nhấn các nút để test tín hiệu."
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: "#DDFFFFFF"
        }
        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            topPadding: 24
            spacing: 4
            Repeater {
                model: [
                    { glyph: MenuIcons.checkCircle, text: "Cắm trực tiếp USB hoặc kết nối không dây" },
                    { glyph: MenuIcons.checkCircle, text: "Tín hiệu được chuyển thành tay cầm Xbox" },
                    { glyph: MenuIcons.circleHint, text: "Không hỗ trợ các tính năng đặc biệt" }
                ]
                delegate: Row {
                    id: line

                    required property var modelData

                    IconGlyph {
                        width: 36
                        horizontalAlignment: Text.AlignLeft
                        text: line.modelData.glyph
                    }
                    Text {
                        text: line.modelData.text
                        textFormat: Text.PlainText
                        font.pixelSize: 13
                        color: Theme.textColor
                    }
                }
            }
        }
    }

    GamepadPanel {
        objectName: "gamepadPanel"
        x: 24
        y: 12
        width: page.width - 48
        vm: page.vm
        visible: page.vm.Connected
        enabled: page.vm.Enabled
    }

    RowLayout {
        id: switches
        x: 24 + 16
        y: 12 + 400 + 24
        spacing: 24

        BoundCheckBox {
            objectName: "pauseCheckBox"
            text: "Tạm dừng tay cầm"
            value: !page.vm.Enabled
            onEdited: v => page.vm.Enabled = !v
        }
        Rectangle {
            Layout.fillHeight: true
            implicitWidth: 1
            color: "#22FFFFFF"
        }
        BoundCheckBox {
            objectName: "rumbleCheckBox"
            text: "Phản hồi rung"
            enabled: page.vm.Enabled
            value: page.vm.AllowRumble
            onEdited: v => page.vm.AllowRumble = v
        }
        Rectangle {
            Layout.fillHeight: true
            implicitWidth: 1
            color: "#22FFFFFF"
        }
        BoundCheckBox {
            objectName: "swapCheckBox"
            text: "Hoán đổi cặp nút A/B và X/Y"
            enabled: page.vm.Enabled
            value: page.vm.SwapABXY
            onEdited: v => page.vm.SwapABXY = v
        }
    }
}
