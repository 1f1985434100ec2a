import QtQuick

// A part of a view made the first time it is wanted and kept from then on,
// so that the first screen pays neither for making parts it does not show
// nor for loading their types.
//
// A part wanted later is made once the step that wanted it has returned, not
// inside it: the flag that wants it is usually set by a C++ sequence (a
// stream's start steps, the sign-in) whose next steps must not wait for QML
// to be compiled and made. Whatever the part shows comes from view models it
// reads when it is made, so nothing it would have shown is lost meanwhile.
// A part the user opens by hand (a form behind a link) is made at once
// instead, so that no frame shows the screen without it.
Loader {
    id: loader

    // The part's file and the properties it is made with.
    property url part
    property var partProperties: ({})
    property bool wanted: false
    property bool atOnce: false

    function make() {
        if (loader.wanted && loader.status === Loader.Null)
            loader.setSource(loader.part, loader.partProperties);
    }

    onWantedChanged: {
        if (!loader.wanted)
            return;
        if (loader.atOnce)
            loader.make();
        else
            later.start();
    }
    Component.onCompleted: loader.make()

    Timer {
        id: later
        interval: 0
        onTriggered: loader.make()
    }
}
