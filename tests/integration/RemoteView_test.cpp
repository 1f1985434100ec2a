// The remote view with the real CoreRemote, the stand-in library and the WSS
// signalling fixture: the connect flow, the native view made once, the stored
// settings pushed at start, status drops and their boxes, the wait for the
// video view, hot keys, zoom and the start and stop callbacks.

#include "ShellFixture.h"
#include "ItemSearch.h"

#include "Core/Config.h"
#include "CoroTest.h"
#include "Eventually.h"
#include "ParsecTestSetup.h"
#include "Remote/CoreRemote.h"
#include "Remote/CoreViewport.h"
#include "SignalServer.h"
#include "TestCa.h"
#include "ViewModels/StatusViewModel.h"
#include "Views/NoticeModel.h"
#include "Views/RemoteView.h"

#include <QSignalSpy>

#include <algorithm>
#include <atomic>

using namespace HDS::Client;
using namespace HDS::Client::Views;
using namespace HDS::Test;
using namespace std::chrono_literals;
using ViewModels::RemoteViewModel;
using ViewModels::StatusViewModel;

namespace {

int CountCalls(const std::string& prefix)
{
    int n = 0;
    for (const auto& line : CoreTestControl::CallLines())
        if (line.rfind(prefix, 0) == 0) ++n;
    return n;
}

// The stream's status-0 reports as the session layer raises them.
class StatusCounter {
public:
    StatusCounter()
    {
        m_id = CoreRemote::add_StatusChanged([this](int32_t status, const CoreRemote::Metrics&) {
            if (status == 0) ++m_count;
        });
    }
    ~StatusCounter() { CoreRemote::remove_StatusChanged(m_id); }
    int Count() const { return m_count; }

private:
    std::atomic<int> m_count{0};
    CoreRemote::SubscriptionId m_id = 0;
};

// What the session screen does, and what the tests share.
struct Session {
    TestCa::Issued cert = TestCa::Shared().Issue({"localhost"}, {"127.0.0.1"});
    SignalServer srv{cert};

    void SetUp()
    {
        CoreRemote::ResetForTesting();
        Parsec::Init();
        ResetParsecSession();
        CoreRemote::SetTimingForTesting({40ms, 4ms});
        RemoteView::SetTimingForTesting({5s, 400ms});
        ScriptOffers(srv, ApproveOffer);
        Config::Display().ZoomLevel = 0;
        Config::Notification().AllowSound = false;
    }
    void TearDown()
    {
        RemoteView::Instance()->Disconnect();
        CoreRemote::ResetForTesting();
        Parsec::SetAttemptTimingForTesting({});
        RemoteView::SetTimingForTesting({});
        Config::Notification().AllowSound = true;
    }
    QCoro::Task<void> Connect()
    {
        return RemoteView::Instance()->Connect(QString::fromStdString(SignalHostOf(srv)), QStringLiteral("sess-1"),
                                               QStringLiteral("peer-1"), std::nullopt);
    }
};

} // namespace

class RemoteViewShell : public ShellFixture {
protected:
    static void SetUpTestSuite() { TestCa::Shared().TrustThroughEnvironment(); }
    Session session;

    void SetUp() override
    {
        ShellFixture::SetUp();
        session.SetUp();
    }
    void TearDown() override
    {
        session.TearDown();
        Spin(20ms);
        ShellFixture::TearDown();
        // The overlay and key-grab hot keys save the settings on the saving
        // thread: done before the next test, or the process's exit, closes
        // the log under it.
        Config::WaitForBackgroundSaves();
    }
    // Connects and waits until the stream runs.
    void Stream()
    {
        auto task = session.Connect();
        ASSERT_TRUE(SpinUntil([&] { return task.isReady(); }));
        ASSERT_TRUE(MainViewModel::Instance()->Remoting());
    }
    // Waits for the message box, reads it, closes it with OK.
    QString TakeBox()
    {
        QQuickWindow* box = nullptr;
        if (!SpinUntil([&] { return (box = FindTopLevel(QStringLiteral("MessageBoxWindow"))) != nullptr; }))
            return QStringLiteral("<no box>");
        const QString text = Find(QStringLiteral("message"), box)->property("text").toString();
        box->close();
        EXPECT_TRUE(SpinUntil([] { return FindTopLevel(QStringLiteral("MessageBoxWindow")) == nullptr; }));
        return text;
    }
    static bool NoBoxFor(std::chrono::milliseconds d)
    {
        Spin(d);
        return FindTopLevel(QStringLiteral("MessageBoxWindow")) == nullptr;
    }
};

TEST_F(RemoteViewShell, OneNativeViewOverTwoStreamsSettingsInOrderOneSubscriptionEach)
{
    auto* vm = RemoteViewModel::Instance();
    auto* view = RemoteView::Instance();
    auto* remoteItem = Find(QStringLiteral("remoteView"));
    ASSERT_NE(remoteItem, nullptr);
    EXPECT_FALSE(remoteItem->isVisible());

    int updates = 0;
    auto c = QObject::connect(StatusViewModel::Instance(), &StatusViewModel::MetricsUpdated, [&] { ++updates; });
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        CoreTestControl::ClearCallLog();
        StatusCounter reports;
        updates = 0;
        Stream();
        EXPECT_TRUE(remoteItem->isVisible());
        EXPECT_TRUE(Find(QStringLiteral("View"))->isVisible());
        EXPECT_FALSE(Find(QStringLiteral("connectingScreen"))->isVisible());
        EXPECT_TRUE(vm->Connected());
        EXPECT_TRUE(CoreTestControl::ViewSessionRunning());
        EXPECT_EQ(CountCalls("View_Create"), round == 0 ? 1 : 0);
        EXPECT_EQ(CountCalls("Sdk_SendMessageText 11 "), 2); // the host configuration, twice
        // The stored settings reach the library in their order, then the session starts.
        std::vector<std::string> order;
        for (const auto& line : CoreTestControl::CallLines()) {
            const std::string name = line.substr(0, line.find(' '));
            static const std::set<std::string> pushed{"Audio_SetConfig",    "Renderer_SetConfig", "View_SetConfig",
                                                      "View_SetCtrlCmdSwap", "Gamepad_SetConfig",  "Clipboard_SetConfig",
                                                      "View_StartSession"};
            if (pushed.count(name) && (order.empty() || order.back() != name)) order.push_back(name);
        }
        EXPECT_EQ(order, (std::vector<std::string>{"Audio_SetConfig", "Renderer_SetConfig", "View_SetConfig",
                                                   "View_SetCtrlCmdSwap", "Gamepad_SetConfig", "Clipboard_SetConfig",
                                                   "View_StartSession"}));
        EXPECT_EQ(CountCalls("View_SetConfig 1 "), 0); // the mouse lock always starts off
        ASSERT_TRUE(SpinUntil([&] { return reports.Count() >= 3; }));
        // Reports that came before the stream's start steps subscribed update
        // nothing, and on a loaded machine there can be several: count from
        // the first update on. From then each report updates the figures
        // once; wait for those still queued to the UI thread (one may be in
        // flight), which the disconnect below would rightly drop.
        ASSERT_TRUE(SpinUntil([&] { return updates >= 1; }));
        const int reportsBefore = reports.Count();
        const int updatesBefore = updates;
        ASSERT_TRUE(SpinUntil([&] { return reports.Count() >= reportsBefore + 2; }));
        EXPECT_TRUE(SpinUntil([&] { return updates - updatesBefore >= reports.Count() - reportsBefore - 1; }));
        // The user's disconnect: the stop steps once, no message.
        view->PromptDisconnect();
        EXPECT_TRUE(view->UserCancelled());
        EXPECT_FALSE(vm->Connected());
        EXPECT_FALSE(MainViewModel::Instance()->Remoting());
        EXPECT_FALSE(remoteItem->isVisible());
        EXPECT_FALSE(CoreTestControl::ViewSessionRunning());
        Spin(60ms);
        // Never more than one update a report.
        EXPECT_LE(updates, reports.Count());
        view->PromptDisconnect(); // a second one (sign-out) runs nothing again
        EXPECT_EQ(CountCalls("View_StopSession"), 1);
        EXPECT_TRUE(NoBoxFor(20ms));
    }
    QObject::disconnect(c);
    EXPECT_TRUE(CoreTestControl::ViewExists());
}

// The app bar's stream parts are made with the first stream, but after its
// start steps: made inside them (as the flag that wants them is set), they
// held back the status subscription, and the reports of that time never
// reached the figures. Made later, they show the figures the model holds.
TEST_F(RemoteViewShell, StreamPartsOfTheAppBarAreMadeAfterTheStartStepsAndShowTheFiguresAlreadyIn)
{
    ASSERT_EQ(Find(QStringLiteral("statsButton")), nullptr);
    bool madeDuringStart = true;
    auto started = QObject::connect(RemoteView::Instance(), &RemoteView::SessionStarted, [&] {
        madeDuringStart = Find(QStringLiteral("statsButton")) != nullptr || Find(QStringLiteral("sessionName")) != nullptr;
    });
    int updates = 0;
    auto counted = QObject::connect(StatusViewModel::Instance(), &StatusViewModel::MetricsUpdated, [&] { ++updates; });
    Stream();
    QObject::disconnect(started);
    EXPECT_FALSE(madeDuringStart);
    ASSERT_TRUE(SpinUntil([&] { return updates >= 2 && Find(QStringLiteral("appbarPing")) != nullptr; }));
    QObject::disconnect(counted);
    const QString ping = StatusViewModel::Instance()->PingValue() + QStringLiteral(" ms");
    EXPECT_EQ(Find(QStringLiteral("appbarPing"))->property("text").toString(), ping);
    EXPECT_TRUE(Find(QStringLiteral("statsButton"))->isVisible());
    EXPECT_TRUE(Find(QStringLiteral("sessionMenu"))->isVisible());
}

TEST_F(RemoteViewShell, EachDropStatusGivesItsBoxOnceAndPassingStatusesNone)
{
    struct Row {
        int32_t status;
        const char* box;
    };
    const Row rows[] = {
        {17, "Bạn vừa khởi động lại Cloud PC, vui lòng chờ ít phút."},
        {18, "Bạn vừa đổi đường truyền mạng, vui lòng chờ 5-10 giây trước khi kết nối lại."},
        {19, "Bạn đã hết tiền, vui lòng nạp thêm để tiếp tục."},
        {4, "Đã ngắt kết nối đến Cloud PC, vui lòng kết nối lại.\nMã lỗi: 10004 (host died).\n"},
        {-12007, "Đã ngắt kết nối đến Cloud PC, vui lòng kết nối lại.\nMã lỗi: D119 (network timeout).\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.status);
        Stream();
        CoreTestControl::EndSession(row.status);
        EXPECT_EQ(TakeBox(), QString::fromUtf8(row.box));
        EXPECT_FALSE(MainViewModel::Instance()->Remoting());
        EXPECT_TRUE(NoBoxFor(150ms)); // the loop's later passes explain nothing more
    }
    // Statuses that are not drops.
    Stream();
    for (int32_t status : {20, 2000, -3}) CoreTestControl::PushStatus(status, 2);
    Spin(300ms);
    EXPECT_TRUE(MainViewModel::Instance()->Remoting());
    EXPECT_TRUE(NoBoxFor(0ms));
}

TEST_F(RemoteViewShell, AfterTheUsersDisconnectOnlyTheExplainedStatusesStillSpeak)
{
    Stream();
    auto* view = RemoteView::Instance();
    view->PromptDisconnect();
    view->ClientStatusChanged(42, {});
    EXPECT_TRUE(NoBoxFor(50ms));
    view->ClientStatusChanged(19, {});
    EXPECT_EQ(TakeBox(), QStringLiteral("Bạn đã hết tiền, vui lòng nạp thêm để tiếp tục."));
    // Without the user's disconnect any other status speaks.
    Stream();
    view->ClientStatusChanged(42, {});
    EXPECT_EQ(TakeBox(), QStringLiteral("Đã ngắt kết nối đến Cloud PC, vui lòng kết nối lại.\nMã lỗi: 1002A.\n"));
}

TEST_F(RemoteViewShell, HotKeysAndZoomDuringAStream)
{
    Config::Display().ZoomLevel = 100;
    Stream();
    auto* status = StatusViewModel::Instance();
    struct Row {
        int32_t key;
        int zoom;
    };
    // plus, plus, minus, reset
    const Row rows[] = {{187, 102}, {187, 104}, {189, 102}, {48, 100}};
    for (const auto& row : rows) {
        ASSERT_TRUE(CoreTestControl::PressHotKey(row.key));
        ASSERT_TRUE(SpinUntil([&] { return Config::Display().ZoomLevel == row.zoom; })) << row.key;
        EXPECT_EQ(status->ZoomLevel(), row.zoom);
    }
    EXPECT_TRUE(SpinUntil([&] { return main->Notices()->TipText() == QStringLiteral("Zoom: 100%"); }));
    CoreTestControl::ClearCallLog();
    ASSERT_TRUE(CoreTestControl::PressHotKey(0xDEAD)); // right Ctrl twice
    EXPECT_TRUE(SpinUntil([] { return CountCalls("View_DetachInput") == 1; }));
    EXPECT_EQ(CountCalls("Sdk_SendRelease"), 1);
    ASSERT_TRUE(CoreTestControl::PressHotKey(35)); // End
    EXPECT_TRUE(SpinUntil([] { return CountCalls("Sdk_SendMessageText 14 ") == 1; }));
    const int overlay = Config::Display().OverlayMode;
    ASSERT_TRUE(CoreTestControl::PressHotKey(79)); // O
    EXPECT_TRUE(SpinUntil([&] { return Config::Display().OverlayMode == (overlay == 0 ? 1 : overlay == 1 ? 2 : 0); }));
    Config::Display().OverlayMode = overlay;
    Config::Display().ZoomLevel = 0;
}

// The stream's hot-key handler goes with its stop: a hot key pressed after
// it reaches the library's other subscribers but acts on nothing here, and
// the next stream has one handler again.
TEST_F(RemoteViewShell, AHotKeyAfterTheStopActsOnNothing)
{
    Config::Display().ZoomLevel = 100;
    auto* status = StatusViewModel::Instance();
    status->SetZoomLevel(100);
    int seen = 0;
    const int probe = CoreViewport::AddOnAppCommand([&seen](AppCommand) { ++seen; });
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Stream();
        // Not the user's own: nothing is muted by a cancel.
        RemoteView::Instance()->Disconnect();
        ASSERT_FALSE(MainViewModel::Instance()->Remoting());
        const int before = seen;
        ASSERT_TRUE(CoreTestControl::PressHotKey(187)); // plus
        ASSERT_TRUE(SpinUntil([&] { return seen == before + 1; }));
        EXPECT_EQ(Config::Display().ZoomLevel, 100);
        EXPECT_EQ(status->ZoomLevel(), 100);
    }
    // During a stream the same key acts once.
    Stream();
    ASSERT_TRUE(CoreTestControl::PressHotKey(187));
    ASSERT_TRUE(SpinUntil([] { return Config::Display().ZoomLevel == 102; }));
    Spin(20ms);
    EXPECT_EQ(Config::Display().ZoomLevel, 102);
    CoreViewport::RemoveOnAppCommand(probe);
    Config::Display().ZoomLevel = 0;
    status->SetZoomLevel(0);
}

class RemoteViewAlone : public ::testing::Test {
protected:
    static void SetUpTestSuite() { TestCa::Shared().TrustThroughEnvironment(); }
    Session session;
    void SetUp() override
    {
        session.SetUp();
        RemoteView::Instance()->SetViewReady(false);
        CoreTestControl::ClearCallLog();
    }
    void TearDown() override { session.TearDown(); }
    static std::string LastBox()
    {
        const auto boxes = CoreTestControl::Calls("Core_ShowMessageBox");
        return boxes.empty() ? std::string() : boxes.back();
    }
};

TEST_F(RemoteViewAlone, NoVideoViewFailsTheAttemptAfterItsLimit)
{
    auto task = session.Connect();
    ASSERT_TRUE(SpinUntil([&] { return task.isReady(); }));
    EXPECT_NE(LastBox().find("Mã lỗi: FFFA"), std::string::npos) << LastBox();
    EXPECT_EQ(CountCalls("View_StartSession"), 0);
    EXPECT_FALSE(RemoteViewModel::Instance()->Connected());
    EXPECT_FALSE(RemoteView::Instance()->Visible());
    EXPECT_EQ(CoreTestControl::HostState(), 0);
}

TEST_F(RemoteViewAlone, ADisconnectWhileWaitingForTheViewRunsNoStartStep)
{
    auto task = session.Connect();
    ASSERT_TRUE(SpinUntil([&] { return RemoteViewModel::Instance()->Connected(); }));
    EXPECT_TRUE(RemoteView::Instance()->Visible());
    RemoteView::Instance()->PromptDisconnect();
    ASSERT_TRUE(SpinUntil([&] { return task.isReady(); }));
    EXPECT_EQ(CountCalls("View_StartSession"), 0);
    EXPECT_EQ(CountCalls("Core_ShowMessageBox"), 0);
    EXPECT_FALSE(MainViewModel::Instance()->Remoting());

    // The next attempt clears the user's cancel: its failure speaks.
    CoreTestControl::SetNewAttemptResult(-6023);
    auto failing = session.Connect();
    ASSERT_TRUE(SpinUntil([&] { return failing.isReady(); }));
    EXPECT_NE(LastBox().find("do NAT đóng"), std::string::npos) << LastBox();
    EXPECT_NE(LastBox().find("E879 (nat/peer error)"), std::string::npos) << LastBox();
}

TEST_F(RemoteViewAlone, SignOutWhileConnectingCancelsTheAttemptWithoutAMessage)
{
    CoreTestControl::SetConnectionDelay(-1); // the host never answers
    auto task = session.Connect();
    ASSERT_TRUE(SpinUntil([] { return RemoteViewModel::Instance()->Connecting(); }));
    // The app bar's disconnect does nothing while connecting.
    RemoteView::Instance()->PromptDisconnect();
    EXPECT_TRUE(RemoteViewModel::Instance()->Connecting());
    RunSync(RemoteView::Instance()->EndByUser());
    ASSERT_TRUE(SpinUntil([&] { return task.isReady(); }));
    EXPECT_FALSE(RemoteView::Instance()->Visible());
    EXPECT_EQ(CountCalls("Core_ShowMessageBox"), 0);
}

TEST_F(RemoteViewAlone, ACancelAsTheHostConnectsStartsNoStream)
{
    // The video view is there: without the cancel the stream would start.
    RemoteView::Instance()->SetViewReady(true);
    CoreTestControl::HoldConnectionPoll(true);
    auto task = session.Connect();
    ASSERT_TRUE(SpinUntil([] { return CoreTestControl::PollHeld(); }));
    EXPECT_EQ(CoreTestControl::HostState(), 2); // the library has connected
    EXPECT_TRUE(RemoteViewModel::Instance()->Connecting());
    EXPECT_EQ(RemoteView::Instance()->AttemptState(), ConnectAttempt::State::Connecting);
    // The user's end (what sign-out awaits) lands now, then the poll goes on.
    auto end = RemoteView::Instance()->EndByUser();
    CoreTestControl::HoldConnectionPoll(false);
    ASSERT_TRUE(SpinUntil([&] { return end.isReady() && task.isReady(); }));
    EXPECT_EQ(RemoteView::Instance()->AttemptState(), ConnectAttempt::State::Idle);
    EXPECT_EQ(CountCalls("View_StartSession"), 0);
    EXPECT_EQ(CountCalls("Sdk_SendWakeup"), 0);
    EXPECT_GE(CountCalls("Sdk_Disconnect"), 1);
    EXPECT_EQ(CoreTestControl::HostState(), 0);
    EXPECT_FALSE(MainViewModel::Instance()->Remoting());
    EXPECT_FALSE(RemoteViewModel::Instance()->Connected());
    EXPECT_FALSE(RemoteView::Instance()->Visible());
    EXPECT_EQ(CountCalls("Core_ShowMessageBox"), 0);
    Spin(100ms);
    EXPECT_FALSE(MainViewModel::Instance()->Remoting());
    EXPECT_EQ(CoreRemote::JobsForTesting().StatusLoops, 0);
}

TEST_F(RemoteViewAlone, AnEndByTheUserWhileWaitingForTheViewIsFinal)
{
    RemoteView::SetTimingForTesting({5s, 20s}); // the end, not the limit, ends the wait
    auto task = session.Connect();
    ASSERT_TRUE(SpinUntil([] { return RemoteViewModel::Instance()->Connected(); }));
    EXPECT_EQ(RemoteView::Instance()->AttemptState(), ConnectAttempt::State::WaitingForView);
    auto end = RemoteView::Instance()->EndByUser();
    // The view comes after the end: nothing starts.
    RemoteView::Instance()->SetViewReady(true);
    ASSERT_TRUE(SpinUntil([&] { return end.isReady() && task.isReady(); }));
    EXPECT_EQ(CountCalls("View_StartSession"), 0);
    EXPECT_EQ(CountCalls("Core_ShowMessageBox"), 0);
    EXPECT_FALSE(RemoteViewModel::Instance()->Connected());
    EXPECT_EQ(CoreTestControl::HostState(), 0);
    RemoteView::Instance()->SetViewReady(false);
}

TEST(RemoteViewRules, DumpStatusErrorTexts)
{
    const std::pair<int32_t, const char*> rows[] = {
        {0, "10000"},          {17, "10011"},        {4, "10004 (host died)"},       {99, "10063 (host died)"},
        {2000, "107D0 (network timeout)"},          {-12007, "D119 (network timeout)"},
        {-3003, "F445 (socket error)"},             {-6105, "E827 (socket error)"},
        {-6023, "E879 (nat/peer error)"},           {-6024, "E878 (nat/peer error)"},
        {-70000, "FFFFEE90"},  {-6, "FFFA"},
    };
    for (const auto& [status, text] : rows) EXPECT_EQ(RemoteView::DumpStatusError(status), QString::fromUtf8(text));
}

TEST(RemoteViewRules, ZoomSteps)
{
    struct Row {
        int stored;
        int step;
        int expected;
    };
    const Row rows[] = {
        {0, 2, 0},     {0, -2, 0},    {0, 100, 0},    // stretched: nothing at all
        {150, 2, 150}, {80, -2, 80},  {84, -2, 82},   {82, -2, 80},
        {148, 2, 150}, {120, 100, 100}, {100, -2, 98},
    };
    auto* status = StatusViewModel::Instance();
    for (const auto& row : rows) {
        Config::Display().ZoomLevel = row.stored;
        status->SetZoomLevel(row.stored);
        RemoteView::Instance()->SetZoomLevel(row.step);
        EXPECT_EQ(Config::Display().ZoomLevel, row.expected) << row.stored << " " << row.step;
        EXPECT_EQ(status->ZoomLevel(), row.expected);
    }
    Config::Display().ZoomLevel = 0;
    status->SetZoomLevel(0);
}

TEST(RemoteViewRules, SubscribeKeepsTheLatestPairUntilTheControlGoes)
{
    auto* view = RemoteView::Instance();
    const int before = view->SubscriptionCount();
    int firstStart = 0, secondStart = 0, stops = 0;
    auto control = std::make_unique<QObject>();
    view->Subscribe(control.get(), [&] { ++firstStart; }, [&] { ++stops; });
    view->Subscribe(control.get(), [&] { ++secondStart; }, [&] { ++stops; });
    view->Subscribe(nullptr, [&] { ++firstStart; }, {});
    EXPECT_EQ(view->SubscriptionCount(), before + 1);
    view->StartSession();
    view->StopSession();
    EXPECT_EQ(firstStart, 0);
    EXPECT_EQ(secondStart, 1);
    EXPECT_EQ(stops, 1);
    control.reset();
    EXPECT_EQ(view->SubscriptionCount(), before);
    view->StartSession();
    view->StopSession();
    EXPECT_EQ(secondStart, 1);
    EXPECT_EQ(stops, 1);
    MainViewModel::Instance()->SetRemoting(false);
}

namespace {
// The stand-in library's video view: the window inside the viewport's host.
QWindow* VideoWindow()
{
    for (QWindow* w : QGuiApplication::allWindows())
        if (w->parent() && w->parent()->objectName() == QStringLiteral("videoHost") && w->isVisible()) return w;
    return nullptr;
}
} // namespace

TEST_F(RemoteViewShell, TheKeyboardFollowsTheStreamSoHotKeysWorkAfterEnteringFullScreen)
{
    const int overlay = Config::Display().OverlayMode;
    Stream();
    QWindow* video = nullptr;
    ASSERT_TRUE(SpinUntil([&] { return (video = VideoWindow()) != nullptr; }));
    ASSERT_TRUE(SpinUntil([&] { return QGuiApplication::focusWindow() == video; }));

    // Full screen from the app bar's button; the window system then hands
    // the keyboard to the main window, as a window manager does.
    // The app bar lays its stream buttons out before the next frame.
    QQuickItem* toggle = nullptr;
    ASSERT_TRUE(SpinUntil([&] { return (toggle = Find(QStringLiteral("fullscreenToggle"))) != nullptr; }));
    ASSERT_TRUE(SpinUntil([&] {
        return QRectF(QPointF(), Window()->size()).contains(toggle->mapRectToScene(QRectF(0, 0, toggle->width(), toggle->height())));
    }));
    Click(toggle);
    ASSERT_TRUE(SpinUntil([] { return MainViewModel::Instance()->WindowFullscreen(); }));
    Window()->requestActivate();
    ASSERT_TRUE(SpinUntil([&] { return QGuiApplication::focusWindow() == video; }))
        << "keyboard left with " << (QGuiApplication::focusWindow() ? QGuiApplication::focusWindow()->objectName().toStdString() : "none");

    // The hot keys typed now reach the stream: the overlay, then full screen.
    QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_O, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(SpinUntil([&] { return Config::Display().OverlayMode == (overlay == 0 ? 1 : overlay == 1 ? 2 : 0); }));
    QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_F, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(SpinUntil([] { return !MainViewModel::Instance()->WindowFullscreen(); }));
    Window()->requestActivate();
    EXPECT_TRUE(SpinUntil([&] { return QGuiApplication::focusWindow() == video; }));

    // Ctrl+Alt+F from the keyboard enters full screen again, and leaves it.
    QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_F, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(SpinUntil([] { return MainViewModel::Instance()->WindowFullscreen(); }));
    Window()->requestActivate();
    ASSERT_TRUE(SpinUntil([&] { return QGuiApplication::focusWindow() == video; }));
    QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_F, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(SpinUntil([] { return !MainViewModel::Instance()->WindowFullscreen(); }));
    Config::Display().OverlayMode = overlay;
}

TEST_F(RemoteViewShell, AnOpenOverlayMenuKeepsTheKeyboardWhenAFloatingLayerShowsAsItOpens)
{
    // The offscreen platform activates every window it shows, the toast's
    // layer too: that activation is handed back to the stream.
    if (QGuiApplication::platformName() != QStringLiteral("offscreen"))
        GTEST_SKIP() << "needs a platform that activates the layers it shows";
    struct RestoreMode {
        int mode = Config::Display().OverlayMode;
        ~RestoreMode() { Config::Display().OverlayMode = mode; }
    } restoreMode;
    Config::Display().OverlayMode = 1; // normal: the menu button shows
    Stream();
    QWindow* video = nullptr;
    ASSERT_TRUE(SpinUntil([&] { return (video = VideoWindow()) != nullptr; }));
    ASSERT_TRUE(SpinUntil([&] { return QGuiApplication::focusWindow() == video; }));
    QTest::keyClick(video, Qt::Key_F, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_TRUE(SpinUntil([] { return MainViewModel::Instance()->WindowFullscreen(); }));
    QQuickWindow* overlay = nullptr;
    ASSERT_TRUE(SpinUntil([&] { return (overlay = FindTopLevel(QStringLiteral("xOverlay"))) != nullptr; }));
    // The overlay's own showing was handed back: the stream has the keyboard.
    ASSERT_TRUE(SpinUntil([&] { return QGuiApplication::focusWindow() == video; }));
    QQuickItem* button = Find(QStringLiteral("xButton"), overlay);
    ASSERT_TRUE(button && button->isVisible());
    ASSERT_EQ(FindTopLevel(QStringLiteral("toastLayer")), nullptr);

    // Set once every hand-back that the toast layer's activation asked for
    // has run (queued behind them); the connection goes with this frame.
    bool handedBack = false;
    QObject frame;
    QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, &frame, [&](QWindow* w) {
        if (w && w->objectName() == QStringLiteral("toastLayer"))
            QMetaObject::invokeMethod(&frame, [&] { handedBack = true; }, Qt::QueuedConnection);
    });
    // In one turn: a toast shows as the user opens the menu.
    main->ShowToast(QStringLiteral("Nạp tiền"), QStringLiteral("Phiên của bạn sắp hết thời gian."), 5000);
    Click(button);
    QQuickWindow* menu = FindTopLevel(QStringLiteral("overlayMenu"));
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(SpinUntil([&] { return handedBack; }));
    QCoreApplication::processEvents(); // an activation the hand-back asked for

    // The menu still reads its keys: Escape closes it, and the keyboard goes
    // back to the stream.
    EXPECT_EQ(QGuiApplication::focusWindow(), menu)
        << "keyboard with " << (QGuiApplication::focusWindow() ? QGuiApplication::focusWindow()->objectName().toStdString() : "none");
    QTest::keyClick(menu, Qt::Key_Escape);
    EXPECT_TRUE(SpinUntil([] { return FindTopLevel(QStringLiteral("overlayMenu")) == nullptr; }));
    EXPECT_TRUE(SpinUntil([&] { return QGuiApplication::focusWindow() == video; }));

    main->Notices()->hideToast();
    QTest::keyClick(video, Qt::Key_F, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(SpinUntil([] { return !MainViewModel::Instance()->WindowFullscreen(); }));
}

TEST_F(RemoteViewShell, TheWindowIsRestyledAfterTheWorkPendingWhenAStreamStops)
{
    Stream();
    CoreTestControl::ClearCallLog();
    RemoteView::Instance()->Disconnect();
    // Work posted after the stop, at the ordinary priority, still runs before
    // the restyle and the input reset.
    int resetsWhenLaterWorkRan = -1;
    QMetaObject::invokeMethod(
        main.get(), [&] { resetsWhenLaterWorkRan = CountCalls("Window_ResetInputMac"); }, Qt::QueuedConnection);
    EXPECT_TRUE(SpinUntil([] { return CountCalls("Window_ResetInputMac") == 1; }));
    EXPECT_EQ(resetsWhenLaterWorkRan, 0);
    const auto lines = CoreTestControl::CallLines();
    const auto style = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("Window_StyleMac", 0) == 0; });
    const auto reset = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("Window_ResetInputMac", 0) == 0; });
    ASSERT_NE(style, lines.end());
    EXPECT_LT(style, reset);
}
