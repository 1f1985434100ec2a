/*
 * Closes popups on Escape, changes window state and chrome, and passes window requests to the
 * native streaming library. Popups share one event filter: ApplyPopup installs it, an Escape press
 * goes first to the window's own handling and then, if unused, to WindowKeyDown, and
 * WindowUnloaded takes the filter off. Full screen goes through the current ShellHost, while the
 * Mac and Window_ calls convert the handle to the library's type. On Windows, WindowInitialized
 * sets the frameless style before it adds the shadow and refreshes the frame.
 */
#include "CoreWindow.h"

#include "NativeCore.h"
#include "Remote/ShellHost.h"

#include <QKeyEvent>
#include <QQuickWindow>
#include <QWindow>

#ifdef _WIN32
#include <dwmapi.h>
#include <windows.h>
#endif

namespace HDS::Client {

namespace {

constexpr uint32_t kPopupWindowStyle = 0x80000000u;

HdsNativeHandle Native(CoreWindow::NativeHandle handle) { return reinterpret_cast<HdsNativeHandle>(handle); }

// Hands Escape to the window's own controls first and takes it only when
// none of them did.
class EscapeFilter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // An Escape sent on again during the delivery below passes straight through; without the
        // flag it would start another delivery from inside the first.
        if (m_delivering || event->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Escape) return false;
        m_delivering = true;
        // Qt creates key events as accepted, so the mark has to be cleared first, or the check
        // after delivery would take every Escape as used.
        key->setAccepted(false);
        watched->event(event);
        m_delivering = false;
        if (key->isAccepted()) return true; // a control used it
        // The window has already seen this event. The true that WindowKeyDown gives for Escape
        // also keeps Qt from delivering it a second time.
        return CoreWindow::WindowKeyDown(watched, key);
    }

private:
    bool m_delivering = false;
};

// One handler object for every popup, so that it can be removed again.
EscapeFilter* Escape()
{
    static EscapeFilter* filter = new EscapeFilter;
    return filter;
}

} // namespace

QString CoreWindow::MARGINS::ToString() const
{
    // Each arg fills the lowest place number left, so the order of the calls matters:
    // kShadowMargins reads "left = 0, right = 0, top = 0, bottom = 1".
    return QStringLiteral("MARGINS { left = %1, right = %2, top = %3, bottom = %4 }")
        .arg(left)
        .arg(right)
        .arg(top)
        .arg(bottom);
}

void CoreWindow::ApplyPopup(QWindow* window)
{
    if (!window) return;
    // Removing first keeps repeated calls at one installation and makes this the newest filter,
    // which Qt runs before older ones.
    window->removeEventFilter(Escape());
    window->installEventFilter(Escape());
}

bool CoreWindow::WindowKeyDown(QObject* sender, QKeyEvent* event)
{
    if (!event || event->key() != Qt::Key_Escape) return false;
    event->accept();
    // A sender that is not a window closes nothing, yet the event still counts as taken.
    if (auto* window = qobject_cast<QWindow*>(sender)) window->close();
    return true;
}

void CoreWindow::WindowUnloaded(QObject* sender)
{
    if (auto* window = qobject_cast<QWindow*>(sender)) window->removeEventFilter(Escape());
}

void CoreWindow::ApplyMacChrome(QWindow* window)
{
#ifdef Q_OS_MACOS
    // The window draws its own title bar over the system's.
    if (window) window->setFlag(Qt::NoTitleBarBackgroundHint, true);
#else
    (void)window; // other systems keep their own title bar
#endif
}

void CoreWindow::SetFullscreen(bool value)
{
    // The main window keeps its flags (the library's and the view model's) in step.
    if (ShellHost* main = ShellHost::Current()) main->SetFullscreen(value);
}

bool CoreWindow::IsFullscreen()
{
    const ShellHost* main = ShellHost::Current();
    return main && main->IsFullscreen();
}

void CoreWindow::StyleMac(NativeHandle handle)
{
    if (handle) HDS_NATIVE(Window_StyleMac)(Native(handle));
}

bool CoreWindow::ToggleMaximizeMac(NativeHandle handle)
{
    // The macro binds its entry point when it is evaluated, so a handle of 0 also avoids loading
    // the library.
    return handle && HDS_NATIVE(Window_ToggleMaximize)(Native(handle)) != 0;
}

bool CoreWindow::IsMaximizedMac(NativeHandle handle)
{
    return handle && HDS_NATIVE(Window_IsMaximized)(Native(handle)) != 0;
}

void CoreWindow::ResetInputMac(NativeHandle handle)
{
    if (handle) HDS_NATIVE(Window_ResetInputMac)(Native(handle));
}

void CoreWindow::Window_Setup(NativeHandle handle, int32_t width, int32_t height, const int32_t* fullscreenFlag,
                              int32_t value)
{
    HDS_NATIVE(Window_Setup)(Native(handle), width, height, fullscreenFlag, value);
}

void CoreWindow::Window_Close() { HDS_NATIVE(Window_Close)(); }

std::pair<uint32_t, uint32_t> CoreWindow::WindowStyleCallback(uint32_t, uint32_t exStyle)
{
    // The incoming style is dropped whole, not merged: (0x00CF0000, 0x100) gives (0x80000000,
    // 0x100).
    return {kPopupWindowStyle, exStyle};
}

#ifdef _WIN32
namespace {
constexpr DWORD kNonClientRenderingPolicy = 2; // DWMWA_NCRENDERING_POLICY
constexpr DWORD kNonClientRenderingEnabled = 2; // DWMNCRP_ENABLED
constexpr UINT kFrameRefreshFlags = 35;         // no size, no move, frame changed
} // namespace

void CoreWindow::WindowInitialized(QWindow* window)
{
    if (!window) return;
    window->setFlag(Qt::FramelessWindowHint, true); // the bare popup style
    // winId creates the native window if there is none yet, so the frameless flag is set before
    // it.
    if (const NativeHandle handle = window->winId()) {
        EnableDropShadow(handle);
        // 35 is 1 + 2 + 32: the zero position and size are ignored, and Windows works out the
        // frame again with the new style and margins.
        SetWindowPos(handle, 0, 0, 0, 0, 0, kFrameRefreshFlags);
    }
}

int32_t CoreWindow::EnableDropShadow(NativeHandle handle)
{
    const HWND hwnd = reinterpret_cast<HWND>(handle);
    const DWORD policy = kNonClientRenderingEnabled;
    ::DwmSetWindowAttribute(hwnd, kNonClientRenderingPolicy, &policy, sizeof policy);
    // One pixel of frame at the bottom is enough for the shadow. The result returned is that of
    // this call, not of the policy call before it.
    const ::MARGINS margins{kShadowMargins.left, kShadowMargins.right, kShadowMargins.top, kShadowMargins.bottom};
    return ::DwmExtendFrameIntoClientArea(hwnd, &margins);
}

bool CoreWindow::SetWindowPos(NativeHandle handle, NativeHandle insertAfter, int32_t x, int32_t y, int32_t width,
                              int32_t height, uint32_t flags)
{
    return ::SetWindowPos(reinterpret_cast<HWND>(handle), reinterpret_cast<HWND>(insertAfter), x, y, width, height,
                          flags) != FALSE;
}
#endif

} // namespace HDS::Client
