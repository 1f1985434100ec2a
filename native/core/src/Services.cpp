// Services of an open connection: decoders, video choices, user-data messages
// and the buffers that carry their payloads.
#include "hds_core.h"

#include "CallLog.h"
#include "SimHost.h"

#include <string>

extern "C" uint8_t Sdk_EnumDecoders(int32_t index, ParsecDecoder* decoder)
{
    core::LogCallArgs("Sdk_EnumDecoders", index);
    (void)decoder;
    return 0;
}

extern "C" int32_t Sdk_SetVideo(int32_t decoderIndex, uint8_t h265, uint8_t color444, uint8_t hardwareFrame)
{
    core::LogCallArgs("Sdk_SetVideo", decoderIndex, h265, color444, hardwareFrame);
    core::SimHost::Instance().SetVideo(decoderIndex, h265, color444, hardwareFrame);
    return PARSEC_OK;
}

extern "C" void Sdk_SendMessageText(uint32_t id, const char* text, int32_t length)
{
    // A length of -1 means up to the NUL; otherwise exactly that many bytes,
    // which need not be NUL-terminated.
    if (text && length >= 0) {
        const std::string copy(text, static_cast<size_t>(length));
        core::LogCallArgs("Sdk_SendMessageText", id, copy.c_str(), length);
    } else {
        core::LogCallArgs("Sdk_SendMessageText", id, text, length);
    }
}

extern "C" void Sdk_SendWakeup(void) { core::LogCall("Sdk_SendWakeup"); }

extern "C" void Sdk_SendRelease(void) { core::LogCall("Sdk_SendRelease"); }

extern "C" void* Sdk_GetBuffer(int32_t key, int32_t* size)
{
    core::LogCallArgs("Sdk_GetBuffer", key);
    if (size) *size = 0;
    return nullptr;
}

extern "C" void Sdk_FreeBuffer(void* buffer) { core::LogCallArgs("Sdk_FreeBuffer", static_cast<const void*>(buffer)); }
