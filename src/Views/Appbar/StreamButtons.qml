import QtQuick
import QtQuick.Controls
import HALVORADESK

// Ping and decode figures (opening the statistics) and the three stream toggles.
Row {
    id: buttons
    spacing: 2

    AbstractButton {
        id: stats
        objectName: "statsButton"
        height: 24
        width: implicitContentWidth + 12
        anchors.verticalCenter: parent.verticalCenter
        focusPolicy: Qt.NoFocus
        hoverEnabled: true
        enabled: ViewRegistry.revision >= 0 && ViewRegistry.hasPopup("StatsView")
        onClicked: AppbarActions.openStats()
        ToolTip.visible: stats.hovered && stats.Window.window !== null
        ToolTip.text: "Ping và thời gian decode"
        background: Rectangle {
            radius: 4
            color: stats.hovered ? "#1AFFFFFF" : "transparent"
        }
        contentItem: Row {
            spacing: 4
            leftPadding: 6
            IconGlyph { text: Icons.ping; font.pixelSize: 12; color: Theme.dimTextColor; anchors.verticalCenter: parent.verticalCenter }
            // Frozen while the app bar is hidden (full screen): a text that
            // changes makes the whole main window draw again, under the video,
            // at every status read.
            FigureText { objectName: "appbarPing"; text: MainViewModel.WindowFullscreen ? "" : StatusViewModel.PingValue + " ms"; color: StatusViewModel.PingColor }
            IconGlyph { text: Icons.decode; font.pixelSize: 12; color: Theme.textColor; anchors.verticalCenter: parent.verticalCenter }
            FigureText { text: MainViewModel.WindowFullscreen ? "" : StatusViewModel.DecodeValue + " ms"; color: StatusViewModel.DecodeColor }
        }
    }

    StreamToggle {
        objectName: "mouseLockToggle"
        glyph: Icons.mouse
        tip: "Khóa chuột (Ctrl Alt I)"
        checked: RemoteViewModel.MouseLock
        command: RemoteViewModel.ToggleMouseLockCommand
    }
    StreamToggle {
        objectName: "keyGrabToggle"
        glyph: Icons.keyboard
        tip: "Khóa phím (Ctrl Alt K)"
        checked: RemoteViewModel.KeyGrab
        command: RemoteViewModel.ToggleKeyGrabCommand
    }
    StreamToggle {
        objectName: "fullscreenToggle"
        glyph: Icons.fullscreen
        tip: "Toàn màn hình (Ctrl Alt F)"
        checked: RemoteViewModel.Fullscreen
        command: RemoteViewModel.ToggleFullscreenCommand
    }
}
