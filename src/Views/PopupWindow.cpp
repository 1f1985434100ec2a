#include "Views/PopupWindow.h"

#include "Core/Log.h"
#include "Remote/CoreWindow.h"
#include "Views/FlatSurface.h"
#include "Views/MainWindow.h"
#include "Views/ViewRegistry.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QTimer>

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
    auto* main = ::HDS::Client::MainWindow::Instance();
    QQuickWindow* owner = main ? main->Window() : nullptr;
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
    QObject* windowObject = CreateFrom(engine, QUrl(QStringLiteral("qrc:/qt/qml/HALVORADESK/Views/PopupWindow.qml")),
                                       {{QStringLiteral("modal"), modal}}, nullptr);
    auto* window = qobject_cast<QQuickWindow*>(windowObject);
    if (!window) {
        delete windowObject;
        delete view;
        return nullptr;
    }
    FlatSurface::Apply(window);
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

    QPointer<QQuickWindow> guard(window);
    QObject::connect(window, &QWindow::visibleChanged, window, [name, guard](bool visible) {
        if (!visible && guard) OnClosed(name, guard);
    });
    popups.insert(name, window);
    main->Adopt(window);
    // Centred on the owner.
    const QRect o = owner->geometry();
    window->setPosition(o.x() + (o.width() - window->width()) / 2, o.y() + (o.height() - window->height()) / 2);
    window->show();
    window->requestActivate();
    return window;
}

void PopupWindow::OnClosed(const QString& name, QQuickWindow* window)
{
    auto& popups = Popups();
    if (auto it = popups.find(name); it != popups.end() && it->data() == window) popups.erase(it);
    CoreWindow::WindowUnloaded(window);
    window->deleteLater();
    // The main window's native style again, once the close is processed.
    if (auto* main = ::HDS::Client::MainWindow::Instance()) main->PostRestyle();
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
