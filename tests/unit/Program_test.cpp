/*
 * Calls the program's start-up, initialisation and exit steps directly and watches their effects
 * through return values, the call log of CoreTestControl, the error stream and the saved settings.
 * Much of what they touch belongs to the whole process: exit handlers, the early exit code, the
 * graphics lookup and the current folder. Tests that change the handlers, the lookup or the folder
 * therefore put them back, and the log is cleared right before the step being watched.
 */
#include "App/Program.h"

#include "Core/Config.h"
#include "Core/MachineSpec.h"
#include "Core/UserData.h"

#include "CoreTestControl.h"
#include "Remote/Parsec.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QDir>
#include <QFile>

#include <condition_variable>
#include <mutex>

#include <cstdlib>

using HDS::Client::MachineSpec;
using HDS::Client::Program;
using HDS::Test::CoreTestControl;

namespace {

using Args = std::vector<std::string>;

TEST(ProgramParseArg, LooksAtAllButTheLastPosition)
{
    struct Case {
        Args args;
        const char* name;
        bool found;
        std::string value;
    };
    // The item after the first match is taken as it is, even when it looks like an option: "-p"
    // followed by "-u" gives the value "-u".
    const std::vector<Case> cases = {
        {{"--package", "/out"}, "--package", true, "/out"},
        {{"x", "--package"}, "--package", false, ""},       // last place: no value
        {{"--PACKAGE", "/out"}, "--package", false, ""},    // exact comparison
        {{"-u", "a", "-u", "b"}, "-u", true, "a"},          // the first one counts
        {{"-p", "-u"}, "-p", true, "-u"},
        {{}, "-u", false, ""},
    };
    for (const auto& c : cases) {
        // Starts with old content to show that a failed search empties the output and does not
        // leave it alone.
        std::string v = "stale";
        EXPECT_EQ(Program::ParseArg(c.args, c.name, v), c.found) << c.name;
        EXPECT_EQ(v, c.value) << c.name;
    }
}

TEST(ProgramStartLine, ListsArgumentsAndMasksLoginValues)
{
    // Only an item that follows -u or -p is masked, so a final -p with no value stays as it is.
    // Items are joined without quotes: "a, b" looks like two arguments in the line.
    EXPECT_EQ(Program::ArgsForLog({}), "");
    EXPECT_EQ(Program::ArgsForLog({"--profile", "a, b", "-q"}), "--profile, a, b, -q");
    EXPECT_EQ(Program::ArgsForLog({"-u", "alice", "-p", "secret:pw", "-q"}), "-u, ***, -p, ***, -q");
    EXPECT_EQ(Program::ArgsForLog({"x", "-p"}), "x, -p");
}

TEST(ProgramStartup, EmulationWarning)
{
    // The warning needs the first flag on, the second off and no exact "-q" among the arguments.
    // Unlike ParseArg, this search includes the last place.
    EXPECT_TRUE(Program::ShouldWarnEmulation({}, true, false));
    EXPECT_FALSE(Program::ShouldWarnEmulation({"a", "-q"}, true, false)); // last place counts too
    EXPECT_TRUE(Program::ShouldWarnEmulation({"-Q"}, true, false));
    EXPECT_FALSE(Program::ShouldWarnEmulation({}, true, true));
    EXPECT_FALSE(Program::ShouldWarnEmulation({}, false, false));
}

TEST(ProgramStartup, DeprecatedLoginOptionsShowOneBox)
{
    struct Case {
        Args args;
        size_t boxes;
    };
    // A lone "-u" is in last place and has no value, so no box appears. Giving both options still
    // shows one box, not two.
    const std::vector<Case> cases = {
        {{"-u"}, 0},
        {{"-u", "name"}, 1},
        {{"-p", "pw"}, 1},
        {{"-u", "name", "-p", "pw"}, 1},
        {{"-q"}, 0},
    };
    for (const auto& c : cases) {
        CoreTestControl::ClearCallLog();
        EXPECT_TRUE(Program::Startup(c.args));
        const auto boxes = CoreTestControl::Calls("Core_ShowMessageBox");
        ASSERT_EQ(boxes.size(), c.boxes) << Program::ArgsForLog(c.args);
        if (c.boxes) {
            // Searching backwards from position 0 can only match at the very start, so this is a
            // prefix test and the rest of the message is left open.
            EXPECT_EQ(boxes[0].rfind("Core_ShowMessageBox 32 HalvoraDesk|HalvoraDesk đã hỗ trợ thuê nhiều máy", 0), 0u);
        }
    }
    EXPECT_STREQ(std::getenv("RTSSHooksCompatibility"), "0");
}

TEST(ProgramStartup, PackageModeStopsWithoutUi)
{
    CoreTestControl::ClearCallLog();
    // An output folder that cannot be made: the mode stops with code 1
    // before anything else of the program starts.
    testing::internal::CaptureStderr();
    // /dev/null is not a folder, so nothing can be created below it, whatever rights the test runs
    // with.
    EXPECT_FALSE(Program::Startup({"--package", "/dev/null/out"}));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Program::EarlyExitCode(), 1);
    EXPECT_NE(err.find("create folder failed for /dev/null/out"), std::string::npos) << err;
    // One newline means the failure is reported as a single line.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_TRUE(CoreTestControl::CallLines().empty());
    // Without a value the option is not recognised.
    EXPECT_TRUE(Program::Startup({"--package"}));
}

TEST(ProgramExit, HandlersRunInOrderPastFailures)
{
    // Handlers left by earlier tests would run as well and could refer to frames that are gone.
    Program::ClearOnExitForTesting();
    std::vector<int> ran;
    Program::add_OnExit([&] { ran.push_back(1); });
    Program::add_OnExit([&] {
        ran.push_back(2);
        throw std::runtime_error("handler failure");
    });
    // Not a std::exception, so a catch for that type alone would let it through and skip handler
    // 4. It records nothing, which is why 3 is missing from the expected list.
    Program::add_OnExit([] { throw 42; });
    Program::add_OnExit([&] { ran.push_back(4); });
    // Gives the exit step a started library to stop. The log is cleared afterwards so that only
    // the exit's own calls are compared.
    HDS::Client::Parsec::Init();
    CoreTestControl::ClearCallLog();
    Program::WhenExit();
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 4}));
    // The library is stopped last, after the handlers and the settings save.
    EXPECT_EQ(CoreTestControl::CallLines(), (std::vector<std::string>{"Sdk_Uninit"}));
    // The settings were saved to the profile folder (slot 0: the data root).
    QFile saved(HDS::Client::UserData::ProfileDir() + QStringLiteral("/config.dat"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), HDS::Client::Config::Data().Serialize());
    // The handlers refer to this frame.
    Program::ClearOnExitForTesting();
}

// The graphics lookup may hang for seconds: start-up starts it in the
// background and goes on, so the first sign-in finds it under way or done.
TEST(ProgramInit, StartsTheGraphicsLookupInTheBackground)
{
    std::mutex mutex;
    std::condition_variable cv;
    bool started = false;
    bool release = false;
    // Holds the lookup until release is set, which happens only after WhenInit has returned. If
    // start-up ran the lookup itself, the test would hang here.
    MachineSpec::SetGpuLookupForTesting([&] {
        std::unique_lock lock(mutex);
        started = true;
        cv.notify_all();
        cv.wait(lock, [&] { return release; });
        return QStringLiteral("Test GPU");
    });
    const QString before = QDir::currentPath();
    Program::WhenInit();
    {
        std::unique_lock lock(mutex);
        // The predicate covers a lookup that started before this wait. A timeout does not end the
        // test, so release is still set and the lookup is not left blocked.
        EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(30), [&] { return started; }));
        release = true;
    }
    cv.notify_all();
    // The lookup uses this frame's mutex and flags, so it must finish before they go away.
    MachineSpec::GpuLookup().waitForFinished();
    EXPECT_EQ(MachineSpec::GetGPU(), QStringLiteral("Test GPU"));
    Program::WhenExit();
    Program::ClearOnExitForTesting();
    MachineSpec::SetGpuLookupForTesting({});
    QDir::setCurrent(before);
}

TEST(ProgramErrors, UnhandledErrorTexts)
{
    // Standard exceptions give text (1) with their message; other thrown values and a null pointer
    // give text (2) with nothing after the colon.
    EXPECT_EQ(Program::UnhandledErrorText(std::make_exception_ptr(std::runtime_error("boom"))), "Lỗi không xác định (1): boom");
    EXPECT_EQ(Program::UnhandledErrorText(std::make_exception_ptr(7)), "Lỗi không xác định (2): ");
    EXPECT_EQ(Program::UnhandledErrorText(nullptr), "Lỗi không xác định (2): ");
}

TEST(ProgramDataDir, UnderTheXdgDataHome)
{
    // XDG_DATA_HOME must be set when the tests run, because a std::string cannot be built from a
    // null pointer.
    const std::string expected = std::string(std::getenv("XDG_DATA_HOME")) + "/HalvoraDesk";
    EXPECT_EQ(Program::DataDir(), expected);
}

} // namespace
