#pragma once
// The main window: one per process, frameless (the app bar is its title bar),
// its markup in Views/MainWindow.qml. It owns the window services the rest of
// the program reaches through it: tips and toasts (any thread), full screen,
// bringing the window to the front, the native handle, and what a close
// request does. QML reaches it as the singleton Shell.

#include <QObject>
#include <QPoint>
#include <QSizeF>
#include <QString>
#include <QTimer>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QQmlApplicationEngine;
class QQmlEngine;
class QJSEngine;
class QQuickWindow;

namespace HDS::Client {

class MainWindow : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString tipText READ TipText NOTIFY tipChanged)
    Q_PROPERTY(bool tipVisible READ TipVisible NOTIFY tipChanged)
    Q_PROPERTY(QString toastTitle READ ToastTitle NOTIFY toastChanged)
    Q_PROPERTY(QString toastText READ ToastText NOTIFY toastChanged)
    Q_PROPERTY(bool toastVisible READ ToastVisible NOTIFY toastChanged)
    Q_PROPERTY(int toastDuration READ ToastDuration NOTIFY toastChanged)
    Q_PROPERTY(int toastSerial READ ToastSerial NOTIFY toastChanged)
public:
    static constexpr double DefaultWidth = 1280;
    static constexpr double DefaultHeight = 752;
    static constexpr double MinWidth = 1008;
    static constexpr double MinHeight = 599;
    static constexpr int ViewportTipMs = 2000;

    MainWindow();
    ~MainWindow() override;

    // The main window once created, null before and after.
    static MainWindow* Instance();

    // The start size from the work area in device pixels and the scale of
    // the screen that holds the window (none: no screen), within the minimum.
    static QSizeF InitialSize(std::optional<QSizeF> workAreaDevicePixels, double scale);
    // The full-screen flag the streaming library reads (1 in full screen).
    static const int32_t* FullscreenFlag();

    void Show();
    // An ordinary close request, which the closing rule may refuse.
    void Close();
    QQuickWindow* Window() const { return m_window; }
    QQmlEngine* Engine() const;
    // The native window handle once the window exists, 0 before; every
    // native window operation is skipped while it is 0.
    quintptr Handle() const { return m_handle; }

    bool IsFullscreen() const;
    // UI thread: enters or leaves full screen, keeping the flag and
    // MainViewModel.WindowFullscreen in step.
    void SetFullscreen(bool value);

    // Shows a tip for ms milliseconds; a new tip replaces the one shown and
    // its pending hide. Any thread: posted to the UI thread in call order and
    // dropped once the window is gone. Seen only while a stream is shown.
    void Noti_MakeTip(const QString& text, int ms);
    // Shows a toast for ms milliseconds; a new toast replaces the one shown.
    void Noti_PushToast(const QString& title, const QString& text, int ms);
    // Shows, restores and activates the window. Any thread.
    void BringToForeground();

    // The closing rule: true when the close is refused. During a stream the
    // stream ends (when connected); signed in, the window hides, the user is
    // signed out, then it closes.
    bool BeforeClosing();

    // Starts another instance (Ctrl+Shift+N, the app bar); tests replace it.
    static void NewInstance();
    static void SetNewInstanceLauncher(std::function<void()> launcher);

    QString TipText() const { return m_tipText; }
    bool TipVisible() const { return m_tipVisible; }
    QString ToastTitle() const { return m_toastTitle; }
    QString ToastText() const { return m_toastText; }
    bool ToastVisible() const { return m_toastVisible; }
    int ToastDuration() const { return m_toastDuration; }
    int ToastSerial() const { return m_toastSerial; }

    // For the markup.
    Q_INVOKABLE bool beforeClosing() { return BeforeClosing(); }
    Q_INVOKABLE void windowClosed();
    // The window's shortcuts for keys nobody took; true when handled.
    Q_INVOKABLE bool handleKey(int key, int modifiers);
    Q_INVOKABLE void dragMove();
    Q_INVOKABLE void toggleMaximize();
    Q_INVOKABLE void minimize();
    Q_INVOKABLE void requestClose() { Close(); }
    Q_INVOKABLE void startResize(int edges);
    Q_INVOKABLE void hideToast();

Q_SIGNALS:
    // The window has closed (once); the program's lifetime ends with it.
    void closed();
    void tipChanged();
    void toastChanged();

private:
    void initialize();
    void onStateChanged();
    void onSizeChanged();
    QCoro::Task<void> signOutAndClose();

    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow* m_window = nullptr;
    quintptr m_handle = 0;
    int m_prevState = 0;
    bool m_closed = false;
    QTimer m_tipTimer;
    QTimer m_toastTimer;
    QString m_tipText;
    bool m_tipVisible = false;
    QString m_toastTitle;
    QString m_toastText;
    bool m_toastVisible = false;
    int m_toastDuration = 0;
    int m_toastSerial = 0;
};

// QML's singleton Shell is the main window being built (not a new one).
struct ShellSingleton {
    Q_GADGET
    QML_FOREIGN(HDS::Client::MainWindow)
    QML_NAMED_ELEMENT(Shell)
    QML_SINGLETON
public:
    static MainWindow* create(QQmlEngine*, QJSEngine*);
};

} // namespace HDS::Client
