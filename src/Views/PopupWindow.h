#pragma once
// The window of a popup view: frameless, transient to the main window, with a
// slim title bar of its own (icon, the view's title, close), modal to the main
// window when asked. At most one popup per view name: opening a name whose
// window is on screen activates that window.

#include <QHash>
#include <QPointer>
#include <QString>

#include <cstddef>

class QQuickWindow;
class QQuickItem;
class QQmlEngine;

namespace HDS::Client::Views {

class PopupWindow {
public:
    static constexpr const char* DefaultTitle = "Window Caption";

    // UI thread. Opens the popup registered under name over the main window.
    // A name nobody registered logs once and opens nothing; so does a call
    // without a main window. Returns the window (existing or new), or null.
    static QQuickWindow* Open(const QString& name, bool modal);
    // Closes every open popup; the register is empty afterwards even if a
    // window refused to close.
    static void CloseAll();
    // The open popup of a name, or null.
    static QQuickWindow* Find(const QString& name);
    // The view hosted by a popup window.
    static QQuickItem* View(QQuickWindow* window);

    // A window's first showing (its platform window, graphics context,
    // shaders and glyph caches, then a first frame that the UI thread waits
    // for) takes a software OpenGL renderer 100 ms and more. A closed popup's
    // window is hidden, not destroyed, and shows the next popup with a view
    // of its own: the one that showed the same popup last if it is there
    // (the offscreen platform keeps none). How many hidden windows are kept:
    static constexpr size_t MaxIdle = 3;
    // Shows a popup's window once, as one pixel at the main window's corner,
    // and keeps it hidden, so that the first popup of the process opens in a
    // window that has paid its first showing. Nothing when a popup has shown
    // already, a window is kept, or on the offscreen platform.
    static void PrepareIdle();

private:
    // A hidden window of this engine for the popup name, or null.
    static QQuickWindow* TakeIdle(QQmlEngine* engine, const QString& name);
    static void OnClosed(const QString& name, QQuickWindow* window);
    // A new popup window of this engine, adopted by the main window; null
    // without a main window or if it cannot be built.
    static QQuickWindow* NewShell(QQmlEngine* engine, bool modal);
};

} // namespace HDS::Client::Views
