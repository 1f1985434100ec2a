#pragma once
// The main window's controller: one per process, frameless (the app bar is
// its title bar), its markup in Views/MainWindow.qml. It keeps the window's
// flags in step (full screen, maximized, active), restyles the native window,
// brings it to the front, decides what a close request does, and owns the
// QML engine, the tip and toast (NoticeModel) and the popups and message
// boxes open over it. It registers itself at start-up as the ShellHost that
// the layers below reach it through. QML reaches it as the singleton Shell.

#include "Remote/ShellHost.h"
#include "Views/NoticeModel.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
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
#include <vector>

class QQmlApplicationEngine;
class QQmlEngine;
class QJSEngine;
class QQuickWindow;
class QWindow;

namespace HDS::Client {

class MainWindow : public QObject, public ShellHost {
    Q_OBJECT
    Q_PROPERTY(HDS::Client::Views::NoticeModel* notices READ Notices CONSTANT)
    Q_PROPERTY(bool firstFrameDrawn READ FirstFrameDrawn NOTIFY firstFrameDrawnChanged)
public:
    static constexpr double DefaultWidth = 1280;
    static constexpr double DefaultHeight = 752;
    static constexpr double MinWidth = 1008;
    static constexpr double MinHeight = 599;
    static constexpr int ViewportTipMs = 2000;

    MainWindow();
    ~MainWindow() override;

    // Makes the QML engine and starts loading the window's types and the
    // first screen's in the background (the engine's loader thread), so that
    // the start's other work on this thread (the fonts) overlaps with it. The
    // next MainWindow takes that engine; without this call it makes its own.
    static void StartLoading();

    // UI thread: the main window once created, null before and after.
    static MainWindow* Instance();

    // The start size from the work area in device pixels and the scale of
    // the screen that holds the window (none: no screen), within the minimum.
    static QSizeF InitialSize(std::optional<QSizeF> workAreaDevicePixels, double scale);
    // The full-screen flag the streaming library reads (1 in full screen).
    static const int32_t* FullscreenFlag();

    void Show();

    // The window's first frame is on the screen: what the first screen does
    // not show is made from then on, off the way to that frame.
    bool FirstFrameDrawn() const { return m_firstFrameDrawn; }
    // An ordinary close request, which the closing rule may refuse.
    void Close();
    QQuickWindow* Window() const { return m_window; }
    QQmlEngine* Engine() const;
    // The native window handle once the window exists, 0 before; every
    // native window operation is skipped while it is 0.
    quintptr Handle() const { return m_handle; }

    bool IsFullscreen() const override;
    // UI thread: enters or leaves full screen, keeping the flag and
    // MainViewModel.WindowFullscreen in step.
    void SetFullscreen(bool value) override;

    // The tip and the toast over the stream.
    Views::NoticeModel* Notices() const { return m_notices.get(); }
    // Shows a tip for ms milliseconds; a new tip replaces the one shown and
    // its pending hide. Any thread: posted to the UI thread in call order
    // (ShellHost::PostTip), where the main window of that moment shows it;
    // dropped when there is none. Seen only while a stream is shown.
    static void Noti_MakeTip(const QString& text, int ms);
    // Shows a toast for ms milliseconds; a new toast replaces the one shown.
    static void Noti_PushToast(const QString& title, const QString& text, int ms);
    // ShellHost, UI thread: the tip and toast shown at once.
    void ShowTip(const QString& text, int ms) override;
    void ShowToast(const QString& title, const QString& text, int ms) override;

    // Applies the program's native window style (Window_StyleMac) to the
    // main window: every restyle goes through here. Nothing without a handle.
    void Restyle();
    // The same, posted to the UI thread below the default priority, so that
    // it runs after the work already queued (an activation, a closing popup).
    void PostRestyle();

    // UI thread. The window frees a popup or message box that is still open
    // at teardown, before its QML engine goes; one that closes earlier frees
    // itself as usual.
    void Adopt(QWindow* window);
    // Shows, restores and activates the window. Any thread.
    void BringToForeground();

    // The closing rule: true when the close is refused. During a stream the
    // stream ends (when connected); signed in, the window hides, the user is
    // signed out, then it closes.
    bool BeforeClosing();

    // Starts another instance (Ctrl+Shift+N, the app bar); tests replace it.
    static void NewInstance();
    static void SetNewInstanceLauncher(std::function<void()> launcher);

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
    // After the sign-in: a popup's window pays its first showing ahead.
    Q_INVOKABLE void preparePopupWindow();

Q_SIGNALS:
    // The window has closed (once); the program's lifetime ends with it.
    void closed();
    void firstFrameDrawnChanged();

protected:
    bool event(QEvent* e) override;

private:
    void initialize();
    void onStateChanged();
    void onSizeChanged();
    void freeAdoptedWindows();
    QCoro::Task<void> signOutAndClose();

    // Read by the QML, so made before the engine and gone after it.
    std::unique_ptr<Views::NoticeModel> m_notices;
    std::vector<QPointer<QWindow>> m_adopted;
    QQuickWindow* m_window = nullptr;
    quintptr m_handle = 0;
    int m_prevState = 0;
    bool m_closed = false;
    bool m_firstFrameDrawn = false;
    // Last, so that it goes first: nothing its QML reads is gone before it.
    std::unique_ptr<QQmlApplicationEngine> m_engine;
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
