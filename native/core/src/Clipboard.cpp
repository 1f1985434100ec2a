// Clipboard switches of the native side.
#include "hds_core.h"

#include "CallLog.h"
#include "PushedState.h"

extern "C" void Clipboard_SetConfig(uint8_t text, uint8_t image, uint8_t highQualityImage)
{
    core::LogCallArgs("Clipboard_SetConfig", text, image, highQualityImage);
    // All three switches change under one lock, so a reader copying the state sees them together;
    // a nonzero byte counts as on.
    core::UpdatePushed([&](core::PushedState& s) {
        s.clipboardText = text != 0;
        s.clipboardImage = image != 0;
        s.clipboardImageHq = highQualityImage != 0;
    });
}
