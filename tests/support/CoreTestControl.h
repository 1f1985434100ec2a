#pragma once
// Reaches the stand-in streaming library's test controls by name, the way the
// program reaches its entry points.

#include "hds_core.h"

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
    static void QueueConnectionEvent(int32_t state, int32_t status);
    static void QueueEvent(const ParsecClientEvent& event);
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
};

} // namespace HDS::Test
