import QtQuick
import HALVORADESK

// The statistics popup: both machines, the picture format, the live figures
// and two charts of the recent history. Its model follows the live figures
// while the popup is open and feeds the charts.
Item {
    id: popup

    readonly property string title: "Thông Số"

    objectName: "statsView"
    width: 420
    height: 550

    StatsViewModel {
        id: vm
    }

    component Label: Text {
        color: "#A9A9A9"
        font.pixelSize: 13
    }
    component Value: Text {
        color: "#D3D3D3"
        font.pixelSize: 13
        textFormat: Text.PlainText
        elide: Text.ElideRight
    }
    component LegendEntry: Row {
        id: entry
        property color bar
        property string label
        property string value
        property string unit
        spacing: 8
        Rectangle {
            width: 16
            height: 2
            color: entry.bar
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            text: entry.label
            color: "#D3D3D3"
            font.pixelSize: 13
        }
        Text {
            visible: entry.value.length > 0
            text: entry.value
            color: Theme.textColor
            font.pixelSize: 13
        }
        Text {
            visible: entry.unit.length > 0
            text: entry.unit
            color: "#A9A9A9"
            font.pixelSize: 13
        }
    }
    component BigFigure: Column {
        id: figure
        property string label
        property string value
        property color valueColor
        spacing: 2
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: figure.label
            color: "#A9A9A9"
            font.pixelSize: 13
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: figure.value
            color: figure.valueColor
            font.pixelSize: 20
            font.weight: Font.DemiBold
        }
    }

    Column {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.topMargin: 12
        anchors.bottomMargin: 12
        spacing: 6

        Grid {
            columns: 2
            columnSpacing: 8
            rowSpacing: 2
            width: parent.width
            Label { text: "Client"; width: 56 }
            Value { objectName: "xClientCPU"; text: vm.ClientCPU.length > 0 ? vm.ClientCPU : "-"; width: 320 }
            Item { width: 56; height: 1 }
            Value { objectName: "xClientGPU"; text: vm.ClientGPU.length > 0 ? vm.ClientGPU : "-"; width: 320 }
            Label { text: "Host"; topPadding: 8 }
            Value { objectName: "xHostCPU"; text: vm.HostCPU.length > 0 ? vm.HostCPU : "-"; topPadding: 8; width: 320 }
            Item { width: 56; height: 1 }
            Value { objectName: "xHostGPU"; text: vm.HostGPU.length > 0 ? vm.HostGPU : "-"; width: 320 }
            Label { text: "Video"; topPadding: 8 }
            Row {
                spacing: 12
                topPadding: 8
                Value { objectName: "xVideo"; text: vm.Video }
                Value { objectName: "xSpecs"; text: vm.Specs }
            }
        }

        Item {
            width: parent.width
            height: 140
            StatsChart {
                objectName: "xNetwork"
                slotCount: vm.ChartLength
                yMax: vm.NetworkAxisMax
                series: [
                    ChartSeries {
                        objectName: "bitrateSeries"
                        kind: ChartSeries.Bars
                        values: vm.BitrateValues
                        color: "#0081C9"
                        barWidth: 0.6
                    },
                    ChartSeries {
                        objectName: "networkSeries"
                        values: vm.NetworkValues
                        color: "#FFC93C"
                        fillColor: "#10FFC93C"
                        lineWidth: 1.5
                    }
                ]
            }
        }
        Grid {
            columns: 2
            leftPadding: 36
            width: parent.width
            LegendEntry { bar: "#FFC93C"; label: "Ping"; width: (parent.width - 36) / 2 }
            LegendEntry { bar: "#0081C9"; label: "Bitrate"; value: vm.Bitrate; unit: "Mbps" }
        }

        Item {
            width: parent.width
            height: 140
            StatsChart {
                objectName: "xFrames"
                slotCount: vm.ChartLength
                yMax: vm.FrameAxisMax
                series: [
                    ChartSeries {
                        objectName: "decodeSeries"
                        values: vm.DecodeValues
                        color: "#FF731D"
                        fillColor: "#10FF731D"
                        lineWidth: 1.5
                    },
                    ChartSeries {
                        objectName: "encodeSeries"
                        values: vm.EncodeValues
                        color: "#03C988"
                        fillColor: "#1003C988"
                        lineWidth: 1.5
                    }
                ]
            }
            Text {
                objectName: "frameRate"
                anchors.top: parent.top
                anchors.right: parent.right
                anchors.margins: 20
                text: vm.FrameRate + " FPS"
                color: "#ADFF2F"
                font.pixelSize: 20
            }
        }
        Grid {
            columns: 2
            leftPadding: 36
            width: parent.width
            LegendEntry { bar: "#03C988"; label: "Encode"; value: vm.Encode; unit: "ms"; width: (parent.width - 36) / 2 }
            LegendEntry { bar: "#FF731D"; label: "Decode"; value: vm.Decode; unit: "ms" }
        }

        Row {
            width: parent.width
            topPadding: 12
            BigFigure {
                objectName: "pingFigure"
                width: parent.width / 3
                label: "Ping"
                value: vm.Network + " ms"
                valueColor: vm.NetworkColor.valid ? vm.NetworkColor : "#F5F5F5"
            }
            BigFigure {
                objectName: "latencyFigure"
                width: parent.width / 3
                label: "Khung hình"
                value: vm.Latency + " ms"
                valueColor: vm.LatencyColor.valid ? vm.LatencyColor : "#F5F5F5"
            }
            BigFigure {
                objectName: "lossFigure"
                width: parent.width / 3
                label: "Loss"
                value: vm.LossText + " %"
                valueColor: "#F5F5F5"
            }
        }
    }
}
