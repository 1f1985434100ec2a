import QtQuick
import HALVORADESK

// The first screen: the start-up update check with its status text, the
// moving dots (later the percentage) and the progress bar. The controller
// clears MainViewModel.NeedUpdate when the check has ended.
Item {
    id: root

    readonly property SplashController controller: splash
    property bool started: false

    // Once the screen is in a window: the check starts once per loading.
    function start() {
        if (root.started || root.Window.window === null)
            return;
        root.started = true;
        splash.Load();
    }

    objectName: "SplashView"
    Component.onCompleted: root.start()
    Component.onDestruction: splash.Unload()
    Window.onWindowChanged: root.start()

    SplashController {
        id: splash
    }

    Image {
        objectName: "xBanner"
        asynchronous: true
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.verticalCenter: parent.verticalCenter
        anchors.verticalCenterOffset: -30
        height: 90
        sourceSize.height: 90
        fillMode: Image.PreserveAspectFit
        // Read once the window's first frame is out, as the window's picture
        // is: read in the background, it could not count on being in that
        // frame anyway, and reading it (the SVG reader, the bold face) would
        // only compete with making the screen.
        source: Shell.firstFrameDrawn ? "qrc:/qt/qml/HALVORADESK/Assets/img/banner.svg" : ""
    }

    Column {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.verticalCenter: parent.verticalCenter
        anchors.verticalCenterOffset: 70
        spacing: 8

        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            Text {
                objectName: "xText"
                text: splash.Text
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: Theme.textColor
            }
            Text {
                text: " "
                font.pixelSize: 12
            }
            Text {
                objectName: "xDots"
                // As wide as three dots, so the text beside them stays put.
                width: Math.max(implicitWidth, dotsMetrics.width)
                visible: splash.DotsVisible
                text: splash.Dots
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignLeft
                font.pixelSize: 12
                color: Theme.textColor

                TextMetrics {
                    id: dotsMetrics
                    font.pixelSize: 12
                    text: "..."
                }
            }
        }

        ThinProgressBar {
            objectName: "xProgress"
            width: 240
            height: 3
            visible: splash.ProgressVisible
            indeterminate: splash.Indeterminate
            from: 0
            to: 100
            value: splash.Progress
        }
    }
}
