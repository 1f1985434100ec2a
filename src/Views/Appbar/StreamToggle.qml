import QtQuick
import QtQuick.Controls
import HALVORADESK

// A 24 × 24 toggle of the stream: checked follows the view model, a click runs
// the command.
AbstractButton {
    id: toggle

    property string glyph
    property string tip
    property AsyncCommand command

    width: 24
    height: 24
    anchors.verticalCenter: parent ? parent.verticalCenter : undefined
    focusPolicy: Qt.NoFocus
    hoverEnabled: true
    onClicked: if (toggle.command) toggle.command.execute()

    ToolTip.visible: toggle.hovered && toggle.tip.length > 0 && toggle.Window.window !== null
    ToolTip.text: toggle.tip

    background: Rectangle {
        radius: 4
        color: toggle.checked ? Theme.accentColor2 : toggle.hovered ? "#1AFFFFFF" : "transparent"
    }
    contentItem: IconGlyph {
        text: toggle.glyph
        font.pixelSize: 12
    }
}
