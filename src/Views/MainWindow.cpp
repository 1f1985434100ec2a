#include "MainWindow.h"

#include "Log.h"
#include "ViewModels/MainViewModel.h"

#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>
#include <QUrl>

#include <algorithm>
#include <atomic>

namespace HDS::Client {

namespace {
std::atomic<MainWindow*> g_instance{nullptr};
}

MainWindow::MainWindow() : m_engine(std::make_unique<QQmlApplicationEngine>())
{
    m_tipTimer.setSingleShot(true);
    m_toastTimer.setSingleShot(true);
    connect(&m_tipTimer, &QTimer::timeout, this, [this] {
        m_tipVisible = false;
        Q_EMIT tipChanged();
    });
    connect(&m_toastTimer, &QTimer::timeout, this, [this] {
        m_toastVisible = false;
        Q_EMIT toastChanged();
    });
    g_instance = this;
    m_engine->rootContext()->setContextProperty(QStringLiteral("mainWindow"), this);
    m_engine->rootContext()->setContextProperty(QStringLiteral("mainViewModel"), MainViewModel::Instance());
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
    m_handle = static_cast<quintptr>(m_window->winId());
    Log::Debug("Main window shown");
}

void MainWindow::Close()
{
    if (m_window) m_window->close();
}

void MainWindow::Noti_MakeTip(const QString& text, int ms)
{
    // Posted with this window as the context: dropped if the window is gone
    // by the time the UI thread gets to it.
    QMetaObject::invokeMethod(
        this,
        [this, text, ms] {
            m_tipText = text;
            m_tipVisible = true;
            m_tipTimer.start(std::max(ms, 0));
            Q_EMIT tipChanged();
        },
        Qt::QueuedConnection);
}

void MainWindow::Noti_PushToast(const QString& title, const QString& text, int ms)
{
    QMetaObject::invokeMethod(
        this,
        [this, title, text, ms] {
            m_toastTitle = title;
            m_toastText = text;
            m_toastVisible = true;
            m_toastTimer.start(std::max(ms, 0));
            Q_EMIT toastChanged();
        },
        Qt::QueuedConnection);
}

} // namespace HDS::Client
