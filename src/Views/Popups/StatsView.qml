import QtQuick
import QtCharts
import HALVORADESK

// Debian's QtCharts qmltypes lists two types of one C++ name (ValueAxis and
// the old ValuesAxis), so qmllint cannot resolve ValueAxis and everything set
// on it; the charts below are checked by loading this file in the tests.
// qmllint disable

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
    component Chart: ChartView {
        height: 140
        width: parent.width
        enabled: false
        legend.visible: false
        antialiasing: true
        backgroundColor: "transparent"
        animationOptions: ChartView.NoAnimation
        margins.top: 4
        margins.bottom: 4
        margins.left: 0
        margins.right: 0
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

        Chart {
            id: network
            objectName: "xNetwork"
            ValueAxis {
                id: networkX
                min: 0
                max: 49
                labelsVisible: false
                gridVisible: false
                lineVisible: false
            }
            ValueAxis {
                id: networkY
                min: 0
                max: vm.NetworkAxisMax
                labelsFont.pixelSize: 12
                labelsColor: "#A9A9A9"
                gridVisible: false
                labelFormat: "%d"
            }
            BarSeries {
                id: bitrateBars
                axisX: BarCategoryAxis { visible: false }
                axisY: networkY
                barWidth: 0.6
                BarSet {
                    id: bitrateSet
                    objectName: "bitrateSet"
                    color: "#0081C9"
                    borderWidth: 0
                    borderColor: "transparent"
                }
            }
            AreaSeries {
                axisX: networkX
                axisY: networkY
                color: "#10FFC93C"
                borderWidth: 0
                borderColor: "transparent"
                upperSeries: LineSeries { id: networkFill }
            }
            SplineSeries {
                id: networkLine
                objectName: "networkLine"
                axisX: networkX
                axisY: networkY
                color: "#FFC93C"
                width: 1.5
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
            Chart {
                id: frames
                objectName: "xFrames"
                anchors.fill: parent
                ValueAxis {
                    id: framesX
                    min: 0
                    max: 49
                    labelsVisible: false
                    gridVisible: false
                    lineVisible: false
                }
                ValueAxis {
                    id: framesY
                    min: 0
                    max: vm.FrameAxisMax
                    labelsFont.pixelSize: 12
                    labelsColor: "#A9A9A9"
                    gridVisible: false
                    labelFormat: "%d"
                }
                AreaSeries {
                    axisX: framesX
                    axisY: framesY
                    color: "#10FF731D"
                    borderWidth: 0
                    borderColor: "transparent"
                    upperSeries: LineSeries { id: decodeFill }
                }
                SplineSeries {
                    id: decodeLine
                    axisX: framesX
                    axisY: framesY
                    color: "#FF731D"
                    width: 1.5
                }
                AreaSeries {
                    axisX: framesX
                    axisY: framesY
                    color: "#1003C988"
                    borderWidth: 0
                    borderColor: "transparent"
                    upperSeries: LineSeries { id: encodeFill }
                }
                SplineSeries {
                    id: encodeLine
                    objectName: "encodeLine"
                    axisX: framesX
                    axisY: framesY
                    color: "#03C988"
                    width: 1.5
                }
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

    Component.onCompleted: {
        vm.attachLine(0, networkLine);
        vm.attachLine(0, networkFill);
        vm.attachLine(2, encodeLine);
        vm.attachLine(2, encodeFill);
        vm.attachLine(3, decodeLine);
        vm.attachLine(3, decodeFill);
        vm.attachBars(bitrateSet);
    }
}
