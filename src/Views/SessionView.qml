import QtQuick
import QtQuick.Controls
import HALVORADESK

// The screen of a rented session: the machine and its badges, the boot steps,
// the usage figures or the closed state, the close button and the connect
// button with its options.
Item {
    id: root
    objectName: "SessionView"

    // The session to show (a std::shared_ptr<Models::Session> in a QVariant),
    // handed over by the home screen as an initial property.
    property var session
    readonly property SessionScreenViewModel viewModel: vm

    SessionScreenViewModel {
        id: vm
    }

    Component.onCompleted: {
        vm.init(root.session)
        vm.load()
    }
    Component.onDestruction: vm.unload()

    Rectangle {
        anchors.centerIn: parent
        width: 500
        height: 400
        radius: 16
        color: "#1A1A1A"
        border.color: "transparent"
    }

    Rectangle {
        id: card
        objectName: "sessionCard"
        anchors.centerIn: parent
        width: 500
        height: 440
        radius: 16
        clip: true
        color: Theme.commonWindowBackgroundStart
        border.color: Theme.mainBorderTop
        border.width: 1

        Image {
            id: desktop
            asynchronous: true
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            height: 180
            fillMode: Image.PreserveAspectCrop
            source: "qrc:/qt/qml/HALVORADESK/Assets/img/desktop.svg"
            sourceSize.width: 500
            sourceSize.height: 180
        }

        Item {
            anchors.top: desktop.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 24

            // Header: name, price, hardware; badges on the right.
            Item {
                id: header
                anchors.top: parent.top
                width: parent.width
                height: Math.max(titleColumn.height, badges.height)

                Column {
                    id: titleColumn
                    width: parent.width - 162
                    spacing: 8
                    Row {
                        spacing: 8
                        Text {
                            objectName: "sessionName"
                            text: vm.SessionName
                            textFormat: Text.PlainText
                            font.pixelSize: 24
                            font.weight: Font.DemiBold
                            color: "#FFFFFF"
                            elide: Text.ElideRight
                            width: Math.min(implicitWidth, titleColumn.width - price.width - 8)
                        }
                        Text {
                            id: price
                            objectName: "sessionPrice"
                            anchors.bottom: parent.bottom
                            anchors.bottomMargin: 1
                            text: vm.TypePrice
                            textFormat: Text.PlainText
                            font.pixelSize: 18
                            color: "#FFFFFF"
                        }
                    }
                    // Processor, graphics and memory take two lines beside
                    // the badges; only a longer text than that is cut.
                    Text {
                        objectName: "sessionSpecs"
                        width: parent.width
                        text: vm.TypeSpecs
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        color: "#A9A9A9"
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                    }
                }

                Flow {
                    id: badges
                    anchors.right: parent.right
                    width: 162
                    spacing: 0
                    SessionBadge {
                        objectName: "typeBadge"
                        text: vm.TypeName
                        color: vm.BadgeColor
                    }
                    SessionBadge {
                        objectName: "idBadge"
                        text: "#" + vm.SessionId
                    }
                    SessionBadge {
                        objectName: "osBadge"
                        text: "Windows 11"
                    }
                }
            }

            // The middle: boot steps, usage figures or the closed state.
            Item {
                id: middle
                anchors.top: header.bottom
                anchors.topMargin: 16
                anchors.bottom: footer.top
                width: parent.width

                Row {
                    objectName: "bootSteps"
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 16
                    visible: !vm.Closed && !vm.CanConnect
                    SessionStep {
                        number: vm.Step
                        text: vm.StepText
                        loading: vm.StepLoading
                        done: !vm.StepLoading
                    }
                    IconGlyph {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "\ue5cc"
                        font.pixelSize: 20
                        color: "#808080"
                    }
                    SessionStep {
                        number: vm.NextStep
                        text: vm.NextStepText
                        loading: vm.NextStepLoading
                        done: vm.CanConnect
                    }
                }

                Grid {
                    objectName: "usageFigures"
                    anchors.verticalCenter: parent.verticalCenter
                    columns: 2
                    columnSpacing: 16
                    rowSpacing: 8
                    visible: !vm.Closed && vm.CanConnect
                    Text { text: "Thời gian còn lại:"; color: "#D3D3D3" }
                    Text { objectName: "usageRemaining"; text: vm.UsageRemaining || "-"; textFormat: Text.PlainText; color: "#F5F5F5" }
                    Text { text: "Thời gian sử dụng:"; color: "#D3D3D3" }
                    Text { text: vm.UsageSummary || "-"; textFormat: Text.PlainText; color: "#F5F5F5" }
                    Text { text: "Hết hạn sau:"; color: "#D3D3D3" }
                    Text { text: vm.ExpiresAfter || "-"; textFormat: Text.PlainText; color: "#F5F5F5" }
                }

                Column {
                    objectName: "closedState"
                    width: parent.width
                    spacing: 12
                    visible: vm.Closed
                    Text {
                        objectName: "closedReason"
                        width: parent.width
                        text: vm.ClosedReason
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: vm.ClosedColor.valid ? vm.ClosedColor : "#F5F5F5"
                    }
                    Grid {
                        columns: 2
                        columnSpacing: 16
                        rowSpacing: 8
                        Text { text: "Thời gian sử dụng:"; color: "#D3D3D3" }
                        Text { text: vm.UsageSeconds || "-"; textFormat: Text.PlainText; color: "#F5F5F5" }
                        Text { text: "Thành tiền:"; color: "#D3D3D3" }
                        Text { text: vm.UsageTotal || "-"; textFormat: Text.PlainText; color: "#F5F5F5" }
                    }
                }
            }

            // The bottom: close on the left, connect and options on the right.
            Item {
                id: footer
                anchors.bottom: parent.bottom
                width: parent.width
                height: 32

                Item {
                    width: 200
                    height: 32
                    Button {
                        id: closeButton
                        objectName: "closeSessionButton"
                        anchors.fill: parent
                        focusPolicy: Qt.NoFocus
                        enabled: vm.CancelAfter === undefined && !vm.CloseSessionCommand.running
                        text: vm.CloseText
                        highlighted: vm.Closed
                        onClicked: vm.CloseSessionCommand.execute()
                    }
                    ProgressRing {
                        anchors.left: parent.left
                        anchors.leftMargin: 6
                        anchors.verticalCenter: parent.verticalCenter
                        width: 20
                        height: 20
                        strokeWidth: 2
                        indeterminate: true
                        visible: vm.CloseSessionCommand.running
                    }
                }

                Row {
                    objectName: "connectGroup"
                    anchors.right: parent.right
                    height: 32
                    visible: !vm.Closed
                    Button {
                        id: optionsButton
                        objectName: "optionsButton"
                        width: 40
                        height: 32
                        focusPolicy: Qt.NoFocus
                        enabled: !vm.ConnectCommand.running
                        font.family: Icons.family
                        font.pixelSize: 18
                        text: "\ue8b8"
                        onClicked: options.open()
                    }
                    AccentButton {
                        objectName: "connectButton"
                        width: 160
                        height: 32
                        focusPolicy: Qt.NoFocus
                        enabled: vm.CanConnect && !vm.ConnectCommand.running
                        text: "Kết Nối" + (NetworkPageViewModel.UseRelay ? " [Relay]" : "")
                              + (vm.ConnectAfter !== undefined ? " (" + vm.ConnectAfter + ")" : "")
                        onClicked: vm.ConnectCommand.execute()
                    }
                }

                SessionOptions {
                    id: options
                    objectName: "sessionOptions"
                    viewModel: vm
                    x: optionsButton.x + optionsButton.parent.x
                    y: -height - 8
                }
            }
        }
    }
}
