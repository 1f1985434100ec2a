import QtQuick
import HALVORADESK

// One input of the sign-in screen: a 240 wide text box with its icon at the
// left edge. `text` follows the view model; `edited` reports what the user
// typed. Drawn with plain Qt Quick items, in the look of the dark theme's
// text box (light while it has the focus), so that the first screen loads no
// control library.
Item {
    id: root

    required property string name
    required property string placeholder
    required property string glyph
    property string text
    property bool masked: false
    property int limit: 32767
    readonly property TextInput box: field
    signal edited(string value)
    signal enterReleased()

    implicitWidth: 240
    implicitHeight: frame.height + 10

    Rectangle {
        id: frame
        objectName: root.name + "Frame"
        y: 5
        width: 240
        height: Math.max(28, field.contentHeight + field.topPadding + field.bottomPadding,
                         hint.implicitHeight + field.topPadding + field.bottomPadding)
        border.width: 2
        border.color: !field.enabled ? "#33FFFFFF"
                      : field.activeFocus ? Theme.accentColor
                      : frame.hovered ? "#99FFFFFF" : "#858585"
        color: !field.enabled ? "#33FFFFFF" : field.activeFocus ? "#FFFFFF" : "#000000"

        // The pointer over the box shows only where the platform uses hover
        // effects, as with the toolkit's own boxes.
        readonly property bool hovered: Theme.hoverEffects && pointer.hovered

        HoverHandler {
            id: pointer
        }

        // A press on the margins around the text acts as one on the text: the
        // text is clipped to the space inside them (below), and so is where
        // it takes the mouse.
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.IBeamCursor
            onPressed: mouse => {
                const at = mapToItem(field, mouse.x, mouse.y);
                const position = field.positionAt(at.x, at.y);
                if ((mouse.modifiers & Qt.ShiftModifier) !== 0)
                    field.moveCursorSelection(position, TextInput.SelectCharacters);
                else
                    field.cursorPosition = position;
                field.forceActiveFocus(Qt.MouseFocusReason);
            }
            onPositionChanged: mouse => {
                const at = mapToItem(field, mouse.x, mouse.y);
                field.moveCursorSelection(field.positionAt(at.x, at.y), TextInput.SelectCharacters);
            }
            onDoubleClicked: field.selectWord()
        }

        Text {
            id: hint
            x: field.leftPadding
            y: field.topPadding
            width: frame.width - field.leftPadding - field.rightPadding
            height: frame.height - field.topPadding - field.bottomPadding
            visible: field.length === 0 && field.preeditText.length === 0
            text: root.placeholder
            textFormat: Text.PlainText
            font: field.font
            color: !field.enabled ? "#858585" : field.activeFocus ? "#66000000" : "#99FFFFFF"
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            renderType: field.renderType
        }

        // The text, its selection and caret show only inside the margins.
        Item {
            x: field.leftPadding
            y: field.topPadding
            width: frame.width - field.leftPadding - field.rightPadding
            height: frame.height - field.topPadding - field.bottomPadding
            clip: true

            TextInput {
                id: field

                // Enter counts on its release only after its press reached
                // this box: the release of the Enter that closed a message box
                // does not.
                property bool enterPressed: false
                readonly property bool hovered: frame.hovered
                readonly property string placeholderText: root.placeholder

                objectName: root.name
                x: -field.leftPadding
                y: -field.topPadding
                width: frame.width
                height: frame.height
                leftPadding: 32
                topPadding: 6
                rightPadding: 6
                bottomPadding: 6
                activeFocusOnTab: true
                font.pixelSize: 13
                color: !field.enabled ? "#858585" : field.activeFocus ? "#000000" : "#FFFFFF"
                selectionColor: Theme.accentColor
                selectedTextColor: "#FFFFFF"
                verticalAlignment: TextInput.AlignVCenter
                text: root.text
                maximumLength: root.limit
                echoMode: root.masked ? TextInput.Password : TextInput.Normal
                passwordCharacter: "*"
                passwordMaskDelay: 0
                selectByMouse: true
                onTextEdited: root.edited(field.text)
                onActiveFocusChanged: field.enterPressed = false
                Keys.onPressed: event => {
                    if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
                        field.enterPressed = !event.isAutoRepeat || field.enterPressed;
                }
                Keys.onReleased: event => {
                    if (event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter)
                        return;
                    if (event.isAutoRepeat || !field.enterPressed)
                        return;
                    field.enterPressed = false;
                    root.enterReleased();
                }
            }
        }
    }

    IconGlyph {
        anchors.left: parent.left
        anchors.leftMargin: 8
        anchors.verticalCenter: frame.verticalCenter
        font.pixelSize: 12
        color: "#D3D3D3"
        text: root.glyph
    }
}
