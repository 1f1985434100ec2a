import QtQuick
import HALVORADESK

// A circular progress indicator: a full track and an arc whose sweep is the
// value in percent, starting at twelve o'clock; indeterminate, a quarter arc
// spins clockwise once every two seconds.
Item {
    id: ring

    property real value: 50
    property int strokeWidth: 4
    property bool indeterminate: false
    property color trackColor: "#33FFFFFF"
    property color fillColor: Theme.accentColor2
    default property alias content: holder.data

    property real sweep: ring.indeterminate ? 90 : Math.max(0, Math.min(100, ring.value)) * 3.6
    property real spin

    implicitWidth: 42
    implicitHeight: 42

    Behavior on sweep {
        enabled: !ring.indeterminate
        NumberAnimation { duration: 800; easing.type: Easing.OutCirc }
    }

    NumberAnimation on spin {
        running: ring.indeterminate && ring.visible
        from: 270
        to: 630
        duration: 2000
        loops: Animation.Infinite
    }

    ArcStroke {
        objectName: "ringStrokes"
        anchors.fill: parent
        trackColor: ring.trackColor
        fillColor: ring.fillColor
        strokeWidth: ring.strokeWidth
        startAngle: ring.indeterminate ? ring.spin : 270
        sweepAngle: ring.sweep
    }

    Item {
        id: holder
        anchors.fill: parent
        anchors.margins: ring.strokeWidth
    }
}
