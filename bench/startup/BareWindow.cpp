// The baseline of startup_measure: the smallest Qt Quick program of this Qt,
// a window with one text and, for the idle figure, a focused text field whose
// caret blinks as the sign-in screen's does.
//
//   hds_bare_window [PICTURE]
//
// With a picture it also shows that picture under the rest, as the program
// shows its window picture: read in the background once the first frame is
// out, drawn whole at its own size and centred, opaque, in a window without a
// depth or stencil buffer. It is the floor of what a window-sized picture
// costs at each frame.

#include "Views/FlatSurface.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>
#include <QUrl>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QString picture = argc > 1 ? QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1])).toString() : QString();
    QQmlApplicationEngine engine;
    engine.rootContext()->setContextProperty(QStringLiteral("picture"), picture);
    engine.loadData(R"(
import QtQuick

Window {
    id: window
    property bool drawn: false
    title: "Bare"
    width: 1280
    height: 752
    // Shown once its surface is set.
    visible: false
    color: "#1A1A1A"
    onFrameSwapped: window.drawn = true
    Image {
        anchors.centerIn: parent
        visible: picture !== ""
        asynchronous: true
        smooth: false
        source: picture !== "" && window.drawn ? picture : ""
    }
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
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
    if (!window) return 1;
    if (!picture.isEmpty()) HDS::Client::Views::FlatSurface::Apply(window);
    window->show();
    // Active, as the program's window asks to be, so the caret blinks even
    // without a window manager.
    window->requestActivate();
    return app.exec();
}
