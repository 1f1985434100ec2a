// The settings menu in its popup window over the real main window: opening
// and closing keys, the remembered page, one window, the save at every
// close, the scroll reset, every page loading without a QML warning, the
// pages' enabled states, and one walk through every page by mouse and keys.
// HDS_SCREENSHOT_DIR saves a picture of each page; HDS_MEASURE=1 measures
// the gamepad page's frames under the library's reports and the UI thread's
// longest stall at the menu's opening and each page's first showing.

#include "ShellFixture.h"
#include "ItemSearch.h"
#include "UiStallMeter.h"

#include "App/App.h"
#include "Core/Config.h"
#include "ViewModels/AudioViewModel.h"
#include "ViewModels/GamepadViewModel.h"
#include "ViewModels/VideoViewModel.h"
#include "Views/HintTips.h"
#include "Views/MenuIcons.h"
#include "Views/Popups/MenuController.h"

#include <QFile>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

using namespace HDS::Client;
using namespace HDS::Client::Views;
using namespace HDS::Test;
using Views::Popups::MenuController;

namespace {

CoreGamepad::State Report(CoreGamepad::Device type, uint16_t buttons, int16_t lx = 0, int16_t ly = 0, uint8_t lt = 0)
{
    CoreGamepad::State s;
    s.Id = 1;
    s.Device = type;
    s.Buttons = buttons;
    s.ThumbLX = lx;
    s.ThumbLY = ly;
    s.LeftTrigger = lt;
    return s;
}

// Delivers a report on the library's reporting thread without blocking the UI
// thread, then waits until the UI thread has applied it.
void Deliver(const CoreGamepad::State& s, const std::function<bool()>& applied)
{
    std::thread t([s] { CoreTestControl::GamepadReport(s); });
    EXPECT_TRUE(SpinUntil(applied));
    t.join();
}

class SettingsMenu : public ShellFixture {
public:
    // The program's own control style (Universal, dark), set before any QML
    // engine exists, so the pictures show what a user sees.
    static void SetUpTestSuite() { App::ConfigureToolkit(); }

protected:
    QQuickItem* Find(const QString& name, QQuickWindow* window) const
    {
        if (QQuickItem* found = ShellFixture::Find(name, window)) return found;
        return FindVisual(window->contentItem(), name);
    }
    QQuickWindow* Window() const { return ShellFixture::Window(); }

    void SetUp() override
    {
        ShellFixture::SetUp();
        Config::Data() = {};
        MenuController::SetRememberedIndex(0);
        CoreTestControl::SetGamepadAutoReports(false);
        CoreTestControl::SetGamepads({GamepadInfo(1, GAMEPAD_DEVICE_XBOXW, "Xbox Wireless Controller")});
        RegisterBuiltInViews();
    }
    void TearDown() override
    {
        ShellFixture::TearDown();
        Config::WaitForBackgroundSaves();
        CoreTestControl::ResetGamepads();
        CoreTestControl::SetGamepadAutoReports(true);
        Config::Data() = {};
    }

    QQuickWindow* OpenByKeys()
    {
        // The main window is active again once a popup has closed.
        Activate(Window());
        QTest::keyClick(Window(), Qt::Key_X, Qt::ControlModifier | Qt::AltModifier);
        QQuickWindow* menu = PopupWindow::Find(QStringLiteral("MenuView"));
        EXPECT_NE(menu, nullptr);
        if (menu) EXPECT_TRUE(QTest::qWaitForWindowExposed(menu));
        return menu;
    }

    QString PageName(QQuickWindow* menu) const
    {
        auto* name = Find(QStringLiteral("menuPageName"), menu);
        return name ? name->property("text").toString() : QString();
    }

    QQuickItem* Page(QQuickWindow* menu) const
    {
        auto* loader = Find(QStringLiteral("menuPageLoader"), menu);
        return loader ? loader->property("item").value<QQuickItem*>() : nullptr;
    }

    void ChoosePage(QQuickWindow* menu, int index)
    {
        Click(Find(QStringLiteral("menuItem%1").arg(index), menu));
        EXPECT_EQ(PageName(menu), MenuController::pageNames().at(index));
    }

    static bool Closed() { return PopupWindow::Find(QStringLiteral("MenuView")) == nullptr; }

    static Config::ConfigData Saved()
    {
        Config::WaitForBackgroundSaves();
        QFile f(Config::FilePath());
        if (!f.open(QIODevice::ReadOnly)) return {};
        return Config::ConfigData::Deserialize(f.readAll());
    }
};

TEST_F(SettingsMenu, OpensOnTheRememberedPageAndClosesOnCtrlOrAltX)
{
    QQuickWindow* menu = OpenByKeys();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title(), QStringLiteral("Menu"));
    EXPECT_EQ(menu->modality(), Qt::WindowModal);
    EXPECT_EQ(PageName(menu), QStringLiteral("Video"));
    EXPECT_EQ(Find(QStringLiteral("menuFooter"), menu)->property("text").toString(), QStringLiteral("HDS Client v2.3.10"));
    EXPECT_EQ(menu->minimumSize(), QSize(800, 500 + 32));
    EXPECT_EQ(menu->maximumSize(), QSize(1140, 690 + 32));
    // The selected item's icon is the filled one of its pair.
    auto* icon = Find(QStringLiteral("menuIcon0"), menu);
    EXPECT_EQ(icon->property("text").toString(), MenuIcons::videoFilled());
    ChoosePage(menu, 6);
    EXPECT_EQ(icon->property("text").toString(), MenuIcons::videoOutline());
    EXPECT_EQ(Page(menu)->objectName(), QStringLiteral("networkPage"));

    // One window: a second request brings the open one forward.
    EXPECT_EQ(PopupWindow::Open(QStringLiteral("MenuView"), true), menu);

    // X alone, Shift+X and Super/Command+X do not close it.
    for (auto mods : {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ShiftModifier),
                      Qt::KeyboardModifiers(Qt::MetaModifier)}) {
        QTest::keyClick(menu, Qt::Key_X, mods);
        EXPECT_FALSE(Closed()) << mods.toInt();
    }
    QTest::keyClick(menu, Qt::Key_X, Qt::ControlModifier);
    ASSERT_TRUE(SpinUntil([] { return Closed(); }));
    EXPECT_EQ(MenuController::RememberedIndex(), 6);

    // Reopened: the remembered page; Alt+X and Ctrl+Alt+X close as well.
    for (auto mods : {Qt::KeyboardModifiers(Qt::AltModifier), Qt::ControlModifier | Qt::AltModifier}) {
        menu = OpenByKeys();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(PageName(menu), QStringLiteral("Kết Nối"));
        QTest::keyClick(menu, Qt::Key_X, mods);
        ASSERT_TRUE(SpinUntil([] { return Closed(); })) << mods.toInt();
    }
}

TEST_F(SettingsMenu, EveryCloseSavesAndEveryPageStartsAtTheTop)
{
    QFile::remove(Config::FilePath());
    QQuickWindow* menu = OpenByKeys();
    ASSERT_NE(menu, nullptr);
    ChoosePage(menu, 4); // the control page is taller than the view
    auto* flick = Find(QStringLiteral("menuFlickable"), menu);
    ASSERT_NE(flick, nullptr);
    flick->setProperty("contentY", 120);
    ChoosePage(menu, 1);
    EXPECT_EQ(flick->property("contentY").toDouble(), 0);
    ChoosePage(menu, 4);
    EXPECT_EQ(flick->property("contentY").toDouble(), 0);
    Click(Find(QStringLiteral("popupClose"), menu)); // the close button
    ASSERT_TRUE(SpinUntil([] { return Closed(); }));
    Config::WaitForBackgroundSaves();
    EXPECT_TRUE(QFile::exists(Config::FilePath())); // nothing changed, still written
}

TEST_F(SettingsMenu, PagesEnableTheirControlsFromTheSettings)
{
    Config::Clipboard().ImageEnabled = true; // stored on: the quality box is usable
    QQuickWindow* menu = OpenByKeys();
    ASSERT_NE(menu, nullptr);

    ChoosePage(menu, 2);
    auto* output = Find(QStringLiteral("outputDeviceBox"), menu);
    auto* input = Find(QStringLiteral("inputDeviceBox"), menu);
    auto* test = Find(QStringLiteral("testMicButton"), menu);
    EXPECT_TRUE(output->isEnabled());
    Click(Find(QStringLiteral("soundSwitch"), menu));
    EXPECT_FALSE(output->isEnabled());
    Click(Find(QStringLiteral("soundSwitch"), menu));
    EXPECT_TRUE(output->isEnabled());
    Click(test);
    EXPECT_TRUE(CoreTestControl::AudioTesting());
    EXPECT_EQ(Find(QStringLiteral("testMicLabel"), menu)->property("text").toString(), QStringLiteral("Dừng"));
    Click(Find(QStringLiteral("micSwitch"), menu)); // forwarding off: the test stops
    EXPECT_FALSE(input->isEnabled());
    EXPECT_FALSE(test->isEnabled());
    EXPECT_FALSE(CoreTestControl::AudioTesting());
    EXPECT_FALSE(test->property("checked").toBool());
    Click(Find(QStringLiteral("micSwitch"), menu));

    ChoosePage(menu, 3);
    EXPECT_FALSE(Find(QStringLiteral("imageSwitch"), menu)->isEnabled());
    EXPECT_TRUE(Find(QStringLiteral("imageSwitch"), menu)->property("checked").toBool());
    EXPECT_TRUE(Find(QStringLiteral("qualityCheckBox"), menu)->isEnabled());
    Config::Clipboard().ImageEnabled = false;
    ChoosePage(menu, 2);
    ChoosePage(menu, 3);
    EXPECT_FALSE(Find(QStringLiteral("qualityCheckBox"), menu)->isEnabled());

    ChoosePage(menu, 4);
    EXPECT_FALSE(Find(QStringLiteral("antiCheatSwitch"), menu)->isEnabled());
    ChoosePage(menu, 6);
    EXPECT_FALSE(Find(QStringLiteral("ipv6Switch"), menu)->isEnabled());
    EXPECT_TRUE(Find(QStringLiteral("ipv6Switch"), menu)->property("checked").toBool());

    // The gamepad hint gives way to the panel at the first report.
    ChoosePage(menu, 5);
    auto* hint = Find(QStringLiteral("gamepadHint"), menu);
    auto* panel = Find(QStringLiteral("gamepadPanel"), menu);
    EXPECT_TRUE(hint->isVisible());
    EXPECT_FALSE(panel->isVisible());
    auto* buttonA = Find(QStringLiteral("ButtonA"), menu);
    Deliver(Report(CoreGamepad::Device::PS5, CoreGamepad::Buttons::A), [&] { return buttonA->isVisible(); });
    EXPECT_FALSE(hint->isVisible());
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(Find(QStringLiteral("gamepadName"), menu)->property("text").toString(), "PS5 DualSense Controller");
    EXPECT_EQ(Find(QStringLiteral("gamepadId"), menu)->property("text").toString(), "#0001");
    Click(Find(QStringLiteral("pauseCheckBox"), menu));
    EXPECT_FALSE(Config::Gamepad().Enable);
    EXPECT_FALSE(Find(QStringLiteral("rumbleCheckBox"), menu)->isEnabled());
    EXPECT_FALSE(Find(QStringLiteral("swapCheckBox"), menu)->isEnabled());
    EXPECT_DOUBLE_EQ(panel->opacity(), 0.5);
    Click(Find(QStringLiteral("pauseCheckBox"), menu));
    EXPECT_TRUE(Find(QStringLiteral("rumbleCheckBox"), menu)->isEnabled());

    // Leaving the page stops the library's reports.
    EXPECT_TRUE(CoreTestControl::GamepadReporting());
    ChoosePage(menu, 7);
    EXPECT_FALSE(CoreTestControl::GamepadReporting());
    QTest::keyClick(menu, Qt::Key_X, Qt::AltModifier);
    ASSERT_TRUE(SpinUntil([] { return Closed(); }));
}

TEST_F(SettingsMenu, VideoPageFollowsTheDecoder)
{
    using Models::Decoder;
    const Decoder cpu{0, QStringLiteral("CPU"), QStringLiteral("software"), false, false, false, true};
    Config::Video().PreferH265 = true;
    Config::Video().Color444 = true;
    ViewModels::VideoViewModel::SetDecodersForTesting(std::vector<Decoder>{cpu});
    QQuickWindow* menu = OpenByKeys();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(Page(menu)->objectName(), QStringLiteral("videoPage"));
    // Neither H.265 nor 4:4:4: both notes, both switches off limits but showing the stored wish.
    for (const char* name : {"h265", "color444"}) {
        auto* sw = Find(QString::fromLatin1(name) + QStringLiteral("Switch"), menu);
        EXPECT_FALSE(sw->isEnabled()) << name;
        EXPECT_TRUE(sw->property("checked").toBool()) << name;
    }
    for (const char* row : {"h265Row", "trueColorRow"})
        EXPECT_EQ(Find(QString::fromLatin1(row), menu)->property("note").toString(), QStringLiteral("(decoder không hỗ trợ)"));
    EXPECT_TRUE(Find(QStringLiteral("decoderRow"), menu)->isEnabled());
    QTest::keyClick(menu, Qt::Key_X, Qt::AltModifier);
    ASSERT_TRUE(SpinUntil([] { return Closed(); }));

    // No decoder at all: the decoder card is disabled.
    ViewModels::VideoViewModel::SetDecodersForTesting(std::vector<Decoder>{});
    menu = OpenByKeys();
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(Find(QStringLiteral("decoderRow"), menu)->isEnabled());
    QTest::keyClick(menu, Qt::Key_X, Qt::AltModifier);
    ASSERT_TRUE(SpinUntil([] { return Closed(); }));
    ViewModels::VideoViewModel::SetDecodersForTesting(std::nullopt);
}

// The walk: Ctrl+Alt+X in the root view, every page, one change per page
// seen live in the call log, Ctrl+X, and config.dat holding the changes.
TEST_F(SettingsMenu, FlowThroughEveryPage)
{
    QQuickWindow* menu = OpenByKeys();
    ASSERT_NE(menu, nullptr);
    const auto shot = [&](const char* name) { Shot(menu, name); };
    shot("menu-video");
    auto* video = ViewModels::VideoViewModel::Instance();
    const quint32 clientBefore = video->ClientChanged();
    Click(Find(QStringLiteral("hardwareFrameSwitch"), menu));
    EXPECT_TRUE(Config::Video().HardwareFrame);
    EXPECT_EQ(video->ClientChanged(), clientBefore + 1); // the remote view pushes it in a stream

    ChoosePage(menu, 1);
    CoreTestControl::ClearCallLog();
    Click(Find(QStringLiteral("vsyncSwitch"), menu));
    EXPECT_EQ(CoreTestControl::Calls("Renderer_SetConfig"), (std::vector<std::string>{"Renderer_SetConfig 1 0 0 1"}));
    shot("menu-display");

    ChoosePage(menu, 2);
    CoreTestControl::ClearCallLog();
    Click(Find(QStringLiteral("soundSwitch"), menu));
    EXPECT_EQ(CoreTestControl::Calls("Audio_SetConfig").size(), 1u);
    EXPECT_NE(CoreTestControl::PushedSettings().find("audio.mute_output on"), std::string::npos);
    shot("menu-audio");

    ChoosePage(menu, 3);
    CoreTestControl::ClearCallLog();
    Click(Find(QStringLiteral("fileSwitch"), menu));
    EXPECT_EQ(CoreTestControl::Calls("Clipboard_SetConfig"), (std::vector<std::string>{"Clipboard_SetConfig 1 0 0"}));
    shot("menu-clipboard");

    ChoosePage(menu, 4);
    CoreTestControl::ClearCallLog();
    Click(Find(QStringLiteral("swapCtrlCmdSwitch"), menu));
    EXPECT_EQ(CoreTestControl::Calls("View_SetCtrlCmdSwap"), (std::vector<std::string>{"View_SetCtrlCmdSwap 1"}));
    shot("menu-control");

    ChoosePage(menu, 5);
    shot("menu-gamepad-hint");
    CoreTestControl::ClearCallLog();
    Click(Find(QStringLiteral("rumbleCheckBox"), menu));
    EXPECT_EQ(CoreTestControl::Calls("Gamepad_SetConfig"), (std::vector<std::string>{"Gamepad_SetConfig 1 0 0"}));
    // The page follows the reports: markers lit, the layout following the type.
    using B = CoreGamepad::Buttons;
    auto* preview = Find(QStringLiteral("gamepadPreview"), menu);
    auto* y = Find(QStringLiteral("ButtonY"), menu);
    Deliver(Report(CoreGamepad::Device::XBOXW, B::Y | B::DPAD_LEFT | B::LEFT_SHOULDER | B::START, -20000, 20000, 180),
            [&] { return y->isVisible(); });
    EXPECT_TRUE(Find(QStringLiteral("DPadLeft"), menu)->isVisible());
    EXPECT_TRUE(Find(QStringLiteral("L2"), menu)->isVisible());
    EXPECT_TRUE(preview->property("source").toString().endsWith("xbox.png"));
    shot("menu-gamepad-xbox");
    auto* b = Find(QStringLiteral("ButtonB"), menu);
    Deliver(Report(CoreGamepad::Device::SWITCH, B::B | B::X | B::DPAD_UP | B::RIGHT_SHOULDER, 0, 0, 0),
            [&] { return b->isVisible(); });
    EXPECT_TRUE(preview->property("source").toString().endsWith("switch.png"));
    EXPECT_EQ(y->position(), QPointF(377, 90)); // the switch layout's place for Y
    shot("menu-gamepad-switch");

    ChoosePage(menu, 6);
    Click(Find(QStringLiteral("relaySwitch"), menu));
    EXPECT_TRUE(Config::Network().UseRelay);
    shot("menu-network");

    ChoosePage(menu, 7);
    Click(Find(QStringLiteral("tipSwitch"), menu));
    EXPECT_FALSE(Config::Notification().AllowTip);
    EXPECT_FALSE(Views::HintTips::Show(QStringLiteral("Đã tắt Khóa Chuột"))); // hints are off now
    shot("menu-notification");

    QTest::keyClick(menu, Qt::Key_X, Qt::ControlModifier);
    ASSERT_TRUE(SpinUntil([] { return Closed(); }));
    const auto saved = Saved();
    EXPECT_TRUE(saved.Video.HardwareFrame);
    EXPECT_TRUE(saved.Display.Vsync);
    EXPECT_TRUE(saved.Audio.OutputMuted);
    EXPECT_TRUE(saved.Clipboard.FileEnabled);
    EXPECT_TRUE(saved.Control.SwapCtrlCmd);
    EXPECT_FALSE(saved.Gamepad.AllowRumble);
    EXPECT_TRUE(saved.Network.UseRelay);
    EXPECT_FALSE(saved.Notification.AllowTip);
}

// A measuring run, not a check: HDS_MEASURE=1 prints, while the library
// reports every 10 ms on the gamepad page, the frame work (beforeSynchronizing
// to frameSwapped; on the UI thread with the basic render loop) and how long
// the UI thread was kept from its event loop (a 2 ms timer's lateness).
TEST_F(SettingsMenu, MeasureGamepadPageUnderLibraryReports)
{
    if (qEnvironmentVariableIsEmpty("HDS_MEASURE")) GTEST_SKIP() << "set HDS_MEASURE=1 to measure";
    QQuickWindow* menu = OpenByKeys();
    ASSERT_NE(menu, nullptr);
    ChoosePage(menu, 5);
    CoreTestControl::SetGamepadAutoReports(true);
    std::vector<double> frames;
    std::chrono::steady_clock::time_point start;
    const auto syncStarts = QObject::connect(menu, &QQuickWindow::beforeSynchronizing, menu,
                     [&] { start = std::chrono::steady_clock::now(); }, Qt::DirectConnection);
    const auto swaps = QObject::connect(menu, &QQuickWindow::frameSwapped, menu, [&] {
        frames.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    });
    auto* vm = Find(QStringLiteral("gamepadPage"), menu)->property("vm").value<ViewModels::GamepadViewModel*>();
    ASSERT_NE(vm, nullptr);
    // The longest the UI thread was away from its event loop: a 2 ms timer's lateness.
    UiStallMeter stalls;
    const int before = CoreTestControl::GamepadReportCount();
    const auto t0 = std::chrono::steady_clock::now();
    stalls.Restart();
    Spin(std::chrono::milliseconds(5000));
    stalls.Stop();
    QObject::disconnect(syncStarts);
    QObject::disconnect(swaps);
    Spin(std::chrono::milliseconds(50)); // frames already queued find no one
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const int delivered = CoreTestControl::GamepadReportCount() - before;
    EXPECT_TRUE(vm->Connected());
    std::sort(frames.begin(), frames.end());
    ASSERT_FALSE(frames.empty());
    const auto pct = [](const std::vector<double>& v, double p) { return v[std::min(v.size() - 1, size_t(p * v.size()))]; };
    std::printf("reports: %d in %.1f s (%.0f/s)\n", delivered, seconds, delivered / seconds);
    std::printf("frames: %zu, UI-thread frame work median %.2f ms, p99 %.2f ms, max %.2f ms\n", frames.size(),
                pct(frames, 0.5), pct(frames, 0.99), frames.back());
    std::printf("UI-thread stalls (2 ms timer lateness): median %.2f ms, p99 %.2f ms, max %.2f ms (ending %.0f ms in)\n",
                stalls.Percentile(0.5), stalls.Percentile(0.99), stalls.Longest(), stalls.LongestEndMs());
    std::printf("stalls over 8 ms: %zu\n", stalls.CountOver(8));
}

// A measuring run, not a check: HDS_MEASURE=1 prints the UI thread's longest
// stall (a 2 ms timer's lateness) from the keys that open the menu, and from
// the click that shows each page for the first time, over the 700 ms after
// each, with the longest frame of the menu's window (its render thread's
// with the threaded render loop).
TEST_F(SettingsMenu, MeasureOpeningEachPage)
{
    if (qEnvironmentVariableIsEmpty("HDS_MEASURE")) GTEST_SKIP() << "set HDS_MEASURE=1 to measure";
    CoreTestControl::SetGamepadAutoReports(true);
    UiStallMeter stalls;
    QQuickWindow* menu = OpenByKeys();
    ASSERT_NE(menu, nullptr);
    Spin(std::chrono::milliseconds(700));
    std::printf("%-14s longest UI-thread stall %6.2f ms (ending %4.0f ms in)\n", "menu opened", stalls.Longest(),
                stalls.LongestEndMs());
    // Written on the render thread, read here.
    std::atomic<double> frameStart = 0, longestFrame = 0;
    QElapsedTimer frameClock;
    frameClock.start();
    const QMetaObject::Connection frames[] = {
        QObject::connect(menu, &QQuickWindow::beforeSynchronizing, menu,
                         [&] { frameStart = frameClock.nsecsElapsed() / 1e6; }, Qt::DirectConnection),
        QObject::connect(menu, &QQuickWindow::frameSwapped, menu, [&] {
            longestFrame = std::max(longestFrame.load(), frameClock.nsecsElapsed() / 1e6 - frameStart);
        }, Qt::DirectConnection)};
    const QStringList names = MenuController::pageNames();
    for (int i : {1, 2, 3, 4, 5, 6, 7, 0}) {
        stalls.Restart();
        longestFrame = 0;
        ChoosePage(menu, i);
        Spin(std::chrono::milliseconds(700));
        std::printf("%-14s longest UI-thread stall %6.2f ms (ending %4.0f ms in), stalls over 8 ms %zu, longest frame %6.2f ms\n",
                    qPrintable(names.at(i)), stalls.Longest(), stalls.LongestEndMs(), stalls.CountOver(8),
                    longestFrame.load());
    }
    stalls.Stop();
    for (const auto& c : frames) QObject::disconnect(c);
    Spin(std::chrono::milliseconds(50)); // frames already queued find no one
}

} // namespace
