#include "hds_core.h"

#include "CallLog.h"
#include "PushedState.h"
#include "hds_core_test.h"

#include <alsa/asoundlib.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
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

// The sound system's library is opened with the first sound rather than with
// this library, which the program loads on its way to its first frame.
struct Alsa {
    decltype(&snd_pcm_open) open = nullptr;
    decltype(&snd_pcm_set_params) setParams = nullptr;
    decltype(&snd_pcm_writei) writei = nullptr;
    decltype(&snd_pcm_recover) recover = nullptr;
    decltype(&snd_pcm_drain) drain = nullptr;
    decltype(&snd_pcm_close) close = nullptr;
};

// Null when the library or one of its entry points is missing.
const Alsa* alsa()
{
    static const Alsa* loaded = []() -> const Alsa* {
        void* h = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!h) return nullptr;
        static Alsa a;
        a.open = reinterpret_cast<decltype(a.open)>(::dlsym(h, "snd_pcm_open"));
        a.setParams = reinterpret_cast<decltype(a.setParams)>(::dlsym(h, "snd_pcm_set_params"));
        a.writei = reinterpret_cast<decltype(a.writei)>(::dlsym(h, "snd_pcm_writei"));
        a.recover = reinterpret_cast<decltype(a.recover)>(::dlsym(h, "snd_pcm_recover"));
        a.drain = reinterpret_cast<decltype(a.drain)>(::dlsym(h, "snd_pcm_drain"));
        a.close = reinterpret_cast<decltype(a.close)>(::dlsym(h, "snd_pcm_close"));
        if (!a.open || !a.setParams || !a.writei || !a.recover || !a.drain || !a.close) return nullptr;
        return &a;
    }();
    return loaded;
}

void play(std::vector<uint8_t> bytes)
{
    Wav w;
    if (!parseWav(bytes, w)) return;
    // No sound system or no audio device: the sound is accepted and not
    // played.
    const Alsa* snd = alsa();
    if (!snd) return;
    snd_pcm_t* pcm = nullptr;
    if (snd->open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0) < 0) return;
    const snd_pcm_format_t fmt = w.bits == 16 ? SND_PCM_FORMAT_S16_LE : SND_PCM_FORMAT_U8;
    if (snd->setParams(pcm, fmt, SND_PCM_ACCESS_RW_INTERLEAVED, w.channels, w.rate, 1, 200000) == 0) {
        const size_t frameBytes = w.channels * (w.bits / 8);
        snd_pcm_uframes_t frames = w.pcmSize / frameBytes;
        const uint8_t* p = w.pcm;
        while (frames > 0) {
            snd_pcm_sframes_t n = snd->writei(pcm, p, frames);
            if (n < 0) n = snd->recover(pcm, static_cast<int>(n), 1);
            if (n < 0) break;
            p += n * frameBytes;
            frames -= static_cast<snd_pcm_uframes_t>(n);
        }
        snd->drain(pcm);
    }
    snd->close(pcm);
}

} // namespace

extern "C" void Audio_PlayNotification(const uint8_t* data, int32_t size)
{
    core::LogCall("Audio_PlayNotification " + std::to_string(size));
    if (!data || size <= 0) return;
    // The caller's buffer is only valid during the call.
    std::thread(play, std::vector<uint8_t>(data, data + size)).detach();
}

namespace {

// What the simulated sound system offers and where its switches stand.
struct AudioState {
    std::mutex mutex;
    // Per direction (0 playback, 1 capture): the text written into the name
    // buffer and the count returned; a test may set both freely.
    std::string names[2];
    int32_t counts[2] = {0, 0};
    bool custom[2] = {false, false};
    std::atomic<int32_t> initCount{0};
    std::atomic<bool> testing{false};
    std::atomic<bool> capturing{false};
};

AudioState& audio()
{
    static AudioState s;
    return s;
}

// The machine's devices unless a test says otherwise: two of each kind, one
// with a Vietnamese name so that UTF-8 crosses the boundary. At most maxCount
// names are listed, as the real module does.
void defaultDevices(uint8_t capture, int32_t maxCount, std::string& names, int32_t& count)
{
    static const std::vector<std::string> outputs{"Loa (Realtek High Definition Audio)", "Tai nghe USB (Âm thanh số)"};
    static const std::vector<std::string> inputs{"Micro (Realtek High Definition Audio)",
                                                 "Micrô thu âm USB (Tai nghe Bluetooth)"};
    const auto& list = capture ? inputs : outputs;
    count = std::clamp<int32_t>(maxCount, 0, static_cast<int32_t>(list.size()));
    names.clear();
    for (int32_t i = 0; i < count; ++i) names += (i ? "\n" : "") + list[i];
}

} // namespace

extern "C" void Audio_Init(void)
{
    core::LogCall("Audio_Init");
    ++audio().initCount;
}

extern "C" void Audio_Uninit(void)
{
    core::LogCall("Audio_Uninit");
    // The module stops: no test and no capture survive it.
    audio().testing = false;
    audio().capturing = false;
    core::UpdatePushed([](core::PushedState& s) { s.micTest = false; });
}

extern "C" int32_t Audio_GetDevices(char* names, int32_t maxCount, uint8_t capture)
{
    core::LogCallArgs("Audio_GetDevices", maxCount, capture);
    if (!names) return 0;
    names[0] = '\0';
    const int dir = capture ? 1 : 0;
    std::string text;
    int32_t count = 0;
    {
        std::lock_guard lock(audio().mutex);
        if (audio().custom[dir]) {
            text = audio().names[dir];
            count = audio().counts[dir];
        } else {
            defaultDevices(capture, maxCount, text, count);
        }
    }
    // Whatever the text, it stays inside the caller's fixed buffer.
    const size_t n = std::min(text.size(), size_t(HDS_AUDIO_DEVICES_BUFFER_SIZE - 1));
    std::memcpy(names, text.data(), n);
    names[n] = '\0';
    return count;
}

extern "C" void Audio_SetConfig(const char* output, const char* input, uint8_t muteOutput, uint8_t muteInput)
{
    core::LogCallArgs("Audio_SetConfig", output, input, muteOutput, muteInput);
    core::UpdatePushed([&](core::PushedState& s) {
        s.audioOutput = output ? std::optional<std::string>(output) : std::nullopt;
        s.audioInput = input ? std::optional<std::string>(input) : std::nullopt;
        s.muteOutput = muteOutput != 0;
        s.muteInput = muteInput != 0;
    });
}

extern "C" void Audio_TestInput(uint8_t test)
{
    core::LogCallArgs("Audio_TestInput", test);
    audio().testing = test != 0;
    core::UpdatePushed([&](core::PushedState& s) { s.micTest = test != 0; });
}

extern "C" void Audio_Capture(uint8_t start)
{
    core::LogCallArgs("Audio_Capture", start);
    audio().capturing = start != 0;
}

extern "C" void CoreTest_SetAudioDevices(uint8_t capture, const char* names, int32_t count)
{
    const int dir = capture ? 1 : 0;
    std::lock_guard lock(audio().mutex);
    audio().custom[dir] = names != nullptr;
    audio().names[dir] = names ? names : "";
    audio().counts[dir] = count;
}

extern "C" int32_t CoreTest_AudioInitCount(void) { return audio().initCount; }

extern "C" uint8_t CoreTest_AudioTesting(void) { return audio().testing ? 1 : 0; }

extern "C" uint8_t CoreTest_AudioCapturing(void) { return audio().capturing ? 1 : 0; }
