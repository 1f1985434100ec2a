import QtQuick
import QtQuick.Window
import HALVORADESK

// The in-stream overlay: a small frameless window at the top centre of the
// main window while a stream runs in full screen (the video view would hide
// any item under it). Its rules live in OverlayViewModel.
Window {
    id: overlay

    objectName: "xOverlay"
    // The overlay is shown: a stream in full screen.
    property bool shown: MainViewModel.Remoting && MainViewModel.WindowFullscreen
    required property Window host

    // A small window's first showing stalls the UI thread once (see
    // MainWindow.qml): the overlay pays it soon after it is made, shown for
    // a moment as one pixel at the main window's corner, instead of when the
    // first stream goes to full screen. warming places the window, warmShown
    // then shows it, so that it never shows at its old place and size.
    property bool warming: false
    property bool warmShown: false
    property bool warm: false

    flags: Qt.Tool | Qt.FramelessWindowHint | Qt.WindowDoesNotAcceptFocus | Qt.WindowStaysOnTopHint
    color: "transparent"
    visible: overlay.warming ? overlay.warmShown : vm.PopupOpen
    width: overlay.warming ? 1 : bar.width
    height: overlay.warming ? 1 : 28
    x: overlay.warming ? overlay.host.x : overlay.host.x + (overlay.host.width - overlay.width) / 2
    y: overlay.host.y

    function warmUp() {
        if (overlay.warm || overlay.warming || warmStart.running || !overlay.host.visible)
            return;
        // The offscreen platform has no window to make: nothing to pay there.
        if (Qt.platform.pluginName === "offscreen")
            overlay.warm = true;
        else
            warmStart.start();
    }
    Component.onCompleted: overlay.warmUp()
    Connections {
        target: overlay.host
        function onVisibleChanged() {
            overlay.warmUp();
        }
    }
    Timer {
        id: warmStart
        interval: 300
        onTriggered: {
            // A stream already in full screen shows the overlay itself.
            if (vm.PopupOpen) {
                overlay.warm = true;
                return;
            }
            overlay.warming = true;
            overlay.warmShown = true;
            warmEnd.start();
        }
    }
    Timer {
        id: warmEnd
        interval: 300
        onTriggered: {
            overlay.warmShown = false;
            overlay.warming = false;
            overlay.warm = true;
        }
    }

    onVisibleChanged: {
        if (!overlay.visible)
            menu.close();
    }

    OverlayViewModel {
        id: vm
        objectName: "overlayModel"
    }
    Binding {
        target: vm
        property: "ViewVisible"
        value: overlay.shown
    }

    component Glyph: IconGlyph {
        font.pixelSize: 14
        color: "#D3D3D3"
        // A dark edge below and right, as a drop shadow of 1 px.
        style: Text.Raised
        styleColor: "#99000000"
    }
    component Figure: Text {
        font.pixelSize: 12
        font.weight: Font.Medium
        color: "#FFFFFF"
        textFormat: Text.PlainText
        anchors.verticalCenter: parent.verticalCenter
        style: Text.Raised
        styleColor: "#99000000"
    }

    Rectangle {
        id: bar
        objectName: "xContent"
        // The whole overlay dims in compact mode (on its content: not every
        // platform can dim a window).
        opacity: vm.Opacity
        width: row.implicitWidth
        height: 28
        color: vm.Compact ? "#55000000" : "#88000000"
        radius: 4

        Rectangle {
            // Square top corners: the bar hangs from the screen's edge.
            width: parent.width
            height: 4
            color: parent.color
        }

        Row {
            id: row
            height: parent.height
            spacing: 4

            Item {
                width: 36
                height: parent.height
                Image {
                    asynchronous: true
                    anchors.centerIn: parent
                    width: 16
                    height: 16
                    source: "qrc:/qt/qml/HALVORADESK/Assets/icon.svg"
                    sourceSize.width: 32
                    sourceSize.height: 32
                }
            }
            Row {
                height: parent.height
                spacing: 4
                rightPadding: 8
                Figure {
                    objectName: "xMachine"
                    visible: !vm.Compact
                    text: SessionViewModel.Name
                    color: "#F5F5F5"
                }
                Glyph {
                    text: Icons.timer
                    anchors.verticalCenter: parent.verticalCenter
                }
                Figure {
                    objectName: "xTimer"
                    text: SessionViewModel.RemainingTime
                    color: "#F5F5F5"
                }
            }
            Row {
                height: parent.height
                spacing: 4
                rightPadding: 12
                Glyph {
                    text: Icons.ping
                    font.pixelSize: 12
                    anchors.verticalCenter: parent.verticalCenter
                }
                Figure {
                    objectName: "overlayPing"
                    text: StatusViewModel.PingValue
                    color: StatusViewModel.PingColor
                }
                Glyph {
                    text: Icons.decode
                    font.pixelSize: 12
                    leftPadding: 4
                    anchors.verticalCenter: parent.verticalCenter
                }
                Figure {
                    objectName: "overlayDecode"
                    text: StatusViewModel.DecodeValue
                    color: StatusViewModel.DecodeColor
                }
                Figure {
                    text: "ms"
                    color: "#D3D3D3"
                }
            }
            Item {
                id: button
                objectName: "xButton"
                visible: !vm.Compact
                width: visible ? buttonGlyph.implicitWidth + 20 : 0
                height: parent.height
                Glyph {
                    id: buttonGlyph
                    anchors.centerIn: parent
                    text: Icons.decode
                    font.pixelSize: 16
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: {
                        if (menu.visible) {
                            menu.close();
                            return;
                        }
                        const p = button.mapToGlobal(0, button.height);
                        menu.x = p.x + button.width - menu.width;
                        menu.y = p.y + 2;
                        menu.show();
                        menu.requestActivate();
                    }
                }
            }
        }
    }

    OverlayMenu {
        id: menu
        transientParent: overlay.host
    }
}
