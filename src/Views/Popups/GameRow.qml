import QtQuick
import QtQuick.Layouts

// One game of the search results: its name, then its platform and its
// localisation tags when it has them. Names and tags are shown as typed.
// A click selects the row; nothing more happens.
Rectangle {
    id: row

    required property var modelData
    required property int index
    property bool selected: false
    signal picked(int index)

    implicitHeight: content.implicitHeight + 8
    radius: 4
    color: row.selected ? "#33FFFFFF" : hover.hovered ? "#1AFFFFFF" : "transparent"

    HoverHandler {
        id: hover
    }
    TapHandler {
        onTapped: row.picked(row.index)
    }

    RowLayout {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: 0

        Text {
            objectName: "gameName"
            Layout.fillWidth: true
            Layout.maximumWidth: 400
            Layout.minimumHeight: 28
            verticalAlignment: Text.AlignVCenter
            text: row.modelData.name
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: "#F5F5F5"
            font.pixelSize: 14
        }
        Item {
            Layout.fillWidth: true
        }
        TagChip {
            objectName: "platformTag"
            visible: row.modelData.hasPlatform
            text: row.modelData.platform
            color: "#1E90FF"
        }
        TagChip {
            objectName: "vietHoaTag"
            Layout.leftMargin: 6
            visible: row.modelData.hasVietHoa
            text: row.modelData.viethoa
            color: "#CD5C5C"
        }
    }
}
