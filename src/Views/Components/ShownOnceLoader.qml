import QtQuick

// A part of a view made the first time it is wanted and kept from then on,
// so that the first screen pays neither for making parts it does not show
// nor for loading their types.
Loader {
    id: loader

    // The part's file and the properties it is made with.
    property url part
    property var partProperties: ({})
    property bool wanted: false

    function make() {
        if (loader.wanted && loader.status === Loader.Null)
            loader.setSource(loader.part, loader.partProperties);
    }

    onWantedChanged: loader.make()
    Component.onCompleted: loader.make()
}
