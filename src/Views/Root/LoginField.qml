import QtQuick
import QtQuick.Controls
import HALVORADESK

// One input of the sign-in screen: a 240 wide text box with its icon at the
// left edge. `text` follows the view model; `edited` reports what the user
// typed.
Item {
    id: root

    required property string name
    required property string placeholder
    required property string glyph
    property string text
    property bool masked: false
    property int limit: 32767
    readonly property TextField box: field
    signal edited(string value)
    signal enterReleased()

    implicitWidth: 240
    implicitHeight: field.implicitHeight + 10

    TextField {
        id: field

        // Enter counts on its release only after its press reached this
        // box: the release of the Enter that closed a message box does not.
        property bool enterPressed: false

        objectName: root.name
        y: 5
        width: 240
        leftPadding: 32
        topPadding: 6
        rightPadding: 6
        bottomPadding: 6
        font.pixelSize: 13
        placeholderText: root.placeholder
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

    IconGlyph {
        anchors.left: parent.left
        anchors.leftMargin: 8
        anchors.verticalCenter: field.verticalCenter
        font.pixelSize: 12
        color: "#D3D3D3"
        text: root.glyph
    }
}
