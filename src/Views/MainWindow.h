#pragma once
// The main window: one per process, its markup in Views/MainWindow.qml.

#include <QObject>
#include <QPoint>
#include <QString>
#include <QTimer>

#include <memory>

class QQmlApplicationEngine;
class QQuickWindow;

namespace HDS::Client {

class MainWindow : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString tipText READ TipText NOTIFY tipChanged)
    Q_PROPERTY(bool tipVisible READ TipVisible NOTIFY tipChanged)
    Q_PROPERTY(QString toastTitle READ ToastTitle NOTIFY toastChanged)
    Q_PROPERTY(QString toastText READ ToastText NOTIFY toastChanged)
    Q_PROPERTY(bool toastVisible READ ToastVisible NOTIFY toastChanged)
public:
    MainWindow();
    ~MainWindow() override;

    // The main window once created, null before and after.
    static MainWindow* Instance();

    void Show();
    void Close();
    QQuickWindow* Window() const { return m_window; }
    // The native window handle once the window is shown, 0 before; every
    // native window operation is skipped while it is 0.
    quintptr Handle() const { return m_handle; }

    // Shows a tip for ms milliseconds; a new tip replaces the one shown and
    // its pending hide. Callable from any thread: the work is posted to the
    // UI thread.
    void Noti_MakeTip(const QString& text, int ms);
    // Shows a toast for ms milliseconds; a new toast replaces the one shown.
    // Callable from any thread.
    void Noti_PushToast(const QString& title, const QString& text, int ms);

    QString TipText() const { return m_tipText; }
    bool TipVisible() const { return m_tipVisible; }
    QString ToastTitle() const { return m_toastTitle; }
    QString ToastText() const { return m_toastText; }
    bool ToastVisible() const { return m_toastVisible; }

Q_SIGNALS:
    void tipChanged();
    void toastChanged();

private:
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow* m_window = nullptr;
    quintptr m_handle = 0;
    QTimer m_tipTimer;
    QTimer m_toastTimer;
    QString m_tipText;
    bool m_tipVisible = false;
    QString m_toastTitle;
    QString m_toastText;
    bool m_toastVisible = false;
};

} // namespace HDS::Client
