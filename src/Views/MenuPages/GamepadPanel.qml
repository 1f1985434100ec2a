import QtQuick
import HALVORADESK

// The live controller test: the controller's picture with a marker on every
// control it reports, the stick dots, the trigger readouts, its name and
// number, and the picture chooser. Where each marker sits comes from the
// view model's layout table.
Item {
    id: panel

    required property GamepadViewModel vm
    readonly property color accent: "#C744FF"
    // The markers on the right-hand side of the Switch picture are red.
    readonly property color rightOutline: panel.vm.Layout === "switch" ? "#CD5C5C" : panel.accent
    readonly property var at: panel.vm.Markers

    height: 400
    opacity: panel.enabled ? 1 : 0.5

    Image {
        objectName: "gamepadPreview"
        asynchronous: true
        anchors.horizontalCenter: parent.horizontalCenter
        height: 400
        width: parent.width
        fillMode: Image.PreserveAspectFit
        opacity: 0.85
        // Decoded at the size drawn, not the picture's own.
        sourceSize.height: 400
        source: panel.vm.Preview
    }

    Item {
        objectName: "gamepadCanvas"
        anchors.horizontalCenter: parent.horizontalCenter
        width: 500
        height: 400

        GamepadMarker { objectName: "ThumbL"; at: panel.at.ThumbL; size: 68; visible: panel.vm.ThumbL }
        GamepadMarker {
            objectName: "ThumbLB"
            at: panel.at.ThumbLB
            size: 48
            filled: true
            visible: panel.vm.ThumbLB
            transform: Translate { x: panel.vm.ThumbLOffset.x; y: panel.vm.ThumbLOffset.y }
        }
        GamepadMarker { objectName: "ThumbR"; at: panel.at.ThumbR; size: 68; outline: panel.rightOutline; visible: panel.vm.ThumbR }
        GamepadMarker {
            objectName: "ThumbRB"
            at: panel.at.ThumbRB
            size: 48
            filled: true
            outline: panel.rightOutline
            visible: panel.vm.ThumbRB
            transform: Translate { x: panel.vm.ThumbROffset.x; y: panel.vm.ThumbROffset.y }
        }
        GamepadMarker { objectName: "ButtonA"; at: panel.at.ButtonA; outline: panel.rightOutline; visible: panel.vm.ButtonA }
        GamepadMarker { objectName: "ButtonB"; at: panel.at.ButtonB; outline: panel.rightOutline; visible: panel.vm.ButtonB }
        GamepadMarker { objectName: "ButtonX"; at: panel.at.ButtonX; outline: panel.rightOutline; visible: panel.vm.ButtonX }
        GamepadMarker { objectName: "ButtonY"; at: panel.at.ButtonY; outline: panel.rightOutline; visible: panel.vm.ButtonY }
        GamepadMarker { objectName: "ButtonBack"; at: panel.at.ButtonBack; size: 32; visible: panel.vm.ButtonBack }
        GamepadMarker {
            objectName: "ButtonStart"
            at: panel.at.ButtonStart
            size: 32
            outline: panel.rightOutline
            visible: panel.vm.ButtonStart
        }
        GamepadMarker { objectName: "L1"; at: panel.at.L1; size: 24; visible: panel.vm.L1 }
        GamepadMarker { objectName: "R1"; at: panel.at.R1; size: 24; outline: panel.rightOutline; visible: panel.vm.R1 }
        DPadMarker { objectName: "DPadUp"; at: panel.at.DPadUp; visible: panel.vm.DPadUp }
        DPadMarker { objectName: "DPadRight"; at: panel.at.DPadRight; rotation: 90; visible: panel.vm.DPadRight }
        DPadMarker { objectName: "DPadDown"; at: panel.at.DPadDown; rotation: 180; visible: panel.vm.DPadDown }
        DPadMarker { objectName: "DPadLeft"; at: panel.at.DPadLeft; rotation: 270; visible: panel.vm.DPadLeft }
        TriggerReadout { objectName: "L2"; x: -15; y: 10; label: "L2"; value: panel.vm.L2Value; visible: panel.vm.L2 }
        TriggerReadout { objectName: "R2"; x: 480; y: 10; label: "R2"; value: panel.vm.R2Value; visible: panel.vm.R2 }
    }

    Row {
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 84
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 4
        Text {
            objectName: "gamepadName"
            text: panel.vm.Name
            textFormat: Text.PlainText
            font.pixelSize: 14
            color: Theme.textColor
        }
        Text {
            objectName: "gamepadId"
            text: "#" + panel.vm.Id
            textFormat: Text.PlainText
            font.pixelSize: 14
            color: Theme.textColor
        }
    }

    Row {
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 40
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 12
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "Preview:"
            textFormat: Text.PlainText
            font.pixelSize: 14
            color: Theme.textColor
        }
        PlainComboBox {
            objectName: "layoutSelector"
            width: 100
            model: ["(auto)", "Xbox", "PS4", "PS5", "Stadia", "Switch"]
            value: panel.vm.LayoutIndex
            onEdited: index => panel.vm.LayoutIndex = index
        }
    }
}
