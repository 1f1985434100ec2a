/*
 * Exercises the boundary between the client and its native streaming library: entry points are
 * looked up by name through NativeCore, called through HDS_NATIVE, and judged by their return
 * values and output buffers. CoreTestControl is the view from the far side of that path: it keeps
 * a text log of calls and the decoder list. Both outlive a single test, so tests that read the log
 * clear it first, and the test that replaces the decoders puts them back. The last test calls
 * nothing and lays event bytes out by hand to pin the field offsets.
 */
#include "Remote/NativeCore.h"

#include "CoreTestControl.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using HDS::Client::NativeCore;
using HDS::Client::NativeCoreError;
using HDS::Test::CoreTestControl;

namespace {

// Low byte first, whatever the host's order: 50123 is 0xC3CB, so p[0] gets 0xCB and p[1] gets
// 0xC3.
void writeLe16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// Takes unsigned values so the shifts are well defined; callers cast negative numbers first, and
// -7 is stored as F9 FF FF FF.
void writeLe32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Never called here: only its address is needed, to tell a given callback from a null one in the
// log.
void hotKey(int32_t) {}

} // namespace

TEST(NativeBoundary, EveryDeclaredEntryPointBindsByName)
{
    // Names are gathered instead of stopping at the first failure, so one run reports every entry
    // point that does not bind.
    std::vector<std::string> missing;
// HDS_CORE_ENTRY_POINTS expands this once per declared entry. The pointer type comes from the
// global declaration through decltype, which does not evaluate its operand, so the function itself
// need not be linked; only the text of its name is used for the lookup.
#define HDS_TRY_BIND(ret, name, params)                                                                        \
    try {                                                                                                      \
        EXPECT_NE(NativeCore::Bind<decltype(&::name)>(#name), nullptr) << #name;                               \
    } catch (const NativeCoreError&) {                                                                         \
        missing.push_back(#name);                                                                              \
    }
    HDS_CORE_ENTRY_POINTS(HDS_TRY_BIND)
#undef HDS_TRY_BIND
    EXPECT_THAT(missing, testing::IsEmpty());
}

TEST(NativeBoundary, MissingEntryPointOrLibraryIsAClearError)
{
    for (const char* name : {"Sdk_NoSuchEntry", "sdk_init", ""}) {
        try {
            NativeCore::Symbol(name);
            // Reached only when Symbol returns without throwing; the failure is not fatal, so the
            // remaining names are still tried.
            ADD_FAILURE() << "bound " << name;
        } catch (const NativeCoreError& e) {
            EXPECT_THAT(e.what(), testing::HasSubstr("has no entry point")) << name;
            EXPECT_THAT(e.what(), testing::HasSubstr(name));
        }
    }
    EXPECT_THROW(NativeCore::Symbol(nullptr), NativeCoreError);

    try {
        // One candidate is a full path and the other a bare file name. The error must list both,
        // so that a user can see everything that was tried.
        NativeCore::Open({"/nonexistent/dir/libcore.so", "libhds-no-such-library.so"});
        ADD_FAILURE() << "opened a library that does not exist";
    } catch (const NativeCoreError& e) {
        EXPECT_THAT(e.what(), testing::HasSubstr("Cannot load the streaming library"));
        EXPECT_THAT(e.what(), testing::HasSubstr("/nonexistent/dir/libcore.so"));
        EXPECT_THAT(e.what(), testing::HasSubstr("libhds-no-such-library.so"));
    }
    // An empty candidate list is an error too, not a quiet success.
    EXPECT_THROW(NativeCore::Open({}), NativeCoreError);
}

TEST(NativeBoundary, CallsReachTheLibraryWithTheirArguments)
{
    // The whole log is compared below, so lines left by earlier calls would fail the test.
    CoreTestControl::ClearCallLog();
    const std::string vietnamese = "Xin chào, thế giới! Đã vô hiệu phím và chuột — ổn định";
    const std::string multiline = "dòng một\ndòng hai";

    // With length -1 the text is read up to its terminator, and its multi-byte characters must
    // arrive unchanged.
    HDS_NATIVE(Sdk_SendMessageText)(1007, vietnamese.c_str(), -1);
    HDS_NATIVE(Sdk_SendMessageText)(14, nullptr, 0);
    // An explicit length reads exactly that many bytes.
    HDS_NATIVE(Sdk_SendMessageText)(11, "abcdef", 3);
    HDS_NATIVE(Audio_SetConfig)(nullptr, "Micro (USB) Mặc định", 1, 0);
    HDS_NATIVE(Sdk_AddCandidate)("att-1", "fe80::1", 50123, 1, 0, 1);
    HDS_NATIVE(Gamepad_Rumble)(3, 200, 10);
    HDS_NATIVE(Renderer_SetConfig)(1, 0, 120, 2);
    // The expected line shows the callback as "fn" and not as an address, which keeps it the same
    // from run to run.
    HDS_NATIVE(View_Create)(nullptr, hotKey, nullptr);
    HDS_NATIVE(Clipboard_SetConfig)(1, 0, 1);
    HDS_NATIVE(Core_ShowMessageBox)(32, "HalvoraDesk", multiline.c_str());

    // Compares content, number and order of the calls. The line break in the message box text is
    // logged as a backslash and an n, so one call stays on one line.
    EXPECT_EQ(CoreTestControl::CallLines(), (std::vector<std::string>{
                                                "Sdk_SendMessageText 1007 " + vietnamese + " -1",
                                                "Sdk_SendMessageText 14 (null) 0",
                                                "Sdk_SendMessageText 11 abc 3",
                                                "Audio_SetConfig (null) Micro (USB) Mặc định 1 0",
                                                "Sdk_AddCandidate att-1 fe80::1 50123 1 0 1",
                                                "Gamepad_Rumble 3 200 10",
                                                "Renderer_SetConfig 1 0 120 2",
                                                "View_Create 0 fn null",
                                                "Clipboard_SetConfig 1 0 1",
                                                "Core_ShowMessageBox 32 HalvoraDesk|dòng một\\ndòng hai",
                                            }));
}

TEST(NativeBoundary, WithoutAHostEveryQueryAnswersEmpty)
{
    ParsecClientEvent event{};
    event.type = 99;
    EXPECT_EQ(HDS_NATIVE(Sdk_PollEvents)(&event), 0);

    // Starts at a value other than 0, so the check below proves that the call wrote the size even
    // though it returned no buffer.
    int32_t size = 77;
    EXPECT_EQ(HDS_NATIVE(Sdk_GetBuffer)(5, &size), nullptr);
    EXPECT_EQ(size, 0);
    // Null is what Sdk_GetBuffer just answered, so handing it back has to be accepted.
    HDS_NATIVE(Sdk_FreeBuffer)(nullptr);

    // Devices and controllers belong to the machine, not to a host: the
    // simulated machine has its own, never more than asked for.
    std::vector<char> names(HDS_AUDIO_DEVICES_BUFFER_SIZE, 'x');
    // The buffer is full of 'x' beforehand, so the string comparison holds only if the call writes
    // the terminator itself.
    EXPECT_EQ(HDS_NATIVE(Audio_GetDevices)(names.data(), 1, 1), 1);
    EXPECT_STREQ(names.data(), "Micro (Realtek High Definition Audio)");

    // Zeroed, so a nonzero id in the second slot would betray a write beyond the one controller
    // asked for.
    NativeGamepadInfo pads[HDS_GAMEPADS_MAX]{};
    EXPECT_EQ(HDS_NATIVE(Gamepad_GetActive)(pads, 1), 1);
    EXPECT_EQ(pads[1].id, 0) << "wrote past the asked count";

    ParsecStats stats;
    // Filled with 0xAB so that the zero fields below must have been written by the call, even when
    // it reports that nothing is running.
    std::memset(&stats, 0xAB, sizeof stats);
    EXPECT_EQ(HDS_NATIVE(Sdk_GetStatus)(&stats), PARSEC_NOT_RUNNING);
    EXPECT_EQ(stats.decoderName[0], '\0');
    EXPECT_EQ(stats.hardwareFrame, 0);

    EXPECT_EQ(HDS_NATIVE(Window_IsMaximized)(nullptr), 0);
    EXPECT_EQ(HDS_NATIVE(Window_ToggleMaximize)(nullptr), 0);
}

TEST(NativeBoundary, TheDecoderListIsTheLibrarysOwnAndScriptable)
{
    // The default list, ending with the software decoder; past it, nothing.
    std::vector<std::string> names;
    ParsecDecoder decoder{};
    // The answer 0 ends the list: with three decoders the calls run from index 0 to 3.
    for (int32_t i = 0; HDS_NATIVE(Sdk_EnumDecoders)(i, &decoder); ++i) {
        EXPECT_EQ(decoder.index, i);
        names.emplace_back(decoder.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"VideoToolbox", "FFmpeg", "Software"}));

    ParsecDecoder only{};
    // Differs from the list position on purpose: the argument of Sdk_EnumDecoders is a position,
    // while this number is passed through as given, so position 0 answers with index 7.
    only.index = 7;
    std::strcpy(only.name, "NVIDIA");
    CoreTestControl::SetDecoders({only});
    EXPECT_EQ(HDS_NATIVE(Sdk_EnumDecoders)(0, &decoder), 1);
    EXPECT_EQ(std::string(decoder.name), "NVIDIA");
    EXPECT_EQ(decoder.index, 7);
    EXPECT_EQ(HDS_NATIVE(Sdk_EnumDecoders)(1, &decoder), 0);
    EXPECT_EQ(HDS_NATIVE(Sdk_EnumDecoders)(-1, &decoder), 0);
    CoreTestControl::SetDecoders({});
    EXPECT_EQ(HDS_NATIVE(Sdk_EnumDecoders)(0, &decoder), 0);
    // The list is shared with other tests; position 2 answering again shows that the three
    // defaults are back.
    CoreTestControl::RestoreDecoders();
    EXPECT_EQ(HDS_NATIVE(Sdk_EnumDecoders)(2, &decoder), 1);
}

TEST(NativeBoundary, ConfirmWithoutADisplayIsNotConfirmed)
{
    // The tests run on the offscreen platform: no box can be shown.
    CoreTestControl::ClearCallLog();
    // Without a box the question goes to stderr, so only this one call is captured.
    testing::internal::CaptureStderr();
    const int32_t answer = HDS_NATIVE(Core_ConfirmMessageBox)(32, "HalvoraDesk", "Thoát phiên?", "Có", "Không");
    const std::string err = testing::internal::GetCapturedStderr();
    // Only 1 means yes; which other value comes back is left open.
    EXPECT_NE(answer, 1);
    EXPECT_THAT(err, testing::HasSubstr("[HalvoraDesk] Thoát phiên?"));
    EXPECT_THAT(err, testing::HasSubstr("not confirmed"));
    EXPECT_EQ(CoreTestControl::CallLines(),
              (std::vector<std::string>{"Core_ConfirmMessageBox 32 HalvoraDesk|Thoát phiên?|Có|Không"}));
}

TEST(NativeBoundary, EventViewsReadTheirFieldsAtTheFixedOffsets)
{
    // The type sits at 0 and the event's own fields start at 8. Copying the whole array needs
    // ParsecClientEvent to be at least 144 bytes.
    uint8_t raw[144] = {};
    writeLe32(raw, CLIENT_EVENT_CANDIDATE);
    writeLe16(raw + 8, 50123);
    // Fills bytes 10 to 65, right up to the address: a field starting a byte early would read 0xEE
    // first and fail the comparison.
    std::memset(raw + 10, 0xEE, 56); // bytes the program does not read
    const char ip[] = "192.168.10.25";
    std::memcpy(raw + 66, ip, sizeof ip);
    raw[138] = 1; // lan
    raw[139] = 0; // fromStun
    raw[140] = 1; // sync

    ParsecClientEvent event;
    std::memcpy(&event, raw, sizeof raw);
    EXPECT_EQ(event.type, CLIENT_EVENT_CANDIDATE);
    EXPECT_EQ(event.candidate.port, 50123);
    EXPECT_STREQ(event.candidate.ip, ip);
    EXPECT_EQ(event.candidate.lan, 1);
    EXPECT_EQ(event.candidate.fromStun, 0);
    EXPECT_EQ(event.candidate.sync, 1);

    // Clears the candidate's bytes so that the next view cannot pass on leftovers.
    std::memset(raw, 0, sizeof raw);
    writeLe32(raw, CLIENT_EVENT_CONNECTION);
    writeLe32(raw + 8, CLIENT_P2P_COMPLETE);
    writeLe32(raw + 12, static_cast<uint32_t>(NAT_ERR_PEER_PHASE));
    std::memcpy(&event, raw, sizeof raw);
    EXPECT_EQ(event.connection.state, CLIENT_P2P_COMPLETE);
    EXPECT_EQ(event.connection.status, NAT_ERR_PEER_PHASE);

    std::memset(raw, 0, sizeof raw);
    writeLe32(raw, CLIENT_EVENT_USER_DATA);
    writeLe32(raw + 8, 0xFFFFFFF0u); // message numbers are unsigned
    // The neighbouring field is signed: 0xFFFFFFF9 must read back as -7, while the id above stays
    // 4294967280.
    writeLe32(raw + 12, static_cast<uint32_t>(-7));
    std::memcpy(&event, raw, sizeof raw);
    EXPECT_EQ(event.userData.id, 0xFFFFFFF0u);
    EXPECT_EQ(event.userData.key, -7);
}
