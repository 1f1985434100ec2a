/*
 * Keeps one process-wide table of screen and popup URLs that all ViewRegistry instances read. A
 * registration changes the table and then calls NotifyAll, which raises the shared revision and
 * emits changed on the live instances, so that QML bindings are evaluated again.
 * RegisterBuiltInViews fills the table with the program's own views. Nothing here takes a lock, so
 * all calls belong on one thread.
 */
#include "Views/ViewRegistry.h"

#include "Views/PopupWindow.h"
#include "Views/RemoteView.h"

#include <QHash>

#include <algorithm>
#include <map>
#include <vector>

namespace HDS::Client::Views {

namespace {

struct Registry {
    std::map<ViewRegistry::Screen, QUrl> screens;
    QHash<QString, QUrl> popups;
    // The live instances (QML makes one per engine); each leaves at its end.
    std::vector<ViewRegistry*> instances;
    // Counts changes, not entries: replacing or removing a URL raises it too, so a binding that
    // reads it sees a new value each time.
    int revision = 0;
};

Registry& R()
{
    // Built on the first call, so a static initialiser elsewhere that registers a view finds it
    // constructed.
    static Registry r;
    return r;
}

void NotifyAll()
{
    // Raised before the signals go out, so a handler that reads revision gets the new value.
    ++R().revision;
    const auto instances = R().instances; // a handler may make or end one
    // Walks the copy but looks each pointer up in the live list before using it: an instance ended
    // by an earlier handler has erased itself there and is skipped instead of being called after
    // its end. One made meanwhile is not in the copy and gets no signal for this change.
    for (ViewRegistry* i : instances)
        if (std::find(R().instances.begin(), R().instances.end(), i) != R().instances.end()) Q_EMIT i->changed();
}

} // namespace

ViewRegistry::ViewRegistry(QObject* parent) : QObject(parent) { R().instances.push_back(this); }

ViewRegistry::~ViewRegistry() { std::erase(R().instances, this); }

size_t ViewRegistry::InstanceCount() { return R().instances.size(); }

const QStringList& ViewRegistry::PopupNames()
{
    static const QStringList names{QStringLiteral("HelpPopup"), QStringLiteral("TopupView"),
                                   QStringLiteral("NetworkPopup"), QStringLiteral("AppsView"),
                                   QStringLiteral("MenuView"), QStringLiteral("StatsView"),
                                   QStringLiteral("GatewayView")};
    return names;
}

void ViewRegistry::RegisterScreen(Screen screen, const QUrl& qml)
{
    if (qml.isEmpty()) R().screens.erase(screen);
    else R().screens[screen] = qml;
    NotifyAll();
}

void ViewRegistry::RegisterPopup(const QString& name, const QUrl& qml)
{
    if (qml.isEmpty()) R().popups.remove(name);
    else R().popups.insert(name, qml);
    NotifyAll();
}

void ViewRegistry::Clear()
{
    R().screens.clear();
    R().popups.clear();
    // One signal after both tables are empty, so no handler sees the screens gone and the popups
    // still there.
    NotifyAll();
}

std::optional<QUrl> ViewRegistry::ScreenUrl(Screen screen)
{
    // Uses find because operator[] would insert an empty URL for an unknown screen, which would
    // then count as registered.
    const auto it = R().screens.find(screen);
    if (it == R().screens.end()) return std::nullopt;
    return it->second;
}

std::optional<QUrl> ViewRegistry::PopupUrl(const QString& name)
{
    const auto it = R().popups.constFind(name);
    if (it == R().popups.constEnd()) return std::nullopt;
    return *it;
}

QString ViewRegistry::ScreenName(Screen screen)
{
    switch (screen) {
    case Screen::Splash: return QStringLiteral("Splash");
    case Screen::Login: return QStringLiteral("Login");
    case Screen::Home: return QStringLiteral("Home");
    case Screen::Remote: return QStringLiteral("Remote");
    case Screen::Rental: return QStringLiteral("Rental");
    case Screen::Session: return QStringLiteral("Session");
    }
    return QString();
}

QUrl ViewRegistry::PlaceholderUrl() { return QUrl(QStringLiteral("qrc:/qt/qml/HALVORADESK/Views/ScreenPlaceholder.qml")); }

int ViewRegistry::revision() const { return R().revision; }

QUrl ViewRegistry::screenSource(Screen screen) const { return ScreenUrl(screen).value_or(PlaceholderUrl()); }

// Looks for a missing entry and compares no URLs, so a screen registered with the placeholder's
// own URL answers false.
bool ViewRegistry::isPlaceholder(Screen screen) const { return !ScreenUrl(screen).has_value(); }

void ViewRegistry::openPopup(const QString& name, bool modal) const { PopupWindow::Open(name, modal); }

void RegisterBuiltInViews()
{
    // Turns a path inside the QML module into its resource address: "Views/RentalView.qml" becomes
    // "qrc:/qt/qml/HALVORADESK/Views/RentalView.qml".
    const auto qml = [](const char* path) {
        return QUrl(QStringLiteral("qrc:/qt/qml/HALVORADESK/") + QString::fromLatin1(path));
    };
    // One line per screen or popup that exists.
    // Screens
    ViewRegistry::RegisterScreen(ViewRegistry::Screen::Home, qml("Views/Root/HomeView.qml"));
    ViewRegistry::RegisterScreen(ViewRegistry::Screen::Rental, qml("Views/RentalView.qml"));
    ViewRegistry::RegisterScreen(ViewRegistry::Screen::Session, qml("Views/SessionView.qml"));
    ViewRegistry::RegisterScreen(ViewRegistry::Screen::Remote, qml("Views/RemoteView.qml"));
    RemoteView::InstallHook();
    ViewRegistry::RegisterScreen(ViewRegistry::Screen::Splash, qml("Views/Root/SplashView.qml"));
    ViewRegistry::RegisterScreen(ViewRegistry::Screen::Login, qml("Views/Root/LoginView.qml"));
    // Popups
    ViewRegistry::RegisterPopup(QStringLiteral("NetworkPopup"), qml("Views/Popups/NetworkPopup.qml"));
    // Popup names are compared exactly, case included. The seven registered here are the seven of
    // PopupNames; a name spelt differently in one place would leave hasPopup false for the other
    // spelling.
    ViewRegistry::RegisterPopup(QStringLiteral("AppsView"), qml("Views/Popups/AppsView.qml"));
    ViewRegistry::RegisterPopup(QStringLiteral("MenuView"), qml("Views/Popups/MenuView.qml"));
    ViewRegistry::RegisterPopup(QStringLiteral("HelpPopup"), qml("Views/Popups/HelpPopup.qml"));
    ViewRegistry::RegisterPopup(QStringLiteral("StatsView"), qml("Views/Popups/StatsView.qml"));
    ViewRegistry::RegisterPopup(QStringLiteral("GatewayView"), qml("Views/Popups/GatewayView.qml"));
    ViewRegistry::RegisterPopup(QStringLiteral("TopupView"), qml("Views/Popups/TopupView.qml"));
}

} // namespace HDS::Client::Views
