#include "Views/RemoteViewport.h"

#include "Core/Log.h"
#include "Remote/CoreViewport.h"
#include "ViewModels/MainViewModel.h"
#include "Views/RemoteView.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QTimer>

namespace HDS::Client::Views {

RemoteViewport::RemoteViewport(QQuickItem* parent) : QQuickItem(parent)
{
    // The native view reads the stream's hot keys (Ctrl+Alt+F, Ctrl+Alt+O ...)
    // only while it has the keyboard: give it back whenever the stream starts
    // or the window system hands the keyboard to the main window, or to one
    // of its floating layers (tip, toast) that never want it but that some
    // platforms activate when they show.
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* w) {
        if (!w || !m_window) return;
        const bool layer = w->transientParent() == m_window.data() && (w->flags() & Qt::WindowDoesNotAcceptFocus);
        if (w == m_window.data() || layer) FollowFocus();
    });
    auto* vm = MainViewModel::Instance();
    connect(vm, &MainViewModel::RemotingChanged, this, &RemoteViewport::FollowFocus);
    connect(vm, &MainViewModel::WindowFullscreenChanged, this, &RemoteViewport::FollowFocus);
}

void RemoteViewport::FollowFocus()
{
    // After the window system has finished the change that moved the focus.
    QTimer::singleShot(0, this, &RemoteViewport::FocusVideo);
}

void RemoteViewport::FocusVideo()
{
    if (m_destroyed || !m_host || !m_host->isVisible() || !MainViewModel::Instance()->Remoting()) return;
    if (!m_window || !m_window->isVisible() || m_window->windowState() & Qt::WindowMinimized) return;
    // An open menu (the overlay's commands, an app-bar menu) reads its own
    // keys, Escape among them: a floating layer's activation handed back as
    // the menu opens must not take them from it. The stream takes the
    // keyboard once the menu has closed.
    for (QWindow* w : QGuiApplication::topLevelWindows()) {
        if (w->type() == Qt::Popup && w->isVisible()) {
            connect(w, &QWindow::visibleChanged, this, &RemoteViewport::FollowFocus,
                    static_cast<Qt::ConnectionType>(Qt::UniqueConnection | Qt::SingleShotConnection));
            return;
        }
    }
    // The library's view is a child of the host window; without one, the
    // host itself takes the keys.
    QWindow* target = m_host;
    for (QWindow* w : QGuiApplication::allWindows()) {
        if (w->parent() == m_host.data() && w->isVisible()) {
            target = w;
            break;
        }
    }
    if (QGuiApplication::focusWindow() != target) target->requestActivate();
}

RemoteViewport::~RemoteViewport() { Destroy(); }

void RemoteViewport::Destroy()
{
    if (m_frameConnection) disconnect(m_frameConnection);
    if (!m_created || m_destroyed) return;
    m_destroyed = true;
    CoreViewport::Destroy();
    RemoteView::Instance()->SetViewReady(false);
    delete m_host.data();
}

void RemoteViewport::itemChange(ItemChange change, const ItemChangeData& data)
{
    QQuickItem::itemChange(change, data);
    if (change == ItemSceneChange) {
        if (m_frameConnection) disconnect(m_frameConnection);
        m_window = data.window;
        // Ancestors move the item without telling it: follow every frame
        // (a rectangle compare when nothing moved).
        if (m_window)
            m_frameConnection = connect(m_window, &QQuickWindow::afterAnimating, this, &RemoteViewport::Sync);
    }
    if (change == ItemVisibleHasChanged || change == ItemSceneChange) Sync();
}

void RemoteViewport::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    Sync();
}

void RemoteViewport::Sync()
{
    if (m_destroyed || !m_window) return;
    const bool shown = isVisible() && width() > 0 && height() > 0;
    if (!m_created) {
        if (!shown) return;
        m_created = true;
        m_host = new QWindow(m_window);
        m_host->setFlags(Qt::FramelessWindowHint);
        m_host->setObjectName(QStringLiteral("videoHost"));
        m_lastRect = mapRectToScene(boundingRect()).toAlignedRect();
        m_host->setGeometry(m_lastRect);
        m_host->create();
        m_host->show();
        const auto view = CoreViewport::Create(reinterpret_cast<CoreViewport::NativeHandle>(m_host->winId()));
        if (!view) Log::Warn("The streaming library made no video view of its own");
        RemoteView::Instance()->SetViewReady(true);
        return;
    }
    if (!m_host) return;
    const QRect rect = mapRectToScene(boundingRect()).toAlignedRect();
    if (rect != m_lastRect) {
        m_lastRect = rect;
        m_host->setGeometry(rect);
    }
    if (m_host->isVisible() != shown) m_host->setVisible(shown);
}

} // namespace HDS::Client::Views
