// The baseline of startup_measure: the smallest Qt Quick program of this Qt,
// a window with one text and, for the idle figure, a focused text field whose
// caret blinks as the sign-in screen's does.

#include <QGuiApplication>
#include <QQmlApplicationEngine>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData(R"(
import QtQuick

Window {
    title: "Bare"
    width: 1280
    height: 752
    visible: true
    color: "#1A1A1A"
    // Active, as the program's window asks to be, so the caret blinks even
    // without a window manager.
    Component.onCompleted: requestActivate()
    Text {
        anchors.centerIn: parent
        text: "Bare"
        color: "#F5F5F5"
        font.pixelSize: 28
    }
    TextInput {
        x: 520
        y: 440
        width: 240
        focus: true
        color: "#F5F5F5"
        font.pixelSize: 14
    }
}
)");
    if (engine.rootObjects().isEmpty()) return 1;
    return app.exec();
}
