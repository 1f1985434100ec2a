import QtQuick
import HALVORADESK

// The remote view: the connecting screen while an attempt runs, then the
// native video view. Its state is the RemoteView controller's
// (RemoteViewController) and the in-stream view model's.
Rectangle {
    id: root

    objectName: "remoteView"
    color: "black"
    visible: RemoteViewController.Visible

    Image {
        anchors.fill: parent
        source: "qrc:/qt/qml/HALVORADESK/Assets/img/desktop-blur.png"
        fillMode: Image.PreserveAspectCrop
        opacity: 0.7
        visible: RemoteViewModel.Connecting
    }

    Column {
        objectName: "connectingScreen"
        anchors.centerIn: parent
        spacing: 16
        visible: RemoteViewModel.Connecting

        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 8
            topPadding: 72
            bottomPadding: 24

            ProgressRing {
                width: 12
                height: 12
                strokeWidth: 2
                value: 72
                indeterminate: RemoteViewModel.Connecting
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                objectName: "hintText"
                text: RemoteViewModel.HintText.length > 0 ? RemoteViewModel.HintText : "Đang kết nối..."
                textFormat: Text.PlainText
                font.pixelSize: 16
                color: "white"
            }
        }

        Column {
            spacing: 8
            KeyHint {
                keys: "Ctrl Alt F"
                action: "để bật toàn màn hình"
            }
            KeyHint {
                keys: "Ctrl Alt X"
                action: "để mở menu tổng"
            }
        }
    }

    RemoteViewport {
        objectName: "View"
        anchors.fill: parent
        visible: RemoteViewModel.Connected
    }
}
