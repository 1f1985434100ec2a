/*
 * Tests the audio facade against a simulated native library that logs each call as a line of text.
 * Most tests clear that log, act through CoreAudio and compare the lines that follow, covering
 * device lists, pushed settings, capture, notification sounds and shutdown. Devices, mutes and the
 * capture request are process-wide state, so tests that depend on them begin with resetAudio. The
 * shutdown test stops the module for real and has to start it again for the tests after it.
 */
#include "Remote/CoreAudio.h"

#include "Core/Config.h"
#include "App/Program.h"

#include "CoreTestControl.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTest>

#include <dlfcn.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

using HDS::Client::Config;
using HDS::Client::CoreAudio;
using HDS::Client::Program;
using HDS::Test::CoreTestControl;

namespace {

// Back to no devices, no mutes, no capture request; then a clean log.
void resetAudio()
{
    // The stored settings go first because capture also depends on the mute kept there. The
    // capture request is dropped before the microphone is unmuted, since unmuting with a request
    // pending would start capture again.
    Config::Audio() = {};
    CoreAudio::Audio_Capture(false);
    CoreAudio::MuteInput(false);
    CoreAudio::MuteOutput(false);
    CoreAudio::SetInputDevice(std::nullopt);
    CoreAudio::SetOutputDevice(std::nullopt);
    CoreAudio::TestInput(false);
    // Comes last, as the setters above leave lines of their own in the log.
    CoreTestControl::ClearCallLog();
}

} // namespace

TEST(CoreAudio, DeviceListsStartWithTheDefaultDevice)
{
    const QString def = CoreAudio::DefaultDevice;
    EXPECT_EQ(def, QStringLiteral("Mặc định"));
    struct Case {
        const char* name;
        bool capture;
        const char* names; // null: the simulated machine's own devices
        int32_t count;
        QStringList expected;
    };
    // Names arrive as one text split by line breaks, and the count decides how many entries
    // result. Missing names become empty entries; with too many, the last entry keeps the rest, so
    // three names and a count of 2 end in "Tai nghe\nHDMI". A count of 5000 is cut to the ten
    // asked for, giving eleven entries with the default, and a negative one leaves the default
    // alone.
    const std::vector<Case> cases{
        {"own microphones", true, nullptr, 0,
         {def, "Micro (Realtek High Definition Audio)", "Micrô thu âm USB (Tai nghe Bluetooth)"}},
        {"own speakers", false, nullptr, 0, {def, "Loa (Realtek High Definition Audio)", "Tai nghe USB (Âm thanh số)"}},
        {"no device", true, "", 0, {def}},
        {"fewer names than the count", false, "Loa\nTai nghe", 3, {def, "Loa", "Tai nghe", ""}},
        {"more names than the count", false, "Loa\nTai nghe\nHDMI", 2, {def, "Loa", "Tai nghe\nHDMI"}},
        {"count without text", true, "", 2, {def, "", ""}},
        {"negative count", true, "Micro", -1, {def}},
        {"a count beyond the asked maximum", false, "Loa", 5000,
         {def, "Loa", "", "", "", "", "", "", "", "", ""}},
        {"a device named like the default", true, "Mặc định", 1, {def, def}},
    };
    for (const auto& c : cases) {
        CoreTestControl::SetAudioDevices(c.capture, c.names, c.count);
        CoreTestControl::ClearCallLog();
        const QStringList list = c.capture ? CoreAudio::GetInputDevices() : CoreAudio::GetOutputDevices();
        // Gives the simulated machine its own devices back, so that later cases and tests do not
        // see this list.
        CoreTestControl::SetAudioDevices(c.capture, nullptr, 0);
        EXPECT_EQ(list, c.expected) << c.name;
        // One call per list is expected, asking for at most 10 devices, with 1 for microphones and
        // 0 for speakers.
        EXPECT_EQ(CoreTestControl::Calls("Audio_GetDevices"),
                  (std::vector<std::string>{std::string("Audio_GetDevices 10 ") + (c.capture ? "1" : "0")}))
            << c.name;
    }
}

TEST(CoreAudio, EverySetterPushesAllFourValues)
{
    resetAudio();
    const QString headset = QStringLiteral("Tai nghe USB (Âm thanh số)");
    const QString mic = QStringLiteral("Micrô thu âm USB");
    struct Step {
        const char* name;
        std::function<void()> act;
        std::string pushed;
    };
    // The steps build on each other, so their order matters. A line lists output device, input
    // device, output mute and input mute, with "(null)" for a device without a name. After the
    // output name is set, for example, muting the output must still send both names and changes
    // just the first 0 to 1.
    const std::vector<Step> steps{
        {"output device", [&] { CoreAudio::SetOutputDevice(headset); },
         "Audio_SetConfig Tai nghe USB (Âm thanh số) (null) 0 0"},
        {"input device", [&] { CoreAudio::SetInputDevice(mic); },
         "Audio_SetConfig Tai nghe USB (Âm thanh số) Micrô thu âm USB 0 0"},
        {"output mute keeps the devices and the input mute", [] { CoreAudio::MuteOutput(true); },
         "Audio_SetConfig Tai nghe USB (Âm thanh số) Micrô thu âm USB 1 0"},
        {"input mute", [] { CoreAudio::MuteInput(true); },
         "Audio_SetConfig Tai nghe USB (Âm thanh số) Micrô thu âm USB 1 1"},
        {"the default entry is no name", [] { CoreAudio::SetInputDevice(CoreAudio::DefaultDevice); },
         "Audio_SetConfig Tai nghe USB (Âm thanh số) (null) 1 1"},
        {"an empty name is no name", [] { CoreAudio::SetDevice(QString(), false); }, "Audio_SetConfig (null) (null) 1 1"},
        {"the same value is pushed again", [] { CoreAudio::MuteInput(true); }, "Audio_SetConfig (null) (null) 1 1"},
        {"unmute", [] { CoreAudio::MuteOutput(false); }, "Audio_SetConfig (null) (null) 0 1"},
    };
    for (const auto& s : steps) {
        CoreTestControl::ClearCallLog();
        s.act();
        // Compares the whole log, so a second push or any other native call would fail the step as
        // well.
        EXPECT_EQ(CoreTestControl::CallLines(), std::vector<std::string>{s.pushed}) << s.name;
    }
}

TEST(CoreAudio, MicrophoneTestSwitchesOnAndOff)
{
    resetAudio();
    CoreAudio::TestInput(true);
    EXPECT_TRUE(CoreTestControl::AudioTesting());
    CoreAudio::TestInput(false);
    EXPECT_FALSE(CoreTestControl::AudioTesting());
    EXPECT_EQ(CoreTestControl::CallLines(), (std::vector<std::string>{"Audio_TestInput 1", "Audio_TestInput 0"}));
}

TEST(CoreAudio, HostCaptureIsHonouredOnlyWhileTheMicrophoneIsNotMuted)
{
    resetAudio();
    // What the settings page does when the user flips the microphone switch.
    const auto userMutes = [](bool muted) {
        // The setting is written before the facade is told. In the other order an unmute would be
        // evaluated while the setting still says muted, and a pending request would not start
        // capture.
        Config::Audio().InputMuted = muted;
        CoreAudio::MuteInput(muted);
    };
    struct Step {
        const char* name;
        std::function<void()> act;
        std::vector<std::string> captureCalls;
        bool capturing;
    };
    // Capture runs while the host's request stands and neither the setting nor the facade is
    // muted. The library is called only when that result changes: asking twice gives one
    // "Audio_Capture 1". A request made while muted is remembered, so the later unmute starts
    // capture without a new one. The steps near the end mute the setting and the facade in turn to
    // show that either one is enough to hold capture back.
    const std::vector<Step> steps{
        {"host asks", [] { CoreAudio::Audio_Capture(true); }, {"Audio_Capture 1"}, true},
        {"host asks again", [] { CoreAudio::Audio_Capture(true); }, {}, true},
        {"user mutes while capturing", [&] { userMutes(true); }, {"Audio_Capture 0"}, false},
        {"host releases while muted", [] { CoreAudio::Audio_Capture(false); }, {}, false},
        {"host asks while muted", [] { CoreAudio::Audio_Capture(true); }, {}, false},
        {"user unmutes with the request pending", [&] { userMutes(false); }, {"Audio_Capture 1"}, true},
        {"host releases", [] { CoreAudio::Audio_Capture(false); }, {"Audio_Capture 0"}, false},
        {"setting muted before the facade hears of it", [] { Config::Audio().InputMuted = true; }, {}, false},
        {"host asks then", [] { CoreAudio::Audio_Capture(true); }, {}, false},
        {"facade muted alone", [] { Config::Audio().InputMuted = false, CoreAudio::MuteInput(true); }, {}, false},
        {"host asks again then", [] { CoreAudio::Audio_Capture(true); }, {}, false},
        {"both unmuted", [] { CoreAudio::MuteInput(false); }, {"Audio_Capture 1"}, true},
    };
    for (const auto& s : steps) {
        CoreTestControl::ClearCallLog();
        s.act();
        EXPECT_EQ(CoreTestControl::Calls("Audio_Capture"), s.captureCalls) << s.name;
        // The facade's own answer and the state of the simulated library are checked separately,
        // so that they cannot drift apart.
        EXPECT_EQ(CoreAudio::IsCapturing(), s.capturing) << s.name;
        EXPECT_EQ(CoreTestControl::AudioCapturing(), s.capturing) << s.name;
    }
    // The last step leaves capture running, which would carry over into the next test.
    resetAudio();
    EXPECT_FALSE(CoreAudio::IsCapturing());
}

TEST(CoreAudio, NotificationSoundsReachTheLibraryUnlessEmpty)
{
    CoreTestControl::ClearCallLog();
    CoreAudio::PlayNotification(QByteArray());
    EXPECT_EQ(CoreTestControl::CallLog(), "");

    // Not a WAV file: the library takes it and plays nothing.
    CoreAudio::PlayNotification(QByteArray("RIFF\0\0\0\0WAVE", 12));
    // The 12 counts the zero bytes too. Without the explicit length above, the array would end
    // after "RIFF" with 4 bytes.
    EXPECT_EQ(CoreTestControl::Calls("Audio_PlayNotification"),
              (std::vector<std::string>{"Audio_PlayNotification 12"}));
}

// The streaming library loads on the program's way to its first frame; the
// sound system's library waits for the first sound that can be played.
TEST(CoreAudio, TheSoundSystemLoadsWithTheFirstSoundOnly)
{
    const auto soundSystemLoaded = [] {
        // RTLD_NOLOAD gives a handle only if the library is already in the process, so asking does
        // not load it. A handle that is returned still adds a reference, which dlclose drops.
        void* h = ::dlopen("libasound.so.2", RTLD_LAZY | RTLD_NOLOAD);
        if (h) ::dlclose(h);
        return h != nullptr;
    };
    // A sound played loads it for the rest of the process (a repeat).
    static bool played = false;
    CoreAudio::PlayNotification(QByteArray("RIFF", 4));
    // Four bytes are no playable sound, so they must not bring the library in. This has to be
    // checked before the valid sound below.
    if (!played) EXPECT_FALSE(soundSystemLoaded());

    // One frame of silence, 8-bit mono: played where there is a device, and
    // dropped quietly where there is none.
    QByteArray wav("RIFF", 4);
    // WAV numbers are stored with the low byte first, whatever the byte order of the machine: 8000
    // = 0x1f40 is written as 40 1f 00 00.
    const auto le32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) wav.append(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    const auto le16 = [&](uint16_t v) {
        wav.append(static_cast<char>(v & 0xFF));
        wav.append(static_cast<char>(v >> 8));
    };
    // The size covers what follows this field: 4 for "WAVE", 8 + 16 for the fmt chunk, 8 for the
    // data header and 1 sample, 37 in all. It must be changed together with the sample count
    // below.
    le32(4 + 8 + 16 + 8 + 1);
    wav.append("WAVEfmt ", 8);
    le32(16);
    // The fields are PCM, one channel, 8000 samples and 8000 bytes per second, 1 byte per frame
    // and 8 bits per sample. They depend on each other: 8000 * 1 channel * 1 byte = 8000 bytes per
    // second.
    le16(1);
    le16(1);
    le32(8000);
    le32(8000);
    le16(1);
    le16(8);
    wav.append("data", 4);
    le32(1);
    // Samples of 8 bits are unsigned, so silence is the middle value 0x80 and not 0.
    wav.append(static_cast<char>(0x80));
    CoreAudio::PlayNotification(wav);
    played = true;
    // Waits up to five seconds, so the library need not be loaded yet when PlayNotification
    // returns.
    EXPECT_TRUE(QTest::qWaitFor(soundSystemLoaded, 5000));
}

TEST(CoreAudio, ExitStopsTheModuleBeforeTheLibraryAndNothingFollows)
{
    // The module is started again for the tests that follow, however this
    // one ends.
    struct Restart {
        ~Restart() { CoreAudio::ResetForTesting(); }
    } restart;
    resetAudio();
    // Capture is running at exit, so the checks after WhenExit show that it was really stopped.
    CoreAudio::Audio_Capture(true);
    ASSERT_TRUE(CoreTestControl::AudioCapturing());
    const int32_t inits = CoreTestControl::AudioInitCount();
    // From here the log holds just what exit and the calls after it cause.
    CoreTestControl::ClearCallLog();

    Program::WhenExit();
    EXPECT_FALSE(CoreAudio::IsCapturing());
    EXPECT_FALSE(CoreTestControl::AudioCapturing());

    // These calls arrive after shutdown and must neither reach the library nor start the module
    // again. The device list falls back to the default entry.
    CoreAudio::MuteOutput(true);
    CoreAudio::SetInputDevice(QStringLiteral("Micro"));
    CoreAudio::TestInput(true);
    CoreAudio::Audio_Capture(true);
    CoreAudio::PlayNotification(QByteArray("RIFF", 4));
    EXPECT_EQ(CoreAudio::GetInputDevices(), QStringList{CoreAudio::DefaultDevice});

    const auto lines = CoreTestControl::CallLines();
    const auto uninit = std::find(lines.begin(), lines.end(), "Audio_Uninit");
    const auto sdkUninit = std::find(lines.begin(), lines.end(), "Sdk_Uninit");
    // Both lines must be found before the iterators are used, since stepping past end() below
    // would be undefined.
    ASSERT_NE(uninit, lines.end());
    ASSERT_NE(sdkUninit, lines.end());
    EXPECT_LT(uninit, sdkUninit);
    EXPECT_EQ(sdkUninit + 1, lines.end()) << "a native call followed Sdk_Uninit";
    // A module started lazily by one of the late calls would raise this count.
    EXPECT_EQ(CoreTestControl::AudioInitCount(), inits) << "the module was started again after exit";
}
