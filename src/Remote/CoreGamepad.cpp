/*
 * Keeps three gamepad options and a list of test listeners in front of the native module. The
 * first use starts the module and loads the options from the configuration; each setter then
 * changes one and pushes all three. Test reports arrive on the library's thread, pass a check of
 * the atomic listener count and are posted to the UI thread, where Deliver calls the listeners.
 */
#include "CoreGamepad.h"

#include "Core/Config.h"
#include "NativeCore.h"
#include "Core/ExitHandlers.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <utility>

namespace HDS::Client {

namespace {
// The options last pushed; UI thread only.
bool g_enabled = false;
bool g_swapABXY = false;
bool g_rumbleAllowed = false;

// Test listeners with their tokens; UI thread only. The reporting thread
// reads only the atomic count, to drop reports that nobody would receive.
std::vector<std::pair<int, CoreGamepad::TestHandler>> g_listeners;
// Starts at 1 because add_TestCallback returns 0 for an empty handler.
int g_nextToken = 1;
std::atomic<int> g_listenerCount{0};

std::atomic<bool> g_closed{false};
std::mutex g_startMutex;
bool g_started = false;

uint8_t flag(bool v) { return v ? 1 : 0; }

// Must follow every change to g_listeners; a count left at zero would make TestCallbackFn drop
// reports that have a listener.
void listenersChanged() { g_listenerCount = static_cast<int>(g_listeners.size()); }
} // namespace

void CoreGamepad::EnsureStarted()
{
    // Held through the whole start, so a second caller waits until the options have been pushed.
    std::lock_guard lock(g_startMutex);
    if (g_started) return;
    HDS_NATIVE(Gamepad_Init)();
    const auto& settings = Config::Gamepad();
    g_enabled = settings.Enable;
    g_swapABXY = settings.SwapABXY;
    g_rumbleAllowed = settings.AllowRumble;
    // Not PushGamepadConfig, which calls EnsureStarted and would lock this non-recursive mutex a
    // second time.
    Push();
    ExitHandlers::Add(&CoreGamepad::Shutdown);
    g_started = true;
}

void CoreGamepad::ResetForTesting()
{
    std::lock_guard lock(g_startMutex);
    // Shutdown does not take the start mutex, so it can be called while it is held.
    if (g_started) Shutdown();
    g_started = false;
    g_closed = false;
    g_listeners.clear();
    listenersChanged();
}

void CoreGamepad::Shutdown()
{
    // The exchange returns the old value, so only the first call goes on to uninitialise the
    // module.
    if (g_closed.exchange(true)) return;
    // Reports already posted find no listener.
    g_listeners.clear();
    listenersChanged();
    HDS_NATIVE(Gamepad_Uninit)();
}

void CoreGamepad::SetEnabled(bool enabled)
{
    // Has to precede the assignment: a first start loads all options from the configuration and
    // would overwrite the new value.
    EnsureStarted();
    g_enabled = enabled;
    PushGamepadConfig();
}

void CoreGamepad::SetSwapABXY(bool swap)
{
    EnsureStarted();
    g_swapABXY = swap;
    PushGamepadConfig();
}

void CoreGamepad::SetRumbleAllowed(bool allowed)
{
    EnsureStarted();
    g_rumbleAllowed = allowed;
    PushGamepadConfig();
}

void CoreGamepad::PushGamepadConfig()
{
    EnsureStarted();
    Push();
}

void CoreGamepad::Push()
{
    if (g_closed) return;
    HDS_NATIVE(Gamepad_SetConfig)(flag(g_enabled), flag(g_swapABXY), flag(g_rumbleAllowed));
}

void CoreGamepad::Rumble(int32_t id, uint8_t low, uint8_t high)
{
    EnsureStarted();
    if (g_closed) return;
    HDS_NATIVE(Gamepad_Rumble)(id, low, high);
}

std::vector<CoreGamepad::ActivePad> CoreGamepad::GetActive()
{
    EnsureStarted();
    NativeGamepadInfo pads[HDS_GAMEPADS_MAX]{};
    int32_t n = 0;
    if (!g_closed) n = HDS_NATIVE(Gamepad_GetActive)(pads, HDS_GAMEPADS_MAX);
    // A negative result becomes 0 and one above the array size becomes that size, so the loop
    // stays inside pads.
    n = std::clamp<int32_t>(n, 0, HDS_GAMEPADS_MAX);

    std::vector<ActivePad> out;
    out.reserve(n);
    for (int32_t i = 0; i < n; ++i) {
        const NativeGamepadInfo& p = pads[i];
        // The length is bounded by the array, so a name that fills it without a terminating NUL is
        // still read correctly.
        QString name = QString::fromUtf8(p.name, static_cast<qsizetype>(strnlen(p.name, sizeof p.name)));
        if (name.isEmpty()) name = QStringLiteral("Unknown");
        out.push_back({p.id, p.vid, p.pid, static_cast<Device>(p.type), std::move(name)});
    }
    return out;
}

void CoreGamepad::Test(TestHandler handler)
{
    EnsureStarted();
    ClearTestCallback();
    // Noted before the move below, after which the handler's state is unspecified.
    const bool any = static_cast<bool>(handler);
    if (any) add_TestCallback(std::move(handler));
    // Comes last, so the listener is in place before the library begins to report.
    Gamepad_SetTestCallback(any ? &CoreGamepad::TestCallbackFn : nullptr);
}

int CoreGamepad::add_TestCallback(TestHandler handler)
{
    if (!handler) return 0;
    const int token = g_nextToken++;
    g_listeners.emplace_back(token, std::move(handler));
    listenersChanged();
    return token;
}

void CoreGamepad::remove_TestCallback(int token)
{
    // An unknown token, including 0, removes nothing.
    std::erase_if(g_listeners, [token](const auto& l) { return l.first == token; });
    listenersChanged();
}

void CoreGamepad::ClearTestCallback()
{
    g_listeners.clear();
    listenersChanged();
}

void CoreGamepad::Gamepad_SetTestCallback(HdsGamepadTestCallback callback)
{
    EnsureStarted();
    if (g_closed) return;
    HDS_NATIVE(Gamepad_SetTestCallback)(callback);
}

void CoreGamepad::TestCallbackFn(int32_t id, int32_t type, uint16_t buttons, int16_t thumbLX, int16_t thumbLY,
                                 int16_t thumbRX, int16_t thumbRY, uint8_t leftTrigger, uint8_t rightTrigger)
{
    if (g_closed || g_listenerCount.load() == 0) return;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    const State state{id,      static_cast<Device>(type), buttons,     thumbLX,     thumbLY,
                      thumbRX, thumbRY,                   leftTrigger, rightTrigger};
    // Each report is posted by itself, in order; none is merged or dropped.
    QMetaObject::invokeMethod(app, [state] { Deliver(state); }, Qt::QueuedConnection);
}

void CoreGamepad::Deliver(const State& state)
{
    // The module may have shut down after this report was posted.
    if (g_closed) return;
    // A listener may change the listeners; the ones of this moment receive it.
    const auto listeners = g_listeners;
    // With two listeners, one removed by the first during this loop still gets this report; one
    // added now waits for the next.
    for (const auto& [token, handler] : listeners) handler(state);
}

} // namespace HDS::Client
