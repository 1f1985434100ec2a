/*
 * Drives the gamepad wrapper through its static calls and checks both directions: what reaches the
 * library, read back as lines of a call log, and what comes back as controller reports. Reports
 * enter on a foreign thread through the wrapper's callback entry and reach a listener only when
 * the UI thread runs its events, so tests pump events before they look. The module, its options
 * and its listener are shared by the whole process, so tests first set the options, pads or
 * listener they depend on. The exit test shuts the module down and therefore resets it when it
 * ends.
 */
#include "Remote/CoreGamepad.h"

#include "Core/Config.h"
#include "App/Program.h"

#include "CoreTestControl.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using HDS::Client::Config;
using HDS::Client::CoreGamepad;
using HDS::Client::Program;
using HDS::Test::CoreTestControl;
using Device = CoreGamepad::Device;
using State = CoreGamepad::State;

namespace {

// Generous: the library reports every 10 ms.
constexpr int kWaitMs = 5000;

// The zeroed struct ends a short name with a null byte. A name as long as the field fills it with
// no terminator, and a longer one is cut there.
NativeGamepadInfo pad(int32_t id, int32_t type, const std::string& name)
{
    NativeGamepadInfo p{};
    p.id = id;
    p.vid = 0x057E;
    p.pid = 0x2009;
    p.type = type;
    std::memcpy(p.name, name.data(), std::min(name.size(), sizeof p.name));
    return p;
}

// What a listener saw, and whether it saw it on the UI thread.
struct Seen {
    std::vector<State> states;
    bool offUiThread = false;
    // The handler captures this, so a Seen must stay alive and in place for as long as its handler
    // is registered.
    CoreGamepad::TestHandler Handler()
    {
        return [this](const State& s) {
            states.push_back(s);
            if (QThread::currentThread() != QCoreApplication::instance()->thread()) offUiThread = true;
        };
    }
};

// A report entered on a thread that is not the UI thread, as the library does.
void reportFromForeignThread(const State& s)
{
    // The state is copied into the thread, and the join means the callback has returned before
    // this function does. Whatever the callback posts is then already queued, so one drainEvents
    // is enough to deliver it.
    std::thread([s] {
        CoreGamepad::TestCallbackFn(s.Id, static_cast<int32_t>(s.Device), s.Buttons, s.ThumbLX, s.ThumbLY, s.ThumbRX,
                                    s.ThumbRY, s.LeftTrigger, s.RightTrigger);
    }).join();
}

// Runs what is already queued without waiting for more, which lets a test show that nothing
// further arrives.
void drainEvents()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

} // namespace

TEST(CoreGamepad, FirstUseStartsTheModuleWithTheStoredOptions)
{
    CoreGamepad::ResetForTesting();
    // The counter runs on across tests, so the check below compares against this starting value
    // instead of 1.
    const int32_t inits = CoreTestControl::GamepadInitCount();
    Config::Gamepad() = {};
    Config::Gamepad().Enable = false;
    Config::Gamepad().SwapABXY = true;
    // Cleared after the options are stored and before the first call, so the log has to begin with
    // Gamepad_Init.
    CoreTestControl::ClearCallLog();

    CoreGamepad::SetRumbleAllowed(false);
    CoreGamepad::SetRumbleAllowed(false);
    // The arguments are enable, swap and rumble. Starting the module pushes the stored 0 and 1
    // with rumble still on, giving 0 1 1; each SetRumbleAllowed(false) then pushes 0 1 0. A single
    // Gamepad_Init shows that the second call does not start the module again.
    EXPECT_EQ(CoreTestControl::CallLines(), (std::vector<std::string>{"Gamepad_Init", "Gamepad_SetConfig 0 1 1",
                                                                       "Gamepad_SetConfig 0 1 0",
                                                                       "Gamepad_SetConfig 0 1 0"}));
    EXPECT_EQ(CoreTestControl::GamepadInitCount(), inits + 1);
    Config::Gamepad() = {};
}

TEST(CoreGamepad, EverySetterPushesAllThreeOptions)
{
    // Fixes the starting point at 1 0 1. The steps below build on each other, so their order
    // matters: rumble off gives 1 0 0, swap on gives 1 1 0, pause gives 0 1 0.
    CoreGamepad::SetEnabled(true);
    CoreGamepad::SetSwapABXY(false);
    CoreGamepad::SetRumbleAllowed(true);
    struct Step {
        const char* name;
        std::function<void()> act;
        std::string line;
    };
    const std::vector<Step> steps{
        {"rumble alone keeps forwarding and swap", [] { CoreGamepad::SetRumbleAllowed(false); }, "Gamepad_SetConfig 1 0 0"},
        {"swap", [] { CoreGamepad::SetSwapABXY(true); }, "Gamepad_SetConfig 1 1 0"},
        {"pause", [] { CoreGamepad::SetEnabled(false); }, "Gamepad_SetConfig 0 1 0"},
        {"the same value is pushed again", [] { CoreGamepad::SetEnabled(false); }, "Gamepad_SetConfig 0 1 0"},
        {"push alone", [] { CoreGamepad::PushGamepadConfig(); }, "Gamepad_SetConfig 0 1 0"},
        {"rumble test", [] { CoreGamepad::Rumble(3, 200, 10); }, "Gamepad_Rumble 3 200 10"},
    };
    for (const auto& s : steps) {
        // Clearing before each step makes the comparison prove exactly one library call per step,
        // also when the value did not change.
        CoreTestControl::ClearCallLog();
        s.act();
        EXPECT_EQ(CoreTestControl::CallLines(), std::vector<std::string>{s.line}) << s.name;
    }
}

TEST(CoreGamepad, ActiveControllersAreListedInTheLibrarysOrder)
{
    using Pad = CoreGamepad::ActivePad;
    // Fills the name field to its last byte, so the reader has to stop at the field's size and
    // cannot count on a terminator.
    const std::string full64(64, 'Z');
    struct Case {
        const char* name;
        std::vector<NativeGamepadInfo> pads; // empty with own = true: the machine's own
        // Needed because an empty pads list already stands for no controller connected.
        bool own;
        std::vector<Pad> expected;
    };
    const std::vector<Case> cases{
        {"the machine's own",
         {},
         true,
         {{1, 0x054C, 0x0CE6, Device::PS5, "DualSense Wireless Controller"},
          {2, 0x045E, 0x02EA, Device::XBOXW, "Xbox Wireless Controller"}}},
        {"none connected", {}, false, {}},
        {"an empty name is Unknown", {pad(4, 2, "")}, false, {{4, 0x057E, 0x2009, Device::SWITCH, "Unknown"}}},
        {"UTF-8 names and a name filling its field",
         {pad(0, 3, "Tay cầm Việt Nam"), pad(9, 7, full64)},
         false,
         {{0, 0x057E, 0x2009, Device::PS4, "Tay cầm Việt Nam"},
          {9, 0x057E, 0x2009, Device::XBOXW, QString::fromStdString(full64)}}},
    };
    for (const auto& c : cases) {
        if (c.own) CoreTestControl::ResetGamepads();
        else CoreTestControl::SetGamepads(c.pads);
        CoreTestControl::ClearCallLog();
        EXPECT_EQ(CoreGamepad::GetActive(), c.expected) << c.name;
        // One library call per query, also when no controller is connected.
        EXPECT_EQ(CoreTestControl::Calls("Gamepad_GetActive"), std::vector<std::string>{"Gamepad_GetActive 8"}) << c.name;
    }
    CoreTestControl::ResetGamepads();
}

TEST(CoreGamepad, LibraryReportsArriveOnTheUiThread)
{
    // Brings back the default pads; the first of them, id 1 and a PS5, is the one the first report
    // must come from.
    CoreTestControl::ResetGamepads();
    CoreTestControl::ClearCallLog();
    Seen seen;
    CoreGamepad::Test(seen.Handler());
    EXPECT_TRUE(CoreTestControl::GamepadReporting());
    // Waiting has to run the event loop, because a report is handed over by the UI thread that is
    // doing the waiting.
    EXPECT_TRUE(QTest::qWaitFor([&] { return seen.states.size() >= 3; }, kWaitMs));

    CoreGamepad::Test(nullptr);
    EXPECT_FALSE(CoreTestControl::GamepadReporting());
    EXPECT_EQ(CoreTestControl::Calls("Gamepad_SetTestCallback"),
              (std::vector<std::string>{"Gamepad_SetTestCallback fn", "Gamepad_SetTestCallback null"}));
    // Reports posted before the stop find no listener.
    const size_t before = seen.states.size();
    drainEvents();
    EXPECT_EQ(seen.states.size(), before);

    EXPECT_FALSE(seen.offUiThread);
    ASSERT_GE(seen.states.size(), 3u);
    EXPECT_EQ(seen.states[0].Id, 1);
    EXPECT_EQ(seen.states[0].Device, Device::PS5);
    EXPECT_NE(seen.states[0], seen.states[1]) << "the state should change between reports";
}

TEST(CoreGamepad, ReportsGoToTheListenerOfTheMomentOnly)
{
    CoreGamepad::Test(nullptr);
    // Uses both ends of the stick and trigger ranges and a different value on each axis, so a
    // swapped, narrowed or sign-changed value would break the comparison.
    const State report{7, Device::PS5, 0x9001, -32768, 32767, 5, -5, 0, 255};

    // No listener: the report is dropped, not kept for a later one.
    Seen late;
    reportFromForeignThread(report);
    // The report was entered before this listener existed but its events have not run yet. It must
    // still be lost, so looking for a listener only at delivery would fail here.
    const int token = CoreGamepad::add_TestCallback(late.Handler());
    drainEvents();
    EXPECT_TRUE(late.states.empty());

    // All nine values arrive as sent, on the UI thread.
    reportFromForeignThread(report);
    drainEvents();
    EXPECT_EQ(late.states, std::vector<State>{report});
    EXPECT_FALSE(late.offUiThread);

    CoreGamepad::remove_TestCallback(token);
    reportFromForeignThread(report);
    drainEvents();
    EXPECT_EQ(late.states.size(), 1u);

    // A second handler replaces the first, also for a report already on its way.
    Seen first, second;
    CoreGamepad::Test(first.Handler());
    CoreGamepad::Test(second.Handler());
    const size_t firstBefore = first.states.size();
    reportFromForeignThread(report);
    // Only one report is entered by hand, so reaching two also needs the library's own reporting
    // to go to the second handler.
    EXPECT_TRUE(QTest::qWaitFor([&] { return second.states.size() >= 2; }, kWaitMs));
    drainEvents();
    EXPECT_EQ(first.states.size(), firstBefore);
    CoreGamepad::Test(nullptr);
    EXPECT_FALSE(CoreTestControl::GamepadReporting());
}

TEST(CoreGamepad, ExitStopsReportsBeforeTheLibraryAndNothingFollows)
{
    // The module is started again for the tests that follow, however this
    // one ends.
    struct Restart {
        // A failed ASSERT returns from the test early, and the destructor still runs then.
        ~Restart() { CoreGamepad::ResetForTesting(); }
    } restart;
    Seen seen;
    CoreGamepad::Test(seen.Handler());
    ASSERT_TRUE(CoreTestControl::GamepadReporting());
    CoreTestControl::ClearCallLog();

    Program::WhenExit();
    EXPECT_FALSE(CoreTestControl::GamepadReporting());
    const size_t before = seen.states.size();
    // Reports queued before the exit may still be pending; running them now must not reach the
    // listener.
    drainEvents();
    EXPECT_EQ(seen.states.size(), before);

    // From here each call comes after the shutdown and must do nothing. GetActive answers with an
    // empty list without asking the library, which the last check on the log confirms.
    CoreGamepad::SetEnabled(true);
    CoreGamepad::Rumble(1, 1, 1);
    CoreGamepad::Test(seen.Handler());
    EXPECT_TRUE(CoreGamepad::GetActive().empty());
    reportFromForeignThread(State{1, Device::XBOX});
    drainEvents();
    EXPECT_EQ(seen.states.size(), before);

    const auto lines = CoreTestControl::CallLines();
    const auto uninit = std::find(lines.begin(), lines.end(), "Gamepad_Uninit");
    const auto sdkUninit = std::find(lines.begin(), lines.end(), "Sdk_Uninit");
    ASSERT_NE(uninit, lines.end());
    ASSERT_NE(sdkUninit, lines.end());
    EXPECT_LT(uninit, sdkUninit);
    // Being the last line covers the late calls above as well, since any of them reaching the
    // library would be logged after it.
    EXPECT_EQ(sdkUninit + 1, lines.end()) << "a native call followed Sdk_Uninit";
}
