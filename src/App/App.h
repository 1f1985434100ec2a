#pragma once
// The application object of the UI toolkit.

#include <QGuiApplication>
#include <QIcon>
#include <QVariant>
#include <QVariantMap>

#include <memory>

class QSocketNotifier;

namespace HDS::Client {

class MainWindow;

class App : public QGuiApplication {
    Q_OBJECT
public:
    App(int& argc, char** argv);
    ~App() override;

    // The control style's accent ("AccentColor").
    static constexpr const char* AccentColorName = "#A33B3C";

    // Settings that must be made before the application object exists.
    static void ConfigureToolkit();
    // The program's icon (the app bar's), at the usual window-icon sizes.
    static QIcon WindowIcon();
    // Makes it the icon of every window of the application object.
    static void ApplyWindowIcon();

    // Loads the application-wide fonts, theme and styles that the first
    // screen draws with; the rest follows the main window's first frame.
    void Initialize();
    // The fonts, the default font and the window icon (tests share it).
    static void ApplyLook();
    // What the first screen draws with: its fonts and the default font.
    static void ApplyFirstScreenLook();
    // Creates the main window, which the toolkit then shows.
    void OnFrameworkInitializationCompleted();
    // Closes the main window and its engine before the application object goes.
    void Teardown();
    // The main window was made (its QML loaded).
    bool HasMainWindow() const;

    static App* Instance();
    QVariant Resource(const QString& key) const { return m_resources.value(key); }
    void SetResource(const QString& key, const QVariant& value) { m_resources.insert(key, value); }

private:
    void installTerminationSignals();

    QVariantMap m_resources;
    std::unique_ptr<MainWindow> m_mainWindow;
    QSocketNotifier* m_signalNotifier = nullptr;
};

} // namespace HDS::Client
