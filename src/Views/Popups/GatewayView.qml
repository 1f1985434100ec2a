import QtQuick
import QtQuick.Controls
import HALVORADESK

// The gateway chooser: a provider, then one of its gateways, sent to the
// remote PC by "Đổi Ngay". Texts from the service are shown as plain text.
Item {
    id: popup

    readonly property string title: "Đổi đường truyền"
    readonly property var hostWindow: Window.window
    property bool loadStarted: false

    objectName: "gatewayView"
    width: 630
    height: 300

    function startLoad() {
        if (popup.loadStarted || !popup.hostWindow)
            return;
        popup.loadStarted = true;
        vm.load(popup.hostWindow);
    }

    onHostWindowChanged: popup.startLoad()
    Component.onCompleted: popup.startLoad()

    GatewayViewModel {
        id: vm
    }

    Row {
        anchors.fill: parent
        anchors.margins: 32
        spacing: 32

        Column {
            spacing: 8
            Text {
                text: "Chọn nhà mạng"
                font.weight: Font.DemiBold
                color: "#D3D3D3"
            }
            Grid {
                columns: 2
                rowSpacing: 12
                columnSpacing: 12
                Button {
                    id: fptButton
                    objectName: "isp_fpt"
                    width: 136
                    height: 100
                    padding: 0
                    focusPolicy: Qt.NoFocus
                    checked: vm.SelectedISP === "fpt"
                    enabled: vm.SelectedISP !== "fpt"
                    onClicked: vm.selectISP("fpt")
                    background: Rectangle {
                        radius: 4
                        color: fptButton.checked ? Theme.accentColor2 : (fptButton.hovered ? "#3A3A3A" : "#2D2D2D")
                    }
                    contentItem: Column {
                        spacing: 12
                        Item { width: 1; height: 10 }
                        Image {
                            asynchronous: true
                            anchors.horizontalCenter: parent.horizontalCenter
                            height: 36
                            fillMode: Image.PreserveAspectFit
                            source: "qrc:/qt/qml/HALVORADESK/Assets/img/isp_logo/fpt.svg"
                            sourceSize.height: 72
                        }
                        Text {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: "FPT Telecom"
                            font.weight: Font.DemiBold
                            color: fptButton.checked ? "white" : "#D3D3D3"
                        }
                    }
                }
                Button {
                    id: vnptButton
                    objectName: "isp_vnpt"
                    width: 136
                    height: 100
                    padding: 0
                    focusPolicy: Qt.NoFocus
                    checked: vm.SelectedISP === "vnpt"
                    enabled: vm.SelectedISP !== "vnpt"
                    onClicked: vm.selectISP("vnpt")
                    background: Rectangle {
                        radius: 4
                        color: vnptButton.checked ? Theme.accentColor2 : (vnptButton.hovered ? "#3A3A3A" : "#2D2D2D")
                    }
                    contentItem: Column {
                        spacing: 12
                        Item { width: 1; height: 10 }
                        Image {
                            asynchronous: true
                            anchors.horizontalCenter: parent.horizontalCenter
                            height: 36
                            fillMode: Image.PreserveAspectFit
                            source: "qrc:/qt/qml/HALVORADESK/Assets/img/isp_logo/vnpt.svg"
                            sourceSize.height: 72
                        }
                        Text {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: "VNPT"
                            font.weight: Font.DemiBold
                            color: vnptButton.checked ? "white" : "#D3D3D3"
                        }
                    }
                }
                Button {
                    id: viettelButton
                    objectName: "isp_viettel"
                    width: 136
                    height: 100
                    padding: 0
                    focusPolicy: Qt.NoFocus
                    checked: vm.SelectedISP === "viettel"
                    enabled: vm.SelectedISP !== "viettel"
                    onClicked: vm.selectISP("viettel")
                    background: Rectangle {
                        radius: 4
                        color: viettelButton.checked ? Theme.accentColor2 : (viettelButton.hovered ? "#3A3A3A" : "#2D2D2D")
                    }
                    contentItem: Column {
                        spacing: 12
                        Item { width: 1; height: 10 }
                        Image {
                            asynchronous: true
                            anchors.horizontalCenter: parent.horizontalCenter
                            height: 36
                            fillMode: Image.PreserveAspectFit
                            source: "qrc:/qt/qml/HALVORADESK/Assets/img/isp_logo/viettel.svg"
                            sourceSize.height: 72
                        }
                        Text {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: "Viettel"
                            font.weight: Font.DemiBold
                            color: viettelButton.checked ? "white" : "#D3D3D3"
                        }
                    }
                }
            }
        }

        Column {
            width: parent.width - 284 - 32
            height: parent.height
            spacing: 8

            Text {
                text: "Chọn đường truyền"
                font.weight: Font.DemiBold
                color: "#D3D3D3"
            }
            ComboBox {
                id: gateways
                objectName: "gatewayCombo"
                width: parent.width
                model: vm.GatewayList
                enabled: vm.HasGatewayList
                currentIndex: vm.SelectedIndex
                onActivated: index => vm.SelectedGateway = vm.GatewayList[index]
            }
            Text {
                objectName: "currentGateway"
                width: parent.width
                text: vm.CurrentText
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignRight
                color: "#A9A9A9"
                font.pixelSize: 13
                rightPadding: 8
            }
            Rectangle {
                width: parent.width
                height: notice.implicitHeight + 24
                radius: 6
                color: "#282828"
                Row {
                    id: notice
                    x: 12
                    y: 12
                    spacing: 8
                    IconGlyph {
                        text: Icons.warning
                        color: "#FFCC00"
                        font.pixelSize: 16
                    }
                    Text {
                        width: gateways.width - 60
                        text: "Đổi mạng sẽ làm mất kết nối một lúc."
                        wrapMode: Text.Wrap
                        color: "#FFCC00"
                        font.pixelSize: 12
                    }
                }
            }
            Row {
                width: parent.width
                spacing: 12
                Button {
                    objectName: "cancelButton"
                    width: (parent.width - 12) / 2
                    text: "Hủy"
                    onClicked: {
                        if (popup.hostWindow)
                            popup.hostWindow.close();
                    }
                }
                AccentButton {
                    objectName: "applyButton"
                    width: (parent.width - 12) / 2
                    text: "Đổi Ngay"
                    enabled: vm.CanApply
                    onClicked: vm.applyChange()
                }
            }
        }
    }
}
