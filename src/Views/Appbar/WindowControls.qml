import QtQuick
import HALVORADESK

// Minimize, maximize or restore, close.
Row {
    WindowControlCell {
        objectName: "minimizeCell"
        height: parent.height
        onActivated: Shell.minimize()
        Rectangle { y: 5; width: 10; height: 1; color: "#F5F5F5" }
    }
    WindowControlCell {
        objectName: "maximizeCell"
        height: parent.height
        onActivated: Shell.toggleMaximize()
        Rectangle {
            visible: !MainViewModel.WindowMaximized
            width: 10
            height: 10
            color: "transparent"
            border.color: "#F5F5F5"
        }
        Item {
            visible: MainViewModel.WindowMaximized
            width: 10
            height: 10
            Rectangle { x: 2; y: 0; width: 8; height: 8; color: "transparent"; border.color: "#F5F5F5" }
            Rectangle { x: 0; y: 2; width: 8; height: 8; color: "#1A1A1A"; border.color: "#F5F5F5" }
        }
    }
    WindowControlCell {
        objectName: "closeCell"
        height: parent.height
        hoverColor: "#F44336"
        onActivated: Shell.requestClose()
        Repeater {
            model: [45, -45]
            Rectangle {
                required property int modelData
                x: 0
                y: 4.5
                width: 10
                height: 1
                color: "#F5F5F5"
                rotation: modelData
                antialiasing: true
            }
        }
    }
}
