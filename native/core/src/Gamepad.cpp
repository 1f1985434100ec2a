// Game controllers: forwarding options, rumble, the active list and the live
// test reports.
#include "hds_core.h"

#include "CallLog.h"

extern "C" void Gamepad_Init(void) { core::LogCall("Gamepad_Init"); }

extern "C" void Gamepad_Uninit(void) { core::LogCall("Gamepad_Uninit"); }

extern "C" void Gamepad_SetConfig(uint8_t enabled, uint8_t swapABXY, uint8_t rumbleAllowed)
{
    core::LogCallArgs("Gamepad_SetConfig", enabled, swapABXY, rumbleAllowed);
}

extern "C" void Gamepad_Rumble(int32_t id, uint8_t low, uint8_t high) { core::LogCallArgs("Gamepad_Rumble", id, low, high); }

extern "C" void Gamepad_SetTestCallback(HdsGamepadTestCallback callback)
{
    core::LogCallArgs("Gamepad_SetTestCallback", callback);
}

extern "C" int32_t Gamepad_GetActive(NativeGamepadInfo* pads, int32_t maxCount)
{
    core::LogCallArgs("Gamepad_GetActive", maxCount);
    (void)pads;
    return 0;
}
