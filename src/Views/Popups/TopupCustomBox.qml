import QtQuick
import QtQuick.Controls
import HALVORADESK

// The own amount of the top-up popup: digits only, at most nine. Focusing
// it makes it the choice; every edit (typing anywhere, deleting, pasting)
// hands its whole text to the view model. "active" while it is the choice.
TextField {
    id: box

    required property TopupViewModel viewModel
    readonly property bool active: box.viewModel.IsCustomAmount

    objectName: "topupCustom"
    width: 120
    height: 32
    font.pixelSize: 16
    horizontalAlignment: TextInput.AlignHCenter
    verticalAlignment: TextInput.AlignVCenter
    placeholderText: "nhập số..."
    placeholderTextColor: "#A9A9A9"
    color: "#FFFFFF"
    selectByMouse: true
    inputMethodHints: Qt.ImhDigitsOnly
    maximumLength: box.viewModel.CustomMaxLength
    validator: RegularExpressionValidator {
        regularExpression: /[0-9]*/
    }
    text: box.viewModel.CustomText

    onActiveFocusChanged: {
        if (box.activeFocus)
            box.viewModel.FocusCustom();
    }
    onTextEdited: {
        if (!box.viewModel.EditCustom(box.text))
            box.text = box.viewModel.CustomText;
    }

    background: Rectangle {
        radius: 4
        color: box.active ? Theme.accentColor2 : box.hovered ? "#26FFFFFF" : "#14FFFFFF"
        border.width: box.active ? 0 : 1
        border.color: "#1AFFFFFF"
    }
}
