import QtQuick
import HALVORADESK

// The tip's and the toast's small windows over the main window (see
// MainWindow.qml for their warm-up, which the host drives).
Item {
    id: layers

    required property MainWindow host

    FloatingLayer {
        objectName: "tipLayer"
        host: layers.host
        warming: layers.host.warmingLayers
        warmShown: layers.host.warmShown
        x: layers.host.warmingLayers ? layers.host.x : layers.host.x + (layers.host.width - width) / 2
        y: layers.host.warmingLayers ? layers.host.y : layers.host.y + layers.host.height - 120 - height
        TipView {
            objectName: "tip"
            visible: layers.host.warmingLayers || (MainViewModel.Remoting && Shell.notices.tipVisible)
            text: Shell.notices.tipText
        }
    }

    FloatingLayer {
        objectName: "toastLayer"
        host: layers.host
        warming: layers.host.warmingLayers
        warmShown: layers.host.warmShown
        x: layers.host.warmingLayers ? layers.host.x : layers.host.x + layers.host.width - 20 - width
        y: layers.host.warmingLayers ? layers.host.y : layers.host.y + layers.host.height - 30 - height
        ToastView {
            objectName: "toast"
            visible: layers.host.warmingLayers || (MainViewModel.Remoting && Shell.notices.toastVisible)
            title: layers.host.warmingLayers ? "Nạp tiền" : Shell.notices.toastTitle
            text: layers.host.warmingLayers ? "Phiên của bạn sắp hết thời gian." : Shell.notices.toastText
            duration: Shell.notices.toastDuration
            serial: Shell.notices.toastSerial
            onCloseClicked: Shell.notices.hideToast()
        }
    }
}
