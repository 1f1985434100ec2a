// The loopback servers under faults a well-behaved client never makes: a
// client that leaves an event stream with bytes unread, a process out of file
// descriptors, connections past the cap or without a thread, headers and
// bodies that never end, idle connections, and a relay path with no peer or
// two receivers.

#include "DescriptorLimit.h"
#include "Eventually.h"
#include "PipingRelay.h"
#include "RawSocket.h"
#include "TestHttpServer.h"
#include "loopback/LoopbackListener.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

using HDS::Loopback::LoopbackListener;
using HDS::Test::Eventually;
using HDS::Test::PipingRelay;
using HDS::Test::ScopedDescriptorLimit;
using HDS::Test::RawSocket;
using HDS::Test::TestHttpReply;
using HDS::Test::TestHttpRequest;
using HDS::Test::TestHttpServer;
using namespace std::chrono_literals;

namespace {

constexpr auto kWait = 5s;

void ServeOk(TestHttpServer& server)
{
    server.Route("*", "/ok", [](const TestHttpRequest& req, TestHttpReply& r) { r.body = "ok:" + req.Query("conn"); });
}

// One request on a fresh connection: the status line and what followed.
std::string Get(uint16_t port, const std::string& target)
{
    RawSocket s(port);
    if (!s.Valid()) return "no connection";
    s.Send("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    s.WaitClosed(kWait);
    return s.Received();
}

// A stream that never ends and has nothing to send for now, as an event
// stream between events.
bool IdleStream(std::string&)
{
    std::this_thread::sleep_for(5ms);
    return true;
}

int OpenDescriptors() { return static_cast<int>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {})); }

} // namespace

// A request pipelined behind an event stream sits unread in the socket; the
// client's half-close behind it still ends the stream at once.
TEST(LoopbackHttpServer, AStreamEndsWhenItsClientHalfClosesWithBytesUnread)
{
    TestHttpServer server;
    server.Route("GET", "/events", [](const TestHttpRequest&, TestHttpReply& r) {
        r.AddHeader("Content-Type", "text/event-stream");
        r.stream = IdleStream;
    });
    RawSocket client(server.Port());
    ASSERT_TRUE(client.Send("GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    ASSERT_NE(client.ReadUntil("\r\n\r\n", kWait).find("200"), std::string::npos);
    // Sent once the stream runs, so they stay unread: 3,000 bytes of a next request.
    const std::string head = "GET /ok HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Pad: ";
    ASSERT_TRUE(client.Send(head + std::string(3000 - head.size() - 4, 'p') + "\r\n\r\n"));
    client.ShutdownSend();
    EXPECT_TRUE(client.WaitClosed(1s));
    EXPECT_TRUE(Eventually([&] { return server.OpenConnections() == 0; }, 1s));
}

// A client that keeps sending while its stream runs is cut off too.
TEST(LoopbackHttpServer, AStreamClientThatKeepsSendingIsCutOff)
{
    TestHttpServer server;
    server.Route("GET", "/events", [](const TestHttpRequest&, TestHttpReply& r) {
        r.stream = IdleStream;
    });
    RawSocket client(server.Port());
    ASSERT_TRUE(client.Send("GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    ASSERT_NE(client.ReadUntil("\r\n\r\n", kWait).find("200"), std::string::npos);
    const std::string junk(16 * 1024, 'j');
    for (size_t sent = 0; sent <= TestHttpServer::MaxUnreadWhileStreaming && client.Send(junk);) sent += junk.size();
    EXPECT_TRUE(client.WaitClosed(kWait));
}

TEST(LoopbackHttpServer, AMalformedEscapeInTheQueryIsABadRequest)
{
    TestHttpServer server;
    ServeOk(server);
    EXPECT_NE(Get(server.Port(), "/ok?conn=%31").find("ok:1"), std::string::npos);
    for (const char* target : {"/ok?conn=%zz", "/ok?conn=%4", "/ok?conn=%", "/ok?conn=%g1"})
        EXPECT_EQ(Get(server.Port(), target).rfind("HTTP/1.1 400", 0), 0u) << target;
}

// The test lowers its own descriptor limit until the server's accepts fail
// with EMFILE; once descriptors are free again the server answers.
TEST(LoopbackListener, AcceptsAgainAfterRunningOutOfFileDescriptors)
{
    TestHttpServer server;
    ServeOk(server);
    ScopedDescriptorLimit limit;
    ASSERT_TRUE(limit.Found());
    ASSERT_TRUE(limit.Set(static_cast<rlim_t>(OpenDescriptors() + 40)));

    // Idle connections until no descriptor is left, on either end; while the
    // server has accepted them all, one closed makes room for one more.
    std::vector<RawSocket> idle;
    for (int round = 0; round < 200 && server.AcceptErrors() == 0; ++round) {
        for (;;) {
            RawSocket s(server.Port());
            if (!s.Valid()) {
                ASSERT_EQ(s.Error(), EMFILE);
                break;
            }
            idle.push_back(std::move(s));
        }
        if (Eventually([&] { return server.AcceptErrors() > 0; }, 50ms)) break;
        if (!idle.empty()) idle.erase(idle.begin());
    }
    EXPECT_GT(server.AcceptErrors(), 0u);
    idle.clear();
    ASSERT_TRUE(limit.Restore());

    EXPECT_NE(Get(server.Port(), "/ok?conn=after").find("ok:after"), std::string::npos);
}

TEST(LoopbackListener, ConnectionsPastTheCapOrWithoutAThreadAreAnswered503)
{
    TestHttpServer server;
    ServeOk(server);
    server.SetMaxConnections(2);
    std::optional<RawSocket> a(std::in_place, server.Port());
    RawSocket b(server.Port());
    ASSERT_TRUE(Eventually([&] { return server.OpenConnections() == 2; }));
    RawSocket c(server.Port());
    EXPECT_EQ(c.ReadUntil("\r\n\r\n", kWait).rfind("HTTP/1.1 503", 0), 0u);
    EXPECT_TRUE(c.WaitClosed(kWait));

    // A place is free again.
    a.reset();
    ASSERT_TRUE(Eventually([&] { return server.OpenConnections() == 1; }));
    EXPECT_NE(Get(server.Port(), "/ok?conn=1").find("ok:1"), std::string::npos);
    // That connection holds its place until its thread has ended, a moment
    // after the client saw it closed.
    ASSERT_TRUE(Eventually([&] { return server.OpenConnections() == 1; }));

    // No thread to serve a connection: it is refused, the listener goes on.
    LoopbackListener::FailThreadStartsForTesting(1);
    EXPECT_EQ(Get(server.Port(), "/ok").rfind("HTTP/1.1 503", 0), 0u);
    EXPECT_NE(Get(server.Port(), "/ok?conn=2").find("ok:2"), std::string::npos);
    LoopbackListener::FailThreadStartsForTesting(0);
}

TEST(LoopbackHttpServer, HalfHeadersStalledBodiesAndIdleConnectionsAreClosed)
{
    TestHttpServer server;
    ServeOk(server);
    server.SetLimits({300ms, 300ms, 300ms, 0ms});
    RawSocket idle(server.Port());
    RawSocket halfHeader(server.Port());
    ASSERT_TRUE(halfHeader.Send("GET /ok HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Half: "));
    RawSocket stalledBody(server.Port());
    ASSERT_TRUE(stalledBody.Send("POST /ok HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100\r\n\r\nabc"));
    RawSocket kept(server.Port());
    ASSERT_TRUE(kept.Send("GET /ok?conn=k HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    EXPECT_NE(kept.ReadUntil("ok:k", kWait).find("ok:k"), std::string::npos);

    for (RawSocket* s : {&idle, &halfHeader, &stalledBody, &kept}) EXPECT_TRUE(s->WaitClosed(kWait));
    EXPECT_TRUE(Eventually([&] { return server.OpenConnections() == 0; }));
    // The server itself goes on.
    EXPECT_NE(Get(server.Port(), "/ok?conn=2").find("ok:2"), std::string::npos);
}

TEST(LoopbackRelay, NoPeerWithinTheWaitIsAnswered504)
{
    PipingRelay relay;
    relay.SetLimits({0ms, 0ms, 300ms});
    RawSocket sender(relay.Port());
    ASSERT_TRUE(sender.Send("POST /alone HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 5\r\n\r\nhello"));
    EXPECT_EQ(sender.ReadUntil("\r\n\r\n", kWait).rfind("HTTP/1.1 504", 0), 0u);
    RawSocket receiver(relay.Port());
    ASSERT_TRUE(receiver.Send("GET /alone HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    EXPECT_EQ(receiver.ReadUntil("\r\n\r\n", kWait).rfind("HTTP/1.1 504", 0), 0u);
    EXPECT_TRUE(Eventually([&] { return relay.OpenConnections() == 0; }));
    EXPECT_TRUE(relay.Posted().empty());
}

TEST(LoopbackRelay, OneReceiverPerPath)
{
    PipingRelay relay;
    RawSocket first(relay.Port());
    ASSERT_TRUE(first.Send("GET /p HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    ASSERT_TRUE(Eventually([&] { return relay.CountGets() == 1; }));
    RawSocket second(relay.Port());
    ASSERT_TRUE(second.Send("GET /p HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    EXPECT_EQ(second.ReadUntil("\r\n\r\n", kWait).rfind("HTTP/1.1 409", 0), 0u);

    RawSocket sender(relay.Port());
    ASSERT_TRUE(sender.Send("POST /p HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 5\r\n\r\nhello"));
    EXPECT_NE(first.ReadUntil("0\r\n\r\n", kWait).find("5\r\nhello\r\n0\r\n\r\n"), std::string::npos);
    EXPECT_EQ(sender.ReadUntil("\r\n\r\n", kWait).rfind("HTTP/1.1 200", 0), 0u);

    // A receiver that leaves before a sender came frees the path.
    {
        RawSocket gone(relay.Port());
        ASSERT_TRUE(gone.Send("GET /q HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
        ASSERT_TRUE(Eventually([&] { return relay.CountGets() == 3; }));
    }
    EXPECT_TRUE(Eventually([&] { return relay.OpenConnections() == 0; }));
    RawSocket again(relay.Port());
    ASSERT_TRUE(again.Send("GET /q HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    RawSocket sender2(relay.Port());
    ASSERT_TRUE(sender2.Send("POST /q HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 2\r\n\r\nhi"));
    EXPECT_NE(again.ReadUntil("0\r\n\r\n", kWait).find("2\r\nhi\r\n"), std::string::npos);
    EXPECT_EQ(relay.Posted().at("/q"), "hi");
}
