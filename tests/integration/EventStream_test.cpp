// The event-stream reader against the loopback service: decoding across
// pieces, the reconnect schedule, stopping, and the service client's dispatch
// of each event to the UI thread.

#include "ClientTestBase.h"
#include "EventLoopWait.h"
#include "TestSseStream.h"

#include "Net/Http/HttpClient.h"
#include "Client/ClientReports.h"
#include "Client/SseClient.h"
#include "ViewModels/MainViewModel.h"
#include "ViewModels/SessionViewModel.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <mutex>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

using namespace HDS::Client;
using namespace HDS::Test;
using std::chrono::milliseconds;

namespace {

// Flattens the four callbacks into one ordered log, so a test can compare the whole course of a
// stream at once. A message becomes "event=data"; the text of an error is dropped. The callbacks
// hold this object's address, so it must stay in place while the client can still call them.
struct Recorder {
    std::vector<std::string> log;
    // Assigns the callbacks outright, so a test that wants its own must set it after this call.
    void Attach(SseClient& sse)
    {
        sse.Opened = [this] { log.push_back("open"); };
        sse.Closed = [this] { log.push_back("closed"); };
        sse.Error = [this](const std::exception&) { log.push_back("error"); };
        sse.MessageReceived = [this](const SseClient::SseMessage& m) {
            log.push_back(m.Event.toStdString() + "=" + m.Data.toStdString());
        };
    }
};

class EventStreamTest : public ::testing::Test {
protected:
    // Declared before the HTTP client and therefore destroyed after it. A test may route the same
    // path again to change the answer midway.
    TestHttpServer server;
    std::shared_ptr<Http::HttpClient> http = std::make_shared<Http::HttpClient>();
    QUrl Url() const { return QUrl(QString::fromStdString(server.Url("/sse"))); }
};

TEST_F(EventStreamTest, DecodesEventsSplitAcrossPiecesInOrder)
{
    // Mixes the three line endings behind a byte order mark. One space after the colon is dropped,
    // so "data:  b" keeps its second space and joins the line before it as "a\n b". An event
    // without a name is called "message", "data" without a colon counts as an empty line of data,
    // and "retry: x" is ignored because it is not a number. The last event lacks its closing blank
    // line and is discarded when the stream ends.
    const std::string text = "\xEF\xBB\xBF: comment\r\n"
                             "event: one\r\ndata: a\r\ndata:  b\r\n\r\n"
                             "data: plain\r\r"
                             "event: empty\nid: 1\n\n" // no data: nothing handed over
                             "event: two\ndata\nretry: x\n\n"
                             "data: unfinished";
    server.Route("GET", "/sse", [&](const TestHttpRequest& q, TestHttpReply& r) {
        EXPECT_EQ(q.Header("Accept"), "text/event-stream");
        EXPECT_EQ(q.Header("Cache-Control"), "no-cache");
        EXPECT_FALSE(q.HasHeader("Last-Event-ID"));
        r.pieces = TestSseStream().Raw(text).Pieces(1); // every CRLF pair split
    });
    SseClient sse(Url(), http, milliseconds(3000), milliseconds(5000));
    Recorder rec;
    rec.Attach(sse);
    // Stands in for the pause before a reconnect, so the test spends no real time there. Being
    // called means the first stream is over; stopping here limits the test to one request, which
    // is also why no Last-Event-ID is expected.
    sse.SetWaitForTesting([&](milliseconds, Http::CancelToken) -> QCoro::Task<bool> {
        sse.Stop();
        co_return false;
    });
    sse.Start();
    ASSERT_TRUE(SpinUntil([&] { return !sse.IsRunning(); }));
    const std::vector<std::string> expected = {"open", "one=a\n b", "message=plain", "two=", "closed"};
    EXPECT_EQ(rec.log, expected);
}

// Each attempt gets a scripted answer, and the replaced wait records the delay the client asked
// for instead of sleeping. The seventh wait stops the client, so exactly seven requests are made.
TEST_F(EventStreamTest, ReconnectScheduleFollowsOpensFailuresAndServerRetry)
{
    std::atomic<int> attempt{0};
    std::vector<std::string> lastIds;
    // Guards the ids, which the route handler writes while serving and the test reads at the end.
    std::mutex mutex;
    server.Route("GET", "/sse", [&](const TestHttpRequest& q, TestHttpReply& r) {
        {
            std::lock_guard lock(mutex);
            lastIds.push_back(q.HasHeader("Last-Event-ID") ? q.Header("Last-Event-ID") : "-");
        }
        switch (++attempt) {
        case 1: r.pieces = {TestSseStream().Retry("1000").Event("a", "1", "42").Text()}; break;
        case 2:
        case 3:
        case 4: r.status = 503; break;
        case 5:
            // The drop comes after the stream has opened.
            r.pieces = {":opening\n", TestSseStream().Retry("4000").Raw("id:\n").Event("b", "2").Text()};
            r.pieceDelay = milliseconds(30);
            r.dropAfterPieces = true;
            break;
        case 6: r.pieces = {TestSseStream().Retry("60000").Event("c", "3").Text()}; break;
        default: r.pieces = {TestSseStream().Retry("0").Event("d", "4").Text()}; break;
        }
    });
    SseClient sse(Url(), http, milliseconds(3000), milliseconds(5000));
    Recorder rec;
    rec.Attach(sse);
    std::vector<long> waits;
    sse.SetWaitForTesting([&](milliseconds d, Http::CancelToken) -> QCoro::Task<bool> {
        waits.push_back(static_cast<long>(d.count()));
        if (waits.size() == 7) {
            sse.Stop();
            co_return false;
        }
        co_return true;
    });
    sse.Start();
    ASSERT_TRUE(SpinUntil([&] { return !sse.IsRunning(); }));
    // The delays stay between the 3000 and 5000 given to the constructor. Attempt 1 asks for 1000
    // and is raised to 3000. The three refusals wait 3000, then 5000 twice, as the back-off grows
    // to its limit. Attempt 5 opens and asks for 4000, which is in range and is used even though
    // the stream drops. Attempt 6 asks for 60000 and is cut to 5000; attempt 7 asks for 0 and gets
    // 3000.
    EXPECT_EQ(waits, (std::vector<long>{3000, 3000, 5000, 5000, 4000, 5000, 3000}));
    std::lock_guard lock(mutex);
    // The id 42 from the first stream is sent with all later requests: neither the refusals, nor
    // events without an id, nor the empty "id:" line in attempt 5 clear it.
    EXPECT_EQ(lastIds, (std::vector<std::string>{"-", "42", "42", "42", "42", "42", "42"}));
    // Attempts 1, 5, 6 and 7 open. Of these, 5 is dropped and counts as an error, which leaves
    // three that end with "closed".
    EXPECT_EQ(std::count(rec.log.begin(), rec.log.end(), "open"), 4);
    EXPECT_EQ(std::count(rec.log.begin(), rec.log.end(), "error"), 4); // three refusals, one drop
    EXPECT_EQ(std::count(rec.log.begin(), rec.log.end(), "closed"), 3);
}

// Both events travel in one piece, so the exception from the first must not cost the second. It
// goes to Error with its own text, between the two messages. Opened and Closed are left unset,
// which the client has to tolerate.
TEST_F(EventStreamTest, ThrowingSubscriberIsReportedAndReadingGoesOn)
{
    server.Route("GET", "/sse", [](const TestHttpRequest&, TestHttpReply& r) {
        r.pieces = {TestSseStream().Event("x", "1").Event("y", "2").Text()};
    });
    SseClient sse(Url(), http, milliseconds(3000), milliseconds(5000));
    std::vector<std::string> log;
    sse.MessageReceived = [&](const SseClient::SseMessage& m) {
        log.push_back(m.Event.toStdString());
        if (m.Event == QLatin1String("x")) throw std::runtime_error("boom");
    };
    sse.Error = [&](const std::exception& e) { log.push_back(e.what()); };
    // Returning false is enough to end the run; Stop is not needed.
    sse.SetWaitForTesting([&](milliseconds, Http::CancelToken) -> QCoro::Task<bool> { co_return false; });
    sse.Start();
    ASSERT_TRUE(SpinUntil([&] { return !sse.IsRunning(); }));
    EXPECT_EQ(log, (std::vector<std::string>{"x", "boom", "y"}));
}

TEST_F(EventStreamTest, StopEndsAReconnectWaitAndAnOpenStreamWithoutBlocking)
{
    server.Route("GET", "/sse", [](const TestHttpRequest&, TestHttpReply& r) { r.status = 401; });
    {
        // Delays of hours and the real wait: if Stop did not cut the pause short, the client would
        // still be running when the SpinUntil below gives up.
        SseClient sse(Url(), http, std::chrono::hours(1), std::chrono::hours(2));
        Recorder rec;
        rec.Attach(sse);
        sse.Start();
        ASSERT_TRUE(SpinUntil([&] { return !rec.log.empty(); }));
        const auto start = std::chrono::steady_clock::now();
        sse.Stop();
        // Measures the call alone. Stop only asks for the end; IsRunning turns false later, once
        // the event loop has run.
        EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(500));
        sse.Stop(); // again: nothing
        ASSERT_TRUE(SpinUntil([&] { return !sse.IsRunning(); }));
        // The refused attempt never opened, so stopping adds no "closed".
        EXPECT_EQ(rec.log, std::vector<std::string>{"error"});
    }

    // Replaces the refusing route with one that sends an event and then keeps the connection open.
    server.Route("GET", "/sse", [](const TestHttpRequest&, TestHttpReply& r) {
        r.pieces = {TestSseStream().Event("a", "1").Text()};
        r.holdAfterPieces = true;
    });
    SseClient sse(Url(), http, milliseconds(30), milliseconds(50));
    Recorder rec;
    rec.Attach(sse);
    sse.Start();
    ASSERT_TRUE(SpinUntil([&] { return rec.log.size() == 2; }));
    sse.Stop();
    ASSERT_TRUE(SpinUntil([&] { return !sse.IsRunning(); }));
    // Longer than the 50 ms upper delay, so a reconnect after Stop would show up as a third
    // request below.
    Spin(milliseconds(100));
    // Stopping an open stream is silent: neither "closed" nor "error" follows.
    EXPECT_EQ(rec.log, (std::vector<std::string>{"open", "a=1"}));
    EXPECT_EQ(server.CountRequests("/sse"), 2u); // the refused one above, then this one
}

TEST_F(EventStreamTest, SilentServiceEndsTheAttemptAndTheUsualReconnectFollows)
{
    // First: a service that takes the request and never answers. Then: a
    // stream whose comments keep it alive past the idle limit, one event,
    // and silence.
    std::atomic<int> attempt{0};
    server.Route("GET", "/sse", [&](const TestHttpRequest&, TestHttpReply& r) {
        if (++attempt == 1) {
            r.delay = std::chrono::hours(1);
            return;
        }
        // Eight comments and the event, 150 ms apart, take about 1200 ms, well past the 700 ms
        // idle limit. The stream survives because every piece restarts that limit, even a comment
        // that hands nothing over. The silence after the event then runs into it.
        r.pieces = std::vector<std::string>(8, ":alive\n");
        r.pieces.push_back(TestSseStream().Event("e", "1").Text());
        r.pieceDelay = milliseconds(150);
        r.holdAfterPieces = true;
    });
    SseClient sse(Url(), http, milliseconds(3000), milliseconds(5000));
    // Both limits are set before Start. The first ends the unanswered request, the second the
    // stream that has gone quiet.
    sse.HeaderTimeout = milliseconds(300);
    sse.IdleTimeout = milliseconds(700);
    Recorder rec;
    rec.Attach(sse);
    std::vector<std::string> errors;
    // Assigned after Attach, which would overwrite it, to keep the error texts as well as the log
    // entry.
    sse.Error = [&](const std::exception& e) {
        rec.log.push_back("error");
        errors.push_back(e.what());
    };
    std::vector<long> waits;
    sse.SetWaitForTesting([&](milliseconds d, Http::CancelToken) -> QCoro::Task<bool> {
        waits.push_back(static_cast<long>(d.count()));
        if (waits.size() == 2) {
            sse.Stop();
            co_return false;
        }
        co_return true;
    });
    sse.Start();
    ASSERT_TRUE(SpinUntil([&] { return !sse.IsRunning(); }, milliseconds(15000))) << ::testing::PrintToString(rec.log);
    // Running into the idle limit counts as an error, so no "closed" is logged for the opened
    // stream.
    EXPECT_EQ(rec.log, (std::vector<std::string>{"error", "open", "e=1", "error"}));
    // Failed before opening: the back-off; after an open stream: the initial delay.
    EXPECT_EQ(waits, (std::vector<long>{3000, 3000}));
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("no reply headers"), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find("nothing"), std::string::npos) << errors[1];
}

// ---- the service client's dispatch

class ClientEventsTest : public ClientTestBase {};

// Ties a broadcast handler to a scope, so it is removed on an early return from a failed ASSERT
// too. Copying is disabled because two owners would remove the same id twice.
class BroadcastSubscription {
public:
    explicit BroadcastSubscription(Client::BroadcastHandler handler) : m_id(Client::AddBroadcastReceived(std::move(handler))) {}
    ~BroadcastSubscription() { Client::RemoveBroadcastReceived(m_id); }
    BroadcastSubscription(const BroadcastSubscription&) = delete;
    BroadcastSubscription& operator=(const BroadcastSubscription&) = delete;

private:
    uint64_t m_id;
};

// Sends nine events, of which four leave a trace in the order list. Broken JSON, a null broadcast
// and an event without a name must be passed over without stopping those behind them, while an
// empty broadcast object still arrives, with a null title.
TEST_F(ClientEventsTest, EventsReachTheirTargetsOnTheUiThreadInOrder)
{
    ServeSignIn();
    const std::string stream = TestSseStream()
                                   .Event("balance", R"({"amount":150000})")
                                   .Event("balance", "{not json")
                                   .Event("session_usage", R"({"totalCost":1234.9,"useSeconds":3660,"remaining":899.9})")
                                   .Event("broadcast", "null")
                                   .Event("broadcast", R"({"title":"<b>Tin</b>","message":"Bảo trì"})")
                                   .Event("broadcast", "{}")
                                   .Event("session_kicked", "{}")
                                   .Event("", R"({"amount":1})")
                                   .Event("balance", R"({"amount":150000})")
                                   .Text();
    server.Route("GET", "/api/client/sse", [stream](const TestHttpRequest&, TestHttpReply& r) {
        // Pieces of seven bytes cut through lines and can cut through the multi-byte letters of
        // the message, so text must be decoded only after it has been joined.
        r.pieces = TestSseStream().Raw(stream).Pieces(7);
        // An ended stream would be reconnected and its events delivered again, so the connection
        // is held open.
        r.holdAfterPieces = true;
    });

    std::vector<std::string> order;
    bool allOnUi = true;
    auto onUi = [&] { allOnUi = allOnUi && QThread::currentThread() == QCoreApplication::instance()->thread(); };
    // Removed however the test ends: the handler refers to this frame.
    const BroadcastSubscription sub([&](const Client::BroadcastMessage& m) {
        onUi();
        order.push_back("broadcast:" + (m.title.isNull() ? std::string("none") : m.title.toStdString()));
    });
    // The shared view model keeps the figures of an earlier run.
    auto* session = ViewModels::SessionViewModel::Instance();
    // Starting from zero makes the 1234 sent later a real change; with the same figure left over,
    // "total" might not be notified.
    session->SetTotalCost(0);
    session->SetRemainingTime(QString());
    session->SetElapsedTime(QString());
    // Receiver for the connections below. The session model outlives this test, and destroying the
    // context disconnects the lambdas before the locals they refer to are gone.
    QObject context;
    QObject::connect(session, &ViewModels::SessionViewModel::TotalCostChanged, &context, [&] {
        onUi();
        order.push_back("total");
    });

    const auto result = SignIn();
    ASSERT_NE(result.account, nullptr);
    // Balance events go to the account shown by the main view model, so it is set, and the slot
    // below connected, before the event loop runs again.
    MainViewModel::Instance()->SignIn(result.account);
    int balanceChanges = 0;
    QObject::connect(result.account.get(), &Models::Account::balanceChanged, &context, [&] {
        onUi();
        ++balanceChanges;
        order.push_back("balance");
    });

    ASSERT_TRUE(SpinUntil([&] { return order.size() >= 4; }));
    // Leaves time for surplus entries, such as one from the repeated balance at the end of the
    // stream.
    Spin(milliseconds(50));
    EXPECT_TRUE(allOnUi);
    EXPECT_EQ(order, (std::vector<std::string>{"balance", "total", "broadcast:<b>Tin</b>", "broadcast:none"}));
    EXPECT_EQ(balanceChanges, 1); // the same amount again notifies nothing
    EXPECT_EQ(result.account->balance(), 150000);
    // Fractions are cut, not rounded: 1234.9 becomes 1234. In the same way 899.9 seconds hold 14
    // full minutes, and 3660 seconds are one hour and one minute, "1g 1p".
    EXPECT_EQ(session->TotalCost(), 1234);
    EXPECT_EQ(session->RemainingTime(), QStringLiteral("14p"));
    EXPECT_EQ(session->ElapsedTime(), QStringLiteral("1g 1p"));

    // Signing out must also drop the stream client, not merely stop it.
    RunSync(MainViewModel::Instance()->SignOut(QString()));
    EXPECT_EQ(Client::Sse(), nullptr);
}

// What the client reports for the screens, each on the thread where the
// client acts on it: the sign-in's start on the caller's, balance and usage on
// the UI thread, the minutes left on the notice thread (never the UI thread).
TEST_F(ClientEventsTest, ReportsArriveOnTheirOwnThreads)
{
    ServeSignIn();
    const std::string stream = TestSseStream()
                                   .Event("balance", R"({"amount":2500})")
                                   .Event("session_usage", R"({"totalCost":10,"useSeconds":60,"remaining":899.9})")
                                   .Text();
    server.Route("GET", "/api/client/sse", [stream](const TestHttpRequest&, TestHttpReply& r) {
        r.pieces = TestSseStream().Raw(stream).Pieces(3);
        r.holdAfterPieces = true;
    });
    QThread* const ui = QCoreApplication::instance()->thread();
    std::mutex mutex;
    std::vector<std::string> reports;
    // Called from the UI thread and the notice thread, hence the lock. The suffix tells which of
    // the two ran the slot.
    auto record = [&](std::string what, bool onUi) {
        std::lock_guard lock(mutex);
        reports.push_back(what + (onUi ? "@ui" : "@other"));
    };
    QObject context;
    auto* r = ClientReports::Instance();
    QObject::connect(r, &ClientReports::SignInStarting, &context, [&] { record("signin", QThread::currentThread() == ui); });
    QObject::connect(r, &ClientReports::BalanceChanged, &context,
                     [&](double amount) { record("balance " + std::to_string(int(amount)), QThread::currentThread() == ui); });
    QObject::connect(r, &ClientReports::UsageChanged, &context, [&](double cost, qint64 left, qint64 used) {
        record("usage " + std::to_string(int(cost)) + " " + std::to_string(left) + " " + std::to_string(used),
               QThread::currentThread() == ui);
    });
    // The direct connection runs the slot on the emitting thread. The default would queue it to
    // the context's thread, and the minutes would be recorded as "@ui" wherever they were sent.
    QObject::connect(
        r, &ClientReports::TimeLeft, &context,
        [&](int32_t minutes) { record("minutes " + std::to_string(minutes), QThread::currentThread() == ui); },
        Qt::DirectConnection);

    // All slots are connected before this call, because the first report is sent as the sign-in
    // starts.
    ASSERT_NE(SignIn().account, nullptr);
    const auto count = [&] {
        std::lock_guard lock(mutex);
        return reports.size();
    };
    // Four reports: the sign-in, the balance, the usage and the minutes left.
    ASSERT_TRUE(SpinUntil([&] { return count() == 4; }));
    std::lock_guard lock(mutex);
    // The notice thread runs beside the UI thread: its place among the others is free.
    const auto minutes = std::find(reports.begin(), reports.end(), "minutes 14@other");
    ASSERT_NE(minutes, reports.end()) << ::testing::PrintToString(reports);
    // With the minutes taken out, the other three can be compared in strict order. The 899.9
    // seconds were reported twice: as 899 seconds in the usage and as 14 minutes in the notice.
    reports.erase(minutes);
    EXPECT_EQ(reports, (std::vector<std::string>{"signin@ui", "balance 2500@ui", "usage 10 899 60@ui"}));
    RunSync(Client::SignOut());
}

// The keep-alive flag of every socket of this process connected to the port.
std::vector<int> KeepAliveOfConnectionsTo(uint16_t port)
{
    std::vector<int> flags;
    // Tries descriptor numbers directly, as the HTTP client's sockets are not reachable from here.
    // getpeername fails for unused numbers, plain files and listening sockets, which are skipped.
    // The server's accepted sockets are skipped too: their peer port is the client's own, not the
    // one asked for.
    for (int fd = 0; fd < 4096; ++fd) {
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 || peer.sin_family != AF_INET
            || ntohs(peer.sin_port) != port)
            continue;
        int on = 0;
        socklen_t size = sizeof on;
        if (::getsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, &size) == 0) flags.push_back(on);
    }
    return flags;
}

TEST_F(ClientEventsTest, StreamWithoutHeadersIsRetriedAndItsConnectionKeptAlive)
{
    // Changes one value in the shortened durations and keeps the rest. It is applied before the
    // sign-in, which starts the stream.
    auto d = Scaled();
    d.sseHeaders = milliseconds(300);
    Client::SetDurationsForTesting(d);
    ServeSignIn();
    std::atomic<int> attempts{0};
    server.Route("GET", "/api/client/sse", [&](const TestHttpRequest&, TestHttpReply& r) {
        // Two attempts hang until the 300 ms header limit ends them. The third is answered and
        // held, so its socket is still open when the flags are read.
        if (++attempts <= 2) {
            r.delay = std::chrono::hours(1); // accepted, never answered
            return;
        }
        r.pieces = {":hello\n"};
        r.holdAfterPieces = true;
    });
    ASSERT_NE(SignIn().account, nullptr);
    ASSERT_TRUE(SpinUntil([&] { return attempts >= 3; }, milliseconds(10000))) << attempts;
    Spin(milliseconds(100));
    const std::vector<int> flags = KeepAliveOfConnectionsTo(server.Port());
    // Without this check an empty list would let the loop below pass without testing a single
    // socket.
    ASSERT_FALSE(flags.empty());
    for (int on : flags) EXPECT_EQ(on, 1);
}

// The first stream opens and is dropped, and the later ones are refused with 401. Reaching a third
// attempt shows that a refusal does not end the retries; only the sign-out does.
TEST_F(ClientEventsTest, StreamReconnectsAfterADropAndStopsAtSignOut)
{
    ServeSignIn();
    std::atomic<int> attempts{0};
    server.Route("GET", "/api/client/sse", [&](const TestHttpRequest&, TestHttpReply& r) {
        if (++attempts == 1) {
            r.pieces = {":x\n", ":y\n"};
            r.pieceDelay = milliseconds(30);
            r.dropAfterPieces = true;
        } else {
            r.status = 401;
        }
    });
    ASSERT_NE(SignIn().account, nullptr);
    // Scaled 30 ms then 50 ms: three attempts arrive quickly.
    ASSERT_TRUE(SpinUntil([&] { return attempts >= 3; }));
    RunSync(Client::SignOut());
    const int after = attempts;
    // Several times the 50 ms delay, so a reconnect loop still alive after the sign-out would
    // raise the count.
    Spin(milliseconds(200));
    EXPECT_EQ(attempts, after);
}

} // namespace
