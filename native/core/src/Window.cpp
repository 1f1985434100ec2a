// Native window services of the main window and popups.
#include "hds_core.h"

#include "CallLog.h"

namespace {
const void* handleArg(HdsNativeHandle h) { return h; }
} // namespace

extern "C" void Window_Setup(HdsNativeHandle window, int32_t width, int32_t height, const int32_t* fullscreen,
                             int32_t value)
{
    // The full-screen flag is only logged by presence: the program keeps
    // writing it for the life of the process.
    core::LogCallArgs("Window_Setup", handleArg(window), width, height, fullscreen ? "flag" : "(null)", value);
}

extern "C" void Window_Close(void) { core::LogCall("Window_Close"); }

extern "C" void Window_StyleMac(HdsNativeHandle window) { core::LogCallArgs("Window_StyleMac", handleArg(window)); }

extern "C" int32_t Window_ToggleMaximize(HdsNativeHandle window)
{
    core::LogCallArgs("Window_ToggleMaximize", handleArg(window));
    return 0;
}

extern "C" int32_t Window_IsMaximized(HdsNativeHandle window)
{
    core::LogCallArgs("Window_IsMaximized", handleArg(window));
    return 0;
}

extern "C" void Window_ResetInputMac(HdsNativeHandle window)
{
    core::LogCallArgs("Window_ResetInputMac", handleArg(window));
}
