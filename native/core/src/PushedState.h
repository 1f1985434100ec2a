#pragma once
// What the program last pushed to the library's modules: audio devices and
// mutes, the microphone test, the gamepad and clipboard switches and the
// Ctrl/Cmd swap. The test controls read it and the video view shows it.

#include <mutex>
#include <optional>
#include <string>

namespace core {

struct PushedState {
    std::optional<std::string> audioOutput; // none: the system default
    std::optional<std::string> audioInput;
    bool muteOutput = false;
    bool muteInput = false;
    bool micTest = false;
    bool gamepadEnabled = true;
    bool gamepadSwapABXY = false;
    bool gamepadRumble = true;
    bool clipboardText = true;
    bool clipboardImage = false;
    bool clipboardImageHq = false;
    bool swapCtrlCmd = false;
};

// Changes the state under its lock.
template <class Fn> void UpdatePushed(Fn&& fn);
PushedState Pushed();
// "key value" lines, one per value (the test controls' form).
std::string PushedLines();
// One short line per module (the video view's form).
std::string PushedSummary();

std::mutex& PushedMutex();
PushedState& PushedUnlocked();

template <class Fn> void UpdatePushed(Fn&& fn)
{
    std::lock_guard lock(PushedMutex());
    fn(PushedUnlocked());
}

} // namespace core
