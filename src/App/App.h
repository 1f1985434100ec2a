#pragma once
// The application object of the UI toolkit.

#include <QApplication>
#include <QVariant>
#include <QVariantMap>

#include <memory>

class QSocketNotifier;

namespace HDS::Client {

class MainWindow;

class App : public QApplication {
    Q_OBJECT
public:
    App(int& argc, char** argv);
    ~App() override;

    // Settings that must be made before the application object exists.
    static void ConfigureToolkit();

    // Loads the application-wide fonts, theme and styles.
    void Initialize();
    // Creates the main window, which the toolkit then shows.
    void OnFrameworkInitializationCompleted();
    // Closes the main window and its engine before the application object goes.
    void Teardown();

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
