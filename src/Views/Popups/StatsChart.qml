import QtQuick
import HALVORADESK

// A chart of the statistics popup, placed in its 140 px row: the plot with
// the y axis line on its left edge and a tick and a label (a whole number)
// at each of five values.
SeriesChart {
    id: chart

    // Each label's text and height on the plot.
    readonly property var tickRows: {
        const rows = [];
        for (const value of chart.ticks)
            rows.push({
                text: String(Math.trunc(value)),
                y: chart.height * (1 - (value - chart.yMin) / (chart.yMax - chart.yMin))
            });
        return rows;
    }

    anchors.fill: parent
    anchors.leftMargin: 30
    anchors.topMargin: 21
    anchors.rightMargin: 9
    anchors.bottomMargin: 22
    enabled: false
    axisColor: "#D6D6D6"

    Repeater {
        model: chart.tickRows
        delegate: Item {
            id: tick
            required property var modelData
            y: tick.modelData.y
            Rectangle {
                x: -5
                y: -0.5
                width: 5
                height: 1
                color: "#D6D6D6"
            }
            Text {
                objectName: "axisLabel"
                x: -width - 6
                y: -height / 2
                text: tick.modelData.text
                color: "#A9A9A9"
                font.pixelSize: 12
            }
        }
    }
}
