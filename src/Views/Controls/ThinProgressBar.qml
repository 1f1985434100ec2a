import QtQuick
import HALVORADESK

// A progress bar in the accent colour without a track, made of plain Qt Quick
// items so that the screens shown at start-up load no control library. With
// a value: a bar ten pixels high across that share of the width, centred on
// the item. Indeterminate: five dots (ProgressDot) that run in from the left,
// gather in the first third, hold, move on to the second third and leave,
// once every 3917 ms, clipped to the item.
Item {
    id: bar

    property bool indeterminate: false
    property real from: 0
    property real to: 1
    property real value: 0
    readonly property real position: bar.to > bar.from ? Math.max(0, Math.min(1, (bar.value - bar.from) / (bar.to - bar.from))) : 0

    implicitWidth: 100
    implicitHeight: 10
    clip: bar.indeterminate
    Accessible.role: Accessible.ProgressBar

    Rectangle {
        visible: !bar.indeterminate
        y: (bar.height - height) / 2
        width: bar.position * bar.width
        height: 10
        color: Theme.accentColor
    }

    Item {
        id: dots

        readonly property int cycle: 3917
        property real time

        anchors.fill: parent
        visible: bar.indeterminate

        NumberAnimation on time {
            from: 0
            to: dots.cycle
            duration: dots.cycle
            loops: Animation.Infinite
            running: bar.visible && bar.indeterminate
        }

        ProgressDot { order: 0; time: dots.time; span: bar.width; y: (bar.height - 4) / 2 }
        ProgressDot { order: 1; time: dots.time; span: bar.width; y: (bar.height - 4) / 2 }
        ProgressDot { order: 2; time: dots.time; span: bar.width; y: (bar.height - 4) / 2 }
        ProgressDot { order: 3; time: dots.time; span: bar.width; y: (bar.height - 4) / 2 }
        ProgressDot { order: 4; time: dots.time; span: bar.width; y: (bar.height - 4) / 2 }
    }
}
