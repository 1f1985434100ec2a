import QtQuick
import QtQuick.Layouts
import HALVORADESK

// One setting of a settings page: icon, title over description, and the
// row's control on the right (the row's children). A dependent row hangs
// under the row above it: lighter, no icon, drawn 6 up.
Rectangle {
    id: row

    property string glyph
    property string title
    property string note
    property bool warnNote: false
    property string badge
    property string description
    property string description2
    // Only for the page's own constant texts with emphasised spans.
    property bool styledDescription: false
    property bool dependent: false
    property int textRightMargin: 32
    default property alias control: slot.data

    Layout.fillWidth: true
    Layout.topMargin: row.dependent ? -6 : 0
    implicitHeight: grid.implicitHeight + (row.dependent ? 16 : 32)
    radius: 4
    color: row.dependent ? "#08FFFFFF" : "#0DFFFFFF"

    RowLayout {
        id: grid
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.topMargin: row.dependent ? 8 : 16
        anchors.bottomMargin: row.dependent ? 8 : 16
        spacing: 0

        Item {
            Layout.preferredWidth: 42
            Layout.fillHeight: true
            IconGlyph {
                visible: !row.dependent
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                text: row.glyph
                font.pixelSize: 24
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.rightMargin: row.textRightMargin
            spacing: 6

            Row {
                Layout.fillWidth: true
                spacing: 8
                visible: row.title.length > 0
                Text {
                    text: row.title
                    textFormat: Text.PlainText
                    font.pixelSize: 14
                    color: row.dependent ? "#D3D3D3" : Theme.textColor
                }
                Text {
                    visible: row.note.length > 0
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.note
                    textFormat: Text.PlainText
                    font.pixelSize: row.warnNote ? 12 : 14
                    color: row.warnNote ? "#DAA520" : "#A9A9A9"
                }
                Rectangle {
                    visible: row.badge.length > 0
                    anchors.top: parent.top
                    width: badgeText.implicitWidth + 8
                    height: badgeText.implicitHeight + 1
                    radius: 2
                    color: Theme.accentColor2
                    Text {
                        id: badgeText
                        anchors.centerIn: parent
                        text: row.badge
                        textFormat: Text.PlainText
                        font.pixelSize: 13
                        color: Theme.textColor
                    }
                }
            }
            Text {
                Layout.fillWidth: true
                visible: row.description.length > 0
                text: row.description
                textFormat: row.styledDescription ? Text.StyledText : Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 12
                color: row.dependent ? "#808080" : "#D3D3D3"
            }
            Text {
                Layout.fillWidth: true
                visible: row.description2.length > 0
                text: row.description2
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 12
                color: row.dependent ? "#808080" : "#D3D3D3"
            }
        }

        Row {
            id: slot
            Layout.alignment: Qt.AlignVCenter
            spacing: 8
        }
    }
}
