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
        asynchronous: true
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
            topPadding: 72
            bottomPadding: 24

            // The ring's place collapses to nothing (12 wide, pulled 14 to the
            // left), so only the 8 of spacing stands before the text, and the
            // ring sits in the middle of the 14 it was pulled over, 2 low of
            // the row's top: it hangs left of the centred text, 9 before it.
            Item {
                width: 8
                height: hint.height
                ProgressRing {
                    objectName: "connectingRing"
                    x: -14 + (14 - width) / 2
                    y: (parent.height - height) / 2 + 1
                    width: 12
                    height: 12
                    strokeWidth: 2
                    value: 72
                    indeterminate: RemoteViewModel.Connecting
                }
            }
            Text {
                id: hint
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
