// Native message boxes, used by the program when its own windows are not
// available (start-up, unhandled errors).
#include "hds_core.h"

#include "CallLog.h"
#include "hds_core_test.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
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

bool displayAvailable()
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && (std::strncmp(platform, "offscreen", 9) == 0 || std::strncmp(platform, "minimal", 7) == 0))
        return false;
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

// Runs a modal box on the UI thread, creating a short-lived application
// object when the program has none yet. False when no box can be shown
// (no display, or an application object without widgets).
bool runModal(const std::function<void()>& show)
{
    QCoreApplication* existing = QCoreApplication::instance();
    const bool widgets = existing && qobject_cast<QApplication*>(existing);
    if (!displayAvailable() || (existing && !widgets)) return false;
    if (!existing) {
        static int argc = 1;
        static char name[] = "HalvoraDesk";
        static char* argv[] = {name, nullptr};
        auto app = std::make_unique<QApplication>(argc, argv);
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

    const bool shown = runModal([&] {
        QMessageBox box(QMessageBox::Information, t, m, QMessageBox::Ok);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    });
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
    const bool shown = runModal([&] {
        QMessageBox box(QMessageBox::Question, t, m);
        box.setTextFormat(Qt::PlainText);
        QPushButton* yes = box.addButton(first, QMessageBox::AcceptRole);
        QPushButton* no = box.addButton(second, QMessageBox::RejectRole);
        box.setDefaultButton(yes);
        box.setEscapeButton(no);
        box.exec();
        if (box.clickedButton() == yes) answer = kFirstButton;
        else if (box.clickedButton() == no) answer = kSecondButton;
    });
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
