import QtQuick
import QtQuick.Controls
import HALVORADESK

// The settings menu: the eight pages on the left, the chosen page on the
// right, the client's version at the foot of the list. It opens on the page
// shown last in this process; X with Ctrl or Alt closes it; every close
// saves the settings.
Item {
    id: menu

    readonly property string title: "Menu"
    readonly property MenuController controller: MenuController {
        window: menu.Window.window
        onClosing: pageLoader.active = false
    }
    // Each item: its text, its glyph, and the outline form shown while it is
    // not selected ("" where the font has no pair: then the accent colour marks it).
    readonly property var items: [
        { name: "Video", glyph: MenuIcons.videoFilled, outline: MenuIcons.videoOutline },
        { name: "Hiển Thị", glyph: MenuIcons.display, outline: "" },
        { name: "Âm Thanh", glyph: MenuIcons.audio, outline: "" },
        { name: "Clipboard", glyph: MenuIcons.clipboard, outline: "" },
        { name: "Điều Khiển", glyph: MenuIcons.control, outline: "" },
        { name: "Tay Cầm", glyph: MenuIcons.gamepad, outline: "" },
        { name: "Kết Nối", glyph: MenuIcons.networkFilled, outline: MenuIcons.networkOutline },
        { name: "Thông Báo", glyph: MenuIcons.notificationFilled, outline: MenuIcons.notificationOutline }
    ]

    objectName: "menuView"
    width: 940
    height: 540

    ListView {
        id: nav
        objectName: "menuNav"
        x: 10
        y: 10 + 20
        width: 180
        height: parent.height - y - footer.height - 16
        interactive: false
        spacing: 2
        model: menu.items
        currentIndex: menu.controller.currentIndex
        onCurrentIndexChanged: menu.controller.currentIndex = nav.currentIndex
        delegate: ItemDelegate {
            id: item

            required property int index
            required property var modelData
            readonly property bool selected: ListView.isCurrentItem
            readonly property bool hasPair: item.modelData.outline.length > 0

            objectName: "menuItem" + item.index
            width: ListView.view ? ListView.view.width : 180
            height: 40
            focusPolicy: Qt.NoFocus
            onClicked: item.ListView.view.currentIndex = item.index
            background: Rectangle {
                radius: 4
                color: item.selected ? "#1AFFFFFF" : item.hovered ? "#0DFFFFFF" : "transparent"
                Rectangle {
                    visible: item.selected
                    x: 0
                    width: 3
                    height: 16
                    radius: 1.5
                    anchors.verticalCenter: parent.verticalCenter
                    color: Theme.accentColor2
                }
            }
            contentItem: Row {
                leftPadding: 8
                spacing: 16
                IconGlyph {
                    objectName: "menuIcon" + item.index
                    anchors.verticalCenter: parent.verticalCenter
                    width: 20
                    font.pixelSize: 20
                    text: item.selected || !item.hasPair ? item.modelData.glyph : item.modelData.outline
                    color: item.selected && !item.hasPair ? Theme.accentColor2 : "#FFFFFF"
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: item.modelData.name
                    textFormat: Text.PlainText
                    font.pixelSize: 14
                    color: Theme.textColor
                }
            }
        }
    }

    Text {
        id: footer
        objectName: "menuFooter"
        x: 10 + 8
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        enabled: false
        text: menu.controller.footer
        textFormat: Text.PlainText
        font.pixelSize: 12
        color: "#808080"
    }

    Item {
        id: pageArea
        x: 200
        y: 10
        width: parent.width - 200
        height: parent.height - 10

        ScrollView {
            id: scroller
            objectName: "menuScroller"
            anchors.fill: parent
            anchors.topMargin: 44
            ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

            Flickable {
                id: flick
                objectName: "menuFlickable"
                contentWidth: width
                contentHeight: pageLoader.height
                boundsBehavior: Flickable.StopAtBounds
                clip: true

                Loader {
                    id: pageLoader
                    objectName: "menuPageLoader"
                    width: 700
                    x: Math.max((flick.width - 700) / 2, 0)
                    source: menu.controller.pageSource
                    onLoaded: flick.contentY = 0
                }
            }
        }

        SmoothScroll {
            target: flick
        }

        Text {
            objectName: "menuPageName"
            x: 32
            y: 4
            enabled: false
            text: menu.controller.pageName
            textFormat: Text.PlainText
            font.pixelSize: 22
            font.weight: Font.DemiBold
            color: Theme.textColor
        }
    }
}
