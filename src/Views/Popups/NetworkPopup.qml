import QtQuick
import HALVORADESK

// The connection status: the path from the user through the router to the
// service's server and to the rental PCs, the live latency of both links, and
// what the NAT test found. The view model runs while the popup is shown.
Item {
    id: popup

    readonly property string title: "Trạng thái kết nối"
    readonly property bool shown: popup.Window.window !== null && popup.Window.window.visible

    objectName: "networkPopup"
    width: 600
    height: 380
    onShownChanged: popup.shown ? vm.load() : vm.unload()
    Component.onCompleted: if (popup.shown) vm.load()

    NetworkPopupViewModel {
        id: vm
        objectName: "networkPopupViewModel"
    }

    Item {
        id: diagram
        objectName: "networkDiagram"
        width: 500
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.bottom: notes.top
        anchors.bottomMargin: 24

        NetworkNode {
            objectName: "userPanel"
            x: 40
            y: 120
            glyph: Icons.devices
            label: "[Bạn]"
        }
        NetworkNode {
            x: 120
            y: 120
            glyph: Icons.gateway
            label: "[Router: NAT]"
            labelColor: Theme.textColor
        }
        Rectangle {
            x: 96 - 1.5
            y: 140 - 1.5
            width: 130 - 96 + 3
            height: 3
            radius: 1.5
            color: "#808080"
        }
        NetworkNode {
            objectName: "serverPanel"
            x: 390
            y: 60
            glyph: Icons.server
            label: "[Máy chủ]"
        }
        NetworkNode {
            objectName: "cloudPanel"
            x: 380
            y: 200
            glyph: Icons.cloudPc
            label: "[Cloud PC, VN]"
        }
        DottedLink {
            x1: 200
            y1: 130
            x2: 390
            y2: 80
            color: "#A9A9A9"
        }
        DottedLink {
            x1: 200
            y1: 150
            x2: 400
            y2: 220
            color: "#CD5C5C"
        }
        LatencyLabel {
            objectName: "serverPing"
            x: 270
            y: 90
            text: vm.ServerPingValue
            textColor: vm.ServerPingColor
        }
        LatencyLabel {
            objectName: "hostPing"
            x: 270
            y: 170
            text: vm.HostPingValue
            textColor: vm.HostPingColor
        }
    }

    Item {
        id: notes
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 24
        height: lines.implicitHeight + 4

        Rectangle {
            width: 4
            height: parent.height
            color: "#444444"
        }
        Column {
            id: lines
            x: 4 + 12
            y: 2
            width: parent.width - x
            Text {
                objectName: "natTypeInfo"
                width: parent.width
                wrapMode: Text.Wrap
                text: vm.NatTypeInfo
                textFormat: Text.PlainText
                font.pixelSize: 13
                color: "#D3D3D3"
            }
            Text {
                objectName: "connectionInfo"
                width: parent.width
                wrapMode: Text.Wrap
                text: vm.ConnectionInfo
                textFormat: Text.PlainText
                font.pixelSize: 13
                color: "#D3D3D3"
            }
        }
    }
}
