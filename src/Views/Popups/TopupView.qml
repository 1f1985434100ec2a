import QtQuick
import HALVORADESK

// The top-up popup: how much to pay (five presets or an own amount), the
// running promotion, and how to pay: a VietQR code for the amount or the bank
// details to transfer by hand. Every opening has its own view model, which
// fetches the details once.
Item {
    id: popup

    readonly property string title: "Nạp Tiền"
    readonly property TopupViewModel viewModel: vm

    objectName: "topupView"
    width: 450
    height: 660

    TopupViewModel {
        id: vm
    }

    Component.onCompleted: vm.Load()

    Column {
        x: 24
        y: 16
        width: popup.width - 48
        spacing: 12

        // How much.
        Column {
            width: parent.width
            spacing: 12

            Text {
                text: "Bạn nạp bao nhiêu?"
                textFormat: Text.PlainText
                font.pixelSize: 14
                color: "#D3D3D3"
            }
            Grid {
                objectName: "topupPricingButtons"
                width: 400
                columns: 3
                columnSpacing: 20
                rowSpacing: 8

                TopupAmountButton {
                    viewModel: vm
                    amount: 10000
                }
                TopupAmountButton {
                    viewModel: vm
                    amount: 20000
                }
                TopupAmountButton {
                    viewModel: vm
                    amount: 50000
                }
                TopupAmountButton {
                    viewModel: vm
                    amount: 100000
                }
                TopupAmountButton {
                    viewModel: vm
                    amount: 200000
                }
                TopupCustomBox {
                    viewModel: vm
                }
            }
            Text {
                anchors.right: parent.right
                anchors.rightMargin: 12
                topPadding: -8
                text: "Tối thiểu 10.000 (đ)"
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: "#A9A9A9"
            }
            Column {
                objectName: "topupPromotion"
                width: parent.width
                visible: vm.HasBonus

                Text {
                    objectName: "topupPromotionText"
                    width: parent.width
                    text: vm.PromotionText
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    font.pixelSize: 13
                    color: "#D3D3D3"
                }
                Text {
                    objectName: "topupTotal"
                    width: parent.width
                    text: vm.TotalText
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    font.pixelSize: 18
                    font.weight: Font.DemiBold
                    color: "#F5F5F5"
                }
            }
        }

        // How to pay.
        Column {
            width: parent.width
            spacing: 12

            Text {
                text: "Thanh toán"
                textFormat: Text.PlainText
                font.pixelSize: 14
                color: "#D3D3D3"
            }
            Rectangle {
                width: 400
                height: 40
                radius: 4
                color: "#11000000"

                TopupMethodButton {
                    objectName: "topupMethodQr"
                    x: 4
                    y: 4
                    width: (parent.width - 12) / 2
                    glyph: Icons.qrCode
                    text: "Quét QR"
                    highlighted: !vm.IsManualPayment
                    onClicked: vm.SwitchMethod(false)
                }
                TopupMethodButton {
                    objectName: "topupMethodManual"
                    x: parent.width / 2 + 2
                    y: 4
                    width: (parent.width - 12) / 2
                    glyph: Icons.payment
                    text: "Chuyển khoản"
                    highlighted: vm.IsManualPayment
                    onClicked: vm.SwitchMethod(true)
                }
            }
            Item {
                width: parent.width
                height: 280

                Column {
                    objectName: "topupQrPanel"
                    width: parent.width
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 16
                    visible: !vm.IsManualPayment

                    TopupCodeArea {
                        anchors.horizontalCenter: parent.horizontalCenter
                        viewModel: vm
                    }
                    Text {
                        objectName: "topupHint"
                        width: parent.width
                        text: vm.HintText
                        textFormat: Text.PlainText
                        horizontalAlignment: Text.AlignHCenter
                        font.pixelSize: 13
                        color: "#D3D3D3"
                    }
                }
                TopupManualPanel {
                    objectName: "topupManualPanel"
                    width: parent.width
                    anchors.verticalCenter: parent.verticalCenter
                    visible: vm.IsManualPayment
                    viewModel: vm
                }
            }
            Item {
                width: parent.width
                height: note.height

                Rectangle {
                    x: 4
                    width: 4
                    height: parent.height
                    color: "#444444"
                }
                Column {
                    id: note
                    x: 4 + 4 + 12
                    width: parent.width - x - 4
                    Text {
                        text: "Tiền sẽ được cộng tự động sau 1 phút."
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        color: "#A9A9A9"
                    }
                    Text {
                        text: "Gửi bill vào kênh hỗ trợ nếu quên ghi nội dung."
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        color: "#A9A9A9"
                    }
                }
            }
        }
    }
}
