#include "hds_core.h"

#include "CallLog.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

bool displayAvailable()
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && (std::strncmp(platform, "offscreen", 9) == 0 || std::strncmp(platform, "minimal", 7) == 0))
        return false;
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

void showBox(const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace

extern "C" void Core_ShowMessageBox(int32_t flags, const char* title, const char* text)
{
    const QString t = QString::fromUtf8(title ? title : "");
    const QString m = QString::fromUtf8(text ? text : "");
    core::LogCall("Core_ShowMessageBox " + std::to_string(flags) + " " + t.toStdString() + "|" + m.toStdString());

    QCoreApplication* existing = QCoreApplication::instance();
    const bool widgets = existing && qobject_cast<QApplication*>(existing);
    if (!displayAvailable() || (existing && !widgets)) {
        std::fprintf(stderr, "[%s] %s\n", t.toUtf8().constData(), m.toUtf8().constData());
        return;
    }
    if (!existing) {
        // Before the program's UI exists: a short-lived application object
        // just for this box.
        static int argc = 1;
        static char name[] = "HalvoraDesk";
        static char* argv[] = {name, nullptr};
        auto app = std::make_unique<QApplication>(argc, argv);
        showBox(t, m);
        return;
    }
    if (QThread::currentThread() == existing->thread()) {
        showBox(t, m);
    } else {
        QMetaObject::invokeMethod(existing, [&] { showBox(t, m); }, Qt::BlockingQueuedConnection);
    }
}
