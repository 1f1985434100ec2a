import QtQuick
import QtQuick.Shapes

// One direction of the directional pad: an open outline with rounded top
// corners and no bottom edge, 36 x 24, turned about its centre.
Shape {
    id: marker

    property point at
    property color outline: "#C744FF"

    x: marker.at.x
    y: marker.at.y
    width: 36
    height: 24

    ShapePath {
        strokeColor: marker.outline
        strokeWidth: 4
        fillColor: "transparent"
        capStyle: ShapePath.FlatCap
        // "M0,1 0,0.2 q0,-0.1 0.2,-0.2 q0.3,-0.1 0.6,0 q0.2,0.1 0.2,0.2 L1,1"
        // stretched to the 36 x 24 box.
        PathSvg {
            path: "M0,24 L0,4.8 q0,-2.4 7.2,-4.8 q10.8,-2.4 21.6,0 q7.2,2.4 7.2,4.8 L36,24"
        }
    }
}
