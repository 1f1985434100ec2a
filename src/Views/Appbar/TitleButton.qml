import QtQuick
import HALVORADESK

// The application icon and the window title; opens the settings menu.
Rectangle {
    id: button

    width: content.implicitWidth + 16
    color: area.containsMouse ? "#1AFFFFFF" : "transparent"

    Row {
        id: content
        x: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        Image {
            asynchronous: true
            width: 16
            height: 16
            anchors.verticalCenter: parent.verticalCenter
            // Read after the window's first frame, as the sign-in screen's
            // banner is: nothing on the way to that frame reads a picture.
            source: Shell.firstFrameDrawn ? "qrc:/qt/qml/HALVORADESK/Assets/icon.svg" : ""
            sourceSize.width: 32
            sourceSize.height: 32
        }
        Text {
            objectName: "titleText"
            anchors.verticalCenter: parent.verticalCenter
            rightPadding: 4
            text: MainViewModel.Title
            textFormat: Text.PlainText
            font.pixelSize: 13
            color: Theme.textColor
        }
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: AppbarActions.openMainMenu()
    }
}
