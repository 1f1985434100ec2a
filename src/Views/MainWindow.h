#pragma once
// The main window: one per process, its markup in Views/MainWindow.qml.

#include <QObject>
#include <QPoint>

#include <memory>

class QQmlApplicationEngine;
class QQuickWindow;

namespace HDS::Client {

class MainWindow : public QObject {
    Q_OBJECT
public:
    MainWindow();
    ~MainWindow() override;

    // The main window once created, null before and after.
    static MainWindow* Instance();

    void Show();
    void Close();
    QQuickWindow* Window() const { return m_window; }

private:
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow* m_window = nullptr;
};

} // namespace HDS::Client
