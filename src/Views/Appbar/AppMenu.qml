import QtQuick
import QtQuick.Controls
import HALVORADESK

// The drop-down of an app-bar menu, on the dark window gradient.
Menu {
    background: Rectangle {
        implicitWidth: 260
        border.color: Theme.mainBorderTop
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: Theme.commonWindowBackgroundStart }
            GradientStop { position: 1; color: Theme.commonWindowBackgroundEnd }
        }
    }
}
