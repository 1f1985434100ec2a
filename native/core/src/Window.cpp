// Native window services of the main window and popups. The stand-in keeps
// each window's maximized state itself, so that toggling and asking agree.
#include "hds_core.h"

#include "CallLog.h"
#include "hds_core_test.h"

#include <atomic>
#include <map>
#include <mutex>

namespace {
const void* handleArg(HdsNativeHandle h) { return h; }

std::mutex g_mutex;
std::map<HdsNativeHandle, bool> g_maximized;
std::atomic<const int32_t*> g_fullscreenFlag{nullptr};
} // namespace

extern "C" void Window_Setup(HdsNativeHandle window, int32_t width, int32_t height, const int32_t* fullscreen,
                             int32_t value)
{
    // The full-screen flag is only logged by presence: the program keeps
    // writing it for the life of the process.
    core::LogCallArgs("Window_Setup", handleArg(window), width, height, fullscreen ? "flag" : "(null)", value);
    g_fullscreenFlag = fullscreen;
}

extern "C" void Window_Close(void)
{
    core::LogCall("Window_Close");
    g_fullscreenFlag = nullptr;
}

extern "C" void Window_StyleMac(HdsNativeHandle window) { core::LogCallArgs("Window_StyleMac", handleArg(window)); }

extern "C" int32_t Window_ToggleMaximize(HdsNativeHandle window)
{
    core::LogCallArgs("Window_ToggleMaximize", handleArg(window));
    if (!window) return 0;
    std::lock_guard lock(g_mutex);
    bool& maximized = g_maximized[window];
    maximized = !maximized;
    return maximized ? 1 : 0;
}

extern "C" int32_t Window_IsMaximized(HdsNativeHandle window)
{
    core::LogCallArgs("Window_IsMaximized", handleArg(window));
    std::lock_guard lock(g_mutex);
    const auto it = g_maximized.find(window);
    return it != g_maximized.end() && it->second ? 1 : 0;
}

extern "C" void Window_ResetInputMac(HdsNativeHandle window)
{
    core::LogCallArgs("Window_ResetInputMac", handleArg(window));
}

extern "C" int32_t CoreTest_FullscreenFlag(void)
{
    const int32_t* flag = g_fullscreenFlag.load();
    return flag ? *flag : -1;
}

extern "C" void CoreTest_ResetWindows(void)
{
    std::lock_guard lock(g_mutex);
    g_maximized.clear();
}
