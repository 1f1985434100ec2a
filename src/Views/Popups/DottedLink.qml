import QtQuick

// A link of the network diagram drawn as a row of round dots from (x1, y1)
// to (x2, y2): dots of the given size, one every four sizes.
Item {
    id: link

    property real x1
    property real y1
    property real x2
    property real y2
    property color color: "#A9A9A9"
    property real dotSize: 4

    readonly property var dots: {
        const dx = link.x2 - link.x1, dy = link.y2 - link.y1;
        const steps = Math.max(1, Math.floor(Math.sqrt(dx * dx + dy * dy) / (4 * link.dotSize)));
        const out = [];
        for (let i = 0; i <= steps; ++i)
            out.push({ x: link.x1 + dx * i / steps - link.dotSize / 2, y: link.y1 + dy * i / steps - link.dotSize / 2,
                       size: link.dotSize, color: link.color });
        return out;
    }

    Repeater {
        model: link.dots
        Rectangle {
            required property var modelData
            x: modelData.x
            y: modelData.y
            width: modelData.size
            height: modelData.size
            radius: modelData.size / 2
            color: modelData.color
        }
    }
}
