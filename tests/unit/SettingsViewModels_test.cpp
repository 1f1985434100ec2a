// The settings menu's view models against the stand-in library's call log:
// what each set stores, notifies and pushes.

#include "CoreTestControl.h"
#include "EventLoopWait.h"

#include "Core/Config.h"
#include "Core/DataFile.h"
#include "Remote/CoreAudio.h"
#include "Remote/CoreViewport.h"
#include "ViewModels/AudioViewModel.h"
#include "ViewModels/ClipboardPageViewModel.h"
#include "ViewModels/ControlViewModel.h"
#include "ViewModels/DisplayViewModel.h"
#include "ViewModels/NetworkPageViewModel.h"
#include "ViewModels/NotificationViewModel.h"
#include "ViewModels/StatusViewModel.h"
#include "Views/MenuIcons.h"
#include "Views/Popups/MenuController.h"

#include <QFile>
#include <QFontDatabase>
#include <QRawFont>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace HDS::Client;
using namespace HDS::Client::ViewModels;
using HDS::Test::CoreTestControl;

namespace {

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Config::Data() = {};
        DisplayViewModel::ResetForTesting();
        CoreViewport::LoadRendererConfig(false, false, 0, 0);
        StatusViewModel::Instance()->SetDX12(false);
        StatusViewModel::Instance()->SetVSync(false);
        StatusViewModel::Instance()->SetZoomLevel(0);
        CoreTestControl::SetAudioDevices(true, nullptr, 0);
        CoreTestControl::SetAudioDevices(false, nullptr, 0);
        // The audio facade keeps what was pushed last: back to its start.
        CoreAudio::SetInputDevice(std::nullopt);
        CoreAudio::SetOutputDevice(std::nullopt);
        CoreAudio::MuteInput(false);
        CoreAudio::MuteOutput(false);
        // This has to stay the last step: the resets above may make native calls of their own, and
        // those would show up in the exact logs the tests compare.
        CoreTestControl::ClearCallLog();
    }
    void TearDown() override
    {
        // Device lists and config belong to the process and not to the fixture, so they are
        // emptied for the tests that run without it.
        CoreTestControl::SetAudioDevices(true, nullptr, 0);
        CoreTestControl::SetAudioDevices(false, nullptr, 0);
        Config::Data() = {};
    }
    static std::vector<std::string> Calls(const char* name) { return CoreTestControl::Calls(name); }
};

using DisplaySettings = SettingsTest;

TEST_F(DisplaySettings, DefaultsAndTheFirstPushCarriesTheStoredValues)
{
    auto* vm = DisplayViewModel::Instance();
    EXPECT_EQ(vm->ViewModeIndex(), 0);
    EXPECT_EQ(vm->ColorSpaceIndex(), 1);
    EXPECT_FALSE(vm->Vsync());
    EXPECT_FALSE(vm->Force10Bit());
    EXPECT_EQ(vm->RendererIndex(), 0);
    EXPECT_EQ(DisplayViewModel::RendererSource(), QStringList{QStringLiteral("DirectX 11")});

    // Outside a stream, values the user did not touch are pushed as stored.
    Config::Display().ColorSpace = 2;
    Config::Display().Vsync = true;
    Config::Display().ZoomLevel = 120;
    vm->SetForce10Bit(true);
    // One setter pushes the full set of figures. 120 and 2 were written straight to the config
    // above, so they show that the push takes stored values and not the view model's defaults.
    EXPECT_EQ(Calls("Renderer_SetConfig"), (std::vector<std::string>{"Renderer_SetConfig 1 1 120 2"}));
    EXPECT_TRUE(Config::Display().Force10Bit);
}

TEST_F(DisplaySettings, ViewModeZoomAndColourTable)
{
    auto* vm = DisplayViewModel::Instance();
    auto* status = StatusViewModel::Instance();
    QSignalSpy zoomSpy(vm, &DisplayViewModel::ZoomLevelChanged);
    QSignalSpy modeSpy(vm, &DisplayViewModel::ViewModeIndexChanged);

    vm->SetViewModeIndex(1); // Shrink
    EXPECT_EQ(Config::Display().ZoomLevel, 100);
    // The status view model follows the zoom, so both have to agree after each set.
    EXPECT_EQ(status->ZoomLevel(), 100);
    vm->SetViewModeIndex(0); // Stretch
    EXPECT_EQ(Config::Display().ZoomLevel, 0);
    EXPECT_EQ(zoomSpy.count(), 2);
    EXPECT_EQ(modeSpy.count(), 2);

    // The hot keys zoomed to 120: the page shows Shrink; Stretch then Shrink gives 100.
    Config::Display().ZoomLevel = 120;
    // The index is derived from the stored zoom: 0 is Stretch and any other level is Shrink. 120
    // therefore reads as 1 although no setter ran.
    EXPECT_EQ(vm->ViewModeIndex(), 1);
    EXPECT_TRUE(vm->ShrinkMode());
    vm->SetViewModeIndex(0);
    vm->SetViewModeIndex(2); // any index but 0 is Shrink
    // Shrink always starts at 100 and does not bring back the earlier 120.
    EXPECT_EQ(Config::Display().ZoomLevel, 100);

    vm->SetColorSpaceIndex(5);
    // Indexes are clamped to 0..2 and not refused: 5 is stored as 2 and -1 as 0.
    EXPECT_EQ(Config::Display().ColorSpace, 2);
    vm->SetColorSpaceIndex(-1);
    EXPECT_EQ(Config::Display().ColorSpace, 0);
    // Six setter calls give six pushes, in order. The direct config write of 120 gives none, so
    // that figure never appears.
    EXPECT_EQ(Calls("Renderer_SetConfig"),
              (std::vector<std::string>{"Renderer_SetConfig 0 0 100 1", "Renderer_SetConfig 0 0 0 1",
                                        "Renderer_SetConfig 0 0 0 1", "Renderer_SetConfig 0 0 100 1",
                                        "Renderer_SetConfig 0 0 100 2", "Renderer_SetConfig 0 0 100 0"}));
    // A stored filter outside 0..2 reads as the nearest end and stays stored.
    Config::Display().ColorSpace = 7;
    EXPECT_EQ(vm->ColorSpaceIndex(), 2);
    // Reading clamps only the result. Writing the clamped value back would change the user's
    // stored setting just by opening the page.
    EXPECT_EQ(Config::Display().ColorSpace, 7);
}

TEST_F(DisplaySettings, VsyncMirrorsOnceAndRendererChoiceTouchesOnlyTheFigure)
{
    auto* vm = DisplayViewModel::Instance();
    auto* status = StatusViewModel::Instance();
    QSignalSpy statusSpy(status, &StatusViewModel::VSyncChanged);
    QSignalSpy vsyncSpy(vm, &DisplayViewModel::VsyncChanged);
    vm->SetVsync(true);
    vm->SetVsync(true);
    EXPECT_EQ(statusSpy.count(), 1);
    // The page signals on each set, while the status view model signals only on the change from
    // off to on.
    EXPECT_EQ(vsyncSpy.count(), 2);
    // The repeated set is pushed again as well.
    EXPECT_EQ(Calls("Renderer_SetConfig").size(), 2u);

    CoreTestControl::ClearCallLog();
    // DX12 starts as true so that the check below can see the renderer choice turn it off.
    status->SetDX12(true);
    QSignalSpy rendererSpy(vm, &DisplayViewModel::RendererIndexChanged);
    vm->SetRendererIndex(-1);
    vm->SetRendererIndex(1);
    // The list has one entry, so only index 0 is valid. -1 and 1 are ignored: nothing is stored
    // and no signal is sent.
    EXPECT_EQ(rendererSpy.count(), 0);
    EXPECT_FALSE(Config::Display().Renderer.has_value());
    vm->SetRendererIndex(0);
    EXPECT_EQ(Config::Display().Renderer, QStringLiteral("d3d11"));
    EXPECT_FALSE(status->DX12());
    EXPECT_EQ(rendererSpy.count(), 1);
    EXPECT_TRUE(CoreTestControl::CallLines().empty()); // no native call receives the renderer
    Config::Display().Renderer = QStringLiteral("d3d12");
    EXPECT_EQ(vm->RendererIndex(), 0); // unknown key: the default entry
}

TEST_F(SettingsTest, ControlSwapCallsTheViewOnEverySet)
{
    ControlViewModel vm;
    QSignalSpy spy(&vm, &ControlViewModel::SwapCtrlCmdChanged);
    EXPECT_FALSE(vm.SwapCtrlCmd());
    EXPECT_FALSE(vm.AntiCheatBypass());
    vm.SetSwapCtrlCmd(true);
    vm.SetSwapCtrlCmd(true);
    vm.SetSwapCtrlCmd(false);
    // Three sets give three signals and three native calls, the repeated one included.
    EXPECT_EQ(spy.count(), 3);
    EXPECT_EQ(Calls("View_SetCtrlCmdSwap"),
              (std::vector<std::string>{"View_SetCtrlCmdSwap 1", "View_SetCtrlCmdSwap 1", "View_SetCtrlCmdSwap 0"}));
    vm.SetAntiCheatBypass(true);
    EXPECT_TRUE(Config::Control().AntiCheatBypass);
    // The count is still 3 after the bypass was set, so that switch reached the config but not the
    // library.
    EXPECT_EQ(CoreTestControl::CallLines().size(), 3u); // only stored
    // The text form of the pushed settings shows the last of the three sets, which was off.
    EXPECT_NE(std::string(CoreTestControl::PushedSettings()).find("view.swap_ctrl_cmd off"), std::string::npos);
}

TEST_F(SettingsTest, AudioDeviceListsFromTheLibrarysText)
{
    const QString d = QStringLiteral("Mặc định");
    struct Case {
        const char* text;
        int32_t count;
        QStringList expected;
    };
    // The longest list there can be: the default entry plus ten names, of which only the first has
    // text. The loop stops at 11 entries for that reason.
    const QStringList tenEmpty = [] {
        QStringList l{QStringLiteral("Mặc định"), QStringLiteral("A")};
        while (l.size() < 11) l << QString();
        return l;
    }();
    // The count decides the length and the text only fills it. Missing names become empty entries,
    // and with a count of 2 the text after the first line break stays whole as "B\nC".
    const Case cases[] = {
        {"A\nB", 2, {d, "A", "B"}},
        {"A", 3, {d, "A", "", ""}},           // fewer names than the count
        {"", 0, {d}},
        {"X", 0, {d}},                          // count 0 with text
        {"A\nB", -4, {d}},                      // negative count
        {"A\nB\nC", 2, {d, "A", "B\nC"}},       // the last part keeps the rest
        {"A", 50, tenEmpty},                    // oversized count: at most 10
    };
    for (const auto& c : cases) {
        CoreTestControl::SetAudioDevices(true, c.text, c.count);
        // A new view model for each row, made after the text is set, so no row sees the list of
        // the row before.
        AudioViewModel vm;
        EXPECT_EQ(vm.InputDevices(), c.expected) << c.text << " " << c.count;
        // With no device stored, the default entry is the selected one.
        EXPECT_EQ(vm.InputDeviceIndex(), 0);
    }
}

TEST_F(SettingsTest, AudioChoicesStoreAndPushEveryTime)
{
    CoreTestControl::SetAudioDevices(false, "Loa\nMặc định\n", 3);
    AudioViewModel vm;
    // Default, Loa, a device named like the default, and an empty name from the trailing line
    // break. Valid indexes are therefore 0..3.
    ASSERT_EQ(vm.OutputDevices().size(), 4);
    QSignalSpy spy(&vm, &AudioViewModel::OutputDeviceIndexChanged);

    vm.SetOutputDeviceIndex(1);
    vm.SetOutputDeviceIndex(1);
    EXPECT_EQ(Config::Audio().OutputDevice, QStringLiteral("Loa"));
    EXPECT_EQ(vm.OutputDeviceIndex(), 1);
    vm.SetOutputDeviceIndex(2); // a device named like the default: stored, pushed as none
    EXPECT_EQ(Config::Audio().OutputDevice, QStringLiteral("Mặc định"));
    vm.SetOutputDeviceIndex(3); // an empty name: likewise
    // An empty name is still a stored choice. Only index 0 removes the value, as the has_value
    // check below shows.
    EXPECT_EQ(Config::Audio().OutputDevice, QString(""));
    vm.SetOutputDeviceIndex(0);
    EXPECT_FALSE(Config::Audio().OutputDevice.has_value());
    vm.SetOutputDeviceIndex(-1);
    vm.SetOutputDeviceIndex(4);
    // Counted are the sets to 1, 1, 2, 3 and 0. The indexes -1 and 4 lie outside the list and
    // neither store, signal nor push.
    EXPECT_EQ(spy.count(), 5);
    // Index matches by position in the list, but the push goes by name: the device named like the
    // default and the one without a name both go out as (null), like the default itself.
    EXPECT_EQ(Calls("Audio_SetConfig"),
              (std::vector<std::string>{"Audio_SetConfig Loa (null) 0 0", "Audio_SetConfig Loa (null) 0 0",
                                        "Audio_SetConfig (null) (null) 0 0", "Audio_SetConfig (null) (null) 0 0",
                                        "Audio_SetConfig (null) (null) 0 0"}));

    CoreTestControl::ClearCallLog();
    vm.SetOutputMuted(true);
    EXPECT_TRUE(Config::Audio().OutputMuted);
    vm.SetInputMuted(true);
    EXPECT_TRUE(Config::Audio().InputMuted);
    // The third figure is the output mute and the fourth the input mute. The second push keeps the
    // 1 from the first, since each push carries the whole state.
    EXPECT_EQ(Calls("Audio_SetConfig"),
              (std::vector<std::string>{"Audio_SetConfig (null) (null) 1 0", "Audio_SetConfig (null) (null) 1 1"}));
    EXPECT_TRUE(Calls("Audio_TestInput").empty()); // no test ran
    vm.SetOutputMuted(false);
    vm.SetInputMuted(false);
}

TEST_F(SettingsTest, MicrophoneTestStopsWhenMutedAndWhenLeft)
{
    // The device is stored directly, so its name in the push below comes from the config and not
    // from a choice made on the page.
    Config::Audio().InputDevice = QStringLiteral("Micro USB");
    {
        AudioViewModel vm;
        // The flag is set first and TestMic then acts on it.
        vm.SetIsTesting(true);
        vm.TestMic();
        // At most 10 names are asked for per list. The device push comes before the test call, so
        // that the test runs on the stored microphone.
        EXPECT_EQ(CoreTestControl::CallLines(),
                  (std::vector<std::string>{"Audio_GetDevices 10 1", "Audio_GetDevices 10 0",
                                            "Audio_SetConfig (null) Micro USB 0 0", "Audio_TestInput 1"}));
        EXPECT_TRUE(CoreTestControl::AudioTesting());
        // The spy is made after the start, so it counts only the stop.
        QSignalSpy testing(&vm, &AudioViewModel::IsTestingChanged);
        vm.SetInputMuted(true); // forwarding off stops the test at once
        EXPECT_FALSE(vm.IsTesting());
        EXPECT_EQ(testing.count(), 1);
        EXPECT_FALSE(CoreTestControl::AudioTesting());
        EXPECT_EQ(Calls("Audio_TestInput").back(), "Audio_TestInput 0");
        vm.SetInputMuted(false);
    }
    {
        AudioViewModel vm;
        vm.SetIsTesting(true);
        vm.TestMic();
        // From here on the log holds only what leaving causes, up to the last check of the test.
        CoreTestControl::ClearCallLog();
        vm.Unload();
        vm.Unload();
        // The second Unload finds no test running and makes no call.
        EXPECT_EQ(Calls("Audio_TestInput"), (std::vector<std::string>{"Audio_TestInput 0"}));
        EXPECT_FALSE(vm.IsTesting());
    }
    // The view model was destroyed at the end of the block above, and the count is still 1: its
    // destruction does not stop the test a second time.
    EXPECT_EQ(Calls("Audio_TestInput").size(), 1u); // leaving without a test calls nothing
}

TEST_F(SettingsTest, ClipboardPushesItsSwitchesOncePerChange)
{
    ClipboardPageViewModel vm;
    EXPECT_TRUE(vm.TextEnabled());
    EXPECT_FALSE(vm.FileEnabled());
    EXPECT_FALSE(vm.ImageEnabled());
    EXPECT_FALSE(vm.PreserveQuality());
    QSignalSpy spy(&vm, &ClipboardPageViewModel::FileEnabledChanged);
    vm.SetTextEnabled(false);
    vm.SetFileEnabled(true);
    vm.SetFileEnabled(true);
    vm.SetImageEnabled(true);
    vm.SetPreserveQuality(true);
    // Both sets to true signal, though the second changes nothing.
    EXPECT_EQ(spy.count(), 2);
    EXPECT_TRUE(Config::Clipboard().FileEnabled);
    // The figures are text, image and quality, in that order. The file switch is not among them,
    // so its two pushes repeat the first line. Each of the five sets pushes once, repeated value
    // or not.
    EXPECT_EQ(Calls("Clipboard_SetConfig"),
              (std::vector<std::string>{"Clipboard_SetConfig 0 0 0", "Clipboard_SetConfig 0 0 0",
                                        "Clipboard_SetConfig 0 0 0", "Clipboard_SetConfig 0 1 0",
                                        "Clipboard_SetConfig 0 1 1"}));
    const std::string pushed = CoreTestControl::PushedSettings();
    EXPECT_NE(pushed.find("clipboard.image_hq on"), std::string::npos) << pushed;
}

TEST_F(SettingsTest, NetworkWritesAndNotifiesOnlyChangesOnOneInstance)
{
    auto* vm = NetworkPageViewModel::Instance();
    // The factory that QML calls has to return the shared instance. A second object would send its
    // signals where C++ code is not connected.
    EXPECT_EQ(NetworkPageViewModel::create(nullptr, nullptr), vm);
    QSignalSpy spy(vm, &NetworkPageViewModel::UseRelayChanged);
    QSignalSpy upnp(vm, &NetworkPageViewModel::UseUPnPChanged);
    vm->SetUseRelay(false); // the stored value: nothing
    // UPnP is on by default and the relay is off, so both of these writes repeat the stored value.
    vm->SetUseUPnP(true);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(upnp.count(), 0);
    vm->SetUseRelay(true);
    vm->SetUseRelay(true);
    // Of the two writes of true, only the first is a change.
    EXPECT_EQ(spy.count(), 1);
    EXPECT_TRUE(Config::Network().UseRelay);
    // The network switches are only stored; none of these sets makes a native call.
    EXPECT_TRUE(CoreTestControl::CallLines().empty());
}

TEST_F(SettingsTest, NotificationSwitchesWriteAndNotifyEveryTime)
{
    NotificationViewModel vm;
    EXPECT_TRUE(vm.IsToolTipEnabled());
    EXPECT_TRUE(vm.IsPushNotificationEnabled());
    EXPECT_TRUE(vm.IsSoundNotificationEnabled());
    QSignalSpy spy(&vm, &NotificationViewModel::IsToolTipEnabledChanged);
    vm.SetIsToolTipEnabled(false);
    vm.SetIsToolTipEnabled(false);
    vm.SetIsPushNotificationEnabled(false);
    vm.SetIsSoundNotificationEnabled(false);
    // Two equal writes give two signals, unlike the network switches above.
    EXPECT_EQ(spy.count(), 2);
    EXPECT_FALSE(Config::Notification().AllowTip);
    EXPECT_FALSE(Config::Notification().AllowToast);
    EXPECT_FALSE(Config::Notification().AllowSound);
}

TEST(MenuKeys, XWithThePhysicalCtrlOrAltCloses)
{
    using Views::Popups::MenuController;
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        bool closes;
    };
    // X closes with Ctrl or Alt, whatever else is held: adding Shift changes nothing, but Shift or
    // Meta alone is not enough. The Y row shows that the modifiers do not close by themselves.
    const Case cases[] = {
        {Qt::Key_X, Qt::ControlModifier, true},
        {Qt::Key_X, Qt::AltModifier, true},
        {Qt::Key_X, Qt::ControlModifier | Qt::AltModifier, true},
        {Qt::Key_X, Qt::ControlModifier | Qt::ShiftModifier, true},
        {Qt::Key_X, Qt::NoModifier, false},
        {Qt::Key_X, Qt::ShiftModifier, false},
        {Qt::Key_X, Qt::MetaModifier, false}, // Super here, Command on macOS
        {Qt::Key_Y, Qt::ControlModifier | Qt::AltModifier, false},
    };
    for (const auto& c : cases) EXPECT_EQ(MenuController::ClosesOn(c.key, c.mods), c.closes) << c.mods.toInt();
    // The footer holds the version as fixed text, so this line has to change together with the
    // version.
    EXPECT_EQ(MenuController::footer(), QStringLiteral("HDS Client v2.3.10"));
    EXPECT_EQ(MenuController::pageNames().size(), 8);
}

TEST(MenuIcons, EveryGlyphIsInTheBundledFont)
{
    const QRawFont font(QStringLiteral(":/fonts/MaterialIcons-Regular.ttf"), 16);
    // A font that failed to load supports no character, so without this stop each icon would be
    // reported and hide the real cause.
    ASSERT_TRUE(font.isValid());
    Views::MenuIcons icons;
    for (const QString& name : Views::MenuIcons::Names()) {
        const QString glyph = icons.property(name.toLatin1().constData()).toString();
        // A name without a property gives an empty text and fails here. A glyph outside the basic
        // plane would take two UTF-16 units, and at(0) below would then be only half of it.
        ASSERT_EQ(glyph.size(), 1) << name.toStdString();
        EXPECT_TRUE(font.supportsCharacter(glyph.at(0))) << name.toStdString();
    }
}

TEST(ConfigSave, BackgroundWritesLandInOrderAndTheExitSaveComesLast)
{
    // This test does not use the fixture, so it sets the defaults itself here and again at the
    // end.
    Config::Data() = {};
    for (int i = 1; i <= 20; ++i) {
        Config::Video().Bitrate = i;
        Config::SaveInBackground(); // serialised now, written later
    }
    Config::Video().Bitrate = 21; // after the last background save: not in it
    // Without this wait the file could still hold an earlier figure when it is read.
    Config::WaitForBackgroundSaves();
    const auto read = [] {
        QFile f(Config::FilePath());
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return Config::ConfigData::Deserialize(f.readAll());
    };
    // 20 proves two things: the last of the queued writes landed last, and the 21 set afterwards
    // did not slip into it.
    EXPECT_EQ(read().Video.Bitrate, 20);
    Config::SaveInBackground();
    Config::Video().Bitrate = 22;
    // The background save just queued holds 21 and this one writes 22. If Save did not wait, the
    // older write could land second and leave 21 in the file.
    EXPECT_TRUE(Config::Save()); // waits for the pending write, then writes its own
    EXPECT_EQ(read().Video.Bitrate, 22);
    Config::Data() = {};
}

} // namespace
