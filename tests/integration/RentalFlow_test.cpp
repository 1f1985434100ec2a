// The road from a signed-in home to a stream and back, on the real root view,
// the real client against the loopback service, the stand-in streaming
// library and the WSS signalling fixture, driven by clicks on items found by
// objectName. The screens' clocks run five times faster than real time.

#include "CoreTestControl.h"
#include "ItemSearch.h"
#include "CoroTest.h"
#include "EventLoopWait.h"
#include "ParsecTestSetup.h"
#include "QueueReset.h"
#include "ScaledTime.h"
#include "ShellFixture.h"
#include "SignalServer.h"
#include "TestCa.h"
#include "TestHttpServer.h"

#include "Core/AppConfig.h"
#include "Client/Client.h"
#include "Core/Config.h"
#include "Remote/CoreRemote.h"
#include "Remote/Parsec.h"
#include "ViewModels/SessionScreenViewModel.h"
#include "Views/SessionView.h"
#include "SignInRoutes.h"

#include <atomic>
#include <mutex>

using namespace HDS::Client;
using namespace HDS::Test;
using namespace std::chrono_literals;
using ViewModels::SessionScreenViewModel;

namespace {

// Upper limit handed to every SpinUntil in the test, not a fixed pause: each wait is expected to
// end as soon as its condition holds.
constexpr auto kLong = 20'000ms;

// Builds the one session the service ever reports. The id and the connection block are constant,
// so every reply describes the same session and only its state moves. SessionJson(4, true, 5)
// gives "status":4, "connectable":true and "updatedAt":5, with no closed fields; passing closed
// adds both the flag and its reason.
std::string SessionJson(int status, bool connectable, long long updatedAt, bool closed = false)
{
    // The parentheses round the conditionals are needed because + binds tighter than ?:.
    return R"({"id":31,"name":"PC 31","type":{"id":2,"name":"Pro","costs":[15000],"cpu":"i7","gpu":"RTX 3060","ram":"32GB","cost":15000,"color":"#3355AA"},)"
           R"("usage":{"totalCost":2500,"useSeconds":600,"remaining":36000},"status":)" +
           std::to_string(status) + R"(,"connectable":)" + (connectable ? "true" : "false") +
           R"(,"updatedAt":)" + std::to_string(updatedAt) + R"(,"expiresIn":3600000)" +
           (closed ? R"(,"closed":true,"closedReason":"expired")" : "") +
           R"(,"connection":{"peer":"peer-1","session":"sess-1"}})";
}

// The service's side of the road.
struct Service {
    // Guards all the fields below. It is not recursive, so a handler that already holds it must
    // not call Session(), which locks it again.
    std::mutex mutex;
    int polls = 0;         // queue polls answered
    bool handedOver = false;
    int sessionReads = 0;  // session polls after the hand-over
    bool closed = false;
    bool removed = false;

    // Answers one session read and moves the boot along by counting reads instead of time. Reads
    // 1-2 report status 1, reads 3-4 status 2, reads 5-6 status 3, reads 7-8 status 4 not yet
    // connectable, and from read 9 on status 4 connectable. The body is empty before the hand-over
    // and after removal.
    std::string Session()
    {
        std::lock_guard lock(mutex);
        if (!handedOver || removed) return "";
        // Tested before the counter is touched, so a closed session stays closed on every later
        // read. Its updatedAt of 99 is higher than the 1 to 5 used by the boot stages, which keeps
        // the stamps rising.
        if (closed) return SessionJson(4, false, 99, true);
        const int n = sessionReads++;
        if (n < 2) return SessionJson(1, false, 1);
        if (n < 4) return SessionJson(2, false, 2);
        if (n < 6) return SessionJson(3, false, 3);
        if (n < 8) return SessionJson(4, false, 4);
        return SessionJson(4, true, 5);
    }
};

class RentalFlow : public ShellFixture {
protected:
    static void SetUpTestSuite() { TestCa::Shared().TrustThroughEnvironment(); }

    // Declaration order matters here: signal is built from cert, so cert has to come first.
    TestHttpServer server;
    TestCa::Issued cert = TestCa::Shared().Issue({"localhost"}, {"127.0.0.1"});
    SignalServer signal{cert};
    // Shared because the route handlers keep their own copies. Members are destroyed in reverse
    // order, so this pointer goes before server does, and the copies keep the state valid for the
    // handlers.
    std::shared_ptr<Service> service = std::make_shared<Service>();

    // Registers a JSON route whose body function runs again for each request, which is what lets
    // the queue and session answers change between polls.
    void Json(const std::string& method, const std::string& path, std::function<std::string()> body)
    {
        server.Route(method, path, [body](const TestHttpRequest&, TestHttpReply& r) {
            r.AddHeader("Content-Type", "application/json");
            r.body = body();
        });
    }

    void SetUp() override
    {
        // Set before the base SetUp at the end of this method, along with the routes and settings,
        // so that whatever it builds finds them in place.
        Utils::TimeSource::SetSystemForTesting(std::make_shared<ScaledTime>(5));
        CoreRemote::ResetForTesting();
        Parsec::Init();
        ResetParsecSession();
        ScriptOffers(signal, ApproveOffer);
        // The addresses come from the servers already running in this fixture, so this can't be a
        // constant table.
        AppConfig::SetDataForTesting({{"server", QString::fromStdString(server.Url(""))},
                                      {"signal", QString::fromStdString(SignalHostOf(signal))},
                                      {"ping_host", QStringLiteral("127.0.0.1")},
                                      {"doh_resolvers", ""}});
        // The test never clicks the connect button; the stream starts only through this setting.
        Config::General().AutoConnect = true;
        Config::Network().UseRelay = false;
        HDS::Test::ServeSignIn(server, "tester", 250000);
        Json("GET", "/api/client/topup", [] { return std::string("null"); });
        Json("GET", "/api/client/rental", [] {
            return std::string(R"({"premium":1,"types":[)"
                               R"({"id":1,"name":"Basic","costs":[9000],"cpu":"i5","gpu":"GTX 1660","ram":"16GB","cost":9000},)"
                               R"({"id":2,"name":"Pro","costs":[15000],"cpu":"i7","gpu":"RTX 3060","ram":"32GB","cost":15000},)"
                               R"({"id":3,"name":"Max","costs":[25000],"cpu":"i9","gpu":"RTX 4090","ram":"64GB","cost":25000}]})");
        });
        Json("POST", "/api/client/queue/join", [] { return std::string(R"({"token":"f1"})"); });
        auto s = service;
        // The first two polls answer waiting at position 5 of 12, shown as "5/12". The third sets
        // handedOver before replying, so a session read made after that reply already finds the
        // session.
        Json("POST", "/api/client/queue/poll/f1", [s] {
            std::lock_guard lock(s->mutex);
            if (++s->polls < 3) return std::string(R"({"status":"waiting","waiters":12,"position":5})");
            s->handedOver = true;
            return R"({"status":"completed","session":)" + SessionJson(1, false, 1) + "}";
        });
        Json("GET", "/api/client/session", [s] { return s->Session(); });
        Json("POST", "/api/client/session/config", [] { return std::string("{}"); });
        // Closing only marks the session, which is still reported, now as closed. Session() turns
        // empty only once the remove route below has been called.
        Json("POST", "/api/client/session/close", [s] {
            std::lock_guard lock(s->mutex);
            s->closed = true;
            return std::string("{}");
        });
        Json("POST", "/api/client/session/remove", [s] {
            std::lock_guard lock(s->mutex);
            s->removed = true;
            return std::string("{}");
        });
        ShellFixture::SetUp();
        Views::RegisterBuiltInViews();
    }

    // Ends the stream and signs out before the base class tears down, and puts the scaled clock
    // and test settings back only after that. Disconnect is tested first because it may be unset
    // when a test stops early.
    void TearDown() override
    {
        Views::PopupWindow::CloseAll();
        if (MainViewModel::Remote().Disconnect) MainViewModel::Remote().Disconnect();
        MainViewModel::Instance()->SetRemoting(false);
        MainViewModel::Instance()->SetLogged(false);
        ResetRentalQueue();
        RunSync(Client::Client::SignOut());
        ShellFixture::TearDown();
        CoreRemote::ResetForTesting();
        Parsec::SetAttemptTimingForTesting({});
        Utils::TimeSource::SetSystemForTesting({});
        AppConfig::SetDataForTesting({});
    }

    // Looks the current screen up afresh on each call, since screens are replaced during the flow.
    // Null means there is no host or nothing in it, as while streaming.
    QQuickItem* Hosted() const
    {
        auto* host = Find(QStringLiteral("contentHost"));
        return host ? host->property("item").value<QQuickItem*>() : nullptr;
    }
    QString HostedName() const { return Hosted() ? Hosted()->objectName() : QString(); }

    QQuickItem* InHosted(const QString& name) const { return FindVisual(Hosted(), name); }
    QString TextOf(const QString& name) const
    {
        auto* item = InHosted(name);
        return item ? item->property("text").toString() : QString();
    }
    bool Visible(const QString& name) const
    {
        auto* item = InHosted(name);
        return item && item->isVisible();
    }
    // Null whenever another screen is hosted, so the polling conditions test it before use.
    SessionScreenViewModel* SessionVm() const
    {
        return HostedName() == QStringLiteral("SessionView")
                   ? Hosted()->property("viewModel").value<SessionScreenViewModel*>()
                   : nullptr;
    }

    // Skips hidden message boxes and returns null when none is showing, so it can be polled.
    static QQuickWindow* Box()
    {
        for (QWindow* w : QGuiApplication::topLevelWindows())
            if (w->objectName() == QStringLiteral("MessageBoxWindow") && w->isVisible()) return qobject_cast<QQuickWindow*>(w);
        return nullptr;
    }
};

TEST_F(RentalFlow, FromTheCardsThroughAStreamToClosingTheSession)
{
    const auto result = RunSync(Client::Client::SignIn(QStringLiteral("u"), QStringLiteral("p")));
    ASSERT_NE(result.account, nullptr);
    MainViewModel::Instance()->SignIn(result.account);

    // The cards, the second one selected with the rent button in it.
    ASSERT_TRUE(SpinUntil([&] { return HostedName() == QStringLiteral("RentalView"); }, kLong));
    ASSERT_TRUE(SpinUntil([&] { return Visible(QStringLiteral("rentButton")); }, kLong));
    // Card names count from zero, so typeCard1 is the second type, "Pro".
    auto* card = InHosted(QStringLiteral("typeCard1"));
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->property("selected").toBool());
    EXPECT_EQ(TextOf(QStringLiteral("rentButton")), QStringLiteral("THUÊ NGAY"));
    Click(InHosted(QStringLiteral("rentButton")));

    // The queue: its clock and position, then the session screen.
    ASSERT_TRUE(SpinUntil([&] { return TextOf(QStringLiteral("queuePosition")) == QStringLiteral("5/12"); }, kLong));
    // The prefix leaves the last digit open, accepting 0:00 to 0:09.
    EXPECT_TRUE(TextOf(QStringLiteral("queueClock")).startsWith(QStringLiteral("0:0")));
    ASSERT_TRUE(SpinUntil([&] { return HostedName() == QStringLiteral("SessionView"); }, kLong));

    // The boot steps, then the countdown on the connect button.
    ASSERT_TRUE(SpinUntil([&] { return SessionVm() && SessionVm()->Step() == 2; }, kLong));
    ASSERT_TRUE(SpinUntil([&] { return SessionVm() && SessionVm()->NextStepLoading(); }, kLong));
    ASSERT_TRUE(SpinUntil([&] { return TextOf(QStringLiteral("connectButton")).contains(QLatin1Char('(')); }, kLong));

    // The auto-connect: the stand-in stream starts and the home steps aside.
    ASSERT_TRUE(SpinUntil([] { return MainViewModel::Instance()->Remoting(); }, kLong));
    EXPECT_TRUE(CoreRemote::IsConnected());
    ASSERT_TRUE(SpinUntil([&] { return Hosted() == nullptr; }, kLong));

    // The stream ends: a new session screen for the same session, no countdown.
    MainViewModel::Remote().Disconnect();
    ASSERT_TRUE(SpinUntil([&] { return SessionVm() != nullptr; }, kLong));
    ASSERT_TRUE(SpinUntil([&] { return SessionVm()->CanConnect(); }, kLong));
    // A countdown that must not start can't be waited for, so the test lets time pass and then
    // checks.
    Spin(1500ms); // several polls
    EXPECT_FALSE(SessionVm()->CountdownArmed());
    EXPECT_EQ(TextOf(QStringLiteral("connectButton")), QStringLiteral("Kết Nối"));

    // Close, confirm, the closed state, then leave to the rental screen.
    EXPECT_EQ(TextOf(QStringLiteral("closeSessionButton")), QStringLiteral("Đóng Phiên"));
    Click(InHosted(QStringLiteral("closeSessionButton")));
    QQuickWindow* box = nullptr;
    // The condition also stores the window it found, for the lookup of the yes button inside it.
    ASSERT_TRUE(SpinUntil([&] { return (box = Box()) != nullptr; }, kLong));
    Click(Find(QStringLiteral("yesButton"), box));
    ASSERT_TRUE(SpinUntil([&] { return Visible(QStringLiteral("closedState")); }, kLong));
    EXPECT_FALSE(Visible(QStringLiteral("connectGroup")));
    ASSERT_TRUE(SpinUntil([&] { return TextOf(QStringLiteral("closeSessionButton")) == QStringLiteral("Thoát"); }, kLong));
    // The label alone doesn't prove the button takes clicks, so its enabled state is awaited as
    // well.
    ASSERT_TRUE(SpinUntil([&] { return InHosted(QStringLiteral("closeSessionButton"))->isEnabled(); }, kLong));
    Click(InHosted(QStringLiteral("closeSessionButton")));
    ASSERT_TRUE(SpinUntil([&] { return HostedName() == QStringLiteral("RentalView"); }, kLong));
}

} // namespace
