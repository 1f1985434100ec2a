#include "MainWindow.h"

#include "Log.h"

#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QUrl>

#include <atomic>

namespace HDS::Client {

namespace {
std::atomic<MainWindow*> g_instance{nullptr};
}

MainWindow::MainWindow() : m_engine(std::make_unique<QQmlApplicationEngine>())
{
    g_instance = this;
    m_engine->load(QUrl(QStringLiteral("qrc:/qt/qml/HALVORADESK/Views/MainWindow.qml")));
    const auto roots = m_engine->rootObjects();
    if (!roots.isEmpty()) m_window = qobject_cast<QQuickWindow*>(roots.first());
    if (!m_window) Log::Error("The main window could not be created");
}

MainWindow::~MainWindow()
{
    g_instance = nullptr;
}

MainWindow* MainWindow::Instance() { return g_instance.load(); }

void MainWindow::Show()
{
    if (!m_window) return;
    m_window->show();
    Log::Debug("Main window shown");
}

void MainWindow::Close()
{
    if (m_window) m_window->close();
}

} // namespace HDS::Client
