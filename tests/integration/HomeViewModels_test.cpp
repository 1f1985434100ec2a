// The home screen, the network popup and the game search against the real
// client on the loopback service, real ICMP echo to 127.0.0.1 and the STUN
// fixtures.

#include "ClientTestBase.h"
#include "EventLoopWait.h"
#include "StunServer.h"
#include "TestSseStream.h"

#include "Net/NetworkUtil.h"
#include "ViewModels/AppsViewModel.h"
#include "ViewModels/HomeViewModel.h"
#include "ViewModels/MainViewModel.h"
#include "ViewModels/NetworkPopupViewModel.h"

#include <QSignalSpy>

#include <atomic>

using namespace HDS::Client;
using namespace HDS::Test;
using namespace std::chrono_literals;
using ViewModels::AppsViewModel;
using ViewModels::HomeViewModel;
using ViewModels::NetworkPopupViewModel;
using Kind = HomeViewModel::ContentKind;

namespace {

// Served when a test wants the session screen. The fixture's default reply is an empty body, which
// stands for no session.
const std::string kSession = R"({"id":5,"name":"PC 5","type":null,"usage":{"totalCost":1,"useSeconds":2,"remaining":3}})";
// The fraction is deliberate input for the bonus text: 12.7 percent is shown as "Nạp +12%".
const std::string kTopup =
    R"({"bank_bin":"970","bank_name":"B","account_id":"1","account_name":"A","payment_ref":"R",)"
    R"("promotion":{"id":1,"name":"P","description":"D","percent":12.7,"start_time":"2024-01-01T00:00:00Z","end_time":"2030-01-01T00:00:00Z"}})";

// Drives the view models directly, without windows: popups are recorded by name and broadcasts go
// to a callback. The client, the pings and the STUN exchange stay real, on loopback. View models
// are locals of the tests, so they are gone before TearDown stops the network helper.
class HomeTest : public ClientTestBase {
protected:
    // Two addresses, because a NAT type can be told only from the answers of two destinations.
    StunServer stunA{StunServer::Behaviour::Cone, QStringLiteral("127.0.0.1")};
    StunServer stunB{StunServer::Behaviour::Cone, QStringLiteral("127.0.0.2")};

    void SetUp() override
    {
        // The base goes first, and the configuration is then set to point at its server.
        ClientTestBase::SetUp();
        Config(QString::fromStdString(server.Url("")));
        NetworkUtil::Timing t;
        t.pingTimeout = 300ms;
        t.pingInterval = 50ms;
        // Bounds how long the test with silent servers waits before the NAT type is given as
        // unknown.
        t.stunProbeTimeout = 300ms;
        NetworkUtil::SetTimingForTesting(t);
        // Calls back at once, with no DNS lookup. Names other than the two STUN hosts and literal
        // addresses get an empty list.
        NetworkUtil::SetResolver([](const QString& host, std::function<void(QList<IpAddress>)> done) {
            if (host == QStringLiteral("stun-a.test")) done({IpAddress("127.0.0.1")});
            else if (host == QStringLiteral("stun-b.test")) done({IpAddress("127.0.0.2")});
            else if (const auto a = IpAddress::Parse(host)) done({*a});
            else done({});
        });
        NetworkUtil::SetStunServersForTesting(std::make_pair(NetworkUtil::StunServer{QStringLiteral("stun-a.test"), stunA.Port()},
                                                             NetworkUtil::StunServer{QStringLiteral("stun-b.test"), stunB.Port()}));
        // The main view model is shared by all tests. A stream flag left on would keep the home
        // from showing any content.
        MainViewModel::Instance()->SetRemoting(false);
        ServeSignIn();
        Serve("/api/client/topup", 200, kTopup);
        Serve("/api/client/session", 200, "");
    }

    // Pings stop before the resolver and the timings are reset, and the client's own teardown
    // comes last.
    void TearDown() override
    {
        MainViewModel::Instance()->SetRemoting(false);
        NetworkUtil::Stop();
        EXPECT_EQ(NetworkUtil::RunningPingWorkers(), 0);
        NetworkUtil::SetStunServersForTesting(std::nullopt);
        NetworkUtil::SetResolver({});
        NetworkUtil::SetTimingForTesting({});
        ClientTestBase::TearDown();
    }

    // An empty URL leaves the client without a server host while the ping host stays set. One test
    // relies on that difference.
    static void Config(const QString& serverUrl)
    {
        AppConfig::SetDataForTesting({{"server", serverUrl}, {"ping_host", QStringLiteral("127.0.0.1")}});
    }

    // A later call for the same path replaces the reply, so a test can change the service's answer
    // between two reloads.
    void Serve(const std::string& path, int status, std::string body, std::chrono::milliseconds delay = 0ms)
    {
        server.Route("GET", path, [status, body, delay](const TestHttpRequest&, TestHttpReply& r) {
            r.status = status;
            r.AddHeader("Content-Type", "application/json");
            r.body = body;
            r.delay = delay;
        });
    }

    // A loaded home screen that has settled on the rental screen.
    void LoadSettled(HomeViewModel& vm)
    {
        // Opening a popup becomes an entry in `opened`, so no window is needed.
        vm.SetPopupOpener([this](const QString& name) { opened << name; });
        vm.load();
        // The session and the top-up details come from separate requests. Waiting for both means
        // that neither reply of the first load can arrive later and disturb a test's counts.
        ASSERT_TRUE(SpinUntil([&] { return vm.GetContentKind() == Kind::Rental && !vm.TopupBonus().isNull(); }));
    }

    QStringList opened;
};

TEST_F(HomeTest, LoadShowsRentalBonusLatencyAndEnablesTheChipOnTheNatAnswer)
{
    ASSERT_TRUE(SignIn().account);
    HomeViewModel vm;
    QSignalSpy kinds(&vm, &HomeViewModel::contentChanged);
    vm.SetPopupOpener([this](const QString& name) { opened << name; });
    vm.load();
    // The home is reachable through HomeHost as soon as load returns, before any reply has come.
    EXPECT_EQ(Views::HomeHost::Instance(), &vm);
    EXPECT_FALSE(vm.ConnectionEnabled());
    vm.showConnection(); // nothing opens before the NAT answer
    EXPECT_TRUE(opened.isEmpty());

    ASSERT_TRUE(SpinUntil([&] { return vm.GetContentKind() == Kind::Rental && !vm.TopupBonus().isNull(); }));
    EXPECT_EQ(vm.TopupText(), QStringLiteral("Nạp +12%"));
    ASSERT_TRUE(SpinUntil([&] { return vm.ConnectionEnabled(); }));
    EXPECT_TRUE(vm.NatOpen());
    EXPECT_EQ(vm.NatType(), QStringLiteral("NAT"));
    EXPECT_EQ(vm.NatColor(), HomeViewModel::LightSkyBlue);
    // Loopback answers in well under 10 ms.
    ASSERT_TRUE(SpinUntil([&] { return vm.PingColor() != HomeViewModel::DarkGray; }));
    EXPECT_EQ(vm.PingColor(), HomeViewModel::LimeGreen);
    EXPECT_LE(vm.PingValue(), 10);
    EXPECT_EQ(NetworkUtil::RunningPingWorkers(), 1);

    vm.showConnection();
    vm.searchApps();
    vm.openTopup();
    // Exactly three names: the call made before the NAT answer left no entry.
    EXPECT_EQ(opened, (QStringList{"NetworkPopup", "AppsView", "TopupView"}));

    vm.unload();
    EXPECT_EQ(Views::HomeHost::Instance(), nullptr);
    // The instance is cleared by the time unload returns, but the worker ends on its own a little
    // later and has to be waited for.
    EXPECT_TRUE(SpinUntil([] { return NetworkUtil::RunningPingWorkers() == 0; }));
}

TEST_F(HomeTest, SymmetricNatTurnsTheChipGoldAndStillEnablesIt)
{
    // Listens on the address of the second server and replaces it, while the first stays a cone.
    // The NAT shows as symmetric because the two answers disagree.
    StunServer symmetric(StunServer::Behaviour::Symmetric, QStringLiteral("127.0.0.2"));
    NetworkUtil::SetStunServersForTesting(std::make_pair(NetworkUtil::StunServer{QStringLiteral("stun-a.test"), stunA.Port()},
                                                         NetworkUtil::StunServer{QStringLiteral("stun-b.test"), symmetric.Port()}));
    HomeViewModel vm;
    vm.load();
    // The test does not sign in: the NAT check runs without an account.
    ASSERT_TRUE(SpinUntil([&] { return vm.ConnectionEnabled(); }));
    EXPECT_FALSE(vm.NatOpen());
    EXPECT_EQ(vm.NatColor(), HomeViewModel::Gold);
}

TEST_F(HomeTest, ReloadOutcomes)
{
    // Starts from the durations in force, so the other limits of the fixture stay as they are.
    auto durations = Client::GetDurations();
    durations.apiTransfer = 400ms; // the API connection's overall limit, scaled
    Client::SetDurationsForTesting(durations);
    ASSERT_TRUE(SignIn().account);
    HomeViewModel vm;
    LoadSettled(vm);

    Serve("/api/client/session", 200, kSession);
    vm.Reload();
    ASSERT_TRUE(SpinUntil([&] { return vm.GetContentKind() == Kind::Session; }));
    ASSERT_NE(vm.CurrentSession(), nullptr);
    EXPECT_EQ(vm.CurrentSession()->id(), 5);
    // The variant handed to QML holds the same session object, not a copy.
    EXPECT_EQ(vm.SessionVariant().value<std::shared_ptr<Models::Session>>(), vm.CurrentSession());

    // Failures keep what is shown: an error status, a broken reply.
    const int serial = vm.ContentSerial();
    // The first round is an error status with a whole body. The second is a success status whose
    // 64-byte body is cut off after 10 bytes.
    for (int status : {500, 200}) {
        server.Route("GET", "/api/client/session", [status](const TestHttpRequest&, TestHttpReply& r) {
            r.status = status;
            r.body = std::string(64, 'x');
            if (status == 200) r.dropAfter = 10;
        });
        // Counting requests shows that the reload really reached the server. Otherwise unchanged
        // content could simply mean that nothing was asked.
        const auto before = server.CountRequests("/api/client/session");
        vm.Reload();
        ASSERT_TRUE(SpinUntil([&] { return server.CountRequests("/api/client/session") > before; }));
        Spin(100ms);
        EXPECT_EQ(vm.GetContentKind(), Kind::Session) << status;
        EXPECT_EQ(vm.ContentSerial(), serial) << status;
    }
    // A read that runs out of time keeps it too (its late reply would show
    // the rental screen).
    Serve("/api/client/session", 200, "", 1000ms);
    const auto before = server.CountRequests("/api/client/session");
    vm.Reload();
    ASSERT_TRUE(SpinUntil([&] { return server.CountRequests("/api/client/session") > before; }));
    // The read gives up at 400 ms and the reply is due at 1000 ms, so 1500 ms covers both.
    Spin(1500ms); // past the time the reply would have come
    EXPECT_EQ(vm.GetContentKind(), Kind::Session);
    EXPECT_EQ(vm.ContentSerial(), serial);

    // The same empty body, now in time, is a valid answer and does change the screen. Only failed
    // reads keep the old content.
    Serve("/api/client/session", 200, "");
    vm.Reload();
    ASSERT_TRUE(SpinUntil([&] { return vm.GetContentKind() == Kind::Rental; }));
}

TEST_F(HomeTest, AnOlderReloadAnsweringLastIsDropped)
{
    ASSERT_TRUE(SignIn().account);
    HomeViewModel vm;
    LoadSettled(vm);
    // The first reload's session read answers late with a session, the second
    // at once with none.
    auto calls = std::make_shared<std::atomic<int>>(0);
    // The first call gets the late session. Later calls leave the reply untouched, which means an
    // immediate success with no session. The counter is atomic because the handler and the test
    // both use it.
    server.Route("GET", "/api/client/session", [calls](const TestHttpRequest&, TestHttpReply& r) {
        if ((*calls)++ == 0) {
            r.delay = 300ms;
            r.body = kSession;
        }
    });
    const int serial = vm.ContentSerial();
    vm.Reload();
    // The second reload only once the first read is at the server, so that
    // the late answer is the first reload's on a loaded machine too.
    ASSERT_TRUE(SpinUntil([&] { return calls->load() == 1; }));
    vm.Reload();
    ASSERT_TRUE(SpinUntil([&] { return vm.ContentSerial() > serial; }));
    EXPECT_EQ(vm.GetContentKind(), Kind::Rental);
    Spin(500ms); // past the late answer
    EXPECT_EQ(calls->load(), 2);
    EXPECT_EQ(vm.GetContentKind(), Kind::Rental);
    // One step and not two: the late session was dropped without being shown even briefly.
    EXPECT_EQ(vm.ContentSerial(), serial + 1);
}

TEST_F(HomeTest, AStreamEmptiesTheHostStopsThePingAndDropsResultsUntilItStops)
{
    ASSERT_TRUE(SignIn().account);
    HomeViewModel vm;
    LoadSettled(vm);
    ASSERT_TRUE(SpinUntil([] { return NetworkUtil::RunningPingWorkers() == 1; }));

    // The 200 ms delay keeps this read on its way when the stream starts.
    Serve("/api/client/session", 200, kSession, 200ms);
    vm.Reload();
    MainViewModel::Instance()->SetRemoting(true);
    // No wait here: the content is gone when SetRemoting returns.
    EXPECT_EQ(vm.GetContentKind(), Kind::None);
    EXPECT_TRUE(SpinUntil([] { return NetworkUtil::RunningPingWorkers() == 0; }));
    const int pingBefore = vm.PingValue();
    Spin(400ms); // the late session answer arrives during the stream
    EXPECT_EQ(vm.GetContentKind(), Kind::None);
    // An unchanged value shows that no ping report was applied during the stream.
    EXPECT_EQ(vm.PingValue(), pingBefore);
    // A screen asking for a reload during the stream changes nothing either.
    vm.Reload();
    // Longer than the 200 ms reply delay, so a read started by this reload would have been
    // answered by now.
    Spin(300ms);
    EXPECT_EQ(vm.GetContentKind(), Kind::None);

    Serve("/api/client/session", 200, kSession);
    const int serial = vm.ContentSerial();
    MainViewModel::Instance()->SetRemoting(false);
    // Pinging is back at once, while the content has to wait for a fresh session read.
    EXPECT_EQ(NetworkUtil::RunningPingWorkers(), 1);
    ASSERT_TRUE(SpinUntil([&] { return vm.GetContentKind() == Kind::Session; }));
    EXPECT_GT(vm.ContentSerial(), serial);
}

TEST_F(HomeTest, HostedScreensReachTheHomeThroughHomeHost)
{
    ASSERT_TRUE(SignIn().account);
    {
        // The inner block destroys the home without unload, so the check after it covers cleanup
        // by the destructor.
        HomeViewModel vm;
        LoadSettled(vm);
        Views::HomeHost* host = Views::HomeHost::Instance();
        // The view model is itself the host, so a hosted screen's calls act directly on it.
        ASSERT_EQ(host, &vm);
        host->SetTip(QStringLiteral("Đang xếp hàng"));
        EXPECT_EQ(vm.TipText(), QStringLiteral("Đang xếp hàng"));
        Serve("/api/client/session", 200, kSession);
        host->Reload();
        ASSERT_TRUE(SpinUntil([&] { return vm.GetContentKind() == Kind::Session; }));
        Serve("/api/client/session", 200, "");
        host->Reload();
        ASSERT_TRUE(SpinUntil([&] { return vm.GetContentKind() == Kind::Rental; }));
    }
    // Destroyed while loaded: the instance is gone with it.
    EXPECT_EQ(Views::HomeHost::Instance(), nullptr);
}

TEST_F(HomeTest, ABroadcastShowsItsBoxWhileLoadedOnly)
{
    // A comment, which must not count as an event, then one broadcast with a title and one
    // without.
    const std::string stream = TestSseStream()
                                   .Comment("hello")
                                   .Event("broadcast", R"({"title":"<b>Bảo trì</b>","message":"22:00"})")
                                   .Event("broadcast", R"({"message":"Chỉ nội dung"})")
                                   .Text();
    server.Route("GET", "/api/client/sse", [stream](const TestHttpRequest&, TestHttpReply& r) {
        r.AddHeader("Content-Type", "text/event-stream");
        r.delay = 100ms;
        r.pieces = {stream};
        // Keeps the connection open after the events. If it ended, a reconnect would be served the
        // same two broadcasts again and the count would pass two.
        r.holdAfterPieces = true;
    });
    HomeViewModel vm;
    QStringList shown;
    vm.SetBroadcastDisplay([&](const QString& text) { shown << text; });
    // Loaded before the sign-in, so the home is already listening when the stream brings its first
    // broadcast.
    vm.load();
    ASSERT_TRUE(SignIn().account);
    ASSERT_TRUE(SpinUntil([&] { return shown.size() == 2; }));
    EXPECT_EQ(shown[0], QStringLiteral("<b>Bảo trì</b>\n----------\n\n22:00"));
    // A missing title leaves its line empty, so the text starts with the line break.
    EXPECT_EQ(shown[1], QStringLiteral("\n----------\n\nChỉ nội dung"));
    vm.unload();
    // Raised directly at the client, past the stream, to show that an unloaded home no longer
    // listens.
    Client::RaiseBroadcastReceived({QStringLiteral("late"), QString()});
    Spin(50ms);
    EXPECT_EQ(shown.size(), 2);
}

TEST_F(HomeTest, NetworkPopupPingsBothLinksAndClosingLeavesTheHomePing)
{
    ASSERT_TRUE(SignIn().account);
    HomeViewModel home;
    LoadSettled(home);
    ASSERT_TRUE(SpinUntil([] { return NetworkUtil::RunningPingWorkers() == 1; }));
    {
        NetworkPopupViewModel popup;
        popup.load();
        EXPECT_EQ(popup.PingedServerHost(), QStringLiteral("127.0.0.1"));
        ASSERT_TRUE(SpinUntil([&] { return popup.NatTypeInfo() == QStringLiteral("NAT: Cone"); }));
        EXPECT_EQ(popup.ConnectionInfo(), QStringLiteral("Mạng của bạn sẵn sàng cho kết nối ngang hàng (P2P) đến Cloud PC."));
        // "N/A" is the text before the first report, so the wait ends once both links have been
        // answered.
        ASSERT_TRUE(SpinUntil([&] { return popup.ServerPingValue() != QStringLiteral("N/A") && popup.HostPingValue() != QStringLiteral("N/A"); }));
        EXPECT_EQ(popup.ServerPingColor(), NetworkPopupViewModel::LimeGreen);
        EXPECT_EQ(popup.HostPingColor(), NetworkPopupViewModel::LimeGreen);
        EXPECT_TRUE(popup.HostPingValue().endsWith(QStringLiteral(" ms")));
        // Server and ping host are the same address: one shared worker.
        EXPECT_EQ(NetworkUtil::RunningPingWorkers(), 1);
        popup.unload();
    }
    // The worker is shared by address and keeps running because the home still uses it. It would
    // stop if closing the popup ended the worker itself and not just the popup's share in it.
    EXPECT_EQ(NetworkUtil::RunningPingWorkers(), 1);
    const int before = home.PingValue();
    // A failed ping is shown as 999. A real loopback report has to replace it, which proves that
    // the home still gets the worker's results.
    home.ApplyPing(-1); // the home still takes reports
    EXPECT_EQ(home.PingValue(), 999);
    ASSERT_TRUE(SpinUntil([&] { return home.PingValue() != 999; })) << before;
}

TEST_F(HomeTest, NetworkPopupWithoutAServerHostLeavesItsLinkUnpinged)
{
    // With no server address there is no host to ping, and the popup must leave that link alone.
    Config(QString());
    EXPECT_TRUE(NetworkPopupViewModel::ServerHost().isEmpty());
    // Neither server answers, so the probes run out and the type is given as unknown. The advice
    // text then warns about peer-to-peer connections.
    StunServer silentA(StunServer::Behaviour::Silent, QStringLiteral("127.0.0.1"));
    StunServer silentB(StunServer::Behaviour::Silent, QStringLiteral("127.0.0.2"));
    NetworkUtil::SetStunServersForTesting(std::make_pair(NetworkUtil::StunServer{QStringLiteral("stun-a.test"), silentA.Port()},
                                                         NetworkUtil::StunServer{QStringLiteral("stun-b.test"), silentB.Port()}));
    NetworkPopupViewModel popup;
    popup.load();
    EXPECT_TRUE(popup.PingedServerHost().isEmpty());
    ASSERT_TRUE(SpinUntil([&] { return popup.NatTypeInfo() == QStringLiteral("NAT: Unknown"); }));
    EXPECT_EQ(popup.ConnectionInfo(), QStringLiteral("Mạng của bạn có thể cản trở kết nối ngang hàng (P2P) đến Cloud PC."));
    // The ping host's report shows that pinging works, so "N/A" on the server link below is not
    // just a report still to come.
    ASSERT_TRUE(SpinUntil([&] { return popup.HostPingValue() != QStringLiteral("N/A"); }));
    EXPECT_EQ(popup.ServerPingValue(), QStringLiteral("N/A"));
    EXPECT_EQ(popup.ServerPingColor(), NetworkPopupViewModel::Gray);
    EXPECT_EQ(NetworkUtil::RunningPingWorkers(), 1);
    popup.unload();
    EXPECT_TRUE(SpinUntil([] { return NetworkUtil::RunningPingWorkers() == 0; }));
}

// Keeps the order of the result list, which the comparisons depend on.
QStringList ResultNames(const AppsViewModel& vm)
{
    QStringList out;
    for (const auto& g : vm.ResultList()) out << g->name();
    return out;
}

TEST_F(HomeTest, GameSearchLoadsFiltersFailsAndRetries)
{
    ASSERT_TRUE(SignIn().account);
    Serve("/api/public/game-list", 500, "{}");
    AppsViewModel vm;
    // Short, so the ring's minimum time does not slow down the failure and the retry.
    vm.SetMinimumLoading(20ms);
    vm.load();
    EXPECT_EQ(vm.GetState(), AppsViewModel::State::Loading);
    EXPECT_FALSE(vm.SearchVisible());
    ASSERT_TRUE(SpinUntil([&] { return vm.GetState() == AppsViewModel::State::Failed; }));
    EXPECT_FALSE(vm.Loading());
    EXPECT_EQ(vm.ErrorText(), QStringLiteral("Không tải được dữ liệu từ máy chủ, vui lòng thử lại."));

    Serve("/api/public/game-list", 200,
          R"([{"id":1,"name":"DOTA 2","platform":"Steam","viethoa":"0"},{"id":2,"name":"<b>x</b>","platform":"","viethoa":"1"},)"
          R"({"id":3,"name":"Stardew Valley","platform":"Steam","viethoa":"1"}])");
    // The new reply is already being served, and the state is back to loading as soon as retry
    // returns.
    vm.retry();
    EXPECT_TRUE(vm.Loading());
    ASSERT_TRUE(SpinUntil([&] { return vm.GetState() == AppsViewModel::State::Notes; }));
    EXPECT_TRUE(vm.SearchVisible());
    EXPECT_TRUE(vm.NotesVisible());

    vm.setSearchText(QStringLiteral("dota"));
    EXPECT_EQ(vm.GetState(), AppsViewModel::State::Results);
    EXPECT_EQ(ResultNames(vm), QStringList{"DOTA 2"});
    // The map is what a QML row gets. "Steam" makes `hasPlatform` true, and "0" in `viethoa` makes
    // `hasVietHoa` false.
    const auto row = vm.Results().value(0).toMap();
    EXPECT_EQ(row.value("platform").toString(), QStringLiteral("Steam"));
    EXPECT_TRUE(row.value("hasPlatform").toBool());
    EXPECT_FALSE(row.value("hasVietHoa").toBool());
    // A blank is a search that matches all three games. Only an empty text leads back to the
    // notes.
    vm.setSearchText(QStringLiteral(" "));
    EXPECT_EQ(ResultNames(vm), (QStringList{"DOTA 2", "<b>x</b>", "Stardew Valley"}));
    vm.setSearchText(QStringLiteral("zzzzzzzzzzzz"));
    EXPECT_EQ(vm.GetState(), AppsViewModel::State::Results);
    EXPECT_TRUE(vm.ResultList().empty());
    vm.setSearchText(QString());
    EXPECT_EQ(vm.GetState(), AppsViewModel::State::Notes);
}

TEST_F(HomeTest, GameSearchRingSpinsAtLeastTheMinimumAndAnEmptyReplyKeepsTheNotes)
{
    ASSERT_TRUE(SignIn().account);
    // Valid JSON without a list: the read succeeds, so the state goes to the notes and not to the
    // failure.
    Serve("/api/public/game-list", 200, "null");
    AppsViewModel vm;
    vm.SetMinimumLoading(250ms);
    // Taken before load, so the measured time includes the whole loading state.
    const auto start = std::chrono::steady_clock::now();
    vm.load();
    ASSERT_TRUE(SpinUntil([&] { return vm.GetState() == AppsViewModel::State::Notes; }));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 249ms); // a precise timer: never more than 1 ms early
    EXPECT_EQ(vm.CurrentList(), nullptr);
    // With no list to search, typing does not switch to the results, not even to empty ones.
    vm.setSearchText(QStringLiteral("dota"));
    EXPECT_EQ(vm.GetState(), AppsViewModel::State::Notes);
}

TEST_F(HomeTest, ClosingTheGameSearchCancelsTheReadSilentlyAndReopeningReadsAgain)
{
    ASSERT_TRUE(SignIn().account);
    // The long delay makes sure that unload comes while the read is still waiting.
    Serve("/api/public/game-list", 200, R"([{"id":1,"name":"DOTA 2"}])", 3000ms);
    AppsViewModel vm;
    vm.SetMinimumLoading(0ms);
    // Created before load, so it would catch every state signal, including one sent by the
    // cancelled read.
    QSignalSpy states(&vm, &AppsViewModel::stateChanged);
    vm.load();
    ASSERT_TRUE(SpinUntil([&] { return server.CountRequests("/api/public/game-list") == 1; }));
    vm.unload();
    Spin(100ms);
    EXPECT_EQ(vm.GetState(), AppsViewModel::State::Loading);
    // The cancelled read reported neither a failure nor a result. The state is simply still
    // loading.
    EXPECT_EQ(states.count(), 0);
    EXPECT_TRUE(vm.SearchText().isEmpty());

    Serve("/api/public/game-list", 200, R"([{"id":1,"name":"DOTA 2"}])");
    // The same view model is loaded again after its unload, so a cancelled read must not keep a
    // new one from starting.
    vm.load();
    ASSERT_TRUE(SpinUntil([&] { return vm.GetState() == AppsViewModel::State::Notes; }));
    vm.setSearchText(QStringLiteral("dota"));
    EXPECT_EQ(ResultNames(vm), QStringList{"DOTA 2"});
}

} // namespace
