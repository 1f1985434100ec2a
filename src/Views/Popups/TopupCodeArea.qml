import QtQuick
import HALVORADESK

// The code area of the top-up popup, 220 x 220: the VietQR code for the
// amount once the details are there; before that a progress ring; after a
// failed fetch the message and "Thử lại"; in place of a code that must not
// or cannot be drawn, the reason.
Item {
    id: area

    required property TopupViewModel viewModel
    readonly property bool loading: area.viewModel.Status === TopupViewModel.Loading
    readonly property bool failed: area.viewModel.Status === TopupViewModel.Failed

    width: 220
    height: 220

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: "#0DFFFFFF"
        border.width: 1
        border.color: "#1AFFFFFF"
        visible: !qr.visible
    }
    QrCodeItem {
        id: qr
        objectName: "topupQrCode"
        anchors.fill: parent
        text: area.viewModel.Payload
        visible: qr.text.length > 0
    }
    ProgressRing {
        objectName: "topupLoading"
        anchors.centerIn: parent
        width: 48
        height: 48
        indeterminate: true
        visible: area.loading
    }
    Column {
        objectName: "topupFailure"
        anchors.centerIn: parent
        width: parent.width - 32
        spacing: 12
        visible: area.failed

        Text {
            width: parent.width
            text: area.viewModel.StatusText
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 13
            color: "#D3D3D3"
        }
        AccentButton {
            objectName: "topupRetry"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Thử lại"
            onClicked: area.viewModel.Retry()
        }
    }
    Text {
        objectName: "topupCodeMessage"
        anchors.centerIn: parent
        width: parent.width - 32
        visible: !area.loading && !area.failed && !qr.visible
        text: area.viewModel.CodeMessage
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        horizontalAlignment: Text.AlignHCenter
        font.pixelSize: 13
        color: "#D3D3D3"
    }
}
