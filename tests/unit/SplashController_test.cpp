// The splash screen's update check with a stand-in updater and a manual
// clock for the dots (this build's own updater against a loopback host is
// driven by the sign-in screens' tests).

#include "ViewModels/SplashController.h"

#include "CoreTestControl.h"
#include "CoroTest.h"
#include "EventLoopWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <coroutine>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>

using namespace HDS::Client;
using HDS::Test::CoreTestControl;
using HDS::Test::SpinUntil;

namespace {

// A completion a test triggers by hand.
class Gate {
public:
    void Open()
    {
        // The gate stays open for good: a coroutine that reaches it after Open() finds
        // await_ready() true and runs on without suspending.
        m_open = true;
        // The handle is taken out before resuming because the coroutine may run to its end inside
        // resume(). Waiting() is then already false, and a second Open() cannot resume a finished
        // coroutine.
        if (auto h = std::exchange(m_waiter, nullptr)) h.resume();
    }
    bool Waiting() const { return static_cast<bool>(m_waiter); }
    auto operator co_await()
    {
        struct Awaiter {
            Gate* gate;
            bool await_ready() const { return gate->m_open; }
            // There is room for one waiter. A second coroutine suspending on the same closed gate
            // would replace the first handle, and the first would never be resumed.
            void await_suspend(std::coroutine_handle<> h) { gate->m_waiter = h; }
            void await_resume() const {}
        };
        return Awaiter{this};
    }

private:
    bool m_open = false;
    std::coroutine_handle<> m_waiter;
};

class FakeUpdater : public UpdateSource {
public:
    bool offer = false;
    std::string checkError;
    std::function<void(std::function<void(int)>)> download;
    Gate downloadGate;
    bool holdDownload = false;
    std::optional<QString> notice;
    int checks = 0;

    QCoro::Task<bool> CheckUpdate() override
    {
        // Counted before the throw, so a failing check counts as well.
        ++checks;
        // Thrown inside a coroutine, so the exception is kept in the task and comes out where the
        // caller awaits it, not from the call itself.
        if (!checkError.empty()) throw std::runtime_error(checkError);
        co_return offer;
    }
    // Leaves the notice empty behind it, so a second controller on the same updater gets nothing.
    std::optional<QString> TakeInstallNotice() override { return std::exchange(notice, std::nullopt); }
    QCoro::Task<void> DownloadAndInstallUpdate(std::function<void(int)> progress) override
    {
        // Runs before the gate: once downloadGate.Waiting() is true, a test's download function
        // has already stored the progress callback. A throw from here fails the whole download.
        if (download) download(progress);
        if (holdDownload) co_await downloadGate;
    }
};

class ManualTicker : public DotsTicker {
public:
    std::chrono::milliseconds interval{0};
    std::function<void()> tick;
    bool running = false;
    void Start(std::chrono::milliseconds i, std::function<void()> t) override
    {
        interval = i;
        tick = std::move(t);
        running = true;
        // A new start counts from zero, so time left over from an earlier run cannot bring the
        // first tick forward.
        m_elapsed = std::chrono::milliseconds(0);
    }
    void Stop() override { running = false; }
    // Moves the clock on, firing each interval that ends inside the step.
    void Advance(std::chrono::milliseconds by)
    {
        // Needs an earlier Start(), since the interval is the divisor. With 330 ms, a step from
        // 329 to 330 goes from 0 to 1 whole intervals and fires one tick, while a step from 0 to
        // 329 fires none.
        const auto before = m_elapsed / interval;
        m_elapsed += by;
        // running is read again before each tick, so a Stop() made from inside a tick ends the
        // rest of a long step.
        for (auto n = before; running && n < m_elapsed / interval; ++n) tick();
    }

private:
    std::chrono::milliseconds m_elapsed{0};
};

struct Fixture : testing::Test {
    std::shared_ptr<FakeUpdater> updater = std::make_shared<FakeUpdater>();
    std::shared_ptr<ManualTicker> ticker = std::make_shared<ManualTicker>();
    std::shared_ptr<int> finished = std::make_shared<int>(0);
    QStringList boxes;
    Gate box;
    bool holdBox = false;

    SplashController::Options Options()
    {
        SplashController::Options o;
        o.updater = updater;
        o.ticker = ticker;
        // The callback owns a share of the counter, so it can still count after the controller
        // that was given it is destroyed.
        o.onFinished = [f = finished] { ++*f; };
        o.showFailure = [this](QString text) -> QCoro::Task<void> {
            // Recorded before waiting, so the text can be checked while the box is still held
            // open.
            boxes << text;
            if (holdBox) co_await box;
        };
        return o;
    }
    // The call log is shared by the tests of the program; clearing it lets a test count its own
    // calls alone.
    void SetUp() override { CoreTestControl::ClearCallLog(); }
};

TEST_F(Fixture, UpToDateShowsNoBoxAndEnds)
{
    SplashController s(Options());
    EXPECT_EQ(s.Text(), QStringLiteral("Đang kiểm tra cập nhật"));
    EXPECT_EQ(s.Dots(), QStringLiteral("..."));
    s.Load();
    EXPECT_TRUE(s.Indeterminate());
    ASSERT_TRUE(SpinUntil([&] { return *finished == 1 && s.Finished(); }));
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_EQ(s.Text(), QStringLiteral("Đang kiểm tra cập nhật"));
}

TEST_F(Fixture, AFailureIsShownAndTheEndWaitsForTheBox)
{
    updater->checkError = "Failed to fetch update manifest from all hosts.";
    holdBox = true;
    SplashController s(Options());
    s.Load();
    ASSERT_TRUE(SpinUntil([&] { return box.Waiting(); }));
    ASSERT_EQ(boxes.size(), 1);
    // The error brings its own full stop and the surrounding text adds another, hence the two in a
    // row.
    EXPECT_EQ(boxes[0], QStringLiteral("Lỗi khi xử lý cập nhật: Failed to fetch update manifest from all hosts.."
                                       "\n\nNếu đã thử nhiều lần, hãy tải lại bản mới nhất."));
    // Gives the event loop time to end the loading too early. Without this wait, the zero below
    // would prove little.
    HDS::Test::Spin(std::chrono::milliseconds(50));
    EXPECT_EQ(*finished, 0);
    EXPECT_FALSE(s.Finished());
    box.Open();
    ASSERT_TRUE(SpinUntil([&] { return *finished == 1 && s.Finished(); }));
}

TEST_F(Fixture, TheLastInstallFailureIsShownOnceBeforeTheCheck)
{
    updater->notice = QStringLiteral("The update could not be installed because the program was still running.");
    holdBox = true;
    {
        SplashController s(Options());
        s.Load();
        ASSERT_TRUE(SpinUntil([&] { return box.Waiting(); }));
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0], SplashController::FailureText(
                                QStringLiteral("The update could not be installed because the program was still running.")));
        // The check waits for the box.
        EXPECT_EQ(updater->checks, 0);
        box.Open();
        ASSERT_TRUE(SpinUntil([&] { return *finished == 1 && s.Finished(); }));
        EXPECT_EQ(updater->checks, 1);
    }
    // The next loading has nothing more to tell.
    SplashController again(Options());
    again.Load();
    // Both controllers count into the same counter, so the second end makes it 2. The gate of the
    // box is already open and would not hold up a second box, so the number of boxes is what shows
    // that the notice was not repeated.
    ASSERT_TRUE(SpinUntil([&] { return *finished == 2; }));
    EXPECT_EQ(boxes.size(), 1);
}

TEST_F(Fixture, AFailureWithTheRealBoxStillEnds)
{
    updater->offer = true;
    updater->download = [](auto) { throw std::runtime_error("disk full"); };
    auto o = Options();
    o.showFailure = nullptr; // the program's own warning box
    SplashController s(o);
    s.Load();
    ASSERT_TRUE(SpinUntil([&] { return *finished == 1; }));
    const auto shown = CoreTestControl::Calls("Core_ShowMessageBox");
    ASSERT_EQ(shown.size(), 1u);
    // The exception says "disk full" without a full stop; the one looked for here comes from the
    // controller's own text.
    EXPECT_NE(shown[0].find("Lỗi khi xử lý cập nhật: disk full."), std::string::npos);
}

TEST_F(Fixture, ProgressFromAForeignThread)
{
    updater->offer = true;
    updater->holdDownload = true;
    std::function<void(int)> report;
    updater->download = [&](std::function<void(int)> p) { report = std::move(p); };
    SplashController s(Options());
    s.Load();
    ASSERT_TRUE(SpinUntil([&] { return updater->downloadGate.Waiting(); }));
    ASSERT_TRUE(SpinUntil([&] { return s.Text() == QStringLiteral("Đang xử lý cập nhật"); }));
    EXPECT_TRUE(ticker->running);

    // join() lets the report return before the main thread looks. The new value then shows up
    // while SpinUntil runs the event loop.
    std::thread([&] { report(42); }).join();
    ASSERT_TRUE(SpinUntil([&] { return s.Dots() == QStringLiteral("42%"); }));
    EXPECT_EQ(s.Progress(), 42);
    EXPECT_FALSE(s.Indeterminate());
    EXPECT_FALSE(ticker->running);
    EXPECT_TRUE(s.DotsVisible());
    EXPECT_TRUE(s.ProgressVisible());
    ticker->Advance(std::chrono::milliseconds(1000)); // stopped: no more dots
    EXPECT_EQ(s.Dots(), QStringLiteral("42%"));

    // A negative figure hides both the dots and the progress bar.
    std::thread([&] { report(-1); }).join();
    ASSERT_TRUE(SpinUntil([&] { return !s.ProgressVisible(); }));
    EXPECT_FALSE(s.DotsVisible());

    updater->downloadGate.Open();
    ASSERT_TRUE(SpinUntil([&] { return *finished == 1; }));
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(Fixture, ReportsAfterTheSplashIsGoneAreDropped)
{
    updater->offer = true;
    updater->holdDownload = true;
    std::function<void(int)> report;
    updater->download = [&](std::function<void(int)> p) { report = std::move(p); };
    auto s = std::make_unique<SplashController>(Options());
    s->Load();
    ASSERT_TRUE(SpinUntil([&] { return updater->downloadGate.Waiting(); }));
    std::thread([&] { report(10); }).join(); // posted, not yet run
    // Two late cases are covered: the report of 10 is still queued when the controller goes, and
    // the report of 20 is made when it is already gone. The spin below gives queued work the
    // chance to run.
    s.reset();
    std::thread([&] { report(20); }).join();
    HDS::Test::Spin(std::chrono::milliseconds(20));
    // The download was still suspended when the controller was destroyed, so the loading resumes
    // here without it and must still call onFinished.
    updater->downloadGate.Open();
    // The main view still moves on.
    ASSERT_TRUE(SpinUntil([&] { return *finished == 1; }));
}

TEST_F(Fixture, DotsMoveEvery330Milliseconds)
{
    SplashController s(Options());
    s.Load();
    EXPECT_EQ(ticker->interval, std::chrono::milliseconds(330));
    // Times are counted from the start, not from the row before. The text goes through four
    // states, "...", ".", ".." and "...", then empty, and the row at 329 shows that nothing moves
    // before the first interval is full.
    const std::vector<std::pair<int, const char*>> steps = {
        {329, "..."}, {330, "."}, {660, ".."}, {990, "..."}, {1320, ""}, {1650, "."}};
    int at = 0;
    for (const auto& [ms, dots] : steps) {
        // Turns the running time into a step: from 329 to 330 the clock moves 1 ms and one tick
        // fires.
        ticker->Advance(std::chrono::milliseconds(ms - at));
        at = ms;
        EXPECT_EQ(s.Dots(), QString::fromUtf8(dots)) << ms;
    }
    s.Unload();
    EXPECT_FALSE(ticker->running);
}

} // namespace
