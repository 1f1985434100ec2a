#pragma once
// The in-stream commands that the native video view reports for its hot keys.

#include <cstdint>

namespace HDS::Client {

enum class AppCommand : int32_t {
    None = 0,
    OpenMenu = 1,
    NewWindow = 2,
    SignOut = 3,
    Disconnect = 4,
    SendSecureAttention = 5,
    ToggleMouseLock = 6,
    ToggleKeyGrab = 7,
    DetachInput = 8,
    EnterFullscreen = 9,
    ExitFullscreen = 10,
    ToggleFullscreen = 11,
    ToggleOverlay = 12,
    ZoomIn = 13,
    ZoomOut = 14,
    ResetZoom = 15,
};

} // namespace HDS::Client
