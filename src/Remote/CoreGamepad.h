#pragma once
// The native streaming library's gamepad module: forwarding of the local
// controllers to the remote PC with its three options, rumble, the list of
// connected controllers, and the live test reports of the gamepad settings.
// The module starts at the facade's first use; its shutdown runs at program
// exit, after which the facade makes no further native call.

#include "GamepadActivePad.h"
#include "GamepadButtons.h"
#include "GamepadDevice.h"
#include "GamepadState.h"

#include "hds_core.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace HDS::Client {

class CoreGamepad {
public:
    using Device = GamepadDevice;
    using Buttons = GamepadButtons;
    using State = GamepadState;
    using ActivePad = GamepadActivePad;
    using TestHandler = std::function<void(const State&)>;

    // Each setter stores its option and pushes all three. UI thread.
    static void SetEnabled(bool enabled);
    static void SetSwapABXY(bool swap);
    static void SetRumbleAllowed(bool allowed);
    static void PushGamepadConfig();

    static void Rumble(int32_t id, uint8_t low, uint8_t high);

    // The connected controllers in the library's order. UI thread.
    static std::vector<ActivePad> GetActive();

    // Makes handler the only test listener and has the library report to
    // TestCallbackFn; without a handler the library stops reporting. UI thread.
    static void Test(TestHandler handler);
    // Listeners without touching the library's callback. UI thread.
    static int add_TestCallback(TestHandler handler);
    static void remove_TestCallback(int token);
    static void ClearTestCallback();
    // Hands the library a test callback, or null to stop its reports.
    static void Gamepad_SetTestCallback(HdsGamepadTestCallback callback);

    // The library's test callback, entered on the library's thread. It only
    // copies the report and posts it to the UI thread, where the listeners of
    // that moment receive it; with no listener it is dropped.
    static void TestCallbackFn(int32_t id, int32_t type, uint16_t buttons, int16_t thumbLX, int16_t thumbLY,
                               int16_t thumbRX, int16_t thumbRY, uint8_t leftTrigger, uint8_t rightTrigger);

    // Stops the module if it runs, as at exit, and drops the listeners, so
    // that the next use starts it again with the stored options (tests).
    static void ResetForTesting();

private:
    static void EnsureStarted();
    static void Push();
    static void Deliver(const State& state);
    static void Shutdown();
};

} // namespace HDS::Client
