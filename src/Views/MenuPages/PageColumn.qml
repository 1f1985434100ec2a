import QtQuick
import QtQuick.Layouts

// The content of a settings page: a vertical stack (spacing 8) inside a
// padding of 24. The page's rows and headings are its children.
Item {
    id: page

    property alias spacing: column.spacing
    default property alias content: column.data

    width: parent ? parent.width : 700
    implicitHeight: column.implicitHeight + 48

    ColumnLayout {
        id: column
        x: 24
        y: 24
        width: page.width - 48
        spacing: 8
    }
}
