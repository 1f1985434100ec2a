// The gamepad page's view model: the switches against the stand-in's call
// log, the load and unload sequence, and the live test (report to markers,
// the layout state machine, reports from the library's own thread).

#include "CoreTestControl.h"
#include "EventLoopWait.h"

#include "Core/Config.h"
#include "ViewModels/GamepadViewModel.h"

#include <QLocale>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <tuple>

using namespace HDS::Client;
using namespace HDS::Client::ViewModels;
using HDS::Test::CoreTestControl;
using HDS::Test::GamepadInfo;
using HDS::Test::SpinUntil;
using Device = CoreGamepad::Device;
using Buttons = CoreGamepad::Buttons;

namespace {

// Sets only the id, type and buttons. Sticks and triggers keep the State's own initial values, and
// the rest-position checks in ReportToMarkers depend on those.
CoreGamepad::State Report(Device type, uint16_t buttons = 0, int32_t id = 1)
{
    CoreGamepad::State s;
    s.Id = id;
    s.Device = type;
    s.Buttons = buttons;
    return s;
}

class GamepadPage : public ::testing::Test {
protected:
    // Config, the pad list and the facade's pushed settings outlive a single test, so each one is
    // put back to a known value here before the test body runs.
    void SetUp() override
    {
        Config::Data() = {};
        CoreTestControl::SetGamepadAutoReports(false);
        CoreTestControl::SetGamepads({GamepadInfo(1, GAMEPAD_DEVICE_XBOXW, "Xbox")});
        // The facade keeps what was pushed last (and its first use pushes by
        // itself): back to the defaults before the log starts.
        CoreGamepad::SetEnabled(true);
        CoreGamepad::SetSwapABXY(false);
        CoreGamepad::SetRumbleAllowed(true);
        // Has to stay last: the setters above may push to the library themselves, and tests
        // compare the log entry by entry.
        CoreTestControl::ClearCallLog();
    }
    void TearDown() override
    {
        CoreGamepad::Test(nullptr);
        CoreTestControl::ResetGamepads();
        CoreTestControl::SetGamepadAutoReports(true);
        Config::Data() = {};
    }
};

// The three numbers in a logged Gamepad_SetConfig are enabled, swap and rumble. Traced from the
// defaults: SetEnabled(true) logs 1 0 1, the two SetAllowRumble(false) calls log 1 0 0 twice, and
// SetSwapABXY(true) logs 1 1 0.
TEST_F(GamepadPage, EverySetPushesOnceAndLoadPushesWithoutAChange)
{
    GamepadViewModel vm;
    QSignalSpy spy(&vm, &GamepadViewModel::AllowRumbleChanged);
    vm.SetEnabled(true); // the stored value: still written, notified, pushed
    vm.SetAllowRumble(false);
    vm.SetAllowRumble(false);
    vm.SetSwapABXY(true);
    // Both rumble calls notify, although the second repeats the stored value. The other two
    // setters do not raise this signal.
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(CoreTestControl::Calls("Gamepad_SetConfig"),
              (std::vector<std::string>{"Gamepad_SetConfig 1 0 1", "Gamepad_SetConfig 1 0 0", "Gamepad_SetConfig 1 0 0",
                                        "Gamepad_SetConfig 1 1 0"}));
    EXPECT_FALSE(Config::Gamepad().AllowRumble);
    EXPECT_TRUE(Config::Gamepad().SwapABXY);

    CoreTestControl::ClearCallLog();
    vm.Load();
    // The whole log is compared, so the order counts: Load lists the pads, pushes the stored
    // settings (1 1 0 from the calls above), and registers the report callback last.
    EXPECT_EQ(CoreTestControl::CallLines(),
              (std::vector<std::string>{"Gamepad_GetActive 8", "Gamepad_SetConfig 1 1 0", "Gamepad_SetTestCallback fn"}));
    EXPECT_TRUE(CoreTestControl::GamepadReporting());
    const std::string pushed = CoreTestControl::PushedSettings();
    EXPECT_NE(pushed.find("gamepad.swap_abxy on"), std::string::npos) << pushed;
    vm.Unload();
    EXPECT_FALSE(CoreTestControl::GamepadReporting()); // unload stops the reports
    EXPECT_EQ(CoreTestControl::CallLines().back(), "Gamepad_SetTestCallback null");
    EXPECT_FALSE(CoreTestControl::GamepadReport(Report(Device::PS4)));
}

// The first listed pad decides, whatever its id: PS4 with id 3 wins over the Switch pad with id 4.
// Load takes only the layout from the list; Connected waits for a report.
TEST_F(GamepadPage, TwoPadsGiveTheFirstOnesLayoutAndNoPadLeavesTheDefault)
{
    CoreTestControl::SetGamepads({GamepadInfo(3, GAMEPAD_DEVICE_PS4, "DS4"), GamepadInfo(4, GAMEPAD_DEVICE_SWITCH, "Pro")});
    {
        // The inner scope ends this view model before the list is emptied, so the next one starts
        // with no layout taken from a pad.
        GamepadViewModel vm;
        vm.Load();
        EXPECT_EQ(vm.Layout(), "ps4");
        EXPECT_EQ(vm.LastCType(), Device::PS4);
        EXPECT_EQ(vm.LayoutIndex(), 0);
        EXPECT_FALSE(vm.Connected()); // the hint until the first report
        vm.Unload();
    }
    CoreTestControl::SetGamepads({});
    GamepadViewModel vm;
    vm.Load();
    EXPECT_EQ(vm.Layout(), "xbox");
    vm.Unload();
}

TEST_F(GamepadPage, ReportToMarkers)
{
    GamepadViewModel vm;
    // Pairs a button bit with the getter it should turn on, so one loop can check the whole
    // mapping through member pointers.
    struct Case {
        uint16_t bit;
        bool (GamepadViewModel::*flag)() const;
    };
    const Case cases[] = {
        {Buttons::A, &GamepadViewModel::ButtonA},           {Buttons::B, &GamepadViewModel::ButtonB},
        {Buttons::X, &GamepadViewModel::ButtonX},           {Buttons::Y, &GamepadViewModel::ButtonY},
        {Buttons::DPAD_UP, &GamepadViewModel::DPadUp},      {Buttons::DPAD_DOWN, &GamepadViewModel::DPadDown},
        {Buttons::DPAD_LEFT, &GamepadViewModel::DPadLeft},  {Buttons::DPAD_RIGHT, &GamepadViewModel::DPadRight},
        {Buttons::LEFT_THUMB, &GamepadViewModel::ThumbL},   {Buttons::RIGHT_THUMB, &GamepadViewModel::ThumbR},
        {Buttons::LEFT_SHOULDER, &GamepadViewModel::L1},    {Buttons::RIGHT_SHOULDER, &GamepadViewModel::R1},
        {Buttons::BACK, &GamepadViewModel::ButtonBack},     {Buttons::START, &GamepadViewModel::ButtonStart},
    };
    for (const auto& c : cases) {
        vm.ApplyReport(Report(Device::XBOXW, c.bit));
        // Comparing addresses makes exactly one getter expected true per report. As no report at
        // rest comes between the rounds, this also proves that the previous button's flag goes off
        // again.
        for (const auto& other : cases) EXPECT_EQ((vm.*other.flag)(), &other == &c) << c.bit;
    }
    EXPECT_TRUE(vm.Connected());
    EXPECT_EQ(vm.Id(), "0001");
    EXPECT_EQ(vm.Name(), "Xbox Wired Controller");

    // Nothing held, everything at rest: every marker off, the dots a hair off centre.
    vm.ApplyReport(Report(Device::XBOXW));
    for (const auto& c : cases) EXPECT_FALSE((vm.*c.flag)());
    EXPECT_FALSE(vm.ThumbLB());
    EXPECT_FALSE(vm.L2());
    // The stick range has no exact middle: 0 lies 32768 steps above -32768 out of 65535, so 32768
    // / 65535 * 30 - 15 is about 0.00023. The y offset has the opposite sign because the vertical
    // axis is flipped.
    EXPECT_NEAR(vm.ThumbLOffset().x(), 0.00023, 1e-5);
    EXPECT_NEAR(vm.ThumbLOffset().y(), -0.00023, 1e-5);

    // The guide button alone changes nothing on the view.
    QSignalSpy a(&vm, &GamepadViewModel::ButtonAChanged), id(&vm, &GamepadViewModel::IdChanged),
        layout(&vm, &GamepadViewModel::LayoutChanged);
    vm.ApplyReport(Report(Device::XBOXW, Buttons::GUIDE));
    EXPECT_EQ(a.count() + id.count() + layout.count(), 0);
    EXPECT_FALSE(vm.ButtonA());

    // Sticks to the corners, triggers.
    CoreGamepad::State s = Report(Device::XBOXW);
    // No button bit is set here, so ThumbLB and ThumbRB must come on from the stick positions
    // alone. Full up on the left stick (32767) becomes y = -15, since y grows downwards on screen.
    // A trigger value of 1 is enough for L2 and reads 1 / 255 = 0.4%.
    s.ThumbLX = -32768, s.ThumbLY = 32767, s.ThumbRX = 32767, s.ThumbRY = -32768, s.LeftTrigger = 1, s.RightTrigger = 255;
    vm.ApplyReport(s);
    EXPECT_TRUE(vm.ThumbLB());
    EXPECT_TRUE(vm.ThumbRB());
    EXPECT_EQ(vm.ThumbLOffset(), QPointF(-15, -15));
    EXPECT_EQ(vm.ThumbROffset(), QPointF(15, 15));
    EXPECT_TRUE(vm.L2());
    EXPECT_EQ(vm.L2Value(), "0.4%");
    EXPECT_EQ(vm.R2Value(), "100.0%");
}

TEST(GamepadMath, BoundPercentIdAndNames)
{
    // BoundValue maps the signed 16-bit range linearly onto the two bounds, reaching both ends
    // exactly. Equal bounds return that bound for the input tried, and bounds in reverse order
    // throw.
    EXPECT_DOUBLE_EQ(GamepadViewModel::BoundValue(-32768, -15, 15), -15);
    EXPECT_DOUBLE_EQ(GamepadViewModel::BoundValue(32767, -15, 15), 15);
    EXPECT_NEAR(GamepadViewModel::BoundValue(0, -15, 15), 0.000229, 1e-6);
    EXPECT_DOUBLE_EQ(GamepadViewModel::BoundValue(123, 5, 5), 5);
    EXPECT_THROW(GamepadViewModel::BoundValue(0, 15, -15), std::invalid_argument);

    EXPECT_FLOAT_EQ(GamepadViewModel::GetPercent(0), 0);
    EXPECT_FLOAT_EQ(GamepadViewModel::GetPercent(255), 100);
    // The trigger readout follows the user's number format.
    const QLocale previous;
    // The same value must differ only in its decimal sign: 128 / 255 is 50.196, so one decimal
    // gives 50.2% in the C locale and 50,2% in German.
    const std::tuple<QLocale, uint8_t, const char*> triggers[] = {
        {QLocale::c(), 128, "50.2%"},
        {QLocale::c(), 0, "0.0%"},
        {QLocale::c(), 255, "100.0%"},
        {QLocale(QLocale::German, QLocale::Germany), 128, "50,2%"},
        {QLocale(QLocale::French, QLocale::France), 1, "0,4%"},
    };
    for (const auto& [locale, value, text] : triggers) {
        // FormatTrigger takes no locale and reads the default one, which is shared by the whole
        // process. The checks in this loop do not abort the test, so the restore after it is still
        // reached when one fails.
        QLocale::setDefault(locale);
        EXPECT_EQ(GamepadViewModel::FormatTrigger(value), text) << locale.name().toStdString();
    }
    QLocale::setDefault(previous);

    // The digits are padded to at least four and the sign stands outside the padding, so -3 gives
    // -0003. Longer ids are not cut. INT32_MIN has no positive counterpart in 32 bits, so its
    // digits cannot come from a plain 32-bit negation.
    const std::pair<int32_t, const char*> ids[] = {{0, "0000"},     {1, "0001"},         {7, "0007"},
                                                  {12345, "12345"}, {-3, "-0003"},       {-12345, "-12345"},
                                                  {INT32_MIN, "-2147483648"}};
    for (const auto& [id, text] : ids) EXPECT_EQ(GamepadViewModel::FormatId(id), text) << id;

    // Raw numbers are cast to Device to pin the enum's values as well as its texts. Types 1, 6 and
    // 7 have different names but share the xbox layout; 9 and -1 fall back to the unknown name and
    // that same layout.
    const std::tuple<int32_t, const char*, const char*> types[] = {
        {0, "Unknown Controller", "xbox"},        {1, "XInput Controller", "xbox"},
        {2, "Nintendo Switch Controller", "switch"}, {3, "PS4 DualShock Controller", "ps4"},
        {4, "PS5 DualSense Controller", "ps5"},   {5, "Google Stadia Controller", "stadia"},
        {6, "Xbox Bluetooth Controller", "xbox"}, {7, "Xbox Wired Controller", "xbox"},
        {9, "Unknown Controller", "xbox"},        {-1, "Unknown Controller", "xbox"}};
    for (const auto& [type, name, layout] : types) {
        EXPECT_EQ(GamepadViewModel::GetDeviceName(static_cast<Device>(type)), name) << type;
        EXPECT_EQ(GamepadViewModel::LayoutOf(static_cast<Device>(type)), layout) << type;
    }
}

// Layout index -1 means nothing chosen, 0 follows the reported type, and the higher indexes tried
// here fix one layout. Load is not called, so the layout changes come only from SetLayoutIndex and
// ApplyReport.
TEST(GamepadLayout, AutoFollowsAManualChoiceSticksAndAutoReapplies)
{
    GamepadViewModel vm;
    EXPECT_EQ(vm.Layout(), "xbox");
    EXPECT_EQ(vm.LayoutIndex(), -1);
    vm.SetLayoutIndex(0); // "(auto)"
    vm.ApplyReport(Report(Device::XBOX));
    EXPECT_EQ(vm.Layout(), "xbox");
    vm.ApplyReport(Report(Device::PS5));
    EXPECT_EQ(vm.Layout(), "ps5");
    EXPECT_EQ(vm.Preview(), QUrl("qrc:/qt/qml/HALVORADESK/Assets/img/gamepads/ps5.png"));
    EXPECT_EQ(vm.Markers().value("ButtonA").toPointF(), QPointF(399, 145));

    vm.SetLayoutIndex(1); // "Xbox": sticks
    vm.ApplyReport(Report(Device::STADIA));
    EXPECT_EQ(vm.Layout(), "xbox");
    // The reported type is still recorded while a manual choice holds the layout. That is how
    // index 0 can switch to stadia further down without waiting for another report.
    EXPECT_EQ(vm.LastCType(), Device::STADIA);
    QSignalSpy spy(&vm, &GamepadViewModel::LayoutChanged);
    vm.SetLayoutIndex(1); // the layout already applied: nothing
    EXPECT_EQ(spy.count(), 0);
    vm.SetLayoutIndex(0); // back to "(auto)": the last reported type
    EXPECT_EQ(vm.Layout(), "stadia");
    vm.SetLayoutIndex(5);
    EXPECT_EQ(vm.Layout(), "switch");
    EXPECT_EQ(vm.Markers().value("ButtonX").toPointF(), QPointF(404.5, 64));
    // Clearing the choice returns to the default layout, not to the last reported type, which is
    // still Stadia.
    vm.SetLayoutIndex(-1);
    EXPECT_EQ(vm.Layout(), "xbox");
    vm.SetLayoutIndex(0);
    vm.ApplyReport(Report(static_cast<Device>(9)));
    EXPECT_EQ(vm.Layout(), "xbox"); // type 9: the default layout
    EXPECT_EQ(vm.Name(), "Unknown Controller");
    // An unknown type still gets a full set of marker positions along with the default layout.
    EXPECT_EQ(vm.Markers().size(), 16);
}

TEST_F(GamepadPage, ReportsFromTheLibrarysThreadArriveInOrderOnTheUiThread)
{
    GamepadViewModel vm;
    vm.Load();
    QStringList seen;
    Qt::HANDLE uiThread = QThread::currentThreadId();
    bool offThread = false;
    // The view model is also the context object, so the lambda runs on the thread the view model
    // lives in, and seen needs no lock.
    QObject::connect(&vm, &GamepadViewModel::IdChanged, &vm, [&] {
        seen << vm.Id();
        offThread |= QThread::currentThreadId() != uiThread;
    });
    // Delivered on the reporting thread from a helper thread, so the UI
    // thread stays free to receive them.
    std::thread feeder([] {
        // Each report carries a new id because a repeated one raises no IdChanged, as the guide
        // button check in ReportToMarkers shows, and would leave a gap in the count of 200.
        for (int i = 1; i <= 200; ++i) CoreTestControl::GamepadReport(Report(Device::PS4, 0, i));
    });
    ASSERT_TRUE(SpinUntil([&] { return seen.size() == 200; }));
    feeder.join();
    // Entry 0 must be "0001" and entry 199 "0200": a lost, doubled or overtaken report shifts the
    // sequence and stops the test at the first wrong place.
    for (int i = 0; i < 200; ++i) ASSERT_EQ(seen[i], GamepadViewModel::FormatId(i + 1));
    EXPECT_FALSE(offThread);
    EXPECT_EQ(vm.Layout(), "ps4");
    vm.Unload();
}

TEST_F(GamepadPage, OwnReportsMoveSlowlyAndFollowTheListedControllers)
{
    CoreTestControl::SetGamepads({GamepadInfo(1, GAMEPAD_DEVICE_PS5, "DualSense"), GamepadInfo(2, GAMEPAD_DEVICE_SWITCH, "Pro")});
    CoreTestControl::SetGamepadAutoReports(true);
    GamepadViewModel vm;
    vm.Load();
    ASSERT_TRUE(SpinUntil([&] { return vm.Connected(); }));
    EXPECT_EQ(vm.Name(), "PS5 DualSense Controller");
    // The next controller comes after a few seconds of reports.
    ASSERT_TRUE(SpinUntil([&] { return vm.Layout() == "switch"; }, std::chrono::milliseconds(15000)));
    vm.Unload();
}

} // namespace
