import QtQuick
import QtQuick.Controls
import HALVORADESK

// The game search: reads the catalogue of pre-installed games once per
// opening, then lists what the search text matches. While the text is empty
// it shows notes about pre-installed games. The view model runs while the
// popup is shown; closing the popup cancels a read still under way.
Item {
    id: popup

    readonly property string title: "Tìm Game/App được tải trước"
    readonly property bool shown: popup.Window.window !== null && popup.Window.window.visible

    objectName: "appsView"
    width: 500
    height: 500
    onShownChanged: popup.shown ? vm.load() : vm.unload()
    Component.onCompleted: if (popup.shown) vm.load()

    AppsViewModel {
        id: vm
        objectName: "appsViewModel"
        onSearchVisibleChanged: if (vm.searchVisible) searchBox.forceActiveFocus()
    }

    Item {
        id: header
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 24 + searchBox.implicitHeight + 24

        TextField {
            id: searchBox
            objectName: "searchBox"
            anchors.centerIn: parent
            width: 340
            visible: vm.searchVisible
            leftPadding: 32
            placeholderText: "Nhập tên cần tìm hoặc space để hiện tất cả"
            font.pixelSize: 13
            onTextChanged: vm.searchText = searchBox.text
        }
        IconGlyph {
            anchors.left: searchBox.left
            anchors.verticalCenter: searchBox.verticalCenter
            anchors.leftMargin: 10
            text: Icons.search
            font.pixelSize: 14
            color: "#D3D3D3"
        }
        ProgressRing {
            objectName: "loader"
            anchors.centerIn: parent
            width: 24
            height: 24
            strokeWidth: 3
            visible: vm.loading
            indeterminate: vm.loading
        }
    }

    Column {
        id: notes
        objectName: "notes"
        anchors.centerIn: body
        width: 400
        visible: vm.notesVisible

        Text {
            width: parent.width
            bottomPadding: 24
            horizontalAlignment: Text.AlignHCenter
            text: "Lưu ý"
            textFormat: Text.PlainText
            font.pixelSize: 18
            font.weight: Font.DemiBold
            color: "#FFFFFF"
        }
        Text {
            width: parent.width
            wrapMode: Text.Wrap
            textFormat: Text.StyledText
            font.pixelSize: 13
            color: "#D3D3D3"
            text: "- Game trong các nền tảng như Steam, Epic Games... phải có tài khoản để chơi, hoặc thuê bằng HalvoraPlay."
                  + "<br><br>- Yêu cầu tải trước phần mềm, game hoặc mod thông qua kênh "
                  + "<b><font color=\"" + Theme.accentColor2 + "\">#game-cần-tải</font></b>"
                  + " trong Discord HalvoraPlay."
                  + "<br><br>- Băng thông tải xuống đã bị giới hạn, tránh tải các file có dung lượng lớn làm mất thời gian."
        }
    }

    Column {
        objectName: "failure"
        anchors.centerIn: body
        width: 400
        spacing: 16
        visible: vm.errorText.length > 0

        Text {
            objectName: "failureText"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: vm.errorText
            textFormat: Text.PlainText
            font.pixelSize: 13
            color: "#D3D3D3"
        }
        AccentButton {
            objectName: "retryButton"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Thử lại"
            onClicked: vm.retry()
        }
    }

    Item {
        id: body
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }

    Item {
        id: results
        objectName: "results"
        anchors.fill: body
        anchors.bottomMargin: 12
        visible: vm.resultsVisible

        ListView {
            id: list
            objectName: "gameList"
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: legend.top
            anchors.leftMargin: 12
            anchors.rightMargin: 2
            anchors.bottomMargin: 12
            clip: true
            currentIndex: -1
            boundsBehavior: Flickable.StopAtBounds
            model: vm.results
            // A new result list starts without a selection.
            onCountChanged: list.currentIndex = -1
            delegate: GameRow {
                width: ListView.view.width
                selected: ListView.isCurrentItem
                onPicked: index => list.currentIndex = index
            }
            ScrollBar.vertical: ScrollBar {}
        }

        Row {
            id: legend
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.rightMargin: 12
            spacing: 0
            Text {
                anchors.verticalCenter: parent.verticalCenter
                rightPadding: 8
                text: "Tag:"
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: "#D3D3D3"
            }
            TagChip {
                anchors.verticalCenter: parent.verticalCenter
                text: "Nền tảng"
                color: "#1E90FF"
            }
            Item {
                width: 12
                height: 1
            }
            TagChip {
                anchors.verticalCenter: parent.verticalCenter
                text: "Việt hóa"
                color: "#CD5C5C"
            }
        }
    }
}
