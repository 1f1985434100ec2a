// The home screen, the network popup and the game search as QML on the real
// main window, against the real client on the loopback service, real ICMP
// echo to 127.0.0.1 and the STUN fixtures. Items are found by objectName and
// driven by mouse and keys.

#include "ShellFixture.h"
#include "ItemSearch.h"

#include "CoroTest.h"
#include "StunServer.h"
#include "TestHttpServer.h"
#include "TestSseStream.h"

#include "Core/AppConfig.h"
#include "Client/Client.h"
#include "Net/NetworkUtil.h"
#include "ViewModels/HomeViewModel.h"
#include "Views/HomeHost.h"

#include <QMutex>

#include <deque>
#include <thread>

using namespace HDS::Client;
using namespace HDS::Client::Views;
using namespace HDS::Test;
using namespace std::chrono_literals;
using ViewModels::HomeViewModel;

namespace {

// A body like this makes the home show the session screen, while the empty body served by default
// leads to the rental screen. The id 5 is checked again in the content host test.
const std::string kSession = R"({"id":5,"name":"PC 5","type":null,"usage":{"totalCost":1,"useSeconds":2,"remaining":3}})";
// The percentage has a fraction: 12.7 has to appear as "Nạp +12%" on the top-up button, cut down
// and not rounded to 13.
const std::string kTopup =
    R"({"bank_bin":"970","bank_name":"B","account_id":"1","account_name":"A","payment_ref":"R",)"
    R"("promotion":{"id":1,"name":"P","description":"D","percent":12.7,"start_time":"2024-01-01T00:00:00Z","end_time":"2030-01-01T00:00:00Z"}})";
// The three rows serve different checks: "dota" matches just the first, the second has markup in
// its name and no platform, and a single blank lists them all. The tests compare the names in this
// order, so a reordered list breaks them.
const std::string kGames = R"([{"id":1,"name":"DOTA 2","platform":"Steam","viethoa":"0"},)"
                           R"({"id":2,"name":"<b>x</b>","platform":"","viethoa":"1"},)"
                           R"({"id":3,"name":"Stardew Valley","platform":"Steam","viethoa":"1"}])";

// Events of the service's event stream, sent when the test asks.
class EventFeed {
public:
    // Pieces queue up in the order they are pushed. The lock lets a test add one while the stream
    // callback is taking another.
    void Push(std::string piece)
    {
        QMutexLocker lock(&m_mutex);
        m_pieces.push_back(std::move(piece));
    }
    // Hands over at most one piece per call, oldest first. With nothing queued it leaves `piece`
    // as it was and still returns true, since the result says whether the stream goes on and not
    // whether there was data.
    bool Next(std::string& piece)
    {
        {
            // The inner block releases the lock before the sleep below. Sleeping with it held
            // would make Push wait up to 20 ms.
            QMutexLocker lock(&m_mutex);
            if (!m_pieces.empty()) {
                piece = std::move(m_pieces.front());
                m_pieces.pop_front();
                return true;
            }
        }
        // Paces a caller that asks again at once, so an idle stream does not spin. A pushed event
        // may wait about 20 ms for the next call.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return true; // the stream stays open
    }

private:
    QMutex m_mutex;
    std::deque<std::string> m_pieces;
};

// Runs the whole program screen against loopback services. SetUp puts the settings, timings and
// routes in place before the shell starts, a test signs in through SignInToHome and then looks
// items up by name, and TearDown ends what runs before it clears the overrides. Screens are
// rebuilt along the way, so items and view models are best looked up again after each change.
class HomeScreen : public ShellFixture {
protected:
    // As a member it lives until after TearDown, so the sign-out there still gets an answer.
    TestHttpServer server;
    // The two servers sit on different loopback addresses because the NAT type is told by
    // comparing what two destinations report.
    StunServer stunA{StunServer::Behaviour::Cone, QStringLiteral("127.0.0.1")};
    StunServer stunB{StunServer::Behaviour::Cone, QStringLiteral("127.0.0.2")};
    // Shared with the event route, which keeps its own reference, so the queue exists as long as
    // either side can use it.
    std::shared_ptr<EventFeed> events = std::make_shared<EventFeed>();

    void SetUp() override
    {
        // The service and the ping host are both 127.0.0.1. That is why the tests expect one ping
        // worker even when both links are measured.
        AppConfig::SetDataForTesting({{"server", QString::fromStdString(server.Url(""))}, {"ping_host", QStringLiteral("127.0.0.1")}});
        // Process-wide settings: TearDown passes a default value to the same call so that these
        // short times do not reach the next test.
        Client::Client::Durations d;
        d.signIn = 1500ms;
        d.signOut = 300ms;
        d.ping = 300ms;
        d.sseInitialRetry = 30ms;
        d.sseMaxRetry = 50ms;
        Client::Client::SetDurationsForTesting(d);
        NetworkUtil::Timing t;
        t.pingTimeout = 300ms;
        t.pingInterval = 50ms;
        // Has to outlast the 600 ms by which the chip test's late servers delay their answers. A
        // shorter limit would end the probe before the answer it waits for.
        t.stunProbeTimeout = 1000ms;
        NetworkUtil::SetTimingForTesting(t);
        UseStun(stunA, stunB);

        server.Route("POST", "/api/client/auth", [](const TestHttpRequest&, TestHttpReply& r) {
            r.SetCookie("sid=session-1; Path=/");
            r.AddHeader("Content-Type", "application/json");
            r.body = R"({"account":{"id":7,"name":"tester","balance":250000},"inSession":false})";
        });
        // The route captures this copy of the pointer and not the fixture itself.
        auto feed = events;
        // The body is pulled piece by piece through the callback instead of being sent at once, so
        // a test can push an event long after the connection was made.
        server.Route("GET", "/api/client/sse", [feed](const TestHttpRequest&, TestHttpReply& r) {
            r.AddHeader("Content-Type", "text/event-stream");
            r.stream = [feed](std::string& piece) { return feed->Next(piece); };
        });
        Serve("/api/client/topup", 200, kTopup);
        // Success with an empty body means no session, so a plain sign-in lands on the rental
        // screen.
        Serve("/api/client/session", 200, "");
        Serve("/api/public/game-list", 200, kGames);
        ShellFixture::SetUp();
        NetworkUtil::SetResolver([](const QString& host, std::function<void(QList<IpAddress>)> done) {
            if (host == QStringLiteral("stun-a.test")) done({IpAddress("127.0.0.1")});
            else if (host == QStringLiteral("stun-b.test")) done({IpAddress("127.0.0.2")});
            else if (const auto a = IpAddress::Parse(host)) done({*a});
            else done({});
        });
        // Comes last, so a test that registers a screen or popup of its own replaces the built-in
        // one.
        RegisterBuiltInViews();
    }

    // The order matters: popups and the stream end first, then the sign-out runs while the server
    // still answers, then the shell goes down. The network helper stops after the screens that use
    // it, and the overrides are cleared at the very end.
    void TearDown() override
    {
        PopupWindow::CloseAll();
        MainViewModel::Instance()->SetRemoting(false);
        MainViewModel::Instance()->SetLogged(false);
        RunSync(Client::Client::SignOut());
        ShellFixture::TearDown();
        NetworkUtil::Stop();
        // A worker left here would go on pinging into the next test and upset its worker counts.
        EXPECT_EQ(NetworkUtil::RunningPingWorkers(), 0);
        // From here on, empty or default arguments take the test overrides away again.
        NetworkUtil::SetStunServersForTesting(std::nullopt);
        NetworkUtil::SetResolver({});
        NetworkUtil::SetTimingForTesting({});
        Client::Client::SetClockForTesting({});
        Client::Client::SetDurationsForTesting({});
        AppConfig::SetDataForTesting({});
    }

    static void UseStun(const StunServer& a, const StunServer& b)
    {
        NetworkUtil::SetStunServersForTesting(std::make_pair(NetworkUtil::StunServer{QStringLiteral("stun-a.test"), a.Port()},
                                                             NetworkUtil::StunServer{QStringLiteral("stun-b.test"), b.Port()}));
    }

    // Calling it again for a path changes what later requests get, which is how a test turns a
    // failure into a success. Status, body and delay are copied into the route, so the caller's
    // values need not outlive the call.
    void Serve(const std::string& path, int status, std::string body, std::chrono::milliseconds delay = 0ms)
    {
        server.Route("GET", path, [status, body, delay](const TestHttpRequest&, TestHttpReply& r) {
            r.status = status;
            r.AddHeader("Content-Type", "application/json");
            r.body = body;
            r.delay = delay;
        });
    }

    // Signs in through the client and hands the account to the root view, as
    // the sign-in screen does; waits for the home screen.
    void SignInToHome()
    {
        const auto result = RunSync(Client::Client::SignIn(QStringLiteral("u"), QStringLiteral("p")));
        // A failed ASSERT leaves this helper and not the calling test; the message of the refused
        // sign-in is printed with it.
        ASSERT_NE(result.account, nullptr) << result.message.toStdString();
        MainViewModel::Instance()->SignIn(result.account);
        ASSERT_TRUE(SpinUntil([&] { return CurrentScreen() && CurrentScreen()->objectName() == QStringLiteral("homeView"); }));
    }

    // Null when no screen is up or the current one is not the home. The view model belongs to the
    // screen, so a pointer kept across a rebuild or a sign-out no longer refers to the home on
    // display.
    HomeViewModel* HomeVm() const
    {
        return CurrentScreen() ? CurrentScreen()->findChild<HomeViewModel*>(QStringLiteral("homeViewModel")) : nullptr;
    }

    // Goes through the host's `item` property, so an empty host and a missing host both give null.
    QQuickItem* Hosted() const
    {
        auto* host = Find(QStringLiteral("contentHost"));
        return host ? host->property("item").value<QQuickItem*>() : nullptr;
    }

    // An empty name stands for nothing hosted, which lets the waits poll it while the host is
    // being rebuilt.
    QString HostedName() const { return Hosted() ? Hosted()->objectName() : QString(); }

    // The keys go to the window and from there to the item with the focus, so a test first waits
    // until the search box has it.
    static void Type(QWindow* window, const char* text)
    {
        for (const char* c = text; *c; ++c) QTest::keyClick(window, *c);
    }

    static QString Text(QQuickItem* item) { return item ? item->property("text").toString() : QStringLiteral("<none>"); }
};

TEST_F(HomeScreen, ContentHostBuildsTheRegisteredScreensAndStepsAsideDuringAStream)
{
    // Without the rental and session screens: their placeholders.
    ViewRegistry::RegisterScreen(ViewRegistry::Screen::Rental, QUrl());
    // An empty URL takes the built-in screen away, and the host falls back to its placeholder.
    ViewRegistry::RegisterScreen(ViewRegistry::Screen::Session, QUrl());
    SignInToHome();
    ASSERT_TRUE(SpinUntil([&] { return HostedName() == QStringLiteral("RentalPlaceholder"); }));

    ViewRegistry::RegisterScreen(ViewRegistry::Screen::Rental, TestScreen(QStringLiteral("RentalTest")));
    // The required property makes the QML fail to load unless the host hands the session over when
    // it creates the item.
    ViewRegistry::RegisterScreen(ViewRegistry::Screen::Session,
                                 WriteQml(QStringLiteral("SessionTest.qml"),
                                          QStringLiteral("import QtQuick\nItem {\nobjectName: \"SessionTest\"\n"
                                                         "required property var session\n}\n")));
    // A registration rebuilds the root view's screen: a new home, a new content.
    ASSERT_TRUE(SpinUntil([&] { return HostedName() == QStringLiteral("RentalTest"); }));
    // Looked up after the rebuild, so this is the new home's view model. The next check shows that
    // HomeHost moved on to it too.
    EXPECT_EQ(HomeVm()->GetContentKind(), HomeViewModel::ContentKind::Rental);
    EXPECT_EQ(HomeHost::Instance(), HomeVm());

    // The route changes first, because Reload reads the session again and swaps the screen by what
    // it gets.
    Serve("/api/client/session", 200, kSession);
    HomeHost::Instance()->Reload();
    ASSERT_TRUE(SpinUntil([&] { return HostedName() == QStringLiteral("SessionTest"); }));
    const auto session = Hosted()->property("session").value<std::shared_ptr<Models::Session>>();
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->id(), 5);
    // Compares the pointers: the hosted screen gets the same object that the view model holds, not
    // an equal copy.
    EXPECT_EQ(session, HomeVm()->CurrentSession());

    // A stream empties the host and stops the home's ping; its end builds a new screen.
    QPointer<QQuickItem> before = Hosted();
    // Without a running worker first, the wait for zero below would pass even if the stream
    // stopped nothing.
    ASSERT_TRUE(SpinUntil([] { return NetworkUtil::RunningPingWorkers() == 1; }));
    MainViewModel::Instance()->SetRemoting(true);
    // Checked without a wait: the host is empty by the time SetRemoting returns. The worker needs
    // a moment to end, so its count is polled.
    EXPECT_EQ(Hosted(), nullptr);
    EXPECT_TRUE(SpinUntil([] { return NetworkUtil::RunningPingWorkers() == 0; }));
    MainViewModel::Instance()->SetRemoting(false);
    ASSERT_TRUE(SpinUntil([&] { return HostedName() == QStringLiteral("SessionTest"); }));
    // Holds whether the old item is still alive or was deleted, since the QPointer turns null in
    // the second case.
    EXPECT_NE(Hosted(), before.data());
    EXPECT_EQ(NetworkUtil::RunningPingWorkers(), 1);

    // A session handed over by a hosted screen.
    HomeHost::Instance()->SetTip(QStringLiteral("Đang xếp hàng"));
    EXPECT_EQ(Text(Find(QStringLiteral("homeTipText"))), QStringLiteral("Đang xếp hàng"));

    // Signed out: the home is gone (the root view deletes it once the sign-in
    // screen is up), and with it the host and the ping.
    MainViewModel::Instance()->SetLogged(false);
    // Waits for the next screen to be up before asking for the host, because the old home is
    // deleted after that.
    ASSERT_TRUE(SpinUntil([&] { return CurrentScreen() && CurrentScreen()->objectName() != QStringLiteral("homeView"); }));
    EXPECT_TRUE(SpinUntil([] { return HomeHost::Instance() == nullptr; }));
    EXPECT_TRUE(SpinUntil([] { return NetworkUtil::RunningPingWorkers() == 0; }));
}

TEST_F(HomeScreen, TheChipStaysDisabledUntilTheNatAnswerAndTheButtonsTakeNoFocus)
{
    // The 600 ms delay opens a window in which the home is up but the NAT type is still unknown.
    // The disabled state can be seen only there.
    StunServer lateA(StunServer::Behaviour::Late, QStringLiteral("127.0.0.1"), 600ms);
    StunServer lateB(StunServer::Behaviour::Late, QStringLiteral("127.0.0.2"), 600ms);
    // Has to come before the sign-in, since the home starts its NAT check when it loads.
    UseStun(lateA, lateB);
    SignInToHome();
    auto* chip = Find(QStringLiteral("checkConn"));
    ASSERT_NE(chip, nullptr);
    EXPECT_FALSE(chip->isEnabled());
    // The click lands on a disabled item, and the short spin gives a wrongly opened popup time to
    // appear.
    Click(chip);
    Spin(50ms);
    EXPECT_EQ(PopupWindow::Find(QStringLiteral("NetworkPopup")), nullptr);
    EXPECT_EQ(Text(Find(QStringLiteral("natText"))), QStringLiteral("NAT"));
    EXPECT_TRUE(Find(QStringLiteral("natWarningIcon"))->isVisible());

    ASSERT_TRUE(SpinUntil([&] { return chip->isEnabled(); }));
    EXPECT_TRUE(Find(QStringLiteral("natOpenIcon"))->isVisible());
    EXPECT_FALSE(Find(QStringLiteral("natWarningIcon"))->isVisible());
    EXPECT_EQ(Find(QStringLiteral("natText"))->property("color").value<QColor>(), HomeViewModel::LightSkyBlue);
    // Loopback answers in well under 10 ms (often "0 ms"): the dot turns green.
    auto* dot = Find(QStringLiteral("pingDot"));
    ASSERT_TRUE(SpinUntil([&] { return dot->property("color").value<QColor>() == HomeViewModel::LimeGreen; }));

    // With no focus policy and no tab stop, neither a click nor the Tab key moves the keyboard
    // focus to these buttons.
    for (const char* name : {"checkConn", "topupButton", "searchButton"}) {
        auto* button = Find(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        EXPECT_EQ(button->property("focusPolicy").toInt(), int(Qt::NoFocus)) << name;
        EXPECT_FALSE(button->activeFocusOnTab()) << name;
    }
    // The top-up popup is registered: its button opens it.
    EXPECT_TRUE(Find(QStringLiteral("topupButton"))->isEnabled());
    EXPECT_TRUE(Find(QStringLiteral("searchButton"))->isEnabled());
}

TEST_F(HomeScreen, WithAccessExpiredTopupAndSearchOpenNothing)
{
    ViewRegistry::RegisterPopup(QStringLiteral("TopupView"), TestPopup(QStringLiteral("Topup"), QStringLiteral("Nạp tiền")));
    SignInToHome();
    auto* topup = Find(QStringLiteral("topupButton"));
    ASSERT_TRUE(SpinUntil([&] { return topup->isEnabled(); }));
    // Computed once, so the client's clock stands still one hour ahead, past the life of the
    // access that the sign-in gave.
    const auto later = std::chrono::steady_clock::now() + 1h;
    Client::Client::SetClockForTesting([later] { return later; });
    Click(topup);
    Click(Find(QStringLiteral("searchButton")));
    EXPECT_EQ(PopupWindow::Find(QStringLiteral("TopupView")), nullptr);
    EXPECT_EQ(PopupWindow::Find(QStringLiteral("AppsView")), nullptr);
    // The expired access signs the user out.
    EXPECT_TRUE(SpinUntil([] { return !MainViewModel::Instance()->Logged(); }));
    // Puts the real clock back before TearDown signs out.
    Client::Client::SetClockForTesting({});
}

TEST_F(HomeScreen, GameSearchShowsLoadingFailureNotesAndResults)
{
    // The 200 ms delay keeps the loading state up long enough for the checks below. The error
    // status then leads to the failure state.
    Serve("/api/public/game-list", 500, "{}", 200ms);
    SignInToHome();
    Click(Find(QStringLiteral("searchButton")));
    QQuickWindow* popup = PopupWindow::Find(QStringLiteral("AppsView"));
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
    EXPECT_EQ(popup->title(), QStringLiteral("Tìm Game/App được tải trước"));
    EXPECT_EQ(popup->modality(), Qt::WindowModal);
    auto* ring = Find(QStringLiteral("loader"), popup);
    auto* box = Find(QStringLiteral("searchBox"), popup);
    auto* notes = Find(QStringLiteral("notes"), popup);
    auto* results = Find(QStringLiteral("results"), popup);
    auto* failure = Find(QStringLiteral("failure"), popup);
    // Loading: the ring spins, the field is hidden, the notes show.
    EXPECT_TRUE(ring->isVisible());
    EXPECT_TRUE(ring->property("indeterminate").toBool());
    EXPECT_FALSE(box->isVisible());
    EXPECT_TRUE(notes->isVisible());
    EXPECT_FALSE(failure->isVisible());

    // The read fails: the ring stops, the message and "Thử lại" show.
    ASSERT_TRUE(SpinUntil([&] { return failure->isVisible(); }));
    EXPECT_FALSE(ring->isVisible());
    EXPECT_FALSE(box->isVisible());
    EXPECT_FALSE(notes->isVisible());
    EXPECT_EQ(Text(Find(QStringLiteral("failureText"), popup)), QStringLiteral("Không tải được dữ liệu từ máy chủ, vui lòng thử lại."));
    // The good reply has to be in place before the click, or the retry would read the error again.
    Serve("/api/public/game-list", 200, kGames);
    Click(Find(QStringLiteral("retryButton"), popup));
    EXPECT_TRUE(ring->isVisible());
    EXPECT_FALSE(failure->isVisible());

    // Loaded: the field shows with the keyboard focus, the notes stay.
    ASSERT_TRUE(SpinUntil([&] { return box->isVisible(); }));
    EXPECT_FALSE(ring->isVisible());
    EXPECT_TRUE(notes->isVisible());
    EXPECT_FALSE(results->isVisible());
    // Showing the field and focusing it are separate steps. Typing before the focus has arrived
    // would lose the keys.
    ASSERT_TRUE(SpinUntil([&] { return box->hasActiveFocus(); }));

    auto* list = Find(QStringLiteral("gameList"), popup);
    // Reads the names from the rows the list really built and not from the model, so it also
    // checks the delegates.
    const auto names = [&] {
        QStringList out;
        // Makes the list build its rows now. Without it a row changed by the last search may not
        // exist yet and would read as "<no row>".
        QMetaObject::invokeMethod(list, "forceLayout");
        const int count = list->property("count").toInt();
        for (int i = 0; i < count; ++i) {
            QQuickItem* row = nullptr;
            QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row), Q_ARG(int, i));
            auto* name = row ? row->findChild<QQuickItem*>(QStringLiteral("gameName")) : nullptr;
            out << (name ? Text(name) : QStringLiteral("<no row>"));
            if (name) {
                // The value 0 is plain text, so "<b>x</b>" appears with its tags and not in bold.
                EXPECT_EQ(name->property("textFormat").toInt(), 0); // shown as typed
            }
        }
        return out;
    };
    Type(popup, "dota");
    EXPECT_EQ(box->property("text").toString(), QStringLiteral("dota"));
    EXPECT_TRUE(results->isVisible());
    EXPECT_FALSE(notes->isVisible());
    EXPECT_EQ(names(), QStringList{"DOTA 2"});

    // A single blank counts as a search and lists everything, unlike the empty text at the end,
    // which brings the notes back.
    box->setProperty("text", QStringLiteral(" "));
    EXPECT_EQ(names(), (QStringList{"DOTA 2", "<b>x</b>", "Stardew Valley"}));
    box->setProperty("text", QStringLiteral("zzzzzzzzzzzz"));
    // No match still shows the result view, with zero rows, so the user can tell it from not
    // having searched.
    EXPECT_TRUE(results->isVisible());
    EXPECT_EQ(names(), QStringList{});
    box->setProperty("text", QString());
    EXPECT_TRUE(notes->isVisible());
    EXPECT_FALSE(results->isVisible());
}

TEST_F(HomeScreen, ClosingTheGameSearchDuringTheReadCancelsItAndReopeningStartsAgain)
{
    // Three seconds are far longer than the steps up to the close, so the popup closes while the
    // reply is still pending.
    Serve("/api/public/game-list", 200, kGames, 3000ms);
    SignInToHome();
    Click(Find(QStringLiteral("searchButton")));
    QQuickWindow* popup = PopupWindow::Find(QStringLiteral("AppsView"));
    ASSERT_NE(popup, nullptr);
    // Closing before the request has reached the server would cancel nothing and would upset the
    // count of two below.
    ASSERT_TRUE(SpinUntil([&] { return server.CountRequests("/api/public/game-list") == 1; }));
    popup->close();
    EXPECT_EQ(PopupWindow::Find(QStringLiteral("AppsView")), nullptr);

    Serve("/api/public/game-list", 200, kGames);
    Click(Find(QStringLiteral("searchButton")));
    popup = PopupWindow::Find(QStringLiteral("AppsView"));
    ASSERT_NE(popup, nullptr);
    auto* box = Find(QStringLiteral("searchBox"), popup);
    ASSERT_TRUE(SpinUntil([&] { return box->isVisible(); }));
    EXPECT_TRUE(box->property("text").toString().isEmpty());
    // One read per opening: the second popup neither waits for the cancelled read nor reuses it.
    EXPECT_EQ(server.CountRequests("/api/public/game-list"), 2);
}

// The whole road by hand: sign in, the home with its bonus and chip, the
// network popup, the game search, a broadcast, and a second sign-in with a
// session.
TEST_F(HomeScreen, FlowFromSignInThroughThePopupsAndABroadcastToASession)
{
    // Without registered screens the host shows placeholders, whose names tell rental from session
    // later in the flow.
    ViewRegistry::RegisterScreen(ViewRegistry::Screen::Rental, QUrl());
    ViewRegistry::RegisterScreen(ViewRegistry::Screen::Session, QUrl());
    SignInToHome();
    auto* vm = HomeVm();
    ASSERT_NE(vm, nullptr);
    ASSERT_TRUE(SpinUntil([&] { return HostedName() == QStringLiteral("RentalPlaceholder"); }));
    ASSERT_TRUE(SpinUntil([&] { return Text(Find(QStringLiteral("topupText"))) == QStringLiteral("Nạp +12%"); }));
    auto* chip = Find(QStringLiteral("checkConn"));
    ASSERT_TRUE(SpinUntil([&] { return chip->isEnabled(); }));
    Shot(Window(), "home");

    // The network popup: NAT and both links; closing it leaves the home's ping.
    Click(chip);
    QQuickWindow* network = PopupWindow::Find(QStringLiteral("NetworkPopup"));
    ASSERT_NE(network, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(network));
    EXPECT_EQ(network->title(), QStringLiteral("Trạng thái kết nối"));
    EXPECT_EQ(network->modality(), Qt::WindowModal);
    ASSERT_TRUE(SpinUntil([&] { return Text(Find(QStringLiteral("natTypeInfo"), network)) == QStringLiteral("NAT: Cone"); }));
    EXPECT_EQ(Text(Find(QStringLiteral("connectionInfo"), network)),
              QStringLiteral("Mạng của bạn sẵn sàng cho kết nối ngang hàng (P2P) đến Cloud PC."));
    // Both labels end in " ms" only after a first report has come for each link.
    ASSERT_TRUE(SpinUntil([&] {
        return Text(Find(QStringLiteral("serverPing"), network)).endsWith(QStringLiteral(" ms"))
               && Text(Find(QStringLiteral("hostPing"), network)).endsWith(QStringLiteral(" ms"));
    }));
    Shot(network, "network-popup");
    EXPECT_EQ(NetworkUtil::RunningPingWorkers(), 1); // server and ping host are both 127.0.0.1
    network->close();
    // Two ping intervals of 50 ms, enough for a worker wrongly stopped by the close to be gone.
    Spin(100ms);
    EXPECT_EQ(NetworkUtil::RunningPingWorkers(), 1);
    // Plants a failed ping, shown as "999 ms". When that text goes away, a real report has reached
    // the home after the popup closed.
    vm->ApplyPing(-1);
    EXPECT_EQ(Text(Find(QStringLiteral("pingText"))), QStringLiteral("999 ms"));
    ASSERT_TRUE(SpinUntil([&] { return Text(Find(QStringLiteral("pingText"))) != QStringLiteral("999 ms"); }));

    // The game search lists what "dota" finds.
    Click(Find(QStringLiteral("searchButton")));
    QQuickWindow* apps = PopupWindow::Find(QStringLiteral("AppsView"));
    ASSERT_NE(apps, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(apps));
    auto* box = Find(QStringLiteral("searchBox"), apps);
    ASSERT_TRUE(SpinUntil([&] { return box->isVisible() && box->hasActiveFocus(); }));
    Type(apps, "dota");
    auto* list = Find(QStringLiteral("gameList"), apps);
    ASSERT_TRUE(SpinUntil([&] { return list->property("count").toInt() == 1; }));
    Shot(apps, "game-search");
    apps->close();

    // The top-up button opens the program's own top-up popup, modal, whose
    // code comes from the service's details.
    Click(Find(QStringLiteral("topupButton")));
    QQuickWindow* topup = nullptr;
    ASSERT_TRUE(SpinUntil([&] { return (topup = PopupWindow::Find(QStringLiteral("TopupView"))) != nullptr; }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(topup));
    EXPECT_EQ(topup->modality(), Qt::WindowModal);
    auto* code = Find(QStringLiteral("topupQrCode"), topup);
    ASSERT_NE(code, nullptr);
    ASSERT_TRUE(SpinUntil([&] { return code->isVisible() && !code->property("text").toString().isEmpty(); }));
    topup->close();
    ASSERT_TRUE(SpinUntil([] { return PopupWindow::Find(QStringLiteral("TopupView")) == nullptr; }));

    // A broadcast of the event stream shows its box, as plain text; OK closes it.
    events->Push(TestSseStream().Event("broadcast", R"({"title":"<b>Bảo trì</b>","message":"22:00"})").Text());
    // Found by its text: under load another box (a slow read's, say) may be
    // up too, and that one is named if the broadcast's never shows.
    const QString broadcast = QStringLiteral("<b>Bảo trì</b>\n----------\n\n22:00");
    // Skips other top-level windows, hidden boxes and boxes with another text, and gives null when
    // none is left.
    const auto boxWith = [&](const QString& text) -> QQuickWindow* {
        for (QWindow* w : QGuiApplication::topLevelWindows()) {
            auto* q = qobject_cast<QQuickWindow*>(w);
            if (q && w->objectName() == QStringLiteral("MessageBoxWindow") && w->isVisible() &&
                Text(Find(QStringLiteral("message"), q)) == text)
                return q;
        }
        return nullptr;
    };
    QQuickWindow* box2 = nullptr;
    // The wait stores the box it found in `box2`. The lambda after the stream operator runs only
    // when the assertion fails.
    ASSERT_TRUE(SpinUntil([&] { return (box2 = boxWith(broadcast)) != nullptr; })) << [&] {
        QQuickWindow* other = FindTopLevel(QStringLiteral("MessageBoxWindow"));
        return other ? Text(Find(QStringLiteral("message"), other)).toStdString() : std::string("no box");
    }();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box2));
    EXPECT_EQ(Find(QStringLiteral("message"), box2)->property("textFormat").toInt(), 0);
    Click(Find(QStringLiteral("yesButton"), box2));
    ASSERT_TRUE(SpinUntil([&] { return boxWith(broadcast) == nullptr; }));

    // Signed out and in again, now with a session: the session screen.
    RunSync(MainViewModel::Instance()->SignOut(QString()));
    ASSERT_FALSE(MainViewModel::Instance()->Logged());
    // Set before the second sign-in, because the new home reads the session as it loads.
    Serve("/api/client/session", 200, kSession);
    SignInToHome();
    EXPECT_TRUE(SpinUntil([&] { return HostedName() == QStringLiteral("SessionPlaceholder"); }));
    // Asks for the view model again, since `vm` belonged to the home of the first sign-in.
    EXPECT_EQ(HomeVm()->GetContentKind(), HomeViewModel::ContentKind::Session);
}

} // namespace
