#pragma once
// Reaches the stand-in streaming library's test controls by name, the way the
// program reaches its entry points.

#include "hds_core.h"

#include "Remote/GamepadState.h"

#include <cstdint>
#include <string>
#include <vector>

namespace HDS::Test {

class CoreTestControl {
public:
    static std::string CallLog();
    static std::vector<std::string> CallLines();
    static void ClearCallLog();
    // Lines of the call log that start with the given entry-point name.
    static std::vector<std::string> Calls(const std::string& name);
    static void* Symbol(const char* name);

    // The simulated host (see hds_core_test.h for what each control does).
    static void ResetHost();
    static void SetNewAttemptResult(int32_t status);
    static void PushStatus(int32_t status, int32_t count = 1);
    static void EndSession(int32_t status);
    // A negative count withholds the connection event.
    static void SetConnectionDelay(int32_t polls);
    static void SetConnectionStatus(int32_t status);
    // Holds the poll that hands out the host's connection event (the host is
    // connected, the program has not seen it) until switched off.
    static void HoldConnectionPoll(bool on);
    static bool PollHeld();
    static void QueueConnectionEvent(int32_t state, int32_t status);
    static void QueueEvent(const ParsecClientEvent& event);
    // A user-data message from the host; null text gives no payload. Returns its buffer key.
    static int32_t QueueUserData(uint32_t id, const char* text);
    // The figures of the following status reads; null brings back the waves.
    static void SetFigures(const ParsecStats* stats);
    // Delay of the drop after a gateway change (1044); negative: none.
    static void SetGatewayDropDelay(int32_t ms);
    // Payloads polled and not fetched, plus buffers fetched and not freed.
    static int32_t OutstandingBufferCount();
    // A CoreTestHostState value.
    static int32_t HostState();
    static int32_t RemoteCandidateCount();
    static int32_t BeginP2PCount();
    static int32_t PendingEventCount();

    // The audio and gamepad modules (see hds_core_test.h).
    // Null names bring back the simulated machine's own devices.
    static void SetAudioDevices(bool capture, const char* names, int32_t count);
    static int32_t AudioInitCount();
    static bool AudioTesting();
    static bool AudioCapturing();
    static void SetGamepads(const std::vector<NativeGamepadInfo>& pads);
    // Brings back the simulated machine's own controllers.
    static void ResetGamepads();
    static int32_t GamepadInitCount();
    static bool GamepadReporting();
    static int32_t GamepadReportCount();
    // The reporting thread's own reports on or off.
    static void SetGamepadAutoReports(bool on);
    // Switches the own reports off and delivers this one on the reporting
    // thread; false when no reporting thread runs.
    static bool GamepadReport(const HDS::Client::GamepadState& state);
    // What the program last pushed, "key value" lines.
    static std::string PushedSettings();
    // Decoders, the video view, windows and message boxes.
    // An empty list reports no decoder; RestoreDecoders brings the default back.
    static void SetDecoders(const std::vector<ParsecDecoder>& decoders);
    static void RestoreDecoders();
    // Delivered on a thread of the library's own; false without a view callback.
    static bool PressHotKey(int32_t keyCode);
    static bool ChangeClipboard();
    static bool ViewExists();
    static bool ViewSessionRunning();
    static bool ViewHasWindow();
    static int32_t ViewFramesDrawn();
    // -1 before Window_Setup.
    static int32_t FullscreenFlag();
    static void ResetWindows();
    static void SetConfirmAnswer(int32_t answer);
    static void ShowBoxesOffscreen(bool on);
};

// A controller as the stand-in lists it, for SetGamepads.
NativeGamepadInfo GamepadInfo(int32_t id, int32_t type, const char* name);

} // namespace HDS::Test
