import QtQuick
import QtQuick.Shapes
import HALVORADESK

// "CommonWindowBackground": the window gradient from the top-left corner to
// the bottom-right corner of the area. Drawn in a unit square stretched over
// the area, so the gradient runs corner to corner whatever the proportions.
// Scene-graph geometry: nothing is painted again when the area resizes.
Item {
    id: root

    Shape {
        width: 100
        height: 100
        transform: Scale {
            xScale: root.width / 100
            yScale: root.height / 100
        }
        ShapePath {
            strokeWidth: -1
            strokeColor: "transparent"
            fillGradient: LinearGradient {
                x1: 0
                y1: 0
                x2: 100
                y2: 100
                GradientStop { position: 0; color: Theme.commonWindowBackgroundStart }
                GradientStop { position: 1; color: Theme.commonWindowBackgroundEnd }
            }
            startX: 0
            startY: 0
            PathLine { x: 100; y: 0 }
            PathLine { x: 100; y: 100 }
            PathLine { x: 0; y: 100 }
            PathLine { x: 0; y: 0 }
        }
    }
}
