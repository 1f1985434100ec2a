import QtQuick
import QtQuick.Controls
import HALVORADESK

// A text box for whole numbers: every piece of text typed or pasted is let in
// only when it reads as an integer on its own (NumberInput), so letters, a
// lone sign or a blank never reach it; Backspace, Delete, the arrows and the
// other editing keys work as in any text box.
TextField {
    id: box

    color: Theme.textColor
    placeholderTextColor: Theme.dimTextColor
    selectionColor: Theme.accentColor
    selectedTextColor: "#FFFFFF"
    selectByMouse: true
    inputMethodHints: Qt.ImhFormattedNumbersOnly
    font.pixelSize: 13

    // Replaces the selection (or inserts at the caret) with pasted text that
    // reads as an integer; other text is dropped.
    function pasteNumber(text: string) {
        if (box.readOnly || !NumberInput.accepts(text))
            return
        if (box.selectedText.length > 0)
            box.remove(box.selectionStart, box.selectionEnd)
        box.insert(box.cursorPosition, text)
    }

    Keys.onPressed: (event) => {
        if (event.matches(StandardKey.Paste)) {
            event.accepted = true
            box.pasteNumber(NumberInput.clipboardText(false))
        } else if (NumberInput.drops(event.text, event.modifiers)) {
            event.accepted = true
        }
    }

    // The X11 middle-button paste of the selection follows the same rule.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.MiddleButton
        cursorShape: Qt.IBeamCursor
        onClicked: box.pasteNumber(NumberInput.clipboardText(true))
    }
}
