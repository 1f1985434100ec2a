// The DNS-over-HTTPS resolver and its connect steps against loopback
// resolvers and servers.

#include "Core/AppConfig.h"
#include "Net/DnsResolver.h"
#include "Net/Http/HttpError.h"
#include "Net/HttpUtil.h"
#include "Core/Log.h"
#include "CoroTest.h"
#include "LogTail.h"
#include "TestHttpServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <boost/asio/io_context.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <cstdlib>
#include <thread>

using namespace HDS::Client;
using namespace std::chrono_literals;
using HDS::Test::RunSync;
using HDS::Test::TestHttpReply;
using HDS::Test::TestHttpRequest;
using HDS::Test::TestHttpServer;

namespace {

// Comparing the texts as a QStringList checks the order and the number of addresses as well as
// their values, and a failed comparison prints readable addresses.
QStringList Texts(const QList<IpAddress>& addresses)
{
    QStringList out;
    for (const auto& a : addresses) out << a.ToString();
    return out;
}

// Each test gets its own loopback server, whose two paths play two separate resolvers. DnsResolver
// and AppConfig are driven through static calls, so settings, cache and clock would leak from one
// test into the next without the resets in Configure and TearDown.
class DnsResolverTest : public ::testing::Test {
protected:
    TestHttpServer doh;
    // A fixed instant instead of the current time, so that an expiry minus t0 can be compared for
    // exact equality.
    const DnsResolver::TimePoint t0 = std::chrono::system_clock::time_point(std::chrono::hours(500000));

    void SetUp() override
    {
        // The short-lived client honours the environment's proxy; tests talk
        // to loopback only.
        ::unsetenv("http_proxy");
        ::unsetenv("HTTP_PROXY");
        ::unsetenv("https_proxy");
        ::unsetenv("all_proxy");
        Configure({{"doh_resolvers", Endpoints()}});
    }
    // The clock installed by Configure captures this fixture, while the resolver's static state
    // outlives it. The reset therefore has to run before the fixture is destroyed.
    void TearDown() override { DnsResolver::ResetForTesting(); }

    // The order matters: /dns-query is asked first and /resolve is the one to fall back on. Both
    // are on one server, so DohRequests counts requests to either.
    QString Endpoints() const
    {
        return QString::fromStdString(doh.Url("/dns-query") + "," + doh.Url("/resolve"));
    }
    // Settings go in first, then the reset, then the clock. A test that seeds a cache entry or
    // installs its own clock must do so after its last call of Configure. Callers that add a key
    // pass doh_resolvers along with it.
    void Configure(const QHash<QString, QString>& keys)
    {
        AppConfig::SetDataForTesting(keys);
        DnsResolver::ResetForTesting();
        DnsResolver::SetClockForTesting([this] { return t0; });
    }
    // The count runs from the start of the test; Configure does not set it back.
    size_t DohRequests() const { return doh.Requests().size(); }
    // Polls the event loop until the condition holds or the guard runs out.
    static bool WaitUntil(const std::function<bool()>& condition)
    {
        QElapsedTimer t;
        t.start();
        while (!condition() && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Asked once more after the loop, so a condition that came true during the last round of
        // events still counts. The condition may thus run again after it has held and must not
        // have side effects.
        return condition();
    }
};

TEST_F(DnsResolverTest, LiteralsAndLocalhostNeedNoRequest)
{
    // The table is empty but the path is served, so a lookup that did go out would show up in the
    // request count.
    doh.ServeDoh("/dns-query", {});
    EXPECT_EQ(Texts(RunSync(DnsResolver::ResolveIPv4Async("LOCALHOST"))), QStringList{"127.0.0.1"});
    EXPECT_EQ(Texts(RunSync(DnsResolver::ResolveIPv4Async("10.0.0.5"))), QStringList{"10.0.0.5"});
    // An IPv6 literal comes back as it is, although the method is named for IPv4.
    EXPECT_EQ(Texts(RunSync(DnsResolver::ResolveIPv4Async("2001:db8::1"))), QStringList{"2001:db8::1"});
    EXPECT_EQ(DohRequests(), 0u);
}

TEST_F(DnsResolverTest, TwoSpellingsOfOneHostShareOneRequest)
{
    // The delay keeps the first lookup under way while the second caller arrives, so the two must
    // share a pending request and not just a cached answer.
    doh.Route("GET", "/dns-query", [](const TestHttpRequest&, TestHttpReply& r) {
        r.delay = 100ms;
        r.body = TestHttpServer::DohJson({"192.0.2.7"}, 300);
    });
    auto first = DnsResolver::ResolveIPv4Async("Example.TEST");
    auto second = DnsResolver::ResolveIPv4Async("example.test");
    EXPECT_EQ(Texts(RunSync(std::move(first))), QStringList{"192.0.2.7"});
    EXPECT_EQ(Texts(RunSync(std::move(second))), QStringList{"192.0.2.7"});
    // By now the answer has arrived. With the clock standing still its 300 seconds cannot run out,
    // so a third spelling is answered from the cache.
    EXPECT_EQ(Texts(RunSync(DnsResolver::ResolveIPv4Async("EXAMPLE.test"))), QStringList{"192.0.2.7"});
    ASSERT_EQ(DohRequests(), 1u);
    EXPECT_EQ(doh.Requests()[0].Header("Accept"), "application/dns-json");
    // The request carries the first caller's spelling unchanged; letter case is ignored only when
    // lookups and cache entries are matched.
    EXPECT_EQ(doh.Requests()[0].target, "/dns-query?name=Example.TEST&type=A");
}

TEST_F(DnsResolverTest, AnswerLifetimeIsClampedToTheCacheBounds)
{
    struct Case {
        std::optional<int> ttl;
        QString cap; // empty: the default
        int expected;
    };
    // A lifetime of 5 is raised to the floor of 30, 86400 is cut to the default cap of 600, a
    // missing one counts as 60, and 120 passes unchanged. With a cap of 10 the result for 300 is
    // still 30: the floor wins over a lower cap.
    const std::vector<Case> cases = {{5, "", 30}, {86400, "", 600}, {std::nullopt, "", 60}, {300, "10", 30}, {120, "", 120}};
    int n = 0;
    for (const Case& c : cases) {
        QHash<QString, QString> keys{{"doh_resolvers", Endpoints()}};
        if (!c.cap.isEmpty()) keys.insert("dns_cache_ttl", c.cap);
        Configure(keys);
        // A new name for each case, so no answer of an earlier case can stand in for the lookup.
        const QString host = QStringLiteral("h%1.test").arg(n++);
        doh.ServeDoh("/dns-query", {{host.toStdString(), {{"192.0.2.1"}, c.ttl}}});
        RunSync(DnsResolver::ResolveIPv4Async(host));
        const auto entry = DnsResolver::CacheEntryForTesting(host);
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->ExpiryUtc - t0, std::chrono::seconds(c.expected)) << host.toStdString();
    }
}

TEST_F(DnsResolverTest, FreshEntriesAreServedAndExpiredOnesAskAgain)
{
    doh.ServeDoh("/dns-query", {{"cached.test", {{"192.0.2.9"}, 60}}});
    auto now = t0;
    // Replaces the fixture's clock and reads the variable on each call, so adding to it moves the
    // resolver's time without waiting.
    DnsResolver::SetClockForTesting([&now] { return now; });
    RunSync(DnsResolver::ResolveIPv4Async("cached.test"));
    // The entry lives 60 seconds: at 59 it is still served and the count stays at 1.
    now += 59s;
    EXPECT_TRUE(DnsResolver::TryResolveNow("cached.test"));
    RunSync(DnsResolver::ResolveIPv4Async("cached.test"));
    EXPECT_EQ(DohRequests(), 1u);
    // Now 61 seconds after the answer, one past the expiry, so the lookup goes out again and the
    // count becomes 2.
    now += 2s;
    EXPECT_FALSE(DnsResolver::TryResolveNow("cached.test"));
    RunSync(DnsResolver::ResolveIPv4Async("cached.test"));
    EXPECT_EQ(DohRequests(), 2u);
}

TEST_F(DnsResolverTest, AFailingResolverPassesToTheNext)
{
    struct Case {
        const char* name;
        std::function<void(TestHttpReply&)> first;
    };
    // A reply with status 200 can fail too: one holding only an alias (type 5), an address record
    // with IPv6 text, or a body that is not JSON gives no usable address, and the next resolver is
    // asked just as after a 404.
    const std::vector<Case> cases = {
        {"404", [](TestHttpReply& r) { r.status = 404; }},
        {"cname only", [](TestHttpReply& r) { r.body = R"({"Answer":[{"type":5,"data":"other.test.","TTL":9}]})"; }},
        {"ipv6 data", [](TestHttpReply& r) { r.body = R"({"Answer":[{"type":1,"data":"2001:db8::5","TTL":9}]})"; }},
        {"not json", [](TestHttpReply& r) { r.body = "<html>"; }},
    };
    int n = 0;
    for (const Case& c : cases) {
        Configure({{"doh_resolvers", Endpoints()}});
        doh.Route("GET", "/dns-query", [f = c.first](const TestHttpRequest&, TestHttpReply& r) { f(r); });
        // The name differs in each round, so the address must come from /resolve in that round and
        // not from the cache.
        doh.ServeDoh("/resolve", {{"next" + std::to_string(n) + ".test", {{"192.0.2.44"}, 300}}});
        const QString host = QStringLiteral("next%1.test").arg(n++);
        EXPECT_EQ(Texts(RunSync(DnsResolver::ResolveIPv4Async(host))), QStringList{"192.0.2.44"}) << c.name;
    }

    // The failure message of the last resolver names it and its status.
    doh.Route("GET", "/resolve", [](const TestHttpRequest&, TestHttpReply& r) { r.status = 404; });
    try {
        // /dns-query still has the route of the last case and answers with "<html>", so both
        // resolvers fail and the error is that of the second.
        RunSync(DnsResolver::QueryDohAsync("x.test"));
        ADD_FAILURE() << "query did not fail";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), doh.Url("/resolve") + " -> HTTP 404");
    }
}

TEST_F(DnsResolverTest, EveryResolverFailingServesAStaleAnswerOrFails)
{
    doh.Route("GET", "/dns-query", [](const TestHttpRequest&, TestHttpReply& r) { r.status = 500; });
    doh.Route("GET", "/resolve", [](const TestHttpRequest&, TestHttpReply& r) { r.status = 503; });
    // Seeded as an entry that expired an hour ago, which is used only because both resolvers fail.
    DnsResolver::SetCacheEntryForTesting("stale.test", {{IpAddress("192.0.2.77")}, t0 - 1h});
    EXPECT_EQ(Texts(RunSync(DnsResolver::ResolveIPv4Async("stale.test"))), QStringList{"192.0.2.77"});
    // Serving the stale answer must not renew its expiry, or later lookups would take it for fresh
    // and stop asking the resolvers.
    EXPECT_EQ(DnsResolver::CacheEntryForTesting("stale.test")->ExpiryUtc, t0 - 1h);

    // No entry and no fallback by default: host not found, and a connection
    // to that host fails as a transport failure.
    try {
        RunSync(DnsResolver::ResolveIPv4Async("nowhere.test"));
        ADD_FAILURE() << "resolution did not fail";
    } catch (const DnsError& e) {
        EXPECT_EQ(e.Code(), DnsError::HostNotFound);
    }
    HttpUtil::EphemeralHttpClient client;
    Http::HttpRequest request;
    request.url = QUrl("http://nowhere.test:1/");
    try {
        RunSync(client.Send(request));
        ADD_FAILURE() << "request did not fail";
    } catch (const Http::HttpError& e) {
        EXPECT_EQ(e.GetKind(), Http::HttpError::Kind::Transport);
    }
}

// The last resort: where allowed, a name that no resolver answers goes to
// the operating system, which reads its hosts file without any traffic.
TEST_F(DnsResolverTest, TheSystemAnswersWhenAllowedAndNoResolverDoes)
{
    // A name of the hosts file with an IPv4 address, other than localhost.
    std::string name;
    std::string address;
    // If the file cannot be opened, the loop reads nothing, the name stays empty and the test is
    // skipped.
    std::ifstream hosts("/etc/hosts");
    for (std::string line; name.empty() && std::getline(hosts, line);) {
        // Without a '#', find returns npos and substr keeps the whole line.
        std::istringstream fields(line.substr(0, line.find('#')));
        std::string ip;
        fields >> ip;
        // The colon check drops IPv6 lines, which parse as addresses but are not what an IPv4
        // lookup should return.
        if (!IpAddress::Parse(QString::fromStdString(ip)) || ip.find(':') != std::string::npos) continue;
        for (std::string n; fields >> n;) {
            if (QString::fromStdString(n).compare("localhost", Qt::CaseInsensitive) == 0) continue;
            name = n;
            address = ip;
            break;
        }
    }
    if (name.empty()) GTEST_SKIP() << "the hosts file names no host but localhost";
    doh.ServeDoh("/dns-query", {});

    // With the default settings the same name must fail. This shows that the address found below
    // comes from the operating system and not from a resolver.
    EXPECT_THROW(RunSync(DnsResolver::ResolveIPv4Async(QString::fromStdString(name))), DnsError);
    Configure({{"doh_resolvers", Endpoints()}, {"dns_allow_os_fallback", "1"}});
    const QList<IpAddress> found = RunSync(DnsResolver::ResolveIPv4Async(QString::fromStdString(name)));
    // Checked with contains, not equality, because the system may know further addresses for the
    // name.
    EXPECT_TRUE(found.contains(IpAddress(address))) << name;
}

TEST_F(DnsResolverTest, NoResolversMeansNoRequestThenStaleOrFailure)
{
    doh.ServeDoh("/dns-query", {});
    // An empty setting means no resolvers at all; it does not bring back a default list.
    Configure({{"doh_resolvers", ""}});
    EXPECT_TRUE(DnsResolver::EndpointsForTesting().isEmpty());
    DnsResolver::SetCacheEntryForTesting("old.test", {{IpAddress("192.0.2.3")}, t0 - 10s});
    EXPECT_EQ(Texts(RunSync(DnsResolver::ResolveIPv4Async("old.test"))), QStringList{"192.0.2.3"});
    EXPECT_THROW(RunSync(DnsResolver::ResolveIPv4Async("new.test")), DnsError);
    EXPECT_EQ(DohRequests(), 0u);
}

TEST_F(DnsResolverTest, CancellingAWaitLeavesTheSharedLookupRunning)
{
    // The times are chosen to tell the outcomes apart: the wait is cancelled at 50 ms and must end
    // before 350 ms, while the answer takes at least 400 ms. A wait that held on for the answer
    // would miss the limit.
    doh.Route("GET", "/dns-query", [](const TestHttpRequest&, TestHttpReply& r) {
        r.delay = 400ms;
        r.body = TestHttpServer::DohJson({"192.0.2.50"}, 300);
    });
    auto cancel = Http::CancelToken::Create();
    QTimer::singleShot(50, [cancel] { cancel.Cancel(); });
    QElapsedTimer t;
    t.start();
    try {
        RunSync(DnsResolver::ResolveIPv4Async("slow.test", cancel));
        ADD_FAILURE() << "wait was not cancelled";
    } catch (const Http::HttpError& e) {
        EXPECT_EQ(e.GetKind(), Http::HttpError::Kind::Cancelled);
    }
    EXPECT_LT(t.elapsed(), 350);
    // The lookup outlives its cancelled waiter and still fills the cache, with the one request
    // already sent.
    EXPECT_TRUE(WaitUntil([] { return DnsResolver::CacheEntryForTesting("slow.test").has_value(); }));
    EXPECT_EQ(DohRequests(), 1u);
}

TEST_F(DnsResolverTest, ConnectStepsTryTheNextAddressWhenOneRefuses)
{
    TestHttpServer target; // listens on 127.0.0.1 only, so 127.0.0.2 refuses
    // Echoes the request's Cache-Control header as the body, so the reply shows what the client
    // sent.
    target.Route("GET", "/ok", [](const TestHttpRequest& q, TestHttpReply& r) { r.body = q.Header("Cache-Control"); });
    // The refusing address comes first, so a successful request proves that the second one was
    // tried.
    doh.ServeDoh("/dns-query", {{"two.test", {{"127.0.0.2", "127.0.0.1"}, 300}}});

    HttpUtil::EphemeralHttpClient client;
    Http::HttpRequest request;
    request.url = QUrl(QString::fromStdString(target.Url("/ok", "two.test")));
    const auto reply = RunSync(client.Send(request));
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "no-cache");

    // The same resolution connects a socket of our own.
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket socket(io);
    std::optional<boost::system::error_code> result;
    DnsResolver::ConnectAsync(socket, "two.test", target.Port(), 2s, {}, [&](boost::system::error_code ec) { result = ec; });
    io.run();
    // io.run returns once the context has no work left, so by then the handler must have been
    // called.
    ASSERT_TRUE(result);
    EXPECT_FALSE(*result) << result->message();
    EXPECT_TRUE(socket.is_open());
    EXPECT_EQ(socket.remote_endpoint().port(), target.Port());
}

TEST_F(DnsResolverTest, SocketConnectStepReportsFailuresAndCancellation)
{
    doh.Route("GET", "/dns-query", [](const TestHttpRequest& q, TestHttpReply& r) {
        if (q.Query("name") == "slow.test") r.delay = 2s;
        // none.test gets a well-formed answer without addresses; the other names get a loopback
        // address on which the connection is refused.
        r.body = TestHttpServer::DohJson(q.Query("name") == "none.test" ? std::vector<std::string>{} : std::vector<std::string>{"127.0.0.2"}, 300);
    });
    doh.Route("GET", "/resolve", [](const TestHttpRequest&, TestHttpReply& r) { r.status = 500; });

    struct Case {
        const char* host;
        std::chrono::milliseconds timeout;
        bool cancelAtOnce;
        boost::system::error_code expected;
    };
    // A timeout of 0 sets no limit: refuse.test with 0 ms ends as refused, not as timed out. The
    // 100 ms of slow.test run out long before its reply, which is held back for 2 seconds.
    const std::vector<Case> cases = {
        {"none.test", 0ms, false, boost::asio::error::host_not_found},
        {"refuse.test", 0ms, false, boost::asio::error::connection_refused},
        {"slow.test", 100ms, false, boost::asio::error::timed_out},
        {"slow.test", 0ms, true, boost::asio::error::operation_aborted},
    };
    for (const Case& c : cases) {
        boost::asio::io_context io;
        boost::asio::ip::tcp::socket socket(io);
        auto cancel = Http::CancelToken::Create();
        std::optional<boost::system::error_code> result;
        DnsResolver::ConnectAsync(socket, c.host, 9, c.timeout, cancel, [&](boost::system::error_code ec) { result = ec; });
        // Cancelled before the loop runs, so the abort has to be kept and delivered once io.run
        // starts.
        if (c.cancelAtOnce) cancel.Cancel();
        io.run();
        // The lookup's reply comes from outside this context. If the pending connect did not keep
        // the context busy, io.run would return early and leave the result empty.
        ASSERT_TRUE(result) << c.host;
        EXPECT_EQ(*result, c.expected) << c.host << ": " << result->message();
        // Whatever the failure, the caller gets the socket back closed.
        EXPECT_FALSE(socket.is_open()) << c.host;
    }
}

// Stopping with a lookup on the wire: the transfer is cancelled on the
// resolver's thread and the lookup ends there (no OS fallback, nothing left
// suspended for the leak check to find), its waiter hears of it, and the
// resolver starts again on the next lookup.
TEST_F(DnsResolverTest, ShutdownEndsALookupUnderWayAndTheNextLookupStartsAgain)
{
    doh.Route("GET", "/dns-query", [](const TestHttpRequest& q, TestHttpReply& r) {
        if (q.Query("name") == "slow.test") r.delay = 3s;
        r.body = TestHttpServer::DohJson({"192.0.2.60"}, 300);
    });
    Configure({{"doh_resolvers", Endpoints()}, {"dns_allow_os_fallback", "1"}});
    // Atomic because the callback may run on another thread. The outcome is stored before the flag
    // is set, so it may be read once the flag is seen.
    std::atomic<bool> called = false;
    DnsResolver::Result outcome;
    DnsResolver::ResolveIPv4("slow.test", {}, [&](DnsResolver::Result r) {
        outcome = std::move(r);
        called = true;
    });
    // Waits until the server has the request, so that Shutdown meets a transfer under way and not
    // a lookup still to be sent.
    ASSERT_TRUE(WaitUntil([&] { return DohRequests() == 1; }));
    QElapsedTimer t;
    t.start();
    DnsResolver::Shutdown();
    // The reply is held back for 3 seconds, so staying under 2 shows that Shutdown does not wait
    // for it.
    EXPECT_LT(t.elapsed(), 2000);
    ASSERT_TRUE(WaitUntil([&] { return called.load(); }));
    EXPECT_TRUE(outcome.Error.has_value());
    EXPECT_FALSE(DnsResolver::CacheEntryForTesting("slow.test").has_value());

    EXPECT_EQ(Texts(RunSync(DnsResolver::ResolveIPv4Async("fast.test"))), QStringList{"192.0.2.60"});
}

// Parsing needs neither server, clock nor settings, so this test does without the fixture.
TEST(DnsResolverParse, ReadsAnswersByTheRules)
{
    using A = DnsResolver::Answer;
    auto addrs = [](std::initializer_list<const char*> l) {
        QList<IpAddress> out;
        for (auto s : l) out << IpAddress(s);
        return out;
    };
    struct Case {
        const char* json;
        A expected;
    };
    // The smallest lifetime among the usable records counts: 90 and 40 give 40. A missing lifetime
    // or one given as a string counts as 60. Skipped records have no say, so the TTL of 5 on an
    // IPv6 address and the TTL of 1 on an alias change nothing. Repeated addresses are kept. An
    // Answer list without usable records gives 60, whereas no such list gives 0.
    const std::vector<Case> cases = {
        {R"({"Answer":[{"type":1,"data":"1.2.3.4","TTL":90},{"type":1,"data":"5.6.7.8","TTL":40}]})", {addrs({"1.2.3.4", "5.6.7.8"}), 40}},
        {R"({"Answer":[{"type":1,"data":"1.2.3.4"},{"type":1,"data":"1.2.3.4"}]})", {addrs({"1.2.3.4", "1.2.3.4"}), 60}},
        {R"({"Answer":[{"type":28,"data":"::1"},{"type":1,"data":"::1","TTL":5},{"type":"1","data":"9.9.9.9"},{"type":1,"data":7}]})", {{}, 60}},
        {R"({"Answer":[{"type":5,"data":"x.","TTL":1},{"type":1,"data":"1.1.1.1","TTL":"7"}]})", {addrs({"1.1.1.1"}), 60}},
        {R"({"Status":3})", {{}, 0}},
        {R"({"Answer":{}})", {{}, 0}},
        {R"([1,2])", {{}, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(DnsResolver::ParseDohJson(c.json), c.expected) << c.json;

    // Unlike the wrongly typed fields above, which are skipped, these make the whole reply fail: a
    // fractional type, a TTL beyond a signed 32-bit integer (3000000000 against 2147483647), a
    // record that is not an object, and brackets that are balanced but nested 100 deep.
    const std::vector<std::string> failing = {
        "not json",
        R"({"Answer":[{"type":1.5,"data":"1.2.3.4"}]})",
        R"({"Answer":[{"type":1,"data":"1.2.3.4","TTL":3000000000}]})",
        R"({"Answer":[7]})",
        std::string(100, '[') + std::string(100, ']'),
    };
    for (const auto& json : failing) EXPECT_ANY_THROW(DnsResolver::ParseDohJson(QByteArray::fromStdString(json))) << json;
}

// Runs last in the file: it closes the log to read it.
TEST_F(DnsResolverTest, LogsTheAnswerTheLastFailureAndTheStaleAnswer)
{
    // The first resolver fails for both names, so ok.test is answered by the second and gone.test
    // by none.
    doh.Route("GET", "/dns-query", [](const TestHttpRequest&, TestHttpReply& r) { r.status = 404; });
    doh.Route("GET", "/resolve", [](const TestHttpRequest& q, TestHttpReply& r) {
        if (q.Query("name") == "ok.test") r.body = TestHttpServer::DohJson({"192.0.2.1", "192.0.2.2"}, 300);
        else r.status = 503;
    });
    const HDS::Test::LogTail logTail;
    ASSERT_TRUE(logTail.IsFile());
    RunSync(DnsResolver::ResolveIPv4Async("ok.test"));
    DnsResolver::SetCacheEntryForTesting("gone.test", {{IpAddress("192.0.2.8")}, t0 - 1h});
    RunSync(DnsResolver::ResolveIPv4Async("gone.test"));

    // The stale line is the last one awaited; the text is read only after it has appeared, when
    // the earlier lines are expected to be there too.
    ASSERT_TRUE(logTail.WaitFor("serving stale answer for gone.test")) << logTail.Text().toStdString();
    const QString text = logTail.Text();
    EXPECT_TRUE(text.contains("[DBG] [DNS] ok.test -> 192.0.2.1,192.0.2.2 (ttl 300s)")) << text.toStdString();
    // A failing first resolver followed by a working one is not worth a warning.
    EXPECT_FALSE(text.contains("for ok.test"));
    // Only the last resolver's failure is expected here: the 503 of /resolve, not the 404 of
    // /dns-query before it.
    EXPECT_TRUE(text.contains(QString::fromStdString("[WRN] [DNS] DoH lookup failed for gone.test: " + doh.Url("/resolve") + " -> HTTP 503")));
    EXPECT_TRUE(text.contains("[WRN] [DNS] serving stale answer for gone.test"));
}

} // namespace
