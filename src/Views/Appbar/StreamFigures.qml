import QtQuick
import HALVORADESK

// Decoder and stream flags of the running stream.
Row {
    spacing: 4

    FigureText { text: StatusViewModel.Decoder }
    FigureText { visible: StatusViewModel.HardwareFrame; text: "GPU" }
    FigureText { visible: StatusViewModel.H265; text: "H265" }
    FigureText { visible: StatusViewModel.C444; text: "TRUE" }
    FigureText { visible: StatusViewModel.DX12; text: "DX12" }
    FigureText { visible: StatusViewModel.VSync; text: "VSYNC" }
    FigureText { visible: StatusViewModel.Relaying; text: "RELAY" }
    FigureText { visible: StatusViewModel.HasZoom; text: StatusViewModel.ZoomLevel + " %" }
    IconGlyph {
        visible: StatusViewModel.IsRecording
        text: Icons.recording
        font.pixelSize: 14
        color: Theme.accentColor2
        anchors.verticalCenter: parent.verticalCenter
    }
}
