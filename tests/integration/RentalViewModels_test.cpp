// The rental and session screens' view models against the real client on the
// loopback service, on a manual clock: the queue join, poll, clock and
// cancel; the session poll, steps, countdown, connect and close.

#include "ClientTestBase.h"
#include "EventLoopWait.h"
#include "ManualTime.h"
#include "CoroTest.h"
#include "QueueReset.h"

#include "Core/Config.h"
#include "ViewModels/MainViewModel.h"
#include "ViewModels/RentalQueue.h"
#include "ViewModels/RentalViewModel.h"
#include "ViewModels/SessionScreenViewModel.h"
#include "ViewModels/VideoViewModel.h"
#include "ViewModels/SessionViewModel.h"
#include "Views/HomeHost.h"
#include "Views/SessionView.h"

#include <QSignalSpy>

#include <atomic>
#include <mutex>

using namespace HDS::Client;
using namespace HDS::Test;
using namespace std::chrono_literals;
using ViewModels::RentalViewModel;
using ViewModels::SessionScreenViewModel;

namespace {

// Ids are 1 to 3 for indexes 0 to 2, so a test can tell an index sent by mistake from an id. The
// second type has no colour.
const std::string kTypes =
    R"([{"id":1,"name":"Basic","costs":[9000],"cpu":"i5","gpu":"GTX 1660","ram":"16GB","cost":9000,"color":"#3355AA"},)"
    R"({"id":2,"name":"Pro","costs":[15000],"cpu":"i7","gpu":"RTX 3060","ram":"32GB","cost":15000},)"
    R"({"id":3,"name":"Max","costs":[25000],"cpu":"i9","gpu":"RTX 4090","ram":"64GB","cost":25000,"color":"AA3355"}])";

// premium picks the tip shown on the home screen: 0 leads to the upgrade offer, 1 to the note that
// a discount is applied.
std::string Rental(int premium) { return R"({"premium":)" + std::to_string(premium) + R"(,"types":)" + kTypes + "}"; }

// The defaults describe an open session that is still booting. A test copies one, changes a few
// members and calls Json() for each answer it needs. type and usage are raw JSON, put in as they
// stand.
struct SessionJson {
    int id = 41;
    int status = 1;
    bool connectable = false;
    bool closed = false;
    bool insuf = false;
    // The screen applies a polled session only when this differs from the one it already has, so a
    // changed copy needs a new value to be noticed.
    long long updatedAt = 1;
    std::string extra;     // more members, each with a leading comma
    std::string type = R"({"id":2,"name":"Pro","costs":[15000],"cpu":"i7","gpu":"RTX 3060","ram":"32GB","cost":15000})";
    // The total has a fraction on purpose: 12500.7 must be shown as 12.500, cut and not rounded.
    std::string usage = R"({"totalCost":12500.7,"useSeconds":3700,"remaining":7200})";
    // False leaves the whole member out, which makes Connect sign the user out instead of
    // connecting.
    bool connection = true;

    // Values are not escaped. expiresIn is in milliseconds: 7200000 is the two hours that
    // ExpiresAfter shows.
    std::string Json() const
    {
        std::string s = R"({"id":)" + std::to_string(id) + R"(,"name":"PC Của Tôi","type":)" + type +
                        R"(,"usage":)" + usage + R"(,"status":)" + std::to_string(status) +
                        R"(,"connectable":)" + (connectable ? "true" : "false") + R"(,"closed":)" +
                        (closed ? "true" : "false") + R"(,"insufBalance":)" + (insuf ? "true" : "false") +
                        R"(,"updatedAt":)" + std::to_string(updatedAt) + R"(,"expiresIn":7200000)" + extra;
        if (connection) s += R"(,"connection":{"peer":"peer-1","session":"sess-1","publicIP":"10.0.0.9","tunnelPort":3478})";
        return s + "}";
    }
};

std::shared_ptr<Models::Session> ParseSession(const std::string& json)
{
    std::shared_ptr<Models::Session> s;
    Models::FromJson(Json::parse(json), s);
    return s;
}

// Registers itself as the home for as long as it lives and records what the view models ask of it,
// so tests read tips, handed-over sessions and reloads as plain data.
class FakeHome : public Views::HomeHost {
public:
    FakeHome() { SetInstance(this); }
    ~FakeHome() override { ClearInstance(this); }
    // Kept as given, null strings included: a null tip is how a view model clears the home's tip,
    // and tests check for it.
    void SetTip(const QString& tip) override { tips.append(tip); }
    void ShowSession(std::shared_ptr<Models::Session> s) override { shown.push_back(std::move(s)); }
    void Reload() override { ++reloads; }
    QStringList tips;
    std::vector<std::shared_ptr<Models::Session>> shown;
    int reloads = 0;
};

// View models run against the real client and the loopback service, but take their time from a
// manual clock and their message boxes from recording callbacks. Network answers therefore need
// the event loop to run, while timers fire only when a test advances the clock.
class RentalTest : public ClientTestBase {
protected:
    // Shared with the view models made below. Pending() tells how many timers are armed, which
    // tests use to see that a poll has been handled or that no timer is left.
    std::shared_ptr<ManualTime> time = std::make_shared<ManualTime>();
    QStringList boxes;
    // The answer to each box of a session screen, the closing question included.
    bool confirmAnswer = true;
    QStringList signOuts;
    // Created with the fixture, before a test can make a view model that looks for a home.
    std::unique_ptr<FakeHome> home = std::make_unique<FakeHome>();
    // One record for each call of the remote hook, in place of a real connection.
    struct ConnectCall {
        QString signal, session, peer;
        std::optional<CoreRemote::TurnServer> relay;
    };
    std::vector<ConnectCall> connects;

    // The session route: polls answered in turn (the last again and again),
    // reads with connection data from connBody.
    struct SessionReplies {
        // The route's handler and the test body both use this state, possibly from different
        // threads.
        std::mutex mutex;
        // Must hold at least one body, because the handler takes size() - 1 as its last index.
        std::vector<std::string> polls{""};
        size_t next = 0;
        int connStatus = 200;
        std::string connBody;
        std::atomic<int> pollCount{0};
    };
    // The route holds a second reference, so the handler can still use the state whatever the
    // fixture does with its own.
    std::shared_ptr<SessionReplies> sess = std::make_shared<SessionReplies>();
    // Starts again from the first body, under the lock, so a request sees either the old list or
    // the new one from its beginning.
    void Polls(std::vector<std::string> bodies)
    {
        std::lock_guard lock(sess->mutex);
        sess->polls = std::move(bodies);
        sess->next = 0;
    }
    void ConnRead(int status, std::string body)
    {
        std::lock_guard lock(sess->mutex);
        sess->connStatus = status;
        sess->connBody = std::move(body);
    }
    // Counts polls only; reads for connection data are not included. It is atomic and so needs no
    // lock here.
    int PollCount() const { return sess->pollCount.load(); }

    void SetUp() override
    {
        ClientTestBase::SetUp();
        ServeSignIn();
        Serve("GET", "/api/client/rental", 200, Rental(1));
        ASSERT_TRUE(SignIn().account);
        Config::General().AutoConnect = true;
        Config::Network().UseRelay = false;
        // A session screen arms its countdown only for a session that was not the last one, so the
        // id left by an earlier test has to go.
        Views::SessionView::ViewModel::LastSessionId.store(0);
        MainViewModel::RemoteHook hook;
        // Records the call and finishes at once. It captures the fixture, so TearDown must clear
        // the hook before the fixture is gone.
        hook.Connect = [this](QString signal, QString session, QString peer,
                              std::optional<CoreRemote::TurnServer> relay) -> QCoro::Task<void> {
            connects.push_back({signal, session, peer, relay});
            co_return;
        };
        MainViewModel::SetRemoteHook(hook);
        server.Route("GET", "/api/client/session", [replies = sess](const TestHttpRequest& q, TestHttpReply& r) {
            std::lock_guard lock(replies->mutex);
            r.AddHeader("Content-Type", "application/json");
            // One path serves two kinds of read: conn=1 is the read made when connecting, the rest
            // are polls.
            if (q.Query("conn") == "1") {
                r.status = replies->connStatus;
                r.body = replies->connBody;
                return;
            }
            // Steps through the list and stays on its end: with three bodies the requests get
            // indexes 0, 1, 2, 2, 2.
            r.body = replies->polls[std::min(replies->next++, replies->polls.size() - 1)];
            ++replies->pollCount;
        });
    }

    // The queue is reset while the service still runs, and the hook is cleared because it points
    // at this fixture. The settings are process-wide, so they go back to the values SetUp expects.
    void TearDown() override
    {
        ResetRentalQueue();
        MainViewModel::SetRemoteHook({});
        Config::General().AutoConnect = true;
        Config::Network().UseRelay = false;
        ClientTestBase::TearDown();
    }

    // One fixed answer for each request on the route. Calling it again for the same route replaces
    // the answer, which tests use to turn a failing service into a working one.
    void Serve(const std::string& method, const std::string& path, int status, std::string body)
    {
        server.Route(method, path, [status, body](const TestHttpRequest&, TestHttpReply& r) {
            r.status = status;
            r.AddHeader("Content-Type", "application/json");
            r.body = body;
        });
    }
    // Answers the next requests to `path` with `bodies` in turn, the last one
    // again and again.
    void Sequence(const std::string& method, const std::string& path, std::vector<std::string> bodies)
    {
        // The list and counter are shared so that copies of the handler advance the same position.
        // The list must not be empty, as its last index is size() - 1.
        auto list = std::make_shared<std::vector<std::string>>(std::move(bodies));
        auto next = std::make_shared<std::atomic<size_t>>(0);
        server.Route(method, path, [list, next](const TestHttpRequest&, TestHttpReply& r) {
            const size_t i = std::min(next->fetch_add(1), list->size() - 1);
            r.AddHeader("Content-Type", "application/json");
            r.body = (*list)[i];
        });
    }

    // Returns a screen that is already loaded. Its warning callback notes the text and returns at
    // once, as if the user had closed the box immediately. Tests call Reloaded next when they need
    // the list.
    std::unique_ptr<RentalViewModel> MakeRental()
    {
        RentalViewModel::Options o;
        o.time = time;
        o.warn = [this](QString text) -> QCoro::Task<void> {
            boxes.append(text);
            co_return;
        };
        auto vm = std::make_unique<RentalViewModel>(o);
        vm->load();
        return vm;
    }

    // Unlike MakeRental this does not call load(). A test first gives the screen a session with
    // Init and calls load() only when it wants polling.
    std::unique_ptr<SessionScreenViewModel> MakeSession()
    {
        SessionScreenViewModel::Options o;
        o.time = time;
        // Serves both questions and plain messages, so boxes may hold a confirmation before the
        // failure text that a test looks for.
        o.display = [this](QString text, MessageBoxIcon, bool) -> QCoro::Task<bool> {
            boxes.append(text);
            co_return confirmAnswer;
        };
        o.signOut = [this](QString text) -> QCoro::Task<void> {
            signOuts.append(text);
            co_return;
        };
        return std::make_unique<SessionScreenViewModel>(o);
    }

    // Runs a command's action while moving the manual clock, until it ends.
    void RunWithClock(QCoro::Task<void> task, std::chrono::milliseconds step = 100ms)
    {
        bool done = false;
        // The wrapper only marks the end of the task. It has no captures on purpose: the lambda is
        // a temporary that is gone after this statement, while its coroutine may still be
        // suspended. The task therefore travels as a parameter and lives in the coroutine's frame.
        [](QCoro::Task<void> t, bool& d) -> QCoro::Task<void> {
            co_await std::move(t);
            d = true;
        }(std::move(task), done);
        // Each check also moves the clock one step, while the loop between checks lets network
        // answers in. How much manual time passes depends on the number of checks, so tests that
        // need exact seconds advance the clock themselves.
        ASSERT_TRUE(SpinUntil([&] {
            time->Advance(step);
            return done;
        }));
    }

    // Returns once the read has ended, whether it worked or failed.
    void Reloaded(RentalViewModel& vm) { RunWithClock(vm.Reload()); }

    // One poll of a polling session screen: the clock moves a second and the
    // read comes back (only the poll timer is left armed).
    void PollTick()
    {
        // Taken before the clock moves, so the request set off by this second is the one counted.
        const int before = PollCount();
        time->Advance(1000ms);
        // The count shows that the request was answered, and the single armed timer shows that the
        // screen has handled the answer and scheduled its next poll. Two polls in one tick would
        // miss the equality and time out.
        ASSERT_TRUE(SpinUntil([&] { return PollCount() == before + 1 && time->Pending() == 1; }));
        Spin(5ms);
    }
};

// ---------------------------------------------------------------- rental

TEST(RentalTexts, ClockAndPosition)
{
    // 3907 seconds are 1 hour, 5 minutes and 7 seconds. Minutes get two digits only once there is
    // an hour, and hours are not turned into days: 90000 gives 25:00:00.
    const std::pair<int64_t, const char*> clock[] = {
        {0, "0:00"}, {1, "0:01"}, {750, "12:30"}, {3600, "1:00:00"}, {3907, "1:05:07"}, {90000, "25:00:00"}};
    for (const auto& [s, text] : clock) EXPECT_EQ(RentalViewModel::ClockText(s), QString::fromUtf8(text)) << s;

    using O = std::optional<int32_t>;
    // A missing position still shows the waiters. Positions 1 and 0 both mean the front, where a
    // text replaces the numbers even when the waiters are unknown. With neither value the text is
    // empty.
    EXPECT_EQ(RentalViewModel::PositionText(O{}, O{12}), QStringLiteral("/12"));
    EXPECT_EQ(RentalViewModel::PositionText(O{5}, O{12}), QStringLiteral("5/12"));
    EXPECT_EQ(RentalViewModel::PositionText(O{1}, O{12}), QStringLiteral("Đang chờ máy trống..."));
    EXPECT_EQ(RentalViewModel::PositionText(O{0}, O{}), QStringLiteral("Đang chờ máy trống..."));
    EXPECT_EQ(RentalViewModel::PositionText(O{}, O{}), QStringLiteral(""));

    EXPECT_EQ(RentalViewModel::TipFor(Models::Account::Premium::None),
              QStringLiteral("Nâng cấp lên QUELLARIS để nhận nhiều mức giá ưu đãi."));
    EXPECT_EQ(RentalViewModel::TipFor(Models::Account::Premium::Quellaris),
              QStringLiteral("Đã áp dụng ưu đã dành cho QUELLARIS."));
    EXPECT_EQ(RentalViewModel::TipFor(Models::Account::Premium::QuellarisPlus),
              QStringLiteral("Đã áp dụng ưu đã dành cho QUELLARIS PLUS."));
}

TEST_F(RentalTest, ReloadFillsTypesAndKeepsThemWhenALaterReadFails)
{
    auto vm = MakeRental();
    QSignalSpy types(vm.get(), &RentalViewModel::TypesChanged);
    Reloaded(*vm);
    ASSERT_EQ(vm->TypesList().size(), 3u);
    EXPECT_EQ(vm->Types().size(), 3);
    // One signal for the whole list, not one for each type.
    EXPECT_EQ(types.count(), 1);
    EXPECT_TRUE(vm->IsReady());
    EXPECT_FALSE(vm->IsLoading());
    EXPECT_FALSE(vm->CanRent()); // until the carousel's first centring ends
    EXPECT_FALSE(vm->LoadFailed());
    EXPECT_EQ(home->tips.back(), QStringLiteral("Đã áp dụng ưu đã dành cho QUELLARIS."));

    // From here the same screen's next read fails. The list it already has must stay, without a
    // second TypesChanged.
    Serve("GET", "/api/client/rental", 500, "{}");
    Reloaded(*vm);
    EXPECT_EQ(vm->TypesList().size(), 3u);
    EXPECT_EQ(types.count(), 1);
    EXPECT_TRUE(vm->IsReady());
    EXPECT_FALSE(vm->IsLoading());
    // Failure is reported only when there is no list to show; compare the next test, where the
    // first read fails.
    EXPECT_FALSE(vm->LoadFailed());
    // The tip belonged to the successful read, so a failed one clears it.
    EXPECT_TRUE(home->tips.back().isNull());
}

TEST_F(RentalTest, FailedFirstReadOffersRetry)
{
    Serve("GET", "/api/client/rental", 500, "{}");
    auto vm = MakeRental();
    Reloaded(*vm);
    EXPECT_TRUE(vm->LoadFailed());
    // Ready even though the read failed: the flag means that the first read is over, not that
    // there is a list.
    EXPECT_TRUE(vm->IsReady());
    EXPECT_FALSE(vm->IsLoading());
    // The retry runs this command, so a failed read must leave it enabled.
    EXPECT_TRUE(vm->ReloadCommand()->canExecute());

    Serve("GET", "/api/client/rental", 200, Rental(0));
    Reloaded(*vm);
    EXPECT_FALSE(vm->LoadFailed());
    EXPECT_EQ(vm->TypesList().size(), 3u);
    EXPECT_EQ(home->tips.back(), QStringLiteral("Nâng cấp lên QUELLARIS để nhận nhiều mức giá ưu đãi."));
}

TEST_F(RentalTest, JoinWithoutListOrWithBadIndexDoesNothing)
{
    server.SetRecordRequests(true);
    auto vm = MakeRental();
    // No list has been read yet, so there is no type to ask for.
    RunWithClock(vm->JoinQueue());
    Reloaded(*vm);
    // One past the end: three types have indexes 0 to 2.
    vm->SetSelectedIndex(3);
    RunWithClock(vm->JoinQueue());
    vm->SetSelectedIndex(-1);
    RunWithClock(vm->JoinQueue());
    // Counting requests on the service shows that nothing was sent, which Preparing alone could
    // not prove.
    EXPECT_EQ(server.CountRequests("/api/client/queue/join"), 0u);
    EXPECT_FALSE(vm->Preparing());
}

TEST_F(RentalTest, QueueRunsClockAndPositionThenHandsOver)
{
    server.SetRecordRequests(true);
    Serve("POST", "/api/client/queue/join", 200, R"({"token":"tok-1"})");
    SessionJson session;
    // Three polls in turn: fifth of twelve, first of twelve, then completed with the session
    // inside the same answer.
    Sequence("POST", "/api/client/queue/poll/tok-1",
             {R"({"status":"waiting","waiters":12,"position":5})", R"({"status":"waiting","waiters":12,"position":1})",
              R"({"status":"completed","session":)" + session.Json() + "}"});
    auto vm = MakeRental();
    Reloaded(*vm);
    vm->SetSelectedIndex(1);
    // Uses the command and not RunWithClock, because the test has to check the state at each
    // second.
    vm->JoinQueueCommand()->execute();
    EXPECT_TRUE(vm->Preparing());
    EXPECT_EQ(vm->QueuedTime(), QStringLiteral("0:00"));
    // The request must have arrived before the clock moves, so that the second advanced next
    // counts as the join's minimum time.
    ASSERT_TRUE(SpinUntil([&] { return server.CountRequests("/api/client/queue/join") == 1; }));
    time->Advance(1000ms); // the join's minimum time
    ASSERT_TRUE(SpinUntil([&] { return vm->QueuePosition() == QStringLiteral("5/12"); }));
    EXPECT_TRUE(vm->InQueue());
    EXPECT_FALSE(vm->Preparing());
    // The second spent joining is not part of the queue time; the clock starts once the user is in
    // the queue.
    EXPECT_EQ(vm->QueuedTime(), QStringLiteral("0:00"));
    for (const auto& r : server.Requests())
        if (r.path == "/api/client/queue/join") {
            // Index 1 was selected, and the body carries that type's id, which is 2.
            EXPECT_EQ(r.body, R"({"type":2,"subscription":false})");
        }
    time->Advance(1000ms); // the clock's first tick and the poll pause
    EXPECT_EQ(vm->QueuedTime(), QStringLiteral("0:01"));
    ASSERT_TRUE(SpinUntil([&] { return vm->QueuePosition() == QStringLiteral("Đang chờ máy trống..."); }));
    // Ends the second pause and sends the third poll, the one that brings the session.
    time->Advance(1000ms);
    ASSERT_TRUE(SpinUntil([&] { return !home->shown.empty(); }));
    EXPECT_EQ(home->shown.front()->id(), 41);
    EXPECT_FALSE(vm->InQueue());
    EXPECT_TRUE(boxes.isEmpty());
    vm->unload(); // handed over: nothing to cancel
    // Gives a wrongly sent cancel time to reach the service before the count is read.
    Spin(50ms);
    EXPECT_EQ(server.CountRequests("/api/client/queue/cancel/tok-1"), 0u);
}

TEST_F(RentalTest, JoinAndPollFailuresAreShown)
{
    struct Case {
        std::string join;
        std::string poll;
        QString box;
    };
    // The first case is refused at the join, so its poll answer is not needed. The other two join
    // normally and fail at the poll.
    const Case cases[] = {
        {R"({"error":"insuf_balance"})", "", QStringLiteral("Bạn cần có tối thiểu 10.000 đồng để thuê PC.")},
        {R"({"token":"t"})", R"({"status":"cancelled"})", QStringLiteral("Hàng chờ đã bị hủy.")},
        {R"({"token":"t"})", R"({"status":"failed"})", QStringLiteral("Lỗi không thể khởi tạo phiên kết nối.")},
    };
    for (const auto& c : cases) {
        boxes.clear();
        Serve("POST", "/api/client/queue/join", 200, c.join);
        Serve("POST", "/api/client/queue/poll/t", 200, c.poll);
        auto vm = MakeRental();
        Reloaded(*vm);
        RunWithClock(vm->JoinQueue());
        ASSERT_TRUE(SpinUntil([&] { return !boxes.isEmpty(); }));
        // Exactly one box: neither a repeated message nor a second one from the ended queue.
        EXPECT_EQ(boxes, QStringList{c.box});
        ASSERT_TRUE(SpinUntil([&] { return !vm->InQueue(); }));
        EXPECT_FALSE(vm->Preparing());
    }
}

TEST_F(RentalTest, UserCancelAndUnloadBothLeaveTheQueue)
{
    server.SetRecordRequests(true);
    Serve("POST", "/api/client/queue/join", 200, R"({"token":"tok-2"})");
    Serve("POST", "/api/client/queue/poll/tok-2", 200, R"({"status":"waiting","waiters":3,"position":2})");
    Serve("POST", "/api/client/queue/cancel/tok-2", 200, "{}");
    // Once by the user's cancel, once by the screen going away. Both must reach the service and
    // end the timers.
    for (const bool byUser : {true, false}) {
        // Requests are counted afresh in each round, so the expected count of one holds in both.
        server.ClearRequests();
        auto vm = MakeRental();
        Reloaded(*vm);
        RunWithClock(vm->JoinQueue());
        ASSERT_TRUE(SpinUntil([&] { return vm->QueuePosition() == QStringLiteral("2/3"); }));
        if (byUser) {
            RunWithClock(vm->CancelQueue());
            EXPECT_FALSE(vm->Preparing());
        } else {
            // unload() cannot be awaited: the queue looks left at once, while the cancel request
            // is still on its way. That is why the count below is waited for.
            vm->unload();
        }
        EXPECT_FALSE(vm->InQueue());
        ASSERT_TRUE(SpinUntil([&] { return server.CountRequests("/api/client/queue/cancel/tok-2") == 1; }));
        // The pause ended on the cancel: no further poll, no box.
        const size_t polls = server.CountRequests("/api/client/queue/poll/tok-2");
        Spin(20ms);
        EXPECT_EQ(time->Pending(), 0); // the clock and the pause are gone
        // Far enough for several one-second pauses, so a poll timer left behind would show itself.
        time->Advance(3000ms);
        Spin(50ms);
        EXPECT_EQ(server.CountRequests("/api/client/queue/poll/tok-2"), polls);
        EXPECT_TRUE(boxes.isEmpty());
    }
}

TEST(RentalCarousel, OnlyTheLatestAnimationGivesTheRentButtonBack)
{
    // Each step: 'b' begins an animation (named by its letter), 'e' reports
    // the end of the named one (run through or cut short); a selection
    // without animation makes no call at all. CanRent after every step.
    struct Step {
        char op;
        char name;
        bool canRent;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    // In the third case A begins, B begins, A ends and renting stays off, then B ends and it comes
    // back. In the last case A's end arrives after B's and must not take renting away again.
    const Case cases[] = {
        {"animated", {{'b', 'A', false}, {'e', 'A', true}}},
        {"not animated", {}},
        {"cancelled by a newer selection", {{'b', 'A', false}, {'b', 'B', false}, {'e', 'A', false}, {'e', 'B', true}}},
        {"cut short by a resize", {{'b', 'A', false}, {'e', 'A', true}}},
        {"an old end after the latest", {{'b', 'A', false}, {'b', 'B', false}, {'e', 'B', true}, {'e', 'A', true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RentalViewModel vm;
        // Renting is allowed until a first animation begins.
        EXPECT_TRUE(vm.CanRent());
        // Maps the letters of the table to the ids that beginCardAnimation returned, so that an
        // end can be reported for an older animation.
        std::map<char, int> ids;
        for (const auto& step : c.steps) {
            if (step.op == 'b') ids[step.name] = vm.beginCardAnimation();
            else vm.cardAnimationEnded(ids.at(step.name));
            EXPECT_EQ(vm.CanRent(), step.canRent) << step.op << step.name;
        }
        // No animation ever ran: a stray end changes nothing.
        RentalViewModel idle;
        // Turned off first, because the default is on and a wrong change would not be seen.
        idle.SetCanRent(false);
        idle.cardAnimationEnded(0);
        EXPECT_FALSE(idle.CanRent());
    }
}

TEST_F(RentalTest, ClosingTheScreenWhileTheJoinIsOnTheWireLeavesTheEntry)
{
    server.SetRecordRequests(true);
    // The 300 ms delay in real time leaves room to close the screen before the token is known.
    server.Route("POST", "/api/client/queue/join", [](const TestHttpRequest&, TestHttpReply& r) {
        r.AddHeader("Content-Type", "application/json");
        r.body = R"({"token":"tok-late"})";
        r.delay = 300ms;
    });
    Serve("POST", "/api/client/queue/cancel/tok-late", 200, "{}");
    // First round: the screen goes while the join is unanswered. Second round: the token is there,
    // but the join still waits for its minimum time, which cannot pass because the test does not
    // move the clock.
    for (const bool duringDelay : {false, true}) {
        SCOPED_TRACE(duringDelay);
        server.ClearRequests();
        auto vm = MakeRental();
        Reloaded(*vm);
        vm->JoinQueueCommand()->execute();
        if (duringDelay) // the answer came, the minimum time has not passed
            ASSERT_TRUE(SpinUntil([] { return !ViewModels::RentalQueue::Instance()->Token().isEmpty(); }));
        else
            ASSERT_TRUE(ViewModels::RentalQueue::Instance()->Joining());
        // Destroyed without unload() or a cancel. The queue object lives on, so it has to take the
        // late token and give the entry back by itself.
        vm.reset();
        ASSERT_TRUE(SpinUntil([&] { return server.CountRequests("/api/client/queue/cancel/tok-late") == 1; }));
        EXPECT_TRUE(ViewModels::RentalQueue::Instance()->Token().isEmpty());
        time->Advance(3000ms);
        Spin(50ms);
        // Even after three more seconds the abandoned entry is not polled.
        EXPECT_EQ(server.CountRequests("/api/client/queue/poll/tok-late"), 0u);
        EXPECT_TRUE(boxes.isEmpty());
    }
}

TEST_F(RentalTest, SignOutLeavesTheQueueBeforeTheServiceForgetsTheSignIn)
{
    server.SetRecordRequests(true);
    Serve("POST", "/api/client/queue/join", 200, R"({"token":"tok-3"})");
    Serve("POST", "/api/client/queue/poll/tok-3", 200, R"({"status":"waiting","waiters":3,"position":2})");
    Serve("POST", "/api/client/queue/cancel/tok-3", 200, "{}");
    // The request that ends the sign-in. After it a cancel could no longer be sent in the user's
    // name, hence the order checked below.
    Serve("DELETE", "/api/client/auth", 200, "{}");
    auto vm = MakeRental();
    Reloaded(*vm);
    RunWithClock(vm->JoinQueue());
    ASSERT_TRUE(SpinUntil([&] { return vm->QueuePosition() == QStringLiteral("2/3"); }));
    RunSync(MainViewModel::Instance()->SignOut(QString()));
    // Checked without waiting: the cancel must already have been answered when SignOut returns.
    EXPECT_EQ(server.CountRequests("/api/client/queue/cancel/tok-3"), 1u);
    // The cancel went before the sign-out request (the sign-in of the
    // fixture is a POST to the same path: the method tells them apart).
    std::vector<std::string> order;
    for (const auto& r : server.Requests())
        if (r.path == "/api/client/queue/cancel/tok-3" || r.path == "/api/client/auth")
            order.push_back(r.method + " " + r.path);
    // The whole sequence is compared, so a missing, doubled or late cancel fails alike.
    EXPECT_EQ(order, (std::vector<std::string>{"POST /api/client/auth", "POST /api/client/queue/cancel/tok-3",
                                               "DELETE /api/client/auth"}));
    ASSERT_TRUE(SpinUntil([&] { return !vm->InQueue(); }));
    time->Advance(3000ms);
    Spin(50ms);
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(RentalTest, ALeaveWhileAnotherLeavesCompletesOnlyOnceTheCancelIsAnswered)
{
    // Closing the screen starts a leave; signing out right after must not
    // overtake its cancel, or the service forgets the sign-in first and the
    // entry stays queued.
    server.SetRecordRequests(true);
    Serve("POST", "/api/client/queue/join", 200, R"({"token":"tok-5"})");
    Serve("POST", "/api/client/queue/poll/tok-5", 200, R"({"status":"waiting","waiters":3,"position":2})");
    Serve("POST", "/api/client/queue/cancel/tok-5", 200, "{}");
    auto vm = MakeRental();
    Reloaded(*vm);
    RunWithClock(vm->JoinQueue());
    ASSERT_TRUE(SpinUntil([&] { return vm->QueuePosition() == QStringLiteral("2/3"); }));
    auto* queue = HDS::Client::ViewModels::RentalQueue::Instance();
    // Started but not awaited. The task runs up to its first wait, which leaves the cancel request
    // on its way.
    auto first = queue->Leave(QStringLiteral("the screen closed"));
    ASSERT_TRUE(queue->Leaving());
    // Joins the leave that is already running: it returns only when that cancel is answered, and
    // sends none of its own.
    RunSync(queue->Leave(QStringLiteral("signing out")));
    EXPECT_FALSE(queue->Leaving());
    EXPECT_EQ(server.CountRequests("/api/client/queue/cancel/tok-5"), 1u);
    // Lets the first task end properly instead of dropping it at the end of the test.
    RunSync(std::move(first));
}

// ---------------------------------------------------------------- session

TEST_F(RentalTest, SessionInitShowsTypeUsageAndClosedState)
{
    SessionJson s;
    // The colour text cannot be parsed. TypeColor stays invalid and the badge falls back to the
    // faint white used for types without a colour.
    s.type = R"({"id":2,"name":"Pro","costs":[15000],"cpu":"i7","gpu":"RTX 3060","ram":"32GB","cost":15000,"color":"not-a-colour"})";
    s.usage = R"({"totalCost":0,"useSeconds":0})";
    // Zero means that there is nothing to wait for: CancelAfter has no value and the close button
    // shows no number.
    s.extra = R"(,"cancelAfter":0)";
    auto vm = MakeSession();
    vm->Init(ParseSession(s.Json()));
    EXPECT_EQ(vm->SessionId(), 41);
    EXPECT_EQ(vm->TypePrice(), QStringLiteral("15.000 đ/h"));
    EXPECT_EQ(vm->TypeSpecs(), QStringLiteral("i7 | RTX 3060 | 32GB"));
    EXPECT_FALSE(vm->TypeColor().isValid());
    EXPECT_EQ(vm->BadgeColor(), QColor::fromRgba(0x11FFFFFF));
    EXPECT_TRUE(vm->UsageRemaining().isNull()); // shown as "-"
    // A total of zero is shown as nothing at all, and the summary built from it is empty too.
    EXPECT_TRUE(vm->UsageTotal().isNull());
    EXPECT_TRUE(vm->UsageSummary().isNull());
    EXPECT_FALSE(vm->CancelAfter().has_value());
    EXPECT_EQ(vm->CloseText(), QStringLiteral("Đóng Phiên"));
    // Taken from expiresIn, as this usage has no remaining time: 7200000 ms are 2 hours.
    EXPECT_EQ(vm->ExpiresAfter(), QStringLiteral("2 giờ"));

    // The machine's display limit narrows the stream sizes offered; none
    // offers them all.
    auto* video = ViewModels::VideoViewModel::Instance();
    // The video settings are one object for the whole program. The limit is cleared before
    // counting the full list and again afterwards, so that other tests see all sizes.
    video->SetResolutionLimit(QString());
    const auto all = video->ResolutionList().size();
    SessionJson limited;
    limited.type = R"({"id":2,"name":"Pro","costs":[15000],"cpu":"i7","gpu":"RTX 3060","ram":"32GB","cost":15000,"display":"1k"})";
    MakeSession()->Init(ParseSession(limited.Json()));
    EXPECT_LT(video->ResolutionList().size(), all);
    video->SetResolutionLimit(QString());

    SessionJson open;
    open.extra = R"(,"cancelAfter":45)";
    vm = MakeSession();
    vm->Init(ParseSession(open.Json()));
    EXPECT_EQ(vm->UsageTotal(), QStringLiteral("12.500 đ"));
    EXPECT_EQ(vm->UsageSummary(), vm->UsageSeconds() + QStringLiteral(" ~ 12.500 đ"));
    // The label carries the seconds that are left before closing is allowed.
    EXPECT_EQ(vm->CloseText(), QStringLiteral("Đóng Phiên (45)"));

    // Codes are compared with their case: the last row, written with a capital, is unknown and
    // gets the general text.
    const std::pair<const char*, const char*> reasons[] = {
        {"expired", "Phiên đã hết hạn"}, {"insuf_balance", "Phiên đã đóng do hết tiền duy trì"},
        {"boot_failed", "Phiên đã đóng do lỗi khởi động"}, {"Expired", "Phiên đã đóng"}};
    for (const auto& [code, text] : reasons) {
        SessionJson closed;
        closed.closed = true;
        closed.extra = std::string(R"(,"closedReason":")") + code + R"(")";
        auto c = MakeSession();
        c->Init(ParseSession(closed.Json()));
        EXPECT_TRUE(c->Closed());
        EXPECT_EQ(c->ClosedReason(), QString::fromUtf8(text)) << code;
        // Only a known reason has a colour of its own.
        EXPECT_EQ(c->ClosedColor().isValid(), std::string(text) != "Phiên đã đóng");
        EXPECT_EQ(c->CloseText(), QStringLiteral("Thoát"));
    }
    SessionJson at;
    at.closed = true;
    at.extra = R"(,"closedReason":"expired","closedAt":"2026-05-04T07:05:00Z")";
    auto c = MakeSession();
    c->Init(ParseSession(at.Json()));
    // closedAt is in UTC and the screen shows local time, so the expected text is converted in the
    // same way and holds in any time zone. At UTC+7, for example, 07:05 becomes 14:05.
    EXPECT_EQ(c->ClosedReason(),
              QStringLiteral("Phiên đã hết hạn, lúc ") +
                  QDateTime(QDate(2026, 5, 4), QTime(7, 5), Qt::UTC).toLocalTime().toString("HH:mm dd/MM/yyyy"));
}

TEST_F(RentalTest, StepsFollowTheStatus)
{
    // One view model goes through all the rows, so each starts from the state the row before left.
    // The last row depends on that.
    auto vm = MakeSession();
    struct Row {
        int status;
        bool connectable;
        int step;
        bool loading, nextLoading;
        const char* text;
        const char* next;
    };
    // Status 4 is the end of the machine's own steps: the third step is done, and what still loads
    // is the connection check, until connectable is true. The unknown status 9 stops the loading
    // marks but keeps the labels of the row above it.
    const Row rows[] = {
        {0, false, 1, true, false, "Đang khởi động máy...", "Tải hệ thống"},
        {2, false, 2, true, false, "Đang tải hệ thống...", "Khởi tạo Cloud"},
        {3, false, 3, true, false, "Đang khởi tạo Cloud...", "Kiểm tra kết nối"},
        {4, false, 3, false, true, "Hoàn tất thiết lập", "Đang kiểm tra kết nối..."},
        {4, true, 3, false, false, "Hoàn tất thiết lập", "Sẵn sàng kết nối"},
        {9, false, 3, false, false, "Hoàn tất thiết lập", "Sẵn sàng kết nối"}, // unknown: labels stay
    };
    for (const auto& r : rows) {
        vm->UpdateStep(static_cast<Models::MachineStatus>(r.status), r.connectable);
        EXPECT_EQ(vm->Step(), r.step) << r.status;
        EXPECT_EQ(vm->NextStep(), r.step + 1);
        EXPECT_EQ(vm->StepLoading(), r.loading);
        EXPECT_EQ(vm->NextStepLoading(), r.nextLoading);
        EXPECT_EQ(vm->StepText(), QString::fromUtf8(r.text));
        EXPECT_EQ(vm->NextStepText(), QString::fromUtf8(r.next));
        // Follows the flag alone: the unknown status has the ready label but still cannot connect.
        EXPECT_EQ(vm->CanConnect(), r.connectable);
    }
}

TEST_F(RentalTest, PollAppliesChangesCountsDownAndConnectsOnce)
{
    server.SetRecordRequests(true);
    SessionJson boot;
    SessionJson ready = boot;
    ready.status = 4;
    ready.updatedAt = 2;
    SessionJson online = ready;
    online.connectable = true;
    online.updatedAt = 3;
    // Four answers for the four ticks below; the last one then repeats through the countdown. The
    // second and third are the same, with the same updatedAt.
    Polls({boot.Json(), ready.Json(), ready.Json(), online.Json()});
    ConnRead(200, online.Json());

    auto vm = MakeSession();
    vm->Init(ParseSession(boot.Json()));
    vm->load();
    EXPECT_EQ(home->tips.back(), QStringLiteral("Bạn đang trong Phiên thuê PC."));
    // Made after load(), so the signals of Init are not in the count.
    QSignalSpy steps(vm.get(), &SessionScreenViewModel::StepsChanged);
    // The number only labels the call; PollTick itself takes the next answer.
    auto tick = [&](int) { PollTick(); };
    tick(1); // boot: same as Init
    EXPECT_EQ(vm->Step(), 1);
    tick(2); // ready, not connectable
    ASSERT_TRUE(SpinUntil([&] { return vm->NextStepLoading(); }));
    const int changes = steps.count();
    tick(3); // the same updatedAt: nothing applied
    EXPECT_EQ(steps.count(), changes);
    EXPECT_FALSE(vm->ConnectAfter());
    tick(4); // connectable: the countdown is armed
    ASSERT_TRUE(SpinUntil([&] { return vm->CanConnect(); }));
    // A wall-clock jump neither fires nor shortens anything.
    time->SetWall(time->WallNow().addDays(2));
    // The countdown starts at 6 on the poll that first reports connectable and loses one with each
    // later poll: five ticks bring it to 1, and the sixth connects.
    EXPECT_EQ(vm->ConnectAfter(), 6);
    for (int expected = 5; expected >= 1; --expected) {
        PollTick();
        EXPECT_EQ(vm->ConnectAfter(), expected);
    }
    EXPECT_TRUE(connects.empty());
    PollTick();
    // Waits for the command to end as well, so that the polls that follow meet a finished connect
    // and not a running one.
    ASSERT_TRUE(SpinUntil([&] { return connects.size() == 1 && !vm->ConnectCommand()->running(); }));
    for (int i = 0; i < 3; ++i) PollTick();
    Spin(50ms);
    // Three more connectable polls have passed, and the countdown must not have started over.
    EXPECT_EQ(connects.size(), 1u);
    EXPECT_EQ(connects[0].session, QStringLiteral("sess-1"));
    EXPECT_EQ(connects[0].peer, QStringLiteral("peer-1"));
    EXPECT_FALSE(connects[0].relay.has_value());
    // The spaces in the session's name become underscores; the accented letters stay.
    EXPECT_EQ(ViewModels::SessionViewModel::Instance()->Name(), QStringLiteral("PC_Của_Tôi"));
    EXPECT_FALSE(vm->ConnectAfter());
    vm->unload();

    // The next screen of the same session: no countdown, until a new sign-in.
    auto again = MakeSession();
    again->Init(ParseSession(online.Json()));
    // This session was the last one shown, so opening it again must not connect by itself.
    EXPECT_FALSE(again->CountdownArmed());
    // A new sign-in makes the same session count as new again.
    ASSERT_TRUE(SignIn().account);
    auto fresh = MakeSession();
    fresh->Init(ParseSession(online.Json()));
    EXPECT_TRUE(fresh->CountdownArmed());
}

TEST_F(RentalTest, PressAtTheDeadlineConnectsOnce)
{
    SessionJson online;
    online.status = 4;
    online.connectable = true;
    Polls({online.Json()});
    ConnRead(200, online.Json());
    auto vm = MakeSession();
    vm->Init(ParseSession(online.Json()));
    vm->load();
    // Init already had a connectable session, so the countdown is at 6 when polling starts and at
    // 1 after five ticks.
    for (int i = 0; i < 5; ++i) PollTick();
    EXPECT_EQ(vm->ConnectAfter(), 1);
    time->Advance(1000ms); // the tick at the deadline starts its read...
    vm->ConnectCommand()->execute(); // ...as the user presses
    ASSERT_TRUE(SpinUntil([&] { return !connects.empty() && !vm->ConnectCommand()->running(); }));
    // The poll that was sent at the deadline has been handled when only its follow-up timer is
    // armed. The two ticks after that look for a late second connect.
    ASSERT_TRUE(SpinUntil([&] { return time->Pending() == 1; }));
    PollTick();
    PollTick();
    Spin(50ms);
    EXPECT_EQ(connects.size(), 1u);
}

TEST(RelayChoice, OnlyWithCompleteAndBoundedData)
{
    auto conn = [](QString ip, std::optional<int32_t> port) {
        auto c = std::make_shared<Models::SessionConnection>("p", "s");
        c->setPublicIP(std::move(ip));
        c->setTunnelPort(port);
        return c;
    };
    // One part of the login that is longer than the relay accepts, to show that lengths are
    // checked as well as presence.
    const QString longName(96, QLatin1Char('u'));
    struct Case {
        bool on;
        std::shared_ptr<Models::SessionConnection> c;
        QString user;
        bool used;
    };
    // The first row has complete data but the relay switched off. The refused rows each break one
    // thing: no port, a port above 65535, no host, a host with a letter outside ASCII, and too
    // long a user name.
    const Case cases[] = {
        {false, conn("10.0.0.1", 3478), "u", false},
        {true, conn("10.0.0.1", 3478), "u", true},
        {true, conn("10.0.0.1", std::nullopt), "u", false},
        {true, conn("10.0.0.1", 70000), "u", false},
        {true, conn("", 3478), "u", false},
        {true, conn("hôst", 3478), "u", false},
        {true, conn("10.0.0.1", 3478), longName, false},
    };
    for (const auto& c : cases) {
        const auto choice = SessionScreenViewModel::ChooseRelay(c.on, c.c, c.user, QStringLiteral("secret-pw"));
        EXPECT_EQ(choice.server.has_value(), c.used);
        // A reason is given only when the relay was wanted and could not be used; with the relay
        // off there is nothing to explain.
        EXPECT_EQ(choice.reason.isEmpty(), c.used || !c.on);
        // The reason may be shown or logged, so the password must not be part of it.
        EXPECT_FALSE(choice.reason.contains(QStringLiteral("secret-pw")));
        if (choice.server) {
            EXPECT_EQ(choice.server->host, QStringLiteral("10.0.0.1"));
            EXPECT_EQ(choice.server->port, 3478);
            EXPECT_EQ(choice.server->password, QStringLiteral("secret-pw"));
        }
    }
}

TEST_F(RentalTest, ConnectRefusalsAndRelay)
{
    SessionJson s;
    s.status = 4;
    s.connectable = true;
    auto vm = MakeSession();
    vm->Init(ParseSession(s.Json()));

    ConnRead(500, "{}");
    RunWithClock(vm->Connect());
    EXPECT_EQ(boxes, QStringList{QStringLiteral("Không tải được dữ liệu từ máy chủ, vui lòng thử lại.")});
    // A service error says nothing about the sign-in, so the user is told to try again and stays
    // signed in.
    EXPECT_TRUE(signOuts.isEmpty());
    EXPECT_TRUE(Client::HasAccessForTesting());

    // Too little balance and not connectable at once: the balance message is the one to show, and
    // the only one.
    SessionJson both = s;
    both.insuf = true;
    both.connectable = false;
    SessionJson noConn = s;
    noConn.connection = false;
    SessionJson closed = s;
    closed.closed = true;
    // Each body with the box it leads to. An empty body and a session without connection data end
    // in a sign-out instead. The closed session comes last because it leaves this view model
    // closed.
    const std::pair<std::string, QString> refusals[] = {
        {both.Json(), QStringLiteral("Vui lòng nạp thêm để tiếp tục.")},
        {noConn.Json(), QString()},
        {"", QString()},
        {closed.Json(), QString()},
    };
    for (const auto& [body, box] : refusals) {
        boxes.clear();
        signOuts.clear();
        ConnRead(200, body);
        RunWithClock(vm->Connect());
        EXPECT_EQ(boxes, box.isNull() ? QStringList{} : QStringList{box});
        const bool signedOut = body.empty() || body == noConn.Json();
        EXPECT_EQ(signOuts.size(), signedOut ? 1 : 0);
    }
    EXPECT_TRUE(vm->Closed());
    EXPECT_TRUE(connects.empty());

    Config::Network().UseRelay = true;
    // Replaces the whole program configuration, so the loopback address has to be given again next
    // to the relay's user and password.
    AppConfig::SetDataForTesting({{"server", QString::fromStdString(server.Url(""))},
                                  {"relay_user", "ru"}, {"relay_password", "rp"}});
    // A fresh screen, because the refusals above ended with the first one closed.
    auto open = MakeSession();
    open->Init(ParseSession(s.Json()));
    ConnRead(200, s.Json());
    server.SetRecordRequests(true);
    RunWithClock(open->Connect());
    ASSERT_EQ(connects.size(), 1u);
    ASSERT_TRUE(connects[0].relay.has_value());
    // Host and port come from the session's connection data, user and password from the program's
    // configuration.
    EXPECT_EQ(*connects[0].relay, (CoreRemote::TurnServer{"10.0.0.9", 3478, "ru", "rp"}));
    // The connect sends the session's settings without waiting for them:
    // the test ends once they have been answered, not with them on the wire.
    ASSERT_TRUE(SpinUntil([&] { return server.CountRequests("/api/client/session/config") >= 1; }));
    Spin(100ms);
}

TEST_F(RentalTest, APollOnTheWireWhenTheSessionIsClosedChangesNothing)
{
    server.SetRecordRequests(true);
    SessionJson online;
    online.status = 4;
    online.connectable = true;
    ConnRead(200, online.Json());
    Serve("POST", "/api/client/session/close", 200, "{}");
    auto vm = MakeSession();
    vm->Init(ParseSession(online.Json()));
    vm->load();
    // Without the countdown the deadline below would not exist and the test would pass for the
    // wrong reason.
    ASSERT_TRUE(vm->CountdownArmed());
    Polls({online.Json()});
    for (int i = 0; i < 5; ++i) PollTick();
    EXPECT_EQ(vm->ConnectAfter(), 1);

    // The tick at the deadline sends its read; the answer is held on the wire
    // (a newer status, connectable) while the user closes the session.
    SessionJson later = online;
    later.status = 3;
    later.updatedAt = 9;
    // Replaces the fixture's route for reads of both kinds. Its answer is newer, connectable and
    // has connection data, so if it were applied, or led to a connect, the checks below would
    // notice.
    server.Route("GET", "/api/client/session", [body = later.Json()](const TestHttpRequest&, TestHttpReply& r) {
        r.AddHeader("Content-Type", "application/json");
        r.body = body;
        r.delay = 400ms;
    });
    const size_t reads = server.CountRequests("/api/client/session");
    time->Advance(1000ms);
    // The read must be on the wire before the close begins, or there would be no late answer to
    // ignore.
    ASSERT_TRUE(SpinUntil([&] { return server.CountRequests("/api/client/session") == reads + 1; }));
    const int step = vm->Step();
    // The telling check: statuses 3 and 4 are both step 3, so a wrongly applied answer would
    // change the text but not the number.
    const QString stepText = vm->StepText();
    // Emptied so that the tip found at the end can only come from the close.
    home->tips.clear();
    RunWithClock(vm->CloseSession(), 10ms);
    ASSERT_TRUE(vm->Closed());
    const QString reason = vm->ClosedReason();
    // Longer than the 400 ms for which the answer is held.
    Spin(600ms); // the held answer arrives
    EXPECT_TRUE(connects.empty());
    EXPECT_FALSE(vm->ConnectCommand()->running());
    EXPECT_EQ(vm->Step(), step);
    EXPECT_EQ(vm->StepText(), stepText);
    EXPECT_TRUE(vm->Closed());
    EXPECT_EQ(vm->ClosedReason(), reason);
    EXPECT_FALSE(vm->IsPolling());
    // The home's tip no longer says the user is in a session.
    ASSERT_FALSE(home->tips.isEmpty());
    EXPECT_TRUE(home->tips.back().isNull());
}

TEST_F(RentalTest, CloseFailureKeepsPollingThenCloseAndLeave)
{
    server.SetRecordRequests(true);
    SessionJson s;
    Polls({s.Json()});
    Serve("POST", "/api/client/session/close", 500, "{}");
    Serve("POST", "/api/client/session/remove", 200, "{}");
    auto vm = MakeSession();
    vm->Init(ParseSession(s.Json()));
    vm->load();

    // The user answers no: nothing is sent and the screen goes on polling.
    confirmAnswer = false;
    RunWithClock(vm->CloseSession());
    EXPECT_EQ(server.CountRequests("/api/client/session/close"), 0u);
    EXPECT_TRUE(vm->IsPolling());

    confirmAnswer = true;
    boxes.clear();
    RunWithClock(vm->CloseSession());
    // The last box, because the closing question was recorded before it.
    EXPECT_EQ(boxes.back(), QStringLiteral("Không thể đóng phiên, vui lòng thử lại."));
    EXPECT_FALSE(vm->Closed());
    EXPECT_TRUE(vm->IsPolling());

    Serve("POST", "/api/client/session/close", 200, "{}");
    // The time of closing is taken from the manual wall clock, so the text below can be compared
    // exactly.
    time->SetWall(QDateTime(QDate(2026, 5, 4), QTime(9, 41)));
    RunWithClock(vm->CloseSession());
    EXPECT_TRUE(vm->Closed());
    EXPECT_FALSE(vm->IsPolling());
    EXPECT_EQ(vm->ClosedReason(), QStringLiteral("Phiên đã đóng, lúc 09:41 04/05/2026"));
    EXPECT_EQ(vm->CloseText(), QStringLiteral("Thoát"));

    // On a closed session the same action means leaving: it removes the session on the service and
    // has the home reload, without closing a second time.
    RunWithClock(vm->CloseSession());
    EXPECT_EQ(server.CountRequests("/api/client/session/remove"), 1u);
    EXPECT_EQ(home->reloads, 1);
}

} // namespace
