import QtQuick

// The video page is not built yet: an empty page.
Item {
    objectName: "videoPage"
    width: parent ? parent.width : 700
    implicitHeight: 100
}
