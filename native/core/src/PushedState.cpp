/*
 * Keeps the one shared copy of the pushed settings and turns it into text. Writers change it in
 * place through UpdatePushed, while the text functions first take a whole copy with Pushed and
 * format that. The lock is therefore held just for the copy, and one text cannot mix values from
 * before and after an update.
 */
#include "PushedState.h"

#include "hds_core_test.h"

namespace core {

namespace {
const char* onOff(bool v) { return v ? "on" : "off"; }
std::string device(const std::optional<std::string>& d) { return d ? *d : std::string("(default)"); }
} // namespace

std::mutex& PushedMutex()
{
    static std::mutex m;
    return m;
}

// The caller must hold PushedMutex for as long as it uses the reference.
PushedState& PushedUnlocked()
{
    static PushedState s;
    return s;
}

PushedState Pushed()
{
    std::lock_guard lock(PushedMutex());
    return PushedUnlocked();
}

std::string PushedLines()
{
    const PushedState s = Pushed();
    std::string out;
    const auto line = [&](const char* key, const std::string& value) { out += std::string(key) + ' ' + value + '\n'; };
    line("audio.output", device(s.audioOutput));
    line("audio.input", device(s.audioInput));
    line("audio.mute_output", onOff(s.muteOutput));
    line("audio.mute_input", onOff(s.muteInput));
    line("audio.mic_test", onOff(s.micTest));
    line("gamepad.enabled", onOff(s.gamepadEnabled));
    line("gamepad.swap_abxy", onOff(s.gamepadSwapABXY));
    line("gamepad.rumble", onOff(s.gamepadRumble));
    line("clipboard.text", onOff(s.clipboardText));
    line("clipboard.image", onOff(s.clipboardImage));
    line("clipboard.image_hq", onOff(s.clipboardImageHq));
    line("view.swap_ctrl_cmd", onOff(s.swapCtrlCmd));
    return out;
}

std::string PushedSummary()
{
    const PushedState s = Pushed();
    return "audio: out " + device(s.audioOutput) + (s.muteOutput ? " (muted)" : "") + ", in " + device(s.audioInput) +
           (s.muteInput ? " (muted)" : "") + ", mic test " + onOff(s.micTest) + "\ngamepads " + onOff(s.gamepadEnabled) +
           ", swap A/B X/Y " + onOff(s.gamepadSwapABXY) + ", rumble " + onOff(s.gamepadRumble) + "  |  clipboard: text " +
           onOff(s.clipboardText) + ", image " + onOff(s.clipboardImage) + ", image HQ " + onOff(s.clipboardImageHq) +
           "  |  Ctrl/Cmd swap " + onOff(s.swapCtrlCmd);
}

} // namespace core

extern "C" const char* CoreTest_PushedSettings(void)
{
    // The returned pointer stays valid until the same thread calls again or ends; the per-thread
    // buffer keeps two threads from overwriting each other's text.
    thread_local std::string text;
    text = core::PushedLines();
    return text.c_str();
}
