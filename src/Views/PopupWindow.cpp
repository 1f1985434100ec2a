#include "Views/PopupWindow.h"

#include "Core/Log.h"
#include "Remote/CoreWindow.h"
#include "Views/FlatSurface.h"
#include "Views/MainWindow.h"
#include "Views/ViewRegistry.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <iterator>
#include <vector>

namespace HDS::Client::Views {

namespace {

QHash<QString, QPointer<QQuickWindow>>& Popups()
{
    static QHash<QString, QPointer<QQuickWindow>> popups;
    return popups;
}

void LogMissingOnce(const QString& name)
{
    static QSet<QString> logged;
    if (logged.contains(name)) return;
    logged.insert(name);
    Log::Warn("The popup {0} is not available", name.toStdString());
}

// Closed popups' windows, hidden, the most recently closed last; windows
// gone with their main window are dropped on each read.
std::vector<QPointer<QQuickWindow>>& Idle()
{
    static std::vector<QPointer<QQuickWindow>> idle;
    std::erase_if(idle, [](const QPointer<QQuickWindow>& w) { return w.isNull(); });
    return idle;
}

// The main window that popups are transient to, or null.
QQuickWindow* OwnerWindow()
{
    auto* main = ::HDS::Client::MainWindow::Instance();
    return main ? main->Window() : nullptr;
}

const QUrl& ShellUrl()
{
    static const QUrl url(QStringLiteral("qrc:/qt/qml/HALVORADESK/Views/PopupWindow.qml"));
    return url;
}

// The popup a window shows, and the one it showed last.
const char* const kNameProperty = "popupName";
const char* const kLastNameProperty = "popupLastName";
// A window's own size limits before a view sets any (Qt's maximum is 2^24 - 1).
constexpr int kNoMaximum = (1 << 24) - 1;

QObject* CreateFrom(QQmlEngine* engine, const QUrl& url, const QVariantMap& props, QObject* parent)
{
    QQmlComponent component(engine, url, QQmlComponent::PreferSynchronous);
    QObject* object = component.createWithInitialProperties(props, qmlContext(parent) ? qmlContext(parent) : nullptr);
    if (!object) {
        Log::Error("Cannot build {0}: {1}", url.toString().toStdString(), component.errorString().toStdString());
        return nullptr;
    }
    return object;
}

} // namespace

QQuickWindow* PopupWindow::Open(const QString& name, bool modal)
{
    const auto url = ViewRegistry::PopupUrl(name);
    if (!url) {
        LogMissingOnce(name);
        return nullptr;
    }
    auto& popups = Popups();
    if (auto it = popups.find(name); it != popups.end()) {
        if (QQuickWindow* w = it->data(); w && w->isVisible()) {
            w->requestActivate();
            return w;
        }
        popups.erase(it);
    }
    QQuickWindow* owner = OwnerWindow();
    QQmlEngine* engine = owner ? qmlEngine(owner) : nullptr;
    if (!engine) {
        Log::Warn("The popup {0} needs the main window", name.toStdString());
        return nullptr;
    }
    QObject* viewObject = CreateFrom(engine, *url, {}, nullptr);
    auto* view = qobject_cast<QQuickItem*>(viewObject);
    if (!view) {
        delete viewObject;
        return nullptr;
    }
    QQuickWindow* window = TakeIdle(engine, name);
    if (window) {
        window->setProperty("modal", modal);
    } else if (!(window = NewShell(engine, modal))) {
        delete view;
        return nullptr;
    }
    window->setProperty(kNameProperty, name);
    window->setObjectName(name + QStringLiteral("Window"));
    const QVariant title = view->property("title");
    window->setTitle(title.metaType().id() == QMetaType::QString ? title.toString()
                                                                  : QString::fromLatin1(DefaultTitle));
    window->setProperty("view", QVariant::fromValue(view));
    view->setParent(window);
    window->setTransientParent(owner);
    window->setModality(modal ? Qt::WindowModal : Qt::NonModal);
    CoreWindow::ApplyPopup(window);
    CoreWindow::ApplyMacChrome(window);

    popups.insert(name, window);
    // Centred on the owner.
    const QRect o = owner->geometry();
    window->setPosition(o.x() + (o.width() - window->width()) / 2, o.y() + (o.height() - window->height()) / 2);
    window->show();
    window->requestActivate();
    return window;
}

QQuickWindow* PopupWindow::NewShell(QQmlEngine* engine, bool modal)
{
    auto* main = ::HDS::Client::MainWindow::Instance();
    if (!main) return nullptr;
    QObject* windowObject = CreateFrom(engine, ShellUrl(), {{QStringLiteral("modal"), modal}}, nullptr);
    auto* window = qobject_cast<QQuickWindow*>(windowObject);
    if (!window) {
        delete windowObject;
        return nullptr;
    }
    FlatSurface::Apply(window);
    QPointer<QQuickWindow> guard(window);
    QObject::connect(window, &QWindow::visibleChanged, window, [guard](bool visible) {
        if (!visible && guard) OnClosed(guard->property(kNameProperty).toString(), guard);
    });
    main->Adopt(window);
    return window;
}

void PopupWindow::PrepareIdle()
{
    // The offscreen platform keeps no windows; a popup already shown has
    // paid the first showing, and left its window if it closed.
    if (QGuiApplication::platformName() == QLatin1String("offscreen") || !Popups().isEmpty()) return;
    if (!Idle().empty()) return;
    QQuickWindow* owner = OwnerWindow();
    QQmlEngine* engine = owner ? qmlEngine(owner) : nullptr;
    if (!engine) return;
    QQuickWindow* window = NewShell(engine, false);
    if (!window) return;
    // One pixel at the owner's corner, taking no focus and kept off the
    // task bar, for as long as its first frame takes; hidden, it joins the
    // kept windows with its own flags back.
    const Qt::WindowFlags flags = window->flags();
    window->setFlags(flags | Qt::Tool | Qt::WindowDoesNotAcceptFocus);
    window->setTransientParent(owner);
    window->setGeometry(owner->x(), owner->y(), 1, 1);
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [window, flags] {
            window->hide();
            window->setFlags(flags);
        },
        static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
    window->show();
}

void PopupWindow::OnClosed(const QString& name, QQuickWindow* window)
{
    auto& popups = Popups();
    if (auto it = popups.find(name); it != popups.end() && it->data() == window) popups.erase(it);
    CoreWindow::WindowUnloaded(window);
    if (QQuickItem* view = View(window)) {
        view->setVisible(false);
        view->setParentItem(nullptr);
        view->deleteLater();
    }
    window->setProperty("view", QVariant::fromValue<QQuickItem*>(nullptr));
    // The offscreen platform draws nothing worth keeping, and takes no new
    // size limits on a window it has made: its windows go as they close.
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        window->deleteLater();
    } else {
        window->setMinimumSize(QSize(0, 0));
        window->setMaximumSize(QSize(kNoMaximum, kNoMaximum));
        window->setObjectName(QString());
        window->setProperty(kLastNameProperty, name);
        window->setProperty(kNameProperty, QString());
        // Kept for the next popups; past the limit the longest idle one goes.
        auto& idle = Idle();
        idle.emplace_back(window);
        if (idle.size() > MaxIdle) {
            idle.front()->deleteLater();
            idle.erase(idle.begin());
        }
    }
    // The main window's native style again, once the close is processed.
    if (auto* main = ::HDS::Client::MainWindow::Instance()) main->PostRestyle();
}

QQuickWindow* PopupWindow::TakeIdle(QQmlEngine* engine, const QString& name)
{
    auto& idle = Idle();
    std::erase_if(idle, [engine](const QPointer<QQuickWindow>& w) { return w->isVisible() || qmlEngine(w) != engine; });
    if (idle.empty()) return nullptr;
    // The window that showed this popup last has its size and has drawn its
    // content; any other is resized and draws it for the first time.
    auto it = std::find_if(idle.begin(), idle.end(),
                           [&name](const QPointer<QQuickWindow>& w) { return w->property(kLastNameProperty) == name; });
    if (it == idle.end()) it = std::prev(idle.end());
    QQuickWindow* window = *it;
    idle.erase(it);
    return window;
}

void PopupWindow::CloseAll()
{
    const auto windows = Popups().values();
    for (const auto& w : windows)
        if (w) w->close();
    Popups().clear();
}

QQuickWindow* PopupWindow::Find(const QString& name)
{
    const auto it = Popups().constFind(name);
    return it == Popups().constEnd() ? nullptr : it->data();
}

QQuickItem* PopupWindow::View(QQuickWindow* window)
{
    return window ? window->property("view").value<QQuickItem*>() : nullptr;
}

} // namespace HDS::Client::Views
