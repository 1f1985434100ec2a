import QtQuick

// A 6 px band along the window's edges that starts the system resize.
Item {
    id: frame

    readonly property int thickness: 6
    signal resizeStarted(int edges)

    ResizeHandle {
        edges: Qt.LeftEdge
        x: 0; y: frame.thickness; width: frame.thickness; height: frame.height - 2 * frame.thickness
        enabled: frame.enabled
        cursorShape: Qt.SizeHorCursor
        onResizeStarted: e => frame.resizeStarted(e)
    }
    ResizeHandle {
        edges: Qt.RightEdge
        x: frame.width - frame.thickness; y: frame.thickness; width: frame.thickness; height: frame.height - 2 * frame.thickness
        enabled: frame.enabled
        cursorShape: Qt.SizeHorCursor
        onResizeStarted: e => frame.resizeStarted(e)
    }
    ResizeHandle {
        edges: Qt.TopEdge
        x: frame.thickness; y: 0; width: frame.width - 2 * frame.thickness; height: frame.thickness
        enabled: frame.enabled
        cursorShape: Qt.SizeVerCursor
        onResizeStarted: e => frame.resizeStarted(e)
    }
    ResizeHandle {
        edges: Qt.BottomEdge
        x: frame.thickness; y: frame.height - frame.thickness; width: frame.width - 2 * frame.thickness; height: frame.thickness
        enabled: frame.enabled
        cursorShape: Qt.SizeVerCursor
        onResizeStarted: e => frame.resizeStarted(e)
    }
    ResizeHandle {
        edges: Qt.TopEdge | Qt.LeftEdge
        x: 0; y: 0; width: frame.thickness; height: frame.thickness
        enabled: frame.enabled
        cursorShape: Qt.SizeFDiagCursor
        onResizeStarted: e => frame.resizeStarted(e)
    }
    ResizeHandle {
        edges: Qt.BottomEdge | Qt.RightEdge
        x: frame.width - frame.thickness; y: frame.height - frame.thickness; width: frame.thickness; height: frame.thickness
        enabled: frame.enabled
        cursorShape: Qt.SizeFDiagCursor
        onResizeStarted: e => frame.resizeStarted(e)
    }
    ResizeHandle {
        edges: Qt.TopEdge | Qt.RightEdge
        x: frame.width - frame.thickness; y: 0; width: frame.thickness; height: frame.thickness
        enabled: frame.enabled
        cursorShape: Qt.SizeBDiagCursor
        onResizeStarted: e => frame.resizeStarted(e)
    }
    ResizeHandle {
        edges: Qt.BottomEdge | Qt.LeftEdge
        x: 0; y: frame.height - frame.thickness; width: frame.thickness; height: frame.thickness
        enabled: frame.enabled
        cursorShape: Qt.SizeBDiagCursor
        onResizeStarted: e => frame.resizeStarted(e)
    }
}
