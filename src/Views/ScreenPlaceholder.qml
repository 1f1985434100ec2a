import QtQuick

// What the root view shows for a screen that is not built yet: nothing.
Item {
    required property string kind
    objectName: kind + "Placeholder"
}
