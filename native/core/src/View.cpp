// The video view: one view at a time, its session and its input and renderer
// options.
#include "hds_core.h"

#include "CallLog.h"

extern "C" HdsNativeHandle View_Create(HdsNativeHandle parent, HdsHotKeyCallback hotKey,
                                       HdsClipboardCallback clipboardChanged)
{
    core::LogCallArgs("View_Create", static_cast<const void*>(parent), hotKey, clipboardChanged);
    return nullptr;
}

extern "C" void View_Destroy(void) { core::LogCall("View_Destroy"); }

extern "C" int32_t View_StartSession(void)
{
    core::LogCall("View_StartSession");
    return 0;
}

extern "C" int32_t View_StopSession(void)
{
    core::LogCall("View_StopSession");
    return 0;
}

extern "C" void View_SetConfig(uint8_t mouseLock, uint8_t keyboardGrab)
{
    core::LogCallArgs("View_SetConfig", mouseLock, keyboardGrab);
}

extern "C" void View_SetCtrlCmdSwap(uint8_t swap) { core::LogCallArgs("View_SetCtrlCmdSwap", swap); }

extern "C" void View_DetachInput(void) { core::LogCall("View_DetachInput"); }

extern "C" void Renderer_SetConfig(uint8_t vsync, uint8_t force10Bit, int32_t scale, int32_t colorSpace)
{
    core::LogCallArgs("Renderer_SetConfig", vsync, force10Bit, scale, colorSpace);
}
