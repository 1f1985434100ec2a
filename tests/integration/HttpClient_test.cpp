// The HTTP layer against the loopback server: cookies, redirects across hosts
// resolved by the program's resolver, header checks, time-outs, cancellation,
// streamed bodies, and the reuse of easy handles, connections and socket
// watches from one request to the next.

#include "Core/AppConfig.h"
#include "Net/DnsResolver.h"
#include "Net/Http/HttpClient.h"
#include "Net/Http/HttpError.h"
#include "CoroTest.h"
#include "EventLoopWait.h"
#include "TestHttpServer.h"

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <qcoro/qcorotimer.h>

#include <atomic>
#include <thread>

using namespace HDS::Client;
using namespace HDS::Client::Http;
using HDS::Test::RunSync;
using HDS::Test::SpinUntil;
using HDS::Test::TestHttpReply;
using HDS::Test::TestHttpRequest;
using HDS::Test::TestHttpServer;

namespace {

HttpRequest Get(const std::string& url)
{
    HttpRequest r;
    r.url = QUrl(QString::fromStdString(url));
    return r;
}

HttpError::Kind FailureKind(QCoro::Task<HttpResponse> task)
{
    try {
        RunSync(std::move(task));
    } catch (const HttpError& e) {
        return e.GetKind();
    }
    ADD_FAILURE() << "the request did not fail";
    return HttpError::Kind::Status;
}

class HttpClientTest : public ::testing::Test {
protected:
    TestHttpServer server;
};

TEST_F(HttpClientTest, CookiesLiveInTheClientsJarAndDieWithIt)
{
    server.Route("GET", "/set", [](const TestHttpRequest&, TestHttpReply& r) { r.SetCookie("sid=s3cr3t; Path=/"); });
    server.Route("GET", "/echo", [](const TestHttpRequest& q, TestHttpReply& r) { r.body = q.Header("Cookie"); });

    {
        HttpClientOptions options;
        options.cookieJar = std::make_shared<CookieJar>();
        HttpClient client(options);
        RunSync(client.Send(Get(server.Url("/set"))));
        EXPECT_EQ(RunSync(client.Send(Get(server.Url("/echo")))).body, "sid=s3cr3t");
    }
    {
        HttpClientOptions options;
        options.cookieJar = std::make_shared<CookieJar>();
        HttpClient fresh(options);
        EXPECT_EQ(RunSync(fresh.Send(Get(server.Url("/echo")))).body, "");
    }
    {
        HttpClient withoutJar;
        RunSync(withoutJar.Send(Get(server.Url("/set"))));
        EXPECT_EQ(RunSync(withoutJar.Send(Get(server.Url("/echo")))).body, "");
    }
}

TEST_F(HttpClientTest, RedirectAcrossHostsIsResolvedByTheResolverAndDropsCredentials)
{
    TestHttpServer doh;
    TestHttpServer other;
    doh.ServeDoh("/dns-query", {{"a.test", {{"127.0.0.1"}, 300}}, {"b.test", {{"127.0.0.1"}, 300}}});
    AppConfig::SetDataForTesting({{"doh_resolvers", QString::fromStdString(doh.Url("/dns-query"))}});
    DnsResolver::ResetForTesting();

    const std::string otherUrl = other.Url("/land", "b.test");
    server.Route("POST", "/start", [](const TestHttpRequest&, TestHttpReply& r) {
        r.status = 307;
        r.AddHeader("Location", "/same");
    });
    server.Route("POST", "/same", [otherUrl](const TestHttpRequest&, TestHttpReply& r) {
        r.status = 302;
        r.AddHeader("Location", otherUrl);
    });
    other.Route("GET", "/land", [](const TestHttpRequest&, TestHttpReply& r) { r.body = "landed"; });

    HttpClientOptions options;
    options.resolve = DnsResolver::ConnectStep();
    HttpClient client(options);
    HttpRequest request = Get(server.Url("/start", "a.test"));
    request.method = "POST";
    request.body = "payload";
    request.headers.Add("Content-Type", "text/plain");
    request.headers.Add("Authorization", "Basic dTpw");
    const HttpResponse reply = RunSync(client.Send(request));

    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "landed");
    EXPECT_EQ(reply.url.host(), "b.test");
    const auto first = server.Requests();
    ASSERT_EQ(first.size(), 2u);
    // 307 keeps the method, the body and, on the same origin, the credentials.
    EXPECT_EQ(first[1].method, "POST");
    EXPECT_EQ(first[1].body, "payload");
    EXPECT_EQ(first[1].Header("Authorization"), "Basic dTpw");
    const auto landed = other.Requests();
    ASSERT_EQ(landed.size(), 1u);
    EXPECT_EQ(landed[0].method, "GET");
    EXPECT_EQ(landed[0].body, "");
    EXPECT_FALSE(landed[0].HasHeader("Authorization"));
    EXPECT_FALSE(landed[0].HasHeader("Content-Type"));
    EXPECT_EQ(landed[0].Header("Host"), "b.test:" + std::to_string(other.Port()));
    // One lookup per host name, both through the resolver.
    EXPECT_EQ(doh.CountRequests("/dns-query"), 2u);
}

TEST_F(HttpClientTest, RedirectLoopStopsAfterFiftyHopsWithTheLastReply)
{
    server.Route("GET", "/loop", [](const TestHttpRequest&, TestHttpReply& r) {
        r.status = 302;
        r.AddHeader("Location", "/loop");
    });
    HttpClient client;
    EXPECT_EQ(RunSync(client.Send(Get(server.Url("/loop")))).status, 302);
    EXPECT_EQ(server.CountRequests("/loop"), 51u);
}

TEST_F(HttpClientTest, HeaderValuesThatCouldInjectFieldsAreRefusedBeforeSending)
{
    server.Route("GET", "/x", [](const TestHttpRequest&, TestHttpReply&) {});
    const std::vector<std::pair<QByteArray, QByteArray>> bad = {
        {"X-Test", "a\r\nX-Evil: 1"}, {"X-Test", "a\nb"}, {"X-Test", "a\rb"},
        {"X-Test", QByteArray("a\0b", 3)}, {"Bad Name", "v"}, {"", "v"}, {"X:y", "v"}};
    HttpClient client;
    for (const auto& [name, value] : bad) {
        HttpRequest r = Get(server.Url("/x"));
        r.headers.Add(name, value);
        EXPECT_EQ(FailureKind(client.Send(r)), HttpError::Kind::InvalidRequest) << name.toStdString();
    }
    HttpClientOptions options;
    options.defaultHeaders.Add("X-Default", "a\nb");
    HttpClient badDefaults(options);
    EXPECT_EQ(FailureKind(badDefaults.Send(Get(server.Url("/x")))), HttpError::Kind::InvalidRequest);
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(HttpClientTest, TimeOutsAndCancellationEndTheRequest)
{
    server.Route("GET", "/slow", [](const TestHttpRequest&, TestHttpReply& r) { r.delay = std::chrono::seconds(10); });
    QElapsedTimer elapsed;
    elapsed.start();

    HttpClient client;
    HttpRequest perCall = Get(server.Url("/slow"));
    perCall.timeout = std::chrono::milliseconds(200);
    EXPECT_EQ(FailureKind(client.Send(perCall)), HttpError::Kind::TimedOut);

    HttpClientOptions limited;
    limited.transferLimit = std::chrono::milliseconds(200);
    HttpClient limitedClient(limited);
    EXPECT_EQ(FailureKind(limitedClient.Send(Get(server.Url("/slow")))), HttpError::Kind::TimedOut);

    HttpRequest cancelled = Get(server.Url("/slow"));
    cancelled.cancel = CancelToken::Create();
    QTimer::singleShot(100, [token = cancelled.cancel] { token.Cancel(); });
    EXPECT_EQ(FailureKind(client.Send(cancelled)), HttpError::Kind::Cancelled);

    // A client destroyed under a request fails it instead of leaving it hanging.
    auto doomed = std::make_unique<HttpClient>();
    QTimer::singleShot(100, [&doomed] { doomed.reset(); });
    EXPECT_EQ(FailureKind(doomed->Send(Get(server.Url("/slow")))), HttpError::Kind::ClientDisposed);

    EXPECT_LT(elapsed.elapsed(), 5000);
}

// The requests of one client share one timer for their time limits: a
// shorter limit that comes later still ends its request first, a request
// that ended in time leaves the others' limits as they were, and a long
// limit holds nothing up.
TEST_F(HttpClientTest, EachRequestOnAClientEndsAtItsOwnTimeLimit)
{
    server.Route("GET", "/slow", [](const TestHttpRequest&, TestHttpReply& r) { r.delay = std::chrono::seconds(10); });
    server.Route("GET", "/now", [](const TestHttpRequest&, TestHttpReply& r) { r.body = "now"; });
    HttpClient client;
    QElapsedTimer elapsed;
    elapsed.start();
    struct Outcome {
        std::string what;
        qint64 at = -1;
    };
    // Every outcome outlives its task: the test waits for each to end.
    auto send = [](HttpClient& c, HttpRequest r, Outcome& out, QElapsedTimer& clock) -> QCoro::Task<void> {
        try {
            const HttpResponse reply = co_await c.Send(std::move(r));
            out.what = reply.body.toStdString();
        } catch (const HttpError& e) {
            out.what = e.GetKind() == HttpError::Kind::TimedOut    ? "timed out"
                       : e.GetKind() == HttpError::Kind::Cancelled ? "cancelled"
                                                                   : e.what();
        }
        out.at = clock.elapsed();
    };
    Outcome longer, shorter, quick;
    HttpRequest a = Get(server.Url("/slow"));
    a.timeout = std::chrono::seconds(5);
    a.cancel = CancelToken::Create();
    const CancelToken cancelLonger = a.cancel;
    HttpRequest b = Get(server.Url("/slow"));
    b.timeout = std::chrono::milliseconds(1500);
    // The earliest limit, but answered at once: long enough that a loaded
    // machine does not overrun it.
    HttpRequest c = Get(server.Url("/now"));
    c.timeout = std::chrono::milliseconds(1000);
    std::vector<QCoro::Task<void>> tasks;
    tasks.push_back(send(client, std::move(a), longer, elapsed));
    tasks.push_back(send(client, std::move(b), shorter, elapsed));
    tasks.push_back(send(client, std::move(c), quick, elapsed));

    ASSERT_TRUE(SpinUntil([&] { return shorter.at >= 0 && quick.at >= 0; }));
    EXPECT_EQ(shorter.what, "timed out");
    EXPECT_GE(shorter.at, 1500);
    EXPECT_EQ(quick.what, "now");
    EXPECT_EQ(longer.at, -1);

    cancelLonger.Cancel();
    ASSERT_TRUE(SpinUntil([&] { return longer.at >= 0; }));
    EXPECT_EQ(longer.what, "cancelled");
    EXPECT_LT(longer.at, 5000);
}

TEST_F(HttpClientTest, StreamedBodyArrivesChunkByChunk)
{
    server.Route("GET", "/stream", [](const TestHttpRequest&, TestHttpReply& r) {
        r.pieces = {"one", "two", "three"};
        r.pieceDelay = std::chrono::milliseconds(100);
    });
    HttpClient client;
    auto stream = RunSync(client.OpenStream(Get(server.Url("/stream"))));
    EXPECT_EQ(stream->Status(), 200);
    std::vector<QByteArray> chunks;
    for (;;) {
        QByteArray chunk = RunSync(stream->ReadChunk());
        if (chunk.isEmpty()) break;
        chunks.push_back(chunk);
    }
    EXPECT_EQ(chunks, (std::vector<QByteArray>{"one", "two", "three"}));
}

TEST_F(HttpClientTest, EndlessStreamRunsUntilItsLimitOrCancel)
{
    server.Route("GET", "/events", [](const TestHttpRequest&, TestHttpReply& r) {
        r.endless = true;
        r.pieceDelay = std::chrono::milliseconds(20);
    });
    HttpClientOptions options;
    options.transferLimit = std::chrono::milliseconds(300);
    HttpClient client(options);

    // The client's limit covers the open stream...
    auto limited = RunSync(client.OpenStream(Get(server.Url("/events"))));
    EXPECT_EQ(RunSync(limited->ReadChunk()), "tick\n");
    bool timedOut = false;
    try {
        for (int i = 0; i < 1000; ++i) RunSync(limited->ReadChunk());
    } catch (const HttpError& e) {
        timedOut = e.GetKind() == HttpError::Kind::TimedOut;
    }
    EXPECT_TRUE(timedOut);

    // ...unless the request turns it off; then only its cancel signal ends it.
    HttpRequest unlimited = Get(server.Url("/events"));
    unlimited.transferLimit = std::chrono::milliseconds(0);
    unlimited.cancel = CancelToken::Create();
    auto stream = RunSync(client.OpenStream(unlimited));
    int chunks = 0;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 600) {
        RunSync(stream->ReadChunk());
        ++chunks;
    }
    EXPECT_GT(chunks, 5);
    unlimited.cancel.Cancel();
    EXPECT_THROW(RunSync(stream->ReadChunk()), HttpError);
}

TEST_F(HttpClientTest, ConnectionDroppedMidReplyIsATransportFailure)
{
    server.Route("GET", "/drop", [](const TestHttpRequest&, TestHttpReply& r) {
        r.body = std::string(1000, 'x');
        r.dropAfter = 10;
    });
    server.Route("GET", "/big", [](const TestHttpRequest&, TestHttpReply& r) { r.body = std::string(5000, 'y'); });
    HttpClient client;
    EXPECT_EQ(FailureKind(client.Send(Get(server.Url("/drop")))), HttpError::Kind::Transport);

    HttpRequest capped = Get(server.Url("/big"));
    capped.maxBodyBytes = 1000;
    EXPECT_EQ(FailureKind(client.Send(capped)), HttpError::Kind::TooLarge);

    // Nothing listens on this port any more.
    uint16_t deadPort;
    {
        TestHttpServer gone;
        deadPort = gone.Port();
    }
    EXPECT_EQ(FailureKind(client.Send(Get("http://127.0.0.1:" + std::to_string(deadPort) + "/"))),
              HttpError::Kind::Transport);
}

TEST_F(HttpClientTest, ReusedHandlesAndConnectionsCarryNothingOverBetweenRequests)
{
    server.Route("*", "/echo", [](const TestHttpRequest& q, TestHttpReply& r) {
        r.body = q.method + " [" + q.body + "] ct=" + q.Header("Content-Type") + " x=" + q.Header("X-Once");
    });
    // The server asks for the connection to be closed: curl closes the socket
    // while handling the reply.
    server.Route("GET", "/bye", [](const TestHttpRequest&, TestHttpReply& r) {
        r.AddHeader("Connection", "close");
        r.body = "bye";
    });
    server.Route("GET", "/big", [](const TestHttpRequest&, TestHttpReply& r) { r.body = std::string(5000, 'y'); });
    // This server writes a body even for HEAD: give it none to write.
    server.Route("HEAD", "/head", [](const TestHttpRequest&, TestHttpReply& r) { r.AddHeader("X-Head", "yes"); });
    server.Route("GET", "/held", [](const TestHttpRequest&, TestHttpReply& r) {
        r.pieces = {"first"};
        r.holdAfterPieces = true;
    });

    HttpClientOptions options;
    options.cookieJar = std::make_shared<CookieJar>();
    HttpClient client(options);
    auto send = [&](QByteArray method, const std::string& path, QByteArray body = {},
                    std::vector<std::pair<QByteArray, QByteArray>> headers = {}) {
        HttpRequest r = Get(server.Url(path));
        r.method = method;
        r.body = body;
        for (const auto& [n, v] : headers) r.headers.Add(n, v);
        return RunSync(client.Send(r));
    };
    const QByteArray plainGet = "GET [] ct= x=";
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(send("POST", "/echo", "payload", {{"Content-Type", "text/plain"}, {"X-Once", "1"}}).body,
                  "POST [payload] ct=text/plain x=1");
        // The handle that sent the POST sends a bare GET.
        EXPECT_EQ(send("GET", "/echo").body, plainGet);
        const HttpResponse head = send("HEAD", "/head");
        EXPECT_EQ(head.status, 200);
        EXPECT_EQ(head.headers.Value("X-Head"), QByteArray("yes"));
        EXPECT_EQ(head.body, "");
        EXPECT_EQ(send("GET", "/echo").body, plainGet);
        EXPECT_EQ(send("DELETE", "/echo").body, "DELETE [] ct= x=");
        EXPECT_EQ(send("GET", "/echo").body, plainGet);

        HttpRequest capped = Get(server.Url("/big"));
        capped.maxBodyBytes = 1000;
        EXPECT_EQ(FailureKind(client.Send(capped)), HttpError::Kind::TooLarge);
        EXPECT_EQ(send("GET", "/big").body.size(), 5000);

        EXPECT_EQ(send("GET", "/bye").body, "bye");
        EXPECT_EQ(send("GET", "/echo", {}, {{"Connection", "close"}}).body, plainGet);
        for (int i = 0; i < 4; ++i) ASSERT_EQ(send("GET", "/echo").body, plainGet) << i;

        // A stream given up in the middle of its body.
        {
            auto stream = RunSync(client.OpenStream(Get(server.Url("/held"))));
            EXPECT_EQ(RunSync(stream->ReadChunk()), "first");
        }
        EXPECT_EQ(send("GET", "/echo").body, plainGet);
    }
}

// A handle goes back to the pool with the client's own options on it (the
// cookie engine among them) and without the last request's: after a POST, a
// HEAD, a failure or a request with headers of its own, the next one sends
// the cookie once and nothing else of what came before.
TEST_F(HttpClientTest, KeptHandlesKeepTheCookiesAndDropTheLastRequestsOptions)
{
    server.Route("GET", "/login", [](const TestHttpRequest&, TestHttpReply& r) { r.SetCookie("sid=abc; Path=/"); });
    server.Route("*", "/echo", [](const TestHttpRequest& q, TestHttpReply& r) {
        std::string cookies;
        for (const auto& [name, value] : q.headers)
            if (QByteArray::fromStdString(name).compare("cookie", Qt::CaseInsensitive) == 0) cookies += "[" + value + "]";
        r.body = q.method + " [" + q.body + "] cookie=" + cookies + " x=" + q.Header("X-Once") + " te=" + q.Header("Transfer-Encoding");
    });
    // This server writes a body even for HEAD: give it none to write.
    server.Route("HEAD", "/head", [](const TestHttpRequest& q, TestHttpReply& r) {
        r.AddHeader("X-Cookie", q.Header("Cookie"));
    });
    server.Route("GET", "/drop", [](const TestHttpRequest&, TestHttpReply& r) {
        r.body = std::string(100, 'x');
        r.dropAfter = 10;
    });
    server.Route("GET", "/big", [](const TestHttpRequest&, TestHttpReply& r) { r.body = std::string(5000, 'y'); });

    HttpClientOptions options;
    options.cookieJar = std::make_shared<CookieJar>();
    HttpClient client(options);
    RunSync(client.Send(Get(server.Url("/login"))));
    const QByteArray plainGet = "GET [] cookie=[sid=abc] x= te=";

    struct Case {
        const char* what;
        std::function<HttpRequest()> make;
        bool fails;
    };
    const std::vector<Case> before = {
        {"POST with a body and a header", [&] {
             HttpRequest r = Get(server.Url("/echo"));
             r.method = "POST";
             r.body = "payload";
             r.headers.Add("X-Once", "1");
             return r;
         }, false},
        {"PUT streamed from a source", [&] {
             HttpRequest r = Get(server.Url("/echo"));
             r.method = "PUT";
             auto left = std::make_shared<int>(2);
             r.bodySource = [left](char* buffer, qint64) -> qint64 {
                 if ((*left)-- <= 0) return 0;
                 buffer[0] = 'z';
                 return 1;
             };
             return r;
         }, false},
        {"HEAD", [&] {
             HttpRequest r = Get(server.Url("/head"));
             r.method = "HEAD";
             return r;
         }, false},
        {"a reply cut short", [&] { return Get(server.Url("/drop")); }, true},
        {"a reply over its size limit", [&] {
             HttpRequest r = Get(server.Url("/big"));
             r.maxBodyBytes = 100;
             return r;
         }, true},
    };
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : before) {
            SCOPED_TRACE(std::string(c.what) + " round " + std::to_string(round));
            if (c.fails) {
                EXPECT_THROW(RunSync(client.Send(c.make())), HttpError);
            } else {
                const HttpResponse reply = RunSync(client.Send(c.make()));
                EXPECT_EQ(reply.status, 200);
                if (reply.headers.Contains("X-Cookie")) EXPECT_EQ(reply.headers.Value("X-Cookie"), QByteArray("sid=abc"));
                else EXPECT_NE(reply.body.indexOf("cookie=[sid=abc]"), -1) << reply.body.toStdString();
            }
            EXPECT_EQ(RunSync(client.Send(Get(server.Url("/echo")))).body, plainGet);
        }
    }
    const auto requests = server.Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[1].body, "payload");
    EXPECT_EQ(requests[3].method, "PUT");
    EXPECT_EQ(requests[3].body, "zz");
}

// A resolve step that never answers is ended by the request's time limit or
// by the caller's cancel, each reported as such; the client goes on.
TEST_F(HttpClientTest, ResolveStepThatNeverAnswersEndsAtTheTimeLimitOrCancel)
{
    server.Route("GET", "/x", [](const TestHttpRequest&, TestHttpReply& r) { r.body = "x"; });
    HttpClientOptions options;
    options.resolve = [](QString host, CancelToken cancel) -> QCoro::Task<QList<IpAddress>> {
        if (host == "known.test") co_return QList<IpAddress>{IpAddress::LocalHost()};
        // A name server that does not answer: only the cancel signal ends it.
        while (!cancel.IsCancelled()) co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        throw std::runtime_error("resolution abandoned");
    };
    HttpClient client(options);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        HttpRequest timed = Get("http://silent.test:1/");
        timed.timeout = std::chrono::milliseconds(100);
        EXPECT_EQ(FailureKind(client.Send(timed)), HttpError::Kind::TimedOut);

        HttpRequest cancelled = Get("http://silent.test:1/");
        cancelled.cancel = CancelToken::Create();
        QTimer::singleShot(50, [token = cancelled.cancel] { token.Cancel(); });
        EXPECT_EQ(FailureKind(client.Send(cancelled)), HttpError::Kind::Cancelled);

        EXPECT_EQ(RunSync(client.Send(Get(server.Url("/x", "known.test")))).body, "x");
    }
}

// The cancel signal fired from another thread ends the request waiting on
// the client's thread; the client goes on serving the next requests, also on
// the connection and handle the cancelled one leaves behind.
TEST_F(HttpClientTest, CancelFromAnotherThreadEndsTheRequestAndTheClientGoesOn)
{
    server.Route("GET", "/slow", [](const TestHttpRequest&, TestHttpReply& r) { r.delay = std::chrono::seconds(10); });
    server.Route("GET", "/held", [](const TestHttpRequest&, TestHttpReply& r) {
        r.pieces = {"first"};
        r.holdAfterPieces = true;
    });
    server.Route("GET", "/x", [](const TestHttpRequest&, TestHttpReply& r) { r.body = "x"; });
    HttpClient client;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(RunSync(client.Send(Get(server.Url("/x")))).body, "x");

        // Waiting for the reply's headers.
        HttpRequest slow = Get(server.Url("/slow"));
        slow.cancel = CancelToken::Create();
        std::atomic<bool> sent{false};
        std::thread canceller([&sent, token = slow.cancel] {
            while (!sent) std::this_thread::yield();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            token.Cancel();
        });
        auto request = [&]() -> QCoro::Task<HttpResponse> {
            auto task = client.Send(slow);
            sent = true;
            HttpResponse reply = co_await std::move(task);
            co_return reply;
        };
        EXPECT_EQ(FailureKind(request()), HttpError::Kind::Cancelled);
        canceller.join();
        EXPECT_EQ(RunSync(client.Send(Get(server.Url("/x")))).body, "x");

        // Waiting in the middle of a streamed body.
        HttpRequest held = Get(server.Url("/held"));
        held.cancel = CancelToken::Create();
        auto stream = RunSync(client.OpenStream(held));
        EXPECT_EQ(RunSync(stream->ReadChunk()), "first");
        std::thread([token = held.cancel] { token.Cancel(); }).join();
        try {
            RunSync(stream->ReadChunk());
            ADD_FAILURE() << "the stream went on after its cancel";
        } catch (const HttpError& e) {
            EXPECT_EQ(e.GetKind(), HttpError::Kind::Cancelled);
        }
        stream.reset();
        EXPECT_EQ(RunSync(client.Send(Get(server.Url("/x")))).body, "x");
    }
}

// A body bigger than what a stream holds back before it pauses curl: the
// part read as it came, then the rest gathered by ReadAll, then a whole reply
// through Send, each in order to the last byte.
TEST_F(HttpClientTest, LargeBodiesArriveWholeWhetherStreamedPausedOrGathered)
{
    std::string big(10 * 1024 * 1024 + 123, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
    server.Route("GET", "/big", [&big](const TestHttpRequest&, TestHttpReply& r) { r.body = big; });
    const QByteArray expected = QByteArray::fromStdString(big);
    HttpClient client;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto stream = RunSync(client.OpenStream(Get(server.Url("/big"))));
        const QByteArray first = RunSync(stream->ReadChunk());
        ASSERT_FALSE(first.isEmpty());
        // Long enough for curl to fill the queue and be paused.
        HDS::Test::Spin(std::chrono::milliseconds(200));
        const QByteArray rest = RunSync(stream->ReadAll());
        EXPECT_TRUE(first + rest == expected) << first.size() << " + " << rest.size();
        EXPECT_TRUE(RunSync(stream->ReadChunk()).isEmpty());

        const HttpResponse whole = RunSync(client.Send(Get(server.Url("/big"))));
        EXPECT_TRUE(whole.body == expected) << whole.body.size();
    }
}

// A connection waiting in curl's pool keeps its read watch; when the server
// closes it there, the loop does not spin on the readable socket, and the next
// request goes out on a new connection.
TEST_F(HttpClientTest, AnIdleConnectionClosedByTheServerIsLeftAloneUntilTheNextRequest)
{
    server.Route("GET", "/once", [](const TestHttpRequest&, TestHttpReply& r) {
        r.body = "whole";
        // The whole body, then the connection closes without a word.
        r.dropAfter = r.body.size();
    });
    server.Route("GET", "/echo", [](const TestHttpRequest&, TestHttpReply& r) { r.body = "again"; });
    HttpClient client;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(RunSync(client.Send(Get(server.Url("/once")))).body, "whole");
        // Passes of the event loop while the closed socket sits in the pool:
        // a handful when the loop sleeps, thousands when it spins.
        int passes = 0;
        QEventLoop idle;
        auto* dispatcher = QAbstractEventDispatcher::instance();
        const auto counter = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [&] { ++passes; });
        QTimer::singleShot(300, &idle, &QEventLoop::quit);
        idle.exec();
        QObject::disconnect(counter);
        EXPECT_LT(passes, 100);
        EXPECT_EQ(RunSync(client.Send(Get(server.Url("/echo")))).body, "again");
    }
}

TEST_F(HttpClientTest, ConcurrentRequestsOnOneClientEachGetTheirOwnReply)
{
    server.Route("GET", "/after", [](const TestHttpRequest& q, TestHttpReply& r) {
        r.delay = std::chrono::milliseconds(std::stoi(q.Query("ms")));
        r.body = q.Query("ms");
    });
    HttpClient client;
    // Replies finish in another order than the requests started, over
    // several connections at once; then once more over the pooled ones.
    const std::vector<int> delays = {120, 10, 80, 0, 40, 160, 20, 60};
    for (int round = 0; round < 2; ++round) {
        auto all = [&]() -> QCoro::Task<std::vector<QByteArray>> {
            std::vector<QCoro::Task<HttpResponse>> running;
            for (int ms : delays) running.push_back(client.Send(Get(server.Url("/after?ms=" + std::to_string(ms)))));
            std::vector<QByteArray> bodies;
            for (auto& t : running) {
                HttpResponse response = co_await std::move(t);
                bodies.push_back(std::move(response.body));
            }
            co_return bodies;
        };
        const std::vector<QByteArray> bodies = RunSync(all());
        ASSERT_EQ(bodies.size(), delays.size());
        for (size_t i = 0; i < delays.size(); ++i) EXPECT_EQ(bodies[i], QByteArray::number(delays[i])) << i;
    }
}

// The coroutine a reply wakes runs straight from the socket's handler: the
// client, its pool and the notifier being handled may all go there.
TEST_F(HttpClientTest, ClientDestroyedByTheCodeItsReplyResumesGoesCleanly)
{
    server.Route("GET", "/x", [](const TestHttpRequest&, TestHttpReply& r) { r.body = "x"; });
    for (int i = 0; i < 5; ++i) {
        auto client = std::make_unique<HttpClient>();
        auto sendAndDrop = [&]() -> QCoro::Task<QByteArray> {
            const HttpResponse reply = co_await client->Send(Get(server.Url("/x")));
            client.reset();
            co_return reply.body;
        };
        EXPECT_EQ(RunSync(sendAndDrop()), "x");
        EXPECT_FALSE(client);
    }
}

} // namespace

