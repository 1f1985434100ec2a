// Services of an open connection: decoders, video choices, user-data messages
// and the buffers that carry their payloads.
#include "hds_core.h"

#include "CallLog.h"
#include "SimHost.h"

#include "hds_core_test.h"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

ParsecDecoder MakeDecoder(int32_t index, const char* name, bool h265, bool color444, bool hardware)
{
    ParsecDecoder d{};
    d.index = index;
    d.maxWidth = d.maxWidthH265 = 4096;
    d.maxHeight = d.maxHeightH265 = 2160;
    std::strncpy(d.name, name, sizeof d.name - 1);
    d.h265 = h265;
    d.color444 = color444;
    d.color10Bit = hardware;
    d.hardware = hardware;
    return d;
}

// The decoders this machine offers, in the library's order; the names match
// what the simulated host reports in its figures for each index.
std::vector<ParsecDecoder> DefaultDecoders()
{
    return {MakeDecoder(0, "VideoToolbox", true, true, true), MakeDecoder(1, "FFmpeg", true, false, false),
            MakeDecoder(2, "Software", false, false, false)};
}

std::mutex g_decoderMutex;
std::vector<ParsecDecoder> g_decoders = DefaultDecoders();

} // namespace

extern "C" uint8_t Sdk_EnumDecoders(int32_t index, ParsecDecoder* decoder)
{
    core::LogCallArgs("Sdk_EnumDecoders", index);
    std::lock_guard lock(g_decoderMutex);
    if (!decoder || index < 0 || static_cast<size_t>(index) >= g_decoders.size()) return 0;
    *decoder = g_decoders[static_cast<size_t>(index)];
    return 1;
}

extern "C" void CoreTest_SetDecoders(const ParsecDecoder* decoders, int32_t count)
{
    std::lock_guard lock(g_decoderMutex);
    if (count < 0) {
        g_decoders = DefaultDecoders();
        return;
    }
    g_decoders.assign(decoders, decoders + (decoders ? count : 0));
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
        core::SimHost::Instance().ProgramMessage(id, copy.c_str());
    } else {
        core::LogCallArgs("Sdk_SendMessageText", id, text, length);
        core::SimHost::Instance().ProgramMessage(id, text);
    }
}

extern "C" void Sdk_SendWakeup(void) { core::LogCall("Sdk_SendWakeup"); }

extern "C" void Sdk_SendRelease(void) { core::LogCall("Sdk_SendRelease"); }

extern "C" void* Sdk_GetBuffer(int32_t key, int32_t* size)
{
    core::LogCallArgs("Sdk_GetBuffer", key);
    return core::SimHost::Instance().GetBuffer(key, size);
}

extern "C" void Sdk_FreeBuffer(void* buffer)
{
    core::LogCallArgs("Sdk_FreeBuffer", static_cast<const void*>(buffer));
    // Null and foreign pointers are left alone, as free(NULL) would be.
    core::SimHost::Instance().FreeBuffer(buffer);
}
