#pragma once
// Where the root view and the popups find their QML: screen kinds and popup
// names map to QML files. Each screen or popup registers its line in
// RegisterBuiltInViews (ViewRegistrations.cpp). A screen that is not
// registered shows an empty placeholder whose objectName is "<Kind>Placeholder";
// a popup that is not registered opens nothing (logged once), and the items
// and keys that would open it are disabled (hasPopup).

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace HDS::Client::Views {

class ViewRegistry : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // Changes with every registration, so bindings of hasPopup follow.
    Q_PROPERTY(int revision READ revision NOTIFY changed)
public:
    // Rental and Session are the screens the home screen hosts in its content
    // area; the others fill the main window's content.
    enum class Screen { Splash, Login, Home, Remote, Rental, Session };
    Q_ENUM(Screen)

    explicit ViewRegistry(QObject* parent = nullptr);
    ~ViewRegistry() override;
    // How many instances live (one per QML engine that used it).
    static size_t InstanceCount();

    // The popup names the program opens.
    static const QStringList& PopupNames();

    // UI thread. A later registration of the same kind or name replaces the
    // earlier one; an empty URL removes it.
    static void RegisterScreen(Screen screen, const QUrl& qml);
    static void RegisterPopup(const QString& name, const QUrl& qml);
    // Drops every registration (tests).
    static void Clear();

    static std::optional<QUrl> ScreenUrl(Screen screen);
    static std::optional<QUrl> PopupUrl(const QString& name);
    static QString ScreenName(Screen screen);
    static QUrl PlaceholderUrl();

    // For QML: the file that builds the screen (the placeholder when none is
    // registered), whether it is the placeholder, and whether a popup opens.
    Q_INVOKABLE QUrl screenSource(HDS::Client::Views::ViewRegistry::Screen screen) const;
    Q_INVOKABLE bool isPlaceholder(HDS::Client::Views::ViewRegistry::Screen screen) const;
    Q_INVOKABLE QString screenName(HDS::Client::Views::ViewRegistry::Screen screen) const { return ScreenName(screen); }
    int revision() const;
    Q_INVOKABLE bool hasPopup(const QString& name) const { return PopupUrl(name).has_value(); }
    // PopupWindow::Open for QML.
    Q_INVOKABLE void openPopup(const QString& name, bool modal) const;

Q_SIGNALS:
    void changed();
};

// The registrations of the screens and popups that exist (one line each).
void RegisterBuiltInViews();

} // namespace HDS::Client::Views
