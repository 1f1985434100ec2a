// Clipboard switches of the native side.
#include "hds_core.h"

#include "CallLog.h"

extern "C" void Clipboard_SetConfig(uint8_t text, uint8_t image, uint8_t highQualityImage)
{
    core::LogCallArgs("Clipboard_SetConfig", text, image, highQualityImage);
}
