/*
 * Forwards calls to the streaming library's test functions, each looked up by name at the moment
 * it is called, and converts between C++ and plain C arguments on the way. Flags go out as 1 or 0
 * and come back as a comparison with zero, and lists go out as a pointer and a count. No state is
 * kept on this side, so what one call changes and another reads lives in the library. The call log
 * arrives as one text, which is then split into lines and filtered by name.
 */
#include "CoreTestControl.h"

#include "Remote/NativeCore.h"
#include "hds_core_test.h"

#include <cstring>
#include <sstream>

// Calls a test control of the library, bound by its own name.
#define HDS_CORE_TEST(name) (reinterpret_cast<decltype(&::name)>(Symbol(#name)))

namespace HDS::Test {

// The macro above calls this unqualified, so it works only inside members of this class. It takes
// just the type from the declared function and the address from here, so no link-time reference to
// the function arises.
void* CoreTestControl::Symbol(const char* name) { return HDS::Client::NativeCore::Symbol(name); }

// The text is returned by value, so a string obtained earlier keeps its content after
// ClearCallLog.
std::string CoreTestControl::CallLog() { return HDS_CORE_TEST(CoreTest_CallLog)(); }

std::vector<std::string> CoreTestControl::CallLines()
{
    std::vector<std::string> out;
    // The log is fetched once, so calls recorded during the split do not show up. A final newline
    // adds no empty entry: "a\nb\n" gives two lines, and an empty log gives none.
    std::istringstream in(CallLog());
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

void CoreTestControl::ClearCallLog() { HDS_CORE_TEST(CoreTest_ClearCallLog)(); }

std::vector<std::string> CoreTestControl::Calls(const std::string& name)
{
    std::vector<std::string> out;
    // A line matches when it is the bare name or the name followed by a space. The space keeps
    // longer names out: "Sdk_Poll" does not pick up "Sdk_PollEvents 1". Matches stay in log order.
    for (auto& l : CallLines())
        if (l == name || l.rfind(name + " ", 0) == 0) out.push_back(l);
    return out;
}

void CoreTestControl::ResetHost() { HDS_CORE_TEST(CoreTest_ResetHost)(); }

void CoreTestControl::SetNewAttemptResult(int32_t status) { HDS_CORE_TEST(CoreTest_SetNewAttemptResult)(status); }

void CoreTestControl::PushStatus(int32_t status, int32_t count) { HDS_CORE_TEST(CoreTest_PushStatus)(status, count); }

void CoreTestControl::EndSession(int32_t status) { HDS_CORE_TEST(CoreTest_EndSession)(status); }

void CoreTestControl::SetConnectionDelay(int32_t polls) { HDS_CORE_TEST(CoreTest_SetConnectionDelay)(polls); }

void CoreTestControl::SetConnectionStatus(int32_t status) { HDS_CORE_TEST(CoreTest_SetConnectionStatus)(status); }

void CoreTestControl::HoldConnectionPoll(bool on) { HDS_CORE_TEST(CoreTest_HoldConnectionPoll)(on ? 1 : 0); }

bool CoreTestControl::PollHeld() { return HDS_CORE_TEST(CoreTest_PollHeld)() != 0; }

void CoreTestControl::QueueConnectionEvent(int32_t state, int32_t status)
{
    HDS_CORE_TEST(CoreTest_QueueConnectionEvent)(state, status);
}

void CoreTestControl::QueueEvent(const ParsecClientEvent& event) { HDS_CORE_TEST(CoreTest_QueueEvent)(&event); }

int32_t CoreTestControl::QueueUserData(uint32_t id, const char* text)
{
    return HDS_CORE_TEST(CoreTest_QueueUserData)(id, text);
}

void CoreTestControl::SetFigures(const ParsecStats* stats) { HDS_CORE_TEST(CoreTest_SetFigures)(stats); }

void CoreTestControl::SetGatewayDropDelay(int32_t ms) { HDS_CORE_TEST(CoreTest_SetGatewayDropDelay)(ms); }

int32_t CoreTestControl::OutstandingBufferCount() { return HDS_CORE_TEST(CoreTest_OutstandingBufferCount)(); }

int32_t CoreTestControl::HostState() { return HDS_CORE_TEST(CoreTest_HostState)(); }

int32_t CoreTestControl::RemoteCandidateCount() { return HDS_CORE_TEST(CoreTest_RemoteCandidateCount)(); }

int32_t CoreTestControl::BeginP2PCount() { return HDS_CORE_TEST(CoreTest_BeginP2PCount)(); }

int32_t CoreTestControl::PendingEventCount() { return HDS_CORE_TEST(CoreTest_PendingEventCount)(); }

void CoreTestControl::SetAudioDevices(bool capture, const char* names, int32_t count)
{
    // Unlike the gamepad and decoder lists, the count is not derived here, so it has to agree with
    // what names holds.
    HDS_CORE_TEST(CoreTest_SetAudioDevices)(capture ? 1 : 0, names, count);
}

int32_t CoreTestControl::AudioInitCount() { return HDS_CORE_TEST(CoreTest_AudioInitCount)(); }

bool CoreTestControl::AudioTesting() { return HDS_CORE_TEST(CoreTest_AudioTesting)() != 0; }

bool CoreTestControl::AudioCapturing() { return HDS_CORE_TEST(CoreTest_AudioCapturing)() != 0; }

void CoreTestControl::SetGamepads(const std::vector<NativeGamepadInfo>& pads)
{
    // An empty vector sends count 0, which is a list without controllers and differs from the -1
    // of ResetGamepads.
    HDS_CORE_TEST(CoreTest_SetGamepads)(pads.data(), static_cast<int32_t>(pads.size()));
}

// The negative count is the signal to restore. The null pointer alone could not be, since data()
// of an empty vector may be null too.
void CoreTestControl::ResetGamepads() { HDS_CORE_TEST(CoreTest_SetGamepads)(nullptr, -1); }

int32_t CoreTestControl::GamepadInitCount() { return HDS_CORE_TEST(CoreTest_GamepadInitCount)(); }

bool CoreTestControl::GamepadReporting() { return HDS_CORE_TEST(CoreTest_GamepadReporting)() != 0; }

int32_t CoreTestControl::GamepadReportCount() { return HDS_CORE_TEST(CoreTest_GamepadReportCount)(); }
void CoreTestControl::SetDecoders(const std::vector<ParsecDecoder>& decoders)
{
    // The count tells an empty list (0) from the restore request (-1) here as well.
    HDS_CORE_TEST(CoreTest_SetDecoders)(decoders.data(), static_cast<int32_t>(decoders.size()));
}

void CoreTestControl::RestoreDecoders() { HDS_CORE_TEST(CoreTest_SetDecoders)(nullptr, -1); }

bool CoreTestControl::PressHotKey(int32_t keyCode) { return HDS_CORE_TEST(CoreTest_PressHotKey)(keyCode) != 0; }

bool CoreTestControl::ChangeClipboard() { return HDS_CORE_TEST(CoreTest_ChangeClipboard)() != 0; }

bool CoreTestControl::ViewExists() { return HDS_CORE_TEST(CoreTest_ViewExists)() != 0; }

bool CoreTestControl::ViewSessionRunning() { return HDS_CORE_TEST(CoreTest_ViewSessionRunning)() != 0; }

bool CoreTestControl::ViewHasWindow() { return HDS_CORE_TEST(CoreTest_ViewHasWindow)() != 0; }

int32_t CoreTestControl::ViewFramesDrawn() { return HDS_CORE_TEST(CoreTest_ViewFramesDrawn)(); }

int32_t CoreTestControl::FullscreenFlag() { return HDS_CORE_TEST(CoreTest_FullscreenFlag)(); }

void CoreTestControl::ResetWindows() { HDS_CORE_TEST(CoreTest_ResetWindows)(); }

void CoreTestControl::SetConfirmAnswer(int32_t answer) { HDS_CORE_TEST(CoreTest_SetConfirmAnswer)(answer); }

void CoreTestControl::ShowBoxesOffscreen(bool on) { HDS_CORE_TEST(CoreTest_ShowBoxesOffscreen)(on ? 1 : 0); }

} // namespace HDS::Test

namespace HDS::Test {

void CoreTestControl::SetGamepadAutoReports(bool on) { HDS_CORE_TEST(CoreTest_SetGamepadAutoReports)(on ? 1 : 0); }

bool CoreTestControl::GamepadReport(const HDS::Client::GamepadState& s)
{
    // The state is passed as nine separate values, matched by position alone. Swapping two numeric
    // neighbours, such as ThumbLX and ThumbLY, could still compile and would deliver a different
    // report.
    return HDS_CORE_TEST(CoreTest_GamepadReport)(s.Id, static_cast<int32_t>(s.Device), s.Buttons, s.ThumbLX, s.ThumbLY,
                                                 s.ThumbRX, s.ThumbRY, s.LeftTrigger, s.RightTrigger) != 0;
}

std::string CoreTestControl::PushedSettings() { return HDS_CORE_TEST(CoreTest_PushedSettings)(); }

NativeGamepadInfo GamepadInfo(int32_t id, int32_t type, const char* name)
{
    // The braces zero the whole struct, so fields not set below are 0 and the name starts out as
    // all zero bytes.
    NativeGamepadInfo p{};
    p.id = id;
    p.type = type;
    // At most one byte less than the array is copied, so the last byte stays zero and the name is
    // always terminated. A longer name is cut: an array of 8 would hold "Control" for
    // "Controller". The name must not be null.
    std::strncpy(p.name, name, sizeof p.name - 1);
    return p;
}

} // namespace HDS::Test
