import QtQuick
import QtQuick.Controls
import HALVORADESK

// The connect options of the session screen: the stream's decoder, size and
// frame rate (the shared video settings), automatic connect, the relay,
// keeping the machine awake, and the settings menu.
Popup {
    id: options
    property SessionScreenViewModel viewModel: null
    padding: 12
    background: Rectangle {
        color: "#1A1A1A"
        border.color: Theme.mainBorderTop
        radius: 4
    }

    Column {
        spacing: 8
        Text {
            text: "Bộ giải mã (decoder)"
            font.pixelSize: 12
            color: "#D3D3D3"
        }
        PlainComboBox {
            objectName: "optionsDecoderBox"
            width: 200
            enabled: VideoViewModel.DecoderSource.length > 0
            model: VideoViewModel.DecoderSource
            value: VideoViewModel.DecoderIndex
            onEdited: index => VideoViewModel.DecoderIndex = index
        }
        Text {
            text: "Độ phân giải"
            font.pixelSize: 12
            color: "#D3D3D3"
        }
        ResolutionComboBox {
            objectName: "optionsResolutionBox"
            width: 200
            model: VideoViewModel.ResolutionSource
            value: VideoViewModel.ResolutionIndex
            onEdited: index => VideoViewModel.ResolutionIndex = index
        }
        Text {
            text: "Khung hình"
            font.pixelSize: 12
            color: "#D3D3D3"
        }
        PlainComboBox {
            objectName: "optionsFrameRateBox"
            width: 200
            model: VideoViewModel.FrameRateSource
            value: VideoViewModel.FrameRateIndex
            onEdited: index => VideoViewModel.FrameRateIndex = index
        }
        CheckBox {
            objectName: "autoConnectBox"
            focusPolicy: Qt.NoFocus
            text: "Tự động kết nối"
            checked: options.viewModel ? options.viewModel.AutoConnect : false
            onToggled: if (options.viewModel) options.viewModel.AutoConnect = checked
        }
        CheckBox {
            objectName: "relayBox"
            focusPolicy: Qt.NoFocus
            text: "Sử dụng Relay"
            checked: NetworkPageViewModel.UseRelay
            onToggled: NetworkPageViewModel.UseRelay = checked
        }
        CheckBox {
            objectName: "keepAliveBox"
            focusPolicy: Qt.NoFocus
            text: "Treo máy"
            checked: SessionViewModel.KeepAlive
            onToggled: SessionViewModel.KeepAlive = checked
        }
        Button {
            objectName: "openMenuButton"
            width: 200
            focusPolicy: Qt.NoFocus
            contentItem: Row {
                spacing: 6
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Mở Menu tổng"
                    color: "#FFFFFF"
                }
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    color: Theme.badgeColor
                    radius: 3
                    width: 76
                    height: 20
                    Text {
                        anchors.centerIn: parent
                        text: "CTRL ALT X"
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                        color: "#FFFFFF"
                    }
                }
            }
            onClicked: {
                options.close()
                if (options.viewModel)
                    options.viewModel.openMainMenu()
            }
        }
    }
}
