#pragma once
// Window services that the UI toolkit does not offer by itself: Escape closes
// popups, the native window style and maximized state through the streaming
// library, full screen of the main window, and the Windows window chrome.
// Everything here runs on the UI thread.

#include <QString>

#include <cstdint>
#include <utility>

class QKeyEvent;
class QObject;
class QWindow;

namespace HDS::Client {

class CoreWindow {
public:
    // A native window handle; 0 means the window has none yet.
    using NativeHandle = quintptr;

    // The desktop window manager's margins: 16 bytes, four little-endian
    // 32-bit integers in this order, no padding.
    struct MARGINS {
        int32_t left = 0;
        int32_t right = 0;
        int32_t top = 0;
        int32_t bottom = 0;
        bool operator==(const MARGINS&) const = default;
        QString ToString() const;
    };

    // Escape (not already handled by a control of the window) closes it.
    static void ApplyPopup(QWindow* window);
    // Escape: marks the event handled and, when the sender is a window,
    // closes it (its close handlers may refuse). Other keys pass untouched.
    // True when the event was taken.
    static bool WindowKeyDown(QObject* sender, QKeyEvent* event);
    // A window going away: drops the Escape handling that ApplyPopup added.
    static void WindowUnloaded(QObject* sender);
    // Lets the window's client area extend into the title bar (macOS).
    static void ApplyMacChrome(QWindow* window);

    // Full screen of the main window; nothing and false without one.
    static void SetFullscreen(bool value);
    static bool IsFullscreen();

    // macOS window operations over the library; a handle of 0 skips the
    // library (queries then give false).
    static void StyleMac(NativeHandle handle);
    // The maximized state after the toggle.
    static bool ToggleMaximizeMac(NativeHandle handle);
    static bool IsMaximizedMac(NativeHandle handle);
    static void ResetInputMac(NativeHandle handle);
    // Hands the main window to the library once; the flag must live as long
    // as the process (1 while in full screen, else 0).
    static void Window_Setup(NativeHandle handle, int32_t width, int32_t height, const int32_t* fullscreenFlag,
                             int32_t value);
    static void Window_Close();

    // Windows chrome: the style pair a window takes (a bare popup window,
    // extended style unchanged).
    static std::pair<uint32_t, uint32_t> WindowStyleCallback(uint32_t style, uint32_t exStyle);
    // The margins that give a window the system drop shadow.
    static constexpr MARGINS kShadowMargins{0, 0, 0, 1};

#ifdef _WIN32
    // Bare popup style, drop shadow and frame refresh of a shown window.
    static void WindowInitialized(QWindow* window);
    static int32_t EnableDropShadow(NativeHandle handle);
    static bool SetWindowPos(NativeHandle handle, NativeHandle insertAfter, int32_t x, int32_t y, int32_t width,
                             int32_t height, uint32_t flags);
#endif
};

static_assert(sizeof(CoreWindow::MARGINS) == 16, "MARGINS is the 16-byte desktop-window-manager structure");

} // namespace HDS::Client
