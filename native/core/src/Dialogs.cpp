// Native message boxes, used by the program when its own windows are not
// available (start-up, unhandled errors). The program runs on a Qt GUI
// application without widgets, so the boxes are small Qt Quick windows.
#include "hds_core.h"

#include "CallLog.h"
#include "hds_core_test.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

namespace {

// The answers of Core_ConfirmMessageBox.
constexpr int32_t kNotConfirmed = 0;
constexpr int32_t kFirstButton = 1;
constexpr int32_t kSecondButton = 2;

// What a confirmation answers when no box can be shown; tests script it.
std::atomic<int32_t> g_answerWithoutDisplay{kNotConfirmed};
// Tests show the boxes on the offscreen platform too.
std::atomic<bool> g_boxesOffscreen{false};

// A box: the text as plain text, wrapped; the first button is the default
// (Enter), the second the escape (Escape, or closing the window). `result`
// is the button that answered (1 or 2).
constexpr const char* kBoxQml = R"(
import QtQuick
import QtQuick.Window

Window {
    id: box
    required property string message
    required property string firstText
    required property string secondText
    property int result: 0
    function answer(button: int) {
        box.result = button;
        box.close();
    }

    objectName: "coreMessageBox"
    flags: Qt.Dialog
    modality: Qt.ApplicationModal
    color: "#F2F2F2"
    width: Math.max(320, content.width + 40)
    height: content.height + 40
    minimumWidth: width
    maximumWidth: width
    minimumHeight: height
    maximumHeight: height
    onClosing: {
        if (box.result === 0)
            box.result = box.secondText.length > 0 ? 2 : 1;
    }

    component BoxButton: Rectangle {
        id: button
        property string text
        property bool isDefault: false
        signal clicked
        width: Math.max(88, label.implicitWidth + 24)
        height: 30
        radius: 3
        color: area.pressed ? "#D0D0D0" : "#FFFFFF"
        border.color: button.isDefault ? "#3B82F6" : "#B0B0B0"
        border.width: button.isDefault ? 2 : 1
        Text {
            id: label
            anchors.centerIn: parent
            text: button.text
            textFormat: Text.PlainText
            color: "#202020"
            font.pixelSize: 13
        }
        MouseArea {
            id: area
            anchors.fill: parent
            onClicked: button.clicked()
        }
    }

    Item {
        anchors.fill: parent
        focus: true
        Keys.onPressed: event => {
            if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                event.accepted = true;
                box.answer(1);
            } else if (event.key === Qt.Key_Escape) {
                event.accepted = true;
                box.answer(box.secondText.length > 0 ? 2 : 1);
            }
        }
        Column {
            id: content
            x: 20
            y: 20
            spacing: 18
            Text {
                objectName: "coreMessage"
                width: Math.min(implicitWidth, 480)
                text: box.message
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: "#202020"
                font.pixelSize: 14
            }
            Row {
                anchors.right: parent.right
                spacing: 8
                BoxButton {
                    objectName: "coreFirstButton"
                    text: box.firstText
                    isDefault: true
                    onClicked: box.answer(1)
                }
                BoxButton {
                    objectName: "coreSecondButton"
                    visible: box.secondText.length > 0
                    text: box.secondText
                    onClicked: box.answer(2)
                }
            }
        }
    }
}
)";

bool displayAvailable()
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const bool offscreen =
        platform && (std::strncmp(platform, "offscreen", 9) == 0 || std::strncmp(platform, "minimal", 7) == 0);
    if (offscreen) return g_boxesOffscreen.load();
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

// Shows the box and waits until it closes: the button that answered, or
// kNotConfirmed when the box could not be made.
int32_t runBox(const QString& title, const QString& text, const QString& first, const QString& second)
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(QByteArray(kBoxQml), QUrl(QStringLiteral("qrc:/hds-core/MessageBox.qml")));
    std::unique_ptr<QObject> object(component.createWithInitialProperties({
        {QStringLiteral("title"), title},
        {QStringLiteral("message"), text},
        {QStringLiteral("firstText"), first},
        {QStringLiteral("secondText"), second},
    }));
    auto* window = qobject_cast<QQuickWindow*>(object.get());
    if (!window) {
        std::fprintf(stderr, "core: cannot make a message box: %s\n", component.errorString().toUtf8().constData());
        return kNotConfirmed;
    }
    QEventLoop loop;
    QObject::connect(window, &QWindow::visibleChanged, &loop, [&loop](bool visible) {
        if (!visible) loop.quit();
    });
    window->show();
    window->requestActivate();
    loop.exec();
    return window->property("result").toInt();
}

// Runs a modal box on the UI thread, creating a short-lived application
// object when the program has none yet. False when no box can be shown (no
// display, or an application object without a GUI).
bool runModal(const std::function<void()>& show)
{
    QCoreApplication* existing = QCoreApplication::instance();
    const bool gui = existing && qobject_cast<QGuiApplication*>(existing);
    if (!displayAvailable() || (existing && !gui)) return false;
    if (!existing) {
        static int argc = 1;
        static char name[] = "HalvoraDesk";
        static char* argv[] = {name, nullptr};
        auto app = std::make_unique<QGuiApplication>(argc, argv);
        show();
        return true;
    }
    if (QThread::currentThread() == existing->thread()) {
        show();
    } else {
        QMetaObject::invokeMethod(existing, show, Qt::BlockingQueuedConnection);
    }
    return true;
}

QString fromUtf8(const char* text) { return QString::fromUtf8(text ? text : ""); }

} // namespace

extern "C" void Core_ShowMessageBox(int32_t flags, const char* title, const char* text)
{
    const QString t = fromUtf8(title);
    const QString m = fromUtf8(text);
    core::LogCall("Core_ShowMessageBox " + std::to_string(flags) + " " + core::LogText(title) + "|" +
                  core::LogText(text));

    const bool shown = runModal([&] { runBox(t, m, QStringLiteral("OK"), QString()); });
    if (!shown) std::fprintf(stderr, "[%s] %s\n", t.toUtf8().constData(), m.toUtf8().constData());
}

extern "C" int32_t Core_ConfirmMessageBox(int32_t flags, const char* title, const char* text, const char* firstButton,
                                          const char* secondButton)
{
    const QString t = fromUtf8(title);
    const QString m = fromUtf8(text);
    const QString first = firstButton ? QString::fromUtf8(firstButton) : QStringLiteral("OK");
    const QString second = secondButton ? QString::fromUtf8(secondButton) : QStringLiteral("Cancel");
    core::LogCall("Core_ConfirmMessageBox " + std::to_string(flags) + " " + core::LogText(title) + "|" +
                  core::LogText(text) + "|" + core::LogText(firstButton) + "|" +
                  core::LogText(secondButton));

    int32_t answer = kNotConfirmed;
    const bool shown = runModal([&] { answer = runBox(t, m, first, second); });
    if (!shown) {
        answer = g_answerWithoutDisplay.load();
        if (answer == kNotConfirmed) {
            std::fprintf(stderr, "[%s] %s (no display to ask on: not confirmed)\n", t.toUtf8().constData(),
                         m.toUtf8().constData());
        }
    }
    return answer;
}

extern "C" void CoreTest_SetConfirmAnswer(int32_t answer) { g_answerWithoutDisplay = answer; }

extern "C" void CoreTest_ShowBoxesOffscreen(uint8_t on) { g_boxesOffscreen = on != 0; }
