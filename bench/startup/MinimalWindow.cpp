// The smallest Qt Quick program with the modules, style and kind of window of
// the real one: the baseline that startup_measure compares the program with.

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>

int main(int argc, char** argv)
{
    QQuickStyle::setStyle(QStringLiteral("Universal"));
    qputenv("QT_QUICK_CONTROLS_UNIVERSAL_THEME", "Dark");
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData(R"(
import QtQuick
import QtQuick.Controls

ApplicationWindow {
    title: "Minimal"
    width: 1280
    height: 760
    visible: true
    color: "#1A1A1A"
    Label {
        anchors.centerIn: parent
        text: "Minimal"
        color: "#F5F5F5"
        font.pixelSize: 28
    }
}
)");
    if (engine.rootObjects().isEmpty()) return 1;
    return app.exec();
}
