/*
 * Drives Parsec::Signal against a local TLS WebSocket server and checks both ends: the texts,
 * target and close code the server saw, and the records the client hands out through PollInbound.
 * Start returns before the connection is open and sending goes on in the background, so the tests
 * wait on the server's text count or on Running instead of assuming that a call has taken effect.
 * A failed run shows only as Running turning false, with unsent texts still counted by
 * PendingOutbound. Certificates come from a shared test CA, and host names are looked up through a
 * local DoH server.
 */
#include "Core/AppConfig.h"
#include "Core/SharedLibrary.h"
#include "Net/DnsResolver.h"
#include "Remote/Parsec.h"
#include "Eventually.h"
#include "LogTail.h"
#include "SignalServer.h"
#include "TestCa.h"
#include "TestHttpServer.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <dirent.h>

#include <fstream>
#include <thread>

using HDS::Client::Parsec;
using HDS::Test::Eventually;
using HDS::Test::SignalServer;
using HDS::Test::TestCa;
using HDS::Test::TestHttpServer;
using namespace std::chrono_literals;

namespace {

constexpr auto kWait = 5s;
// Relayed answers and candidates must carry both this peer and this attempt, or the client drops
// them.
const std::string kPeer = "peer-1";
const std::string kAttempt = "att-1";

TestCa& Ca() { return TestCa::Shared(); }

Parsec::ConnectParams Params(const std::string& hostWithScheme, int timeoutMs = 5000)
{
    // The session id contains a space, so the request target must escape it: "sess 1" is expected
    // as sess%201.
    return {QString::fromStdString(hostWithScheme), "sess 1", QString::fromStdString(kPeer), QString::fromStdString(kAttempt),
            "150-101", 6, timeoutMs, true};
}

// Short durations, so keep-alive and shutdown limits show within a test.
Parsec::Signal::Timing Fast()
{
    Parsec::Signal::Timing t;
    // A pause longer than this between two sends puts a "__ping__" among the server's texts and
    // shifts the indexes that tests read.
    t.Keepalive = 300ms;
    t.SendWait = 20ms;
    t.CloseLimit = 300ms;
    return t;
}

// Takes what is queued now, in order, and does not wait for more. Tests that expect several
// records call it repeatedly inside Eventually and append the results.
std::vector<Parsec::Inbound> Drain(Parsec::Signal& s)
{
    std::vector<Parsec::Inbound> out;
    while (auto r = s.PollInbound()) out.push_back(*r);
    return out;
}

// Looks for a live thread of this process by reading each task's comm file under /proc, so it
// works on Linux only. The kernel keeps at most 15 characters of a thread name, so a longer name
// would never match.
bool ThreadNamed(const std::string& name)
{
    DIR* dir = ::opendir("/proc/self/task");
    bool found = false;
    // If the folder could not be opened, the condition is null at once and the result is false.
    while (dirent* e = dir ? ::readdir(dir) : nullptr) {
        std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
        std::string line;
        // A thread that ends between the listing and the open has no readable file and is passed
        // over. getline removes the newline that ends the file, so the names compare equal.
        if (std::getline(comm, line) && line == name) found = true;
    }
    if (dir) ::closedir(dir);
    return found;
}

// Gives each test its own server, so text counts start at zero. The certificate is declared before
// the server that is built from it, and that order must stay. Clients are locals of the test
// bodies and so are gone before the servers here are destroyed.
class ParsecSignalTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Ca().TrustThroughEnvironment(); }
    TestCa::Issued cert = Ca().Issue({"localhost"}, {"127.0.0.1"});
    SignalServer server{cert};
    // The program's resolver answers host names from this table; literals
    // and "localhost" never reach it.
    TestHttpServer doh;

    void SetUp() override
    {
        doh.ServeDoh("/dns-query", {{"signal.test", {{"127.0.0.1"}, 300}}});
        // The DoH server is new for each test, so its address has to be set again each time.
        HDS::Client::AppConfig::SetDataForTesting({{"doh_resolvers", QString::fromStdString(doh.Url("/dns-query"))}});
        // The resolver test expects exactly one DoH request, which needs a resolver that does not
        // already hold an answer for signal.test.
        HDS::Client::DnsResolver::ResetForTesting();
    }
    // Runs while the DoH server still exists, because the fixture's members are destroyed after
    // TearDown.
    void TearDown() override { HDS::Client::DnsResolver::ResetForTesting(); }

    // Starts a client and waits until it is open: the server has read the
    // probe text that the client's send loop writes first.
    void Connect(Parsec::Signal& s)
    {
        ASSERT_TRUE(s.Start(Params(server.HostWithScheme())));
        ASSERT_TRUE(s.Enqueue("probe"));
        // The probe is text 1 at index 0, so a test's own first text after Connect is waited for
        // with a count of 2.
        ASSERT_TRUE(server.WaitTexts(1, kWait));
    }
};

TEST_F(ParsecSignalTest, OfferQueuedBeforeOpenIsTheFirstTextWithItsEnvelopeAndQuery)
{
    Parsec::Signal s(Fast());
    ASSERT_TRUE(s.Start(Params(server.HostWithScheme())));
    EXPECT_FALSE(s.Start(Params(server.HostWithScheme()))); // a second start changes nothing
    EXPECT_TRUE(s.SendOffer({"uf", "pw", "fp", "key"}, 1, 0, std::nullopt, std::nullopt));
    EXPECT_TRUE(s.Flush(kWait));
    EXPECT_EQ(s.PendingOutbound(), 0);
    // An empty queue only shows that the client has passed the text on; the server may not have
    // read it yet.
    ASSERT_TRUE(server.WaitTexts(1, kWait));

    EXPECT_EQ(server.Target(), "/?session_id=sess%201&role=client&version=1&build=150-101&sdk_version=6");
    EXPECT_EQ(server.HostHeader(), "localhost:" + std::to_string(server.Port()));
    // ordered_json keeps the keys in the order they were sent, so the dump below also checks that
    // order. Plain json would sort them and put aes256 first.
    const auto offer = nlohmann::ordered_json::parse(server.Texts().at(0));
    EXPECT_EQ(offer["action"], "offer");
    EXPECT_EQ(offer["version"], 1);
    const auto& p = offer["payload"];
    EXPECT_EQ(p["to"], kPeer);
    EXPECT_EQ(p["attempt_id"], kAttempt);
    EXPECT_EQ(p["data"]["creds"].dump(), R"({"ice_ufrag":"uf","ice_pwd":"pw","fingerprint":"fp","aes256":"key"})");
    EXPECT_EQ(p["data"]["mode"], 1);
    EXPECT_EQ(p["data"]["mediaContainer"], 0);
    // With both optional arguments empty the key is left out altogether, not sent as null.
    EXPECT_FALSE(p.contains("secret"));

    // A candidate follows with the same peer and attempt.
    s.SendCandex({"10.1.2.3", 5000, true, false, false, std::nullopt});
    ASSERT_TRUE(server.WaitTexts(2, kWait));
    const auto candex = nlohmann::json::parse(server.Texts().at(1));
    EXPECT_EQ(candex["action"], "candex");
    EXPECT_EQ(candex["payload"]["attempt_id"], kAttempt);
    EXPECT_EQ(candex["payload"]["data"]["port"], 5000);
    EXPECT_TRUE(ThreadNamed("pc-signal"));
}

TEST_F(ParsecSignalTest, AnswerCandidatesAndCloseArriveInOrder)
{
    // Set before Start, so the offer cannot arrive while no handler is in place.
    server.OnText([](SignalServer& srv, const std::string& text) {
        const auto j = nlohmann::json::parse(text);
        if (j["action"] != "offer") return;
        // The peer and attempt are echoed from the offer, since relays for any other pair would
        // not reach the client's queue.
        const std::string from = j["payload"]["to"], attempt = j["payload"]["attempt_id"];
        srv.SendText(SignalServer::AnswerJson(from, attempt, true));
        srv.SendText(SignalServer::CandexRelayJson(from, attempt, "192.0.2.1", 40000));
        srv.SendText(SignalServer::CloseJson("HOST_NOT_FOUND"));
    });
    Parsec::Signal s(Fast());
    ASSERT_TRUE(s.Start(Params(server.HostWithScheme())));
    s.SendOffer({"uf", "pw", "fp", "key"}, 1, 0, std::nullopt, std::nullopt);

    std::vector<Parsec::Inbound> got;
    ASSERT_TRUE(Eventually([&] {
        for (auto& r : Drain(s)) got.push_back(r);
        // The three records may arrive over several polls. Stopping at three or more, not exactly
        // three, lets the check below report a surplus instead of waiting in vain.
        return got.size() >= 3;
    }));
    ASSERT_EQ(got.size(), 3u);
    const auto* answer = std::get_if<Parsec::AnswerRelay>(&got[0]);
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->Approved);
    EXPECT_EQ(answer->Creds, (Parsec::Creds{"hu", "hp", "hf", "ha"}));
    EXPECT_EQ(answer->UserId, 7);
    const auto* cand = std::get_if<Parsec::CandexRelay>(&got[1]);
    ASSERT_TRUE(cand);
    EXPECT_EQ(cand->Data.Ip, "192.0.2.1");
    EXPECT_EQ(cand->Data.Port, 40000);
    const auto* close = std::get_if<Parsec::InboundClose>(&got[2]);
    ASSERT_TRUE(close);
    // The record carries the reason as text, and the status is derived from it separately:
    // HOST_NOT_FOUND gives 99.
    EXPECT_EQ(Parsec::Wire::CloseReasonToStatus(close->Reason), 99);
    EXPECT_FALSE(s.PollInbound().has_value());
}

TEST_F(ParsecSignalTest, OnlyTheAttemptsPeerIsHeard)
{
    Parsec::Signal s(Fast());
    Connect(s);
    server.SendText(SignalServer::AnswerJson(kPeer, "other-attempt", true));
    server.SendText(SignalServer::AnswerJson("someone-else", kAttempt, true));
    server.SendText(SignalServer::CandexRelayJson(kPeer, "other-attempt", "192.0.2.9", 1));
    server.SendText(SignalServer::CandexRelayJson("someone-else", kAttempt, "192.0.2.9", 1));
    // The one valid message goes last. Messages on a connection are read in order, so once this
    // one is out, the four before it have already been dealt with.
    server.SendText(SignalServer::CandexRelayJson(kPeer, kAttempt, "192.0.2.2", 2));
    std::vector<Parsec::Inbound> got;
    ASSERT_TRUE(Eventually([&] {
        for (auto& r : Drain(s)) got.push_back(r);
        return !got.empty();
    }));
    std::this_thread::sleep_for(50ms);
    for (auto& r : Drain(s)) got.push_back(r);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(std::get<Parsec::CandexRelay>(got[0]).Data.Ip, "192.0.2.2");
}

// Frames that are not messages for the attempt are dropped and the run goes on.
TEST_F(ParsecSignalTest, KeepAliveWordsBinaryFramesAndBadTextAreDropped)
{
    // The client's own idle keep-alive must not fire during this test, however
    // slow the machine: what it sends is checked below.
    auto timing = Fast();
    timing.Keepalive = 10min;
    Parsec::Signal s(timing);
    Connect(s);
    server.SendText("__ping__");
    server.SendText("__pong__");
    // The content would be a valid close message in a text frame, so only the frame type can be
    // the cause of the drop.
    server.SendBinary(SignalServer::CloseJson("BINARY"));
    server.SendText("__PING__");                                                    // not a keep-alive word: unparseable
    server.SendText(R"({"action":"answer_relay","payload":{"approved":"yes"}})");  // wrong kind
    // 100,000 bytes in fragments of 7,000: reassembled and read once, whole.
    const std::string longReason(100000 - SignalServer::CloseJson("").size(), 'R');
    // The whole message is exactly 100,000 bytes, envelope included, so it goes out as 14
    // fragments of 7,000 and a last one of 2,000.
    server.SendFragmented(SignalServer::CloseJson(longReason), 7000);
    server.SendText(SignalServer::CloseJson("LAST"));

    std::vector<Parsec::Inbound> got;
    ASSERT_TRUE(Eventually([&] {
        for (auto& r : Drain(s)) got.push_back(r);
        return got.size() >= 2;
    }));
    // Seven messages were sent, and only the long close and the last one become records.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(std::get<Parsec::InboundClose>(got[0]).Reason.size(), static_cast<qsizetype>(longReason.size()));
    EXPECT_EQ(std::get<Parsec::InboundClose>(got[1]).Reason, "LAST");
    EXPECT_TRUE(s.Running());
    // Nothing was sent back in answer to the server's keep-alive words.
    EXPECT_EQ(server.Texts(), std::vector<std::string>{"probe"});
}

TEST_F(ParsecSignalTest, KeepAliveAfterIdleAndNotBefore)
{
    Parsec::Signal s(Fast());
    Connect(s);
    // This send restarts the idle time, so the next keep-alive is measured from here and not from
    // the probe.
    s.SendClose("x");
    ASSERT_TRUE(server.WaitTexts(2, kWait));
    const auto sentAt = std::chrono::steady_clock::now();
    ASSERT_TRUE(server.WaitTexts(3, kWait));
    const auto gap = std::chrono::steady_clock::now() - sentAt;
    EXPECT_EQ(server.Texts().at(2), "__ping__");
    // The clock starts when the server has seen the text, a little after the client sent it, so
    // the measured gap can fall short of 300 ms. The allowance accepts anything from 250 ms.
    EXPECT_GE(gap, Fast().Keepalive - 50ms); // not before the idle time has passed
    ASSERT_TRUE(server.WaitTexts(4, kWait));
    // The texts are now probe, close, ping, ping: the keep-alive repeats for as long as the client
    // stays idle.
    EXPECT_EQ(server.Texts().at(3), "__ping__");
}

TEST_F(ParsecSignalTest, OversizedMessageClosesWith1009)
{
    Parsec::Signal s(Fast());
    Connect(s);
    // The reason alone fills the cap, so the envelope around it takes the message over. 1009 is
    // the WebSocket code for a message that is too big.
    server.SendText(SignalServer::CloseJson(std::string(Parsec::Signal::MaxMessageBytes, 'x')));
    const auto close = server.WaitClientClose(kWait);
    ASSERT_TRUE(close.has_value());
    EXPECT_EQ(close->code, 1009);
    EXPECT_TRUE(Eventually([&] { return !s.Running(); }));
    EXPECT_FALSE(s.PollInbound().has_value());
}

TEST_F(ParsecSignalTest, MessageAtTheCapIsRead)
{
    Parsec::Signal s(Fast());
    Connect(s);
    const std::string text = SignalServer::CloseJson("");
    // The envelope's length is taken off the reason, so the whole message is exactly
    // MaxMessageBytes long. Together with the test above this fixes the cap as inclusive.
    server.SendText(SignalServer::CloseJson(std::string(Parsec::Signal::MaxMessageBytes - text.size(), 'x')));
    EXPECT_TRUE(Eventually([&] { return s.PollInbound().has_value(); }));
    EXPECT_TRUE(s.Running());
}

TEST_F(ParsecSignalTest, ServerEndingTheConnectionEndsTheRun)
{
    struct Case {
        const char* name;
        std::function<void(SignalServer&)> end;
    };
    const std::vector<Case> cases = {
        {"close frame", [](SignalServer& srv) { srv.Close(1001, "going away"); }},
        {"dropped connection", [](SignalServer& srv) { srv.Drop(); }},
    };
    for (const auto& c : cases) {
        // Declared before the client, so that the client is destroyed while its server still
        // exists.
        SignalServer srv(cert);
        Parsec::Signal s(Fast());
        ASSERT_TRUE(s.Start(Params(srv.HostWithScheme())));
        ASSERT_TRUE(srv.WaitConnected(kWait)) << c.name;
        c.end(srv);
        EXPECT_TRUE(Eventually([&] { return !s.Running(); })) << c.name;
        EXPECT_FALSE(s.PollInbound().has_value()) << c.name; // a failure never shows up as a record
        // Sending after the end is allowed but only queues the text; nothing takes it out, so
        // Flush reports false.
        s.SendCandex({"1.1.1.1", 1, false, false, false, std::nullopt});
        EXPECT_FALSE(s.Flush(100ms)) << c.name;
    }
}

TEST_F(ParsecSignalTest, ConnectionFailuresEndTheRunWithoutSending)
{
    // Signed by the trusted CA, so only the name can fail. The next certificate is the reverse:
    // the right names from a CA that was never added to the trusted ones.
    const auto wrongName = Ca().Issue({"not-localhost.example"});
    TestCa otherCa;
    const auto untrusted = otherCa.Issue({"localhost"}, {"127.0.0.1"});
    struct Case {
        const char* name;
        std::function<std::string()> host; // sets up a server and gives its address
        // Only the silent server uses a shorter value, 200, because there the client has to give
        // up by itself.
        int timeoutMs = 5000;
    };
    // Holds the server after the host function returns. It stays null in the three cases that have
    // no live server.
    std::unique_ptr<SignalServer> srv;
    const std::vector<Case> cases = {
        {"nothing listens",
         [&] {
             // The inner scope destroys the server, which leaves a port number that was in use a
             // moment ago and has no listener now.
             uint16_t port;
             {
                 SignalServer gone(cert);
                 port = gone.Port();
             }
             return "wss://127.0.0.1:" + std::to_string(port);
         }},
        {"dropped at once", [&] { srv = std::make_unique<SignalServer>(cert); srv->SetMode(SignalServer::Mode::DropOnConnect); return srv->HostWithScheme(); }},
        {"silent past the connect time-out", [&] { srv = std::make_unique<SignalServer>(cert); srv->SetMode(SignalServer::Mode::SilentTcp); return srv->HostWithScheme(); }, 200},
        {"certificate for another name", [&] { srv = std::make_unique<SignalServer>(wrongName); return srv->HostWithScheme(); }},
        {"certificate from an unknown CA", [&] { srv = std::make_unique<SignalServer>(untrusted); return srv->HostWithScheme(); }},
        {"unknown host name", [&] { return std::string("wss://no-such-host.invalid:1"); }},
        {"not a wss address", [&] { return std::string("https://localhost:1"); }},
    };
    for (const auto& c : cases) {
        Parsec::Signal s(Fast());
        const std::string host = c.host();
        // Start succeeds even for an address that is not wss; the failure shows later, when the
        // run ends.
        ASSERT_TRUE(s.Start(Params(host, c.timeoutMs))) << c.name;
        s.SendOffer({"uf", "pw", "fp", "key"}, 1, 0, std::nullopt, std::nullopt);
        EXPECT_TRUE(Eventually([&] { return !s.Running(); })) << c.name;
        EXPECT_FALSE(s.PollInbound().has_value()) << c.name;
        // The offer is neither sent nor thrown away when the connection fails.
        EXPECT_EQ(s.PendingOutbound(), 1) << c.name;
        EXPECT_FALSE(s.Flush(0ms)) << c.name;
        if (srv) {
            EXPECT_TRUE(srv->Texts().empty()) << c.name;
        }
        s.Dispose();
        // Without this, a following case that has no server would check the texts of the previous
        // one.
        srv.reset();
    }
}

// The name goes to the program's resolver, and the certificate is checked
// against the name, not against the address it resolved to.
TEST_F(ParsecSignalTest, HostNamesGoThroughTheResolverAndTheCertificateMustNameThem)
{
    SignalServer named(Ca().Issue({"signal.test"}));
    Parsec::Signal ok(Fast());
    ASSERT_TRUE(ok.Start(Params("wss://signal.test:" + std::to_string(named.Port()))));
    ASSERT_TRUE(ok.Enqueue("probe"));
    ASSERT_TRUE(named.WaitTexts(1, kWait));
    // The Host header keeps the name although the connection goes to 127.0.0.1.
    EXPECT_EQ(named.HostHeader(), "signal.test:" + std::to_string(named.Port()));
    ok.Dispose();
    EXPECT_EQ(doh.Requests().size(), 1u);

    // The same address under the name "localhost" does not match that certificate.
    SignalServer other(Ca().Issue({"signal.test"}));
    Parsec::Signal bad(Fast());
    ASSERT_TRUE(bad.Start(Params(other.HostWithScheme())));
    bad.Enqueue("probe");
    EXPECT_TRUE(Eventually([&] { return !bad.Running(); }));
    EXPECT_TRUE(other.Texts().empty());
}

TEST_F(ParsecSignalTest, DisposeClosesWithClientShutdownAndReturnsInTime)
{
    Parsec::Signal s(Fast());
    Connect(s);
    const auto t0 = std::chrono::steady_clock::now();
    s.Dispose();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, Parsec::Signal::StopWaitLimit);
    EXPECT_FALSE(s.Running());
    // The close frame is checked after Dispose has returned, so a Dispose that merely dropped the
    // connection would fail here.
    const auto close = server.WaitClientClose(kWait);
    ASSERT_TRUE(close.has_value());
    EXPECT_EQ(close->code, 1000);
    EXPECT_EQ(close->reason, "client shutdown");
}

TEST_F(ParsecSignalTest, StopWhileConnectingAndBeforeStart)
{
    Parsec::Signal idle;
    idle.Stop(); // nothing to stop
    EXPECT_FALSE(idle.Running());

    server.SetMode(SignalServer::Mode::SilentTcp);
    Parsec::Signal s(Fast());
    ASSERT_TRUE(s.Start(Params(server.HostWithScheme(), -1)));
    // Once the TCP connection is accepted, the silent server leaves the client stuck in its
    // handshake, so Stop really does interrupt a connection attempt.
    ASSERT_TRUE(Eventually([&] { return server.TcpAccepts() > 0; }));
    const auto t0 = std::chrono::steady_clock::now();
    s.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, Parsec::Signal::StopWaitLimit);
    EXPECT_FALSE(s.Running());
}

// The TLS WebSocket is a library of its own: without it a run fails the way
// a connection that cannot be made does, says why, connects nothing and keeps
// what was queued; the next run with the library goes through.
TEST_F(ParsecSignalTest, ARunWithoutTheSignallingLibraryFailsAndSaysWhy)
{
    // The client is given this object's address. It is declared before restore, so it is destroyed
    // after the pointer has been reset.
    const HDS::Client::SharedLibrary missing("libhds_no_such_signal.so", HDS::Client::SharedLibrary::Where::BesideProgram);
    struct Restore {
        // Runs on an early return from a failed ASSERT too, so later tests do not inherit the
        // missing library.
        ~Restore() { Parsec::Signal::SetLibraryForTesting(nullptr); }
    } restore;
    Parsec::Signal::SetLibraryForTesting(&missing);
    const HDS::Test::LogTail log;
    ASSERT_TRUE(log.IsFile());
    {
        Parsec::Signal s(Fast());
        ASSERT_TRUE(s.Start(Params(server.HostWithScheme())));
        s.SendOffer({"uf", "pw", "fp", "key"}, 1, 0, std::nullopt, std::nullopt);
        EXPECT_TRUE(Eventually([&] { return !s.Running(); }));
        EXPECT_EQ(s.PendingOutbound(), 1);
        EXPECT_TRUE(log.WaitFor("[WRN] [SIG] connect failed: Cannot load libhds_no_such_signal.so: ")) << log.Text().toStdString();
        // Zero accepts shows that the library is loaded before any connection is attempted.
        EXPECT_EQ(server.TcpAccepts(), 0);
    }
    Parsec::Signal::SetLibraryForTesting(nullptr);
    Parsec::Signal s(Fast());
    Connect(s);
}

TEST_F(ParsecSignalTest, RecordsQueuedBeforeTheEndCanStillBeTaken)
{
    Parsec::Signal s(Fast());
    Connect(s);
    server.SendText(SignalServer::CloseJson("A"));
    server.SendText(SignalServer::CloseJson("B"));
    server.Close(1000, "");
    // Nothing is taken until the run has ended, so both records must outlive it. No more can
    // arrive after that, and a single Drain is enough.
    ASSERT_TRUE(Eventually([&] { return !s.Running(); }));
    const auto got = Drain(s);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(std::get<Parsec::InboundClose>(got[1]).Reason, "B");
    EXPECT_FALSE(s.PollInbound().has_value());
}

} // namespace
