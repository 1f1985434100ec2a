#include "MainWindow.h"

#include "Core/AppInstance.h"
#include "Core/Log.h"
#include "Remote/CoreWindow.h"
#include "ViewModels/MainViewModel.h"
#include "ViewModels/RemoteViewModel.h"
#include "Views/FlatSurface.h"
#include "Views/PopupWindow.h"
#include "Views/Theme.h"
#include "Views/ViewRegistry.h"

#include <QGuiApplication>
#include <QJSEngine>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QScreen>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <optional>
#include <utility>
#include <vector>

namespace HDS::Client {

namespace {
std::atomic<MainWindow*> g_instance{nullptr};

const QUrl& MainWindowUrl()
{
    static const QUrl url(QStringLiteral("qrc:/qt/qml/HALVORADESK/Views/MainWindow.qml"));
    return url;
}

std::unique_ptr<QQmlApplicationEngine> NewEngine()
{
    auto engine = std::make_unique<QQmlApplicationEngine>();
    // The program's QML module sits in the resources; Qt 6.4 does not look
    // there by itself.
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    return engine;
}

// An engine that StartLoading made, with the loads it started (they keep
// the loaded types until the window is made). UI thread only.
struct StartedLoading {
    std::unique_ptr<QQmlApplicationEngine> engine;
    std::vector<std::unique_ptr<QQmlComponent>> loads;
};
std::optional<StartedLoading>& Started()
{
    static std::optional<StartedLoading> started;
    return started;
}
// Read by the streaming library's threads through the address handed over
// once; lives as long as the process.
int32_t g_fullscreen = 0;
constexpr int32_t kWindowSetupValue = 20;

std::function<void()>& NewInstanceLauncher()
{
    static std::function<void()> launcher = [] { AppInstance::CreateNew(); };
    return launcher;
}

void SetFullscreenFlag(bool on) { std::atomic_ref<int32_t>(g_fullscreen).store(on ? 1 : 0); }
} // namespace

MainWindow::MainWindow() : m_notices(std::make_unique<Views::NoticeModel>())
{
    g_instance = this;
    ShellHost::Register(this);
    AppInstance::SetWindowPositionSource([this]() -> std::optional<QPoint> {
        if (!m_window) return std::nullopt;
        return m_window->position();
    });
    Views::RegisterBuiltInViews();
    // A load already under way finishes here; the types it loaded are used.
    std::optional<StartedLoading> started = std::exchange(Started(), std::nullopt);
    m_engine = started ? std::move(started->engine) : NewEngine();
    m_engine->load(MainWindowUrl());
    started.reset();
    const auto roots = m_engine->rootObjects();
    if (!roots.isEmpty()) m_window = qobject_cast<QQuickWindow*>(roots.first());
    if (!m_window) {
        Log::Error("The main window could not be created");
        return;
    }
    initialize();
}

MainWindow::~MainWindow()
{
    // In order: the windows open over this one, then the engine with the
    // window it built, then (with the members) the state their QML read.
    Views::PopupWindow::CloseAll();
    freeAdoptedWindows();
    // The window's last signals, as the engine takes it down, find no one.
    if (m_window) QObject::disconnect(m_window, nullptr, this, nullptr);
    m_window = nullptr;
    m_engine.reset();
    AppInstance::SetWindowPositionSource({});
    ShellHost::Unregister(this);
    g_instance = nullptr;
}

MainWindow* MainWindow::Instance() { return g_instance.load(); }

void MainWindow::StartLoading()
{
    if (Started() || g_instance) return;
    Views::RegisterBuiltInViews();
    StartedLoading started{NewEngine(), {}};
    // The window, and the screen it shows first (the sign-in screen or, when
    // an update is due, the splash).
    using Views::ViewRegistry;
    const auto first = ViewRegistry::ScreenUrl(MainViewModel::Instance()->NeedUpdate() ? ViewRegistry::Screen::Splash
                                                                                       : ViewRegistry::Screen::Login);
    for (const QUrl& url : {MainWindowUrl(), first.value_or(QUrl())}) {
        if (url.isEmpty()) continue;
        started.loads.push_back(std::make_unique<QQmlComponent>(started.engine.get(), url, QQmlComponent::Asynchronous));
    }
    Started() = std::move(started);
}

MainWindow* ShellSingleton::create(QQmlEngine*, QJSEngine*)
{
    MainWindow* w = MainWindow::Instance();
    if (w) QJSEngine::setObjectOwnership(w, QJSEngine::CppOwnership);
    return w;
}

QQmlEngine* MainWindow::Engine() const { return m_engine.get(); }

const int32_t* MainWindow::FullscreenFlag() { return &g_fullscreen; }

QSizeF MainWindow::InitialSize(std::optional<QSizeF> area, double s)
{
    double w = DefaultWidth, h = DefaultHeight;
    if (area && (s * DefaultWidth >= area->width() || s * DefaultHeight >= area->height())) {
        if (s > 1) {
            w = DefaultWidth / s;
            h = DefaultHeight / s;
        } else {
            if (area->width() <= DefaultWidth) w = area->width() - 32;
            if (area->height() <= DefaultHeight) h = area->height() - 32;
        }
    }
    return {std::max(w, MinWidth), std::max(h, MinHeight)};
}

void MainWindow::initialize()
{
    auto* vm = MainViewModel::Instance();
    Views::FlatSurface::Apply(m_window);
    m_handle = static_cast<quintptr>(m_window->winId());
    QScreen* screen = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
    std::optional<QSizeF> area;
    double scale = 1;
    if (screen) {
        scale = screen->devicePixelRatio();
        area = QSizeF(screen->availableGeometry().size()) * scale;
    }
    const QSizeF size = InitialSize(area, scale);
    m_window->resize(static_cast<int>(size.width()), static_cast<int>(size.height()));
    CoreWindow::Window_Setup(m_handle, static_cast<int32_t>(size.width()), static_cast<int32_t>(size.height()),
                             FullscreenFlag(), kWindowSetupValue);

    connect(m_window, &QWindow::activeChanged, this, [this, vm] {
        vm->SetWindowActive(m_window->isActive());
        // Again once the activation has been processed.
        if (m_window->isActive()) PostRestyle();
    });
    // The frame is swapped on the render thread; the flag is read on this one.
    connect(
        m_window, &QQuickWindow::frameSwapped, this,
        [this] {
            if (m_firstFrameDrawn) return;
            m_firstFrameDrawn = true;
            Q_EMIT firstFrameDrawnChanged();
        },
        static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
    connect(m_window, &QWindow::windowStateChanged, this, &MainWindow::onStateChanged);
    connect(m_window, &QWindow::widthChanged, this, &MainWindow::onSizeChanged);
    connect(m_window, &QWindow::heightChanged, this, &MainWindow::onSizeChanged);
}

void MainWindow::Show()
{
    if (!m_window) return;
    auto* vm = MainViewModel::Instance();
    m_prevState = m_window->windowState();
    vm->SetWindowMaximized(false);
    vm->SetWindowFullscreen(false);
    const auto [x, y] = AppInstance::GetCurrentWindowPosition();
    if (x != 0 && y != 0) {
        m_window->setPosition(x, y);
    } else if (QScreen* screen = m_window->screen()) {
        const QRect a = screen->availableGeometry();
        m_window->setPosition(a.x() + (a.width() - m_window->width()) / 2, a.y() + (a.height() - m_window->height()) / 2);
    }
    m_window->show();
    Restyle();
    Log::Debug("Main window shown");
}

void MainWindow::Close()
{
    if (m_window) m_window->close();
}

void MainWindow::windowClosed()
{
    if (m_closed) return;
    m_closed = true;
    Views::PopupWindow::CloseAll();
    // The small windows kept above the video (overlay, its menu, tip, toast)
    // and the message boxes (which answer no) close with it: a visible one would keep the program running after its
    // main window is gone.
    if (m_window) {
        for (QWindow* w : QGuiApplication::topLevelWindows())
            if (w != m_window && w->transientParent() == m_window) w->close();
    }
    CoreWindow::Window_Close();
    Q_EMIT closed();
}

void MainWindow::onStateChanged()
{
    // Every state change, whoever made it (this window's own switch, the
    // window manager, the system's full-screen button): the flags follow the
    // state, and so do the app bar and the overlay that the view binds to
    // WindowFullscreen.
    const auto state = m_window->windowState();
    const bool fullscreen = state & Qt::WindowFullScreen;
    auto* vm = MainViewModel::Instance();
    SetFullscreenFlag(fullscreen);
    vm->SetWindowMaximized(state & Qt::WindowMaximized);
    vm->SetWindowFullscreen(fullscreen);
    if (!fullscreen) {
        // Leaving full screen returns here, also after the system entered it.
        m_prevState = state;
        Restyle();
    }
}

void MainWindow::Restyle() { CoreWindow::StyleMac(m_handle); }

namespace {
const QEvent::Type kRestyleEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
} // namespace

void MainWindow::PostRestyle()
{
    QCoreApplication::postEvent(this, new QEvent(kRestyleEvent), Qt::LowEventPriority);
}

bool MainWindow::event(QEvent* e)
{
    if (e->type() == kRestyleEvent) {
        Restyle();
        return true;
    }
    return QObject::event(e);
}

void MainWindow::Adopt(QWindow* window)
{
    std::erase_if(m_adopted, [](const QPointer<QWindow>& w) { return w.isNull(); });
    if (window) m_adopted.emplace_back(window);
}

void MainWindow::freeAdoptedWindows()
{
    // Deleting one may free another (a box's answer ends its caller's
    // popup): take each from the list before deleting it.
    while (!m_adopted.empty()) {
        QPointer<QWindow> w = m_adopted.back();
        m_adopted.pop_back();
        delete w.data();
    }
}

void MainWindow::onSizeChanged()
{
    if (!MainViewModel::Instance()->Remoting() || IsFullscreen()) return;
    const int w = m_window->width();
    const int h = m_window->height() - static_cast<int>(Views::Theme::TitleBarHeight);
    Noti_MakeTip(QStringLiteral("Viewport %1 x %2").arg(w).arg(h), ViewportTipMs);
}

bool MainWindow::IsFullscreen() const { return m_window && (m_window->windowState() & Qt::WindowFullScreen); }

void MainWindow::SetFullscreen(bool value)
{
    if (!m_window) return;
    auto* vm = MainViewModel::Instance();
    if (value) {
        SetFullscreenFlag(true);
        vm->SetWindowFullscreen(true);
        if (!IsFullscreen()) m_prevState = m_window->windowState();
        m_window->showFullScreen();
    } else {
        SetFullscreenFlag(false);
        vm->SetWindowFullscreen(false);
        if (IsFullscreen()) {
            if (m_prevState & Qt::WindowMaximized) m_window->showMaximized();
            else m_window->showNormal();
        }
    }
}

void MainWindow::Noti_MakeTip(const QString& text, int ms) { ShellHost::PostTip(text, ms); }

void MainWindow::Noti_PushToast(const QString& title, const QString& text, int ms)
{
    ShellHost::PostToast(title, text, ms);
}

void MainWindow::ShowTip(const QString& text, int ms) { m_notices->ShowTip(text, ms); }

void MainWindow::ShowToast(const QString& title, const QString& text, int ms)
{
    m_notices->ShowToast(title, text, ms);
}

void MainWindow::BringToForeground()
{
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!m_window) return;
            if (!m_window->isVisible() || (m_window->windowState() & Qt::WindowMinimized)) m_window->showNormal();
            if (QGuiApplication::platformName() != QStringLiteral("offscreen")) m_window->raise();
            m_window->requestActivate();
        },
        Qt::QueuedConnection);
}

bool MainWindow::BeforeClosing()
{
    auto* vm = MainViewModel::Instance();
    if (vm->Remoting()) {
        const auto& hook = MainViewModel::Remote();
        if (ViewModels::RemoteViewModel::Instance()->Connected() && hook.Disconnect) hook.Disconnect();
        return true;
    }
    if (vm->Logged()) {
        QTimer::singleShot(0, this, [this] { signOutAndClose(); });
        return true;
    }
    return false;
}

QCoro::Task<void> MainWindow::signOutAndClose()
{
    QPointer<MainWindow> self(this);
    if (m_window) m_window->hide();
    co_await MainViewModel::Instance()->SignOut(QString());
    if (self) Close();
}

void MainWindow::NewInstance() { NewInstanceLauncher()(); }

void MainWindow::SetNewInstanceLauncher(std::function<void()> launcher)
{
    NewInstanceLauncher() = launcher ? std::move(launcher) : [] { AppInstance::CreateNew(); };
}

bool MainWindow::handleKey(int key, int modifiers)
{
    const auto mods = Qt::KeyboardModifiers(modifiers);
    if (!(mods & Qt::ControlModifier)) return false;
    if (key == Qt::Key_N && (mods & Qt::ShiftModifier)) {
        NewInstance();
        return true;
    }
    if (key == Qt::Key_X && (mods & Qt::AltModifier)) {
        if (!Views::ViewRegistry::PopupUrl(QStringLiteral("MenuView"))) return false;
        Views::PopupWindow::Open(QStringLiteral("MenuView"), true);
        return true;
    }
    return false;
}

void MainWindow::dragMove()
{
    if (m_window) m_window->startSystemMove();
}

void MainWindow::toggleMaximize()
{
    if (!m_window) return;
    // The library's maximize is the macOS road; elsewhere the window's own.
#ifdef Q_OS_MACOS
    MainViewModel::Instance()->SetWindowMaximized(CoreWindow::ToggleMaximizeMac(m_handle));
#else
    if (m_window->windowState() & Qt::WindowMaximized) m_window->showNormal();
    else m_window->showMaximized();
    MainViewModel::Instance()->SetWindowMaximized(m_window->windowState() & Qt::WindowMaximized);
#endif
}

void MainWindow::minimize()
{
    if (m_window) m_window->showMinimized();
}

void MainWindow::startResize(int edges)
{
    if (m_window) m_window->startSystemResize(Qt::Edges(edges));
}

void MainWindow::preparePopupWindow() { Views::PopupWindow::PrepareIdle(); }

} // namespace HDS::Client
