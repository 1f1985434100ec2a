import QtQuick
import QtQuick.Controls
import HALVORADESK

// A preset amount of the top-up popup: the amount in dong, in the accent
// colour while it is the chosen amount. A click takes the focus (so that the
// own-amount box gives it up) and then chooses the amount.
Button {
    id: button

    required property TopupViewModel viewModel
    required property int amount

    objectName: "topupPreset" + button.amount
    width: 120
    height: 32
    font.pixelSize: 16
    text: Format.balance(button.amount)
    highlighted: button.viewModel.HighlightedPreset === button.amount
    onClicked: {
        button.forceActiveFocus();
        button.viewModel.SelectAmount(button.amount);
    }

    contentItem: Text {
        text: button.text
        textFormat: Text.PlainText
        font: button.font
        color: button.down ? "#D3D3D3" : "#FFFFFF"
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        radius: 4
        color: button.highlighted ? Theme.accentColor : button.hovered ? "#26FFFFFF" : "#14FFFFFF"
        border.width: 1
        border.color: button.highlighted ? Theme.accentColor2 : "#1AFFFFFF"
    }
}
