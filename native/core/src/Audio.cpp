#include "hds_core.h"

#include "CallLog.h"

#include <alsa/asoundlib.h>

#include <cstring>
#include <thread>
#include <vector>

namespace {

struct Wav {
    unsigned channels = 0;
    unsigned rate = 0;
    unsigned bits = 0;
    const uint8_t* pcm = nullptr;
    size_t pcmSize = 0;
};

uint32_t le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

bool parseWav(const std::vector<uint8_t>& b, Wav& out)
{
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0) return false;
    size_t pos = 12;
    bool haveFmt = false;
    while (pos + 8 <= b.size()) {
        const uint32_t size = le32(b.data() + pos + 4);
        const uint8_t* body = b.data() + pos + 8;
        const size_t avail = b.size() - pos - 8;
        if (std::memcmp(b.data() + pos, "fmt ", 4) == 0 && size >= 16 && avail >= 16) {
            if (le16(body) != 1) return false; // PCM only
            out.channels = le16(body + 2);
            out.rate = le32(body + 4);
            out.bits = le16(body + 14);
            haveFmt = true;
        } else if (std::memcmp(b.data() + pos, "data", 4) == 0) {
            out.pcm = body;
            out.pcmSize = std::min<size_t>(size, avail);
            return haveFmt && out.channels > 0 && out.rate > 0 && (out.bits == 8 || out.bits == 16);
        }
        pos += 8 + size + (size & 1);
    }
    return false;
}

void play(std::vector<uint8_t> bytes)
{
    Wav w;
    if (!parseWav(bytes, w)) return;
    snd_pcm_t* pcm = nullptr;
    // No audio device: the sound is accepted and not played.
    if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0) < 0) return;
    const snd_pcm_format_t fmt = w.bits == 16 ? SND_PCM_FORMAT_S16_LE : SND_PCM_FORMAT_U8;
    if (snd_pcm_set_params(pcm, fmt, SND_PCM_ACCESS_RW_INTERLEAVED, w.channels, w.rate, 1, 200000) == 0) {
        const size_t frameBytes = w.channels * (w.bits / 8);
        snd_pcm_uframes_t frames = w.pcmSize / frameBytes;
        const uint8_t* p = w.pcm;
        while (frames > 0) {
            snd_pcm_sframes_t n = snd_pcm_writei(pcm, p, frames);
            if (n < 0) n = snd_pcm_recover(pcm, static_cast<int>(n), 1);
            if (n < 0) break;
            p += n * frameBytes;
            frames -= static_cast<snd_pcm_uframes_t>(n);
        }
        snd_pcm_drain(pcm);
    }
    snd_pcm_close(pcm);
}

} // namespace

extern "C" void Audio_PlayNotification(const uint8_t* data, int32_t size)
{
    core::LogCall("Audio_PlayNotification " + std::to_string(size));
    if (!data || size <= 0) return;
    // The caller's buffer is only valid during the call.
    std::thread(play, std::vector<uint8_t>(data, data + size)).detach();
}

extern "C" void Audio_Init(void) { core::LogCall("Audio_Init"); }

extern "C" void Audio_Uninit(void) { core::LogCall("Audio_Uninit"); }

extern "C" int32_t Audio_GetDevices(char* names, int32_t maxCount, uint8_t capture)
{
    core::LogCallArgs("Audio_GetDevices", maxCount, capture);
    // No device beyond the system default: an empty list.
    if (names) names[0] = '\0';
    return 0;
}

extern "C" void Audio_SetConfig(const char* output, const char* input, uint8_t muteOutput, uint8_t muteInput)
{
    core::LogCallArgs("Audio_SetConfig", output, input, muteOutput, muteInput);
}

extern "C" void Audio_TestInput(uint8_t test) { core::LogCallArgs("Audio_TestInput", test); }

extern "C" void Audio_Capture(uint8_t start) { core::LogCallArgs("Audio_Capture", start); }
