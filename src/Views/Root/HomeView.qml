import QtQuick
import HALVORADESK

// The signed-in home screen: the rental or session screen in the upper part,
// and a bottom bar with the connection chip, the tip line, the top-up button
// and the game search. The view model runs while the view is attached to a
// window; it picks the hosted screen, and this view only builds it.
FocusScope {
    id: home

    readonly property bool attached: home.Window.window !== null

    function loadContent() {
        content.source = "";
        const kind = vm.contentKind;
        if (kind === HomeViewModel.None)
            return;
        const screen = kind === HomeViewModel.Session ? ViewRegistry.Session : ViewRegistry.Rental;
        if (ViewRegistry.isPlaceholder(screen))
            content.setSource(ViewRegistry.screenSource(screen), { kind: ViewRegistry.screenName(screen) });
        else if (kind === HomeViewModel.Session)
            content.setSource(ViewRegistry.screenSource(screen), { session: vm.session });
        else
            content.setSource(ViewRegistry.screenSource(screen));
    }

    objectName: "homeView"
    focus: true
    onAttachedChanged: home.attached ? vm.load() : vm.unload()
    Component.onCompleted: if (home.attached) vm.load()

    HomeViewModel {
        id: vm
        objectName: "homeViewModel"
        onContentChanged: home.loadContent()
    }

    Loader {
        id: content
        objectName: "contentHost"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: bar.top
        focus: true
    }

    Item {
        id: bar
        objectName: "homeBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: Math.max(buttons.height, chip.height, tip.height + tip.anchors.bottomMargin) + 48

        HomeBarButton {
            id: chip
            objectName: "checkConn"
            anchors.left: parent.left
            anchors.bottom: parent.bottom
            anchors.leftMargin: 32
            anchors.bottomMargin: 24
            enabled: vm.connectionEnabled
            tip: "Trạng thái kết nối và ping ước tính"
            onClicked: vm.showConnection()
            contentItem: Row {
                spacing: 8
                IconGlyph {
                    objectName: "natOpenIcon"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: vm.NatOpen
                    text: Icons.checkCircle
                    color: vm.NatColor
                }
                IconGlyph {
                    objectName: "natWarningIcon"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: !vm.NatOpen
                    text: Icons.warning
                    color: vm.NatColor
                }
                Text {
                    objectName: "natText"
                    anchors.verticalCenter: parent.verticalCenter
                    text: vm.NatType
                    textFormat: Text.PlainText
                    font.pixelSize: 14
                    color: vm.NatColor
                }
                Item {
                    width: 8 + 9
                    height: 9
                    anchors.verticalCenter: parent.verticalCenter
                    Rectangle {
                        objectName: "pingDot"
                        x: 8
                        width: 9
                        height: 9
                        radius: 4.5
                        color: vm.PingColor
                    }
                }
                Text {
                    objectName: "pingText"
                    anchors.verticalCenter: parent.verticalCenter
                    text: vm.PingValue + " ms"
                    textFormat: Text.PlainText
                    font.pixelSize: 14
                    color: vm.PingColor
                }
            }
        }

        Text {
            id: tip
            objectName: "homeTipText"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 24 + 4
            width: Math.max(0, parent.width - 2 * Math.max(chip.width, buttons.width) - 2 * 32 - 24)
            height: 24
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            text: vm.TipText
            textFormat: Text.PlainText
            font.pixelSize: 14
            color: "#D3D3D3"
        }

        Column {
            id: buttons
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.rightMargin: 32
            anchors.bottomMargin: 24
            spacing: 8

            HomeBarButton {
                objectName: "topupButton"
                anchors.right: parent.right
                tip: "Nạp tiền nhanh bằng QR"
                enabled: ViewRegistry.revision >= 0 && ViewRegistry.hasPopup("TopupView")
                onClicked: vm.openTopup()
                contentItem: Row {
                    IconGlyph {
                        anchors.verticalCenter: parent.verticalCenter
                        text: Icons.collections
                        font.pixelSize: 16
                        color: "#D3D3D3"
                    }
                    Text {
                        objectName: "topupText"
                        anchors.verticalCenter: parent.verticalCenter
                        leftPadding: 12
                        text: vm.topupText
                        textFormat: Text.PlainText
                        font.pixelSize: 14
                        color: "#D3D3D3"
                    }
                }
            }
            HomeBarButton {
                objectName: "searchButton"
                anchors.right: parent.right
                tip: "Tìm game/app được cài trước"
                enabled: ViewRegistry.revision >= 0 && ViewRegistry.hasPopup("AppsView")
                onClicked: vm.searchApps()
                contentItem: Row {
                    IconGlyph {
                        anchors.verticalCenter: parent.verticalCenter
                        text: Icons.search
                        font.pixelSize: 16
                        color: "#D3D3D3"
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        leftPadding: 12
                        text: "Tìm Game/App"
                        textFormat: Text.PlainText
                        font.pixelSize: 14
                        color: "#D3D3D3"
                    }
                }
            }
        }
    }
}
