import QtQuick
import HALVORADESK

// One direction of the directional pad: an open outline with rounded top
// corners and no bottom edge, 36 x 24, turned about its centre.
Item {
    id: marker

    property point at
    property color outline: "#C744FF"

    x: marker.at.x
    y: marker.at.y
    width: 36
    height: 24

    DPadOutline {
        id: outlineItem
        x: -outlineItem.margin
        y: -outlineItem.margin
        width: marker.width + 2 * outlineItem.margin
        height: marker.height + 2 * outlineItem.margin
        outline: marker.outline
    }
}
