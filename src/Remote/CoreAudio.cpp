#include "CoreAudio.h"

#include "Core/Config.h"
#include "Core/Log.h"
#include "NativeCore.h"
#include "Core/ExitHandlers.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace HDS::Client {

const QString CoreAudio::DefaultDevice = QStringLiteral("Mặc định");

namespace {
// The options last pushed; read and written on the UI thread only.
std::optional<QString> g_outputDevice;
std::optional<QString> g_inputDevice;
bool g_muteOutput = false;
bool g_muteInput = false;
// The host's last capture request, and what the library was last told.
bool g_captureRequested = false;
std::atomic<bool> g_capturing{false};
// Set once the module has been shut down at exit: no native call after it.
std::atomic<bool> g_closed{false};
// Whether the module was started; any thread may be the first to use it.
std::mutex g_startMutex;
bool g_started = false;

uint8_t flag(bool v) { return v ? 1 : 0; }
} // namespace

void CoreAudio::EnsureStarted()
{
    std::lock_guard lock(g_startMutex);
    if (g_started) return;
    HDS_NATIVE(Audio_Init)();
    ExitHandlers::Add(&CoreAudio::Shutdown);
    g_started = true;
}

void CoreAudio::ResetForTesting()
{
    std::lock_guard lock(g_startMutex);
    if (g_started) Shutdown();
    g_started = false;
    g_closed = false;
    g_outputDevice.reset();
    g_inputDevice.reset();
    g_muteOutput = false;
    g_muteInput = false;
    g_captureRequested = false;
    g_capturing = false;
}

void CoreAudio::Shutdown()
{
    if (g_closed.exchange(true)) return;
    g_capturing = false;
    HDS_NATIVE(Audio_Uninit)();
}

QStringList CoreAudio::GetDevices(bool capture)
{
    EnsureStarted();
    std::vector<char> buffer(HDS_AUDIO_DEVICES_BUFFER_SIZE, '\0');
    int32_t n = 0;
    if (!g_closed) n = HDS_NATIVE(Audio_GetDevices)(buffer.data(), HDS_AUDIO_DEVICES_MAX, flag(capture));
    // More names than asked for cannot be in the buffer.
    n = std::clamp<int32_t>(n, 0, HDS_AUDIO_DEVICES_MAX);

    QStringList out;
    out.reserve(n + 1);
    out.append(DefaultDevice);
    for (int32_t i = 0; i < n; ++i) out.append(QString());

    // The library ends its text with a NUL; the buffer's last byte stays a
    // NUL whatever it wrote.
    buffer.back() = '\0';
    const QString text = QString::fromUtf8(buffer.data());
    if (!text.isEmpty() && n > 0) {
        qsizetype pos = 0;
        for (int32_t i = 1; i <= n; ++i) {
            const qsizetype next = i < n ? text.indexOf(QLatin1Char('\n'), pos) : -1;
            if (next < 0) {
                // The last piece keeps the rest of the text.
                out[i] = text.mid(pos);
                break;
            }
            out[i] = text.mid(pos, next - pos);
            pos = next + 1;
        }
    }
    return out;
}

std::optional<QString> CoreAudio::NormalizeDevice(const std::optional<QString>& name)
{
    if (!name || name->isEmpty() || *name == DefaultDevice) return std::nullopt;
    return name;
}

void CoreAudio::SetDevice(const std::optional<QString>& name, bool capture)
{
    EnsureStarted();
    (capture ? g_inputDevice : g_outputDevice) = NormalizeDevice(name);
    PushConfig();
}

void CoreAudio::MuteOutput(bool mute)
{
    EnsureStarted();
    g_muteOutput = mute;
    PushConfig();
}

void CoreAudio::MuteInput(bool mute)
{
    EnsureStarted();
    g_muteInput = mute;
    PushConfig();
    ApplyCapture();
}

void CoreAudio::PushConfig()
{
    EnsureStarted();
    if (g_closed) return;
    // Copies, so that the texts outlive the call whatever happens meanwhile.
    const QByteArray output = g_outputDevice ? g_outputDevice->toUtf8() : QByteArray();
    const QByteArray input = g_inputDevice ? g_inputDevice->toUtf8() : QByteArray();
    HDS_NATIVE(Audio_SetConfig)(g_outputDevice ? output.constData() : nullptr,
                                g_inputDevice ? input.constData() : nullptr, flag(g_muteOutput), flag(g_muteInput));
}

void CoreAudio::TestInput(bool test)
{
    EnsureStarted();
    if (g_closed) return;
    HDS_NATIVE(Audio_TestInput)(flag(test));
}

void CoreAudio::Audio_Capture(bool start)
{
    EnsureStarted();
    g_captureRequested = start;
    if (start && !IsCapturing() && (g_muteInput || Config::Audio().InputMuted))
        Log::Info("The host asked for the microphone; it stays off while the microphone is muted");
    ApplyCapture();
}

void CoreAudio::ApplyCapture()
{
    if (g_closed) return;
    const bool want = g_captureRequested && !g_muteInput && !Config::Audio().InputMuted;
    if (want == g_capturing.load()) return;
    HDS_NATIVE(Audio_Capture)(flag(want));
    g_capturing = want;
    Log::Info(want ? "Microphone capture started" : "Microphone capture stopped");
}

bool CoreAudio::IsCapturing() { return g_capturing.load(); }

void CoreAudio::PlayNotification(const QByteArray& wav)
{
    if (wav.isEmpty()) return;
    EnsureStarted();
    if (g_closed) return;
    HDS_NATIVE(Audio_PlayNotification)(reinterpret_cast<const uint8_t*>(wav.constData()),
                                       static_cast<int32_t>(wav.size()));
}

} // namespace HDS::Client
