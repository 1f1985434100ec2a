// The connection attempt against the stand-in library's simulated host and
// the WSS signalling fixture.

#include "Core/AppConfig.h"
#include "Net/DnsResolver.h"
#include "CoreTestControl.h"
#include "Core/Log.h"
#include "Remote/Parsec.h"
#include "Eventually.h"
#include "LogTail.h"
#include "ParsecTestSetup.h"
#include "SignalServer.h"
#include "TestCa.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <mutex>
#include <set>
#include <thread>

using HDS::Client::Parsec;
using HDS::Client::Http::CancelToken;
using HDS::Test::CoreTestControl;
using HDS::Test::Eventually;
using HDS::Test::SignalServer;
using HDS::Test::TestCa;
using namespace std::chrono_literals;

namespace {

constexpr auto kWait = 5s;
// These two values are easy to recognise, so the last test can search the log for them.
const QString kSession = "sess-secret-1";
const QString kPeer = "peer-secret-1";

TestCa& Ca() { return TestCa::Shared(); }

using HDS::Test::OfferReply;
// A plain function pointer: it serves as a whole reply in the tables, and other replies call it as
// their first or last step.
constexpr auto Approve = &HDS::Test::ApproveOffer;

class ParsecConnectTest : public ::testing::Test {
protected:
    // Trust in the shared authority is set up once, before the first attempt. A certificate from
    // any other authority stays untrusted, which one test relies on.
    static void SetUpTestSuite() { Ca().TrustThroughEnvironment(); }

    // Issued for both the name and the address, since tests reach the servers under either.
    TestCa::Issued cert = Ca().Issue({"localhost"}, {"127.0.0.1"});

    void SetUp() override { HDS::Test::ResetParsecSession(); }
    void TearDown() override
    {
        Parsec::Disconnect();
        // Undoes the 30 s retry wait that the cancelling test installs.
        Parsec::SetAttemptTimingForTesting({});
    }

    static void Script(SignalServer& srv, OfferReply reply) { HDS::Test::ScriptOffers(srv, std::move(reply)); }
    static std::string HostOf(const SignalServer& srv) { return HDS::Test::SignalHostOf(srv); }

    // Blocks until the attempt has ended. By default there is no cancel token and no relay, and a
    // peer that is gone is retried.
    static Parsec::ConnectResult Run(const std::string& host, CancelToken cancel = {}, bool retry = true,
                                     std::optional<Parsec::RelayServer> relay = std::nullopt)
    {
        auto future = Parsec::Connect(QString::fromStdString(host), kSession, kPeer, std::move(relay), retry, std::move(cancel));
        return future.result();
    }
};

TEST_F(ParsecConnectTest, ApprovedAttemptConnectsRelaysBothWaysAndDisposesTheClient)
{
    SignalServer srv(cert);
    // Filled in while the offer is answered and read only after Run has returned.
    std::string attemptSeen;
    Script(srv, [&](SignalServer& s, const std::string& from, const std::string& attempt) {
        attemptSeen = attempt;
        // A second approving answer must not start the peer connection again.
        // It comes before the candidate, so it is read before the connection
        // can complete.
        s.SendText(SignalServer::AnswerJson(from, attempt, true));
        // Its credentials differ from those of the first answer, so the logged call shows which of
        // the two the library was given.
        s.SendText(SignalServer::AnswerJson(from, attempt, true, "hu2", "hp2", "hf2", "ha2"));
        s.SendText(SignalServer::CandexRelayJson(from, attempt, "198.51.100.4", 40001));
    });

    const auto result = Run("https://" + HostOf(srv));
    EXPECT_EQ(result, (Parsec::ConnectResult{0, true}));
    EXPECT_TRUE(Parsec::IsConnected());
    EXPECT_EQ(CoreTestControl::HostState(), 2);
    EXPECT_EQ(CoreTestControl::BeginP2PCount(), 1);
    EXPECT_EQ(CoreTestControl::RemoteCandidateCount(), 1);

    // The offer names the peer and carries the library's own credentials.
    ASSERT_FALSE(srv.Texts().empty());
    // The session ID travels in the address of the request, while the peer is named only in the
    // offer.
    EXPECT_EQ(srv.Target(), "/?session_id=sess-secret-1&role=client&version=1&build=150-101&sdk_version=6");
    const auto offer = nlohmann::json::parse(srv.Texts().at(0));
    EXPECT_EQ(offer["payload"]["to"], kPeer.toStdString());
    EXPECT_EQ(offer["payload"]["data"]["mode"], 1);
    EXPECT_EQ(offer["payload"]["data"]["mediaContainer"], 0);
    EXPECT_EQ(offer["payload"]["data"]["creds"]["ice_ufrag"].get<std::string>().size(), 8u);
    EXPECT_EQ(offer["payload"]["data"]["creds"]["aes256"].get<std::string>().size(), 64u);
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{8}(-[0-9a-f]{8}){5}$").match(QString::fromStdString(attemptSeen)).hasMatch());

    // The library's two local candidates went out, in order.
    std::vector<nlohmann::json> candex;
    // A text that is not JSON gives a discarded value here instead of an exception, and is passed
    // over like the offer itself.
    for (const auto& t : srv.Texts()) {
        const auto j = nlohmann::json::parse(t, nullptr, false);
        if (j.is_object() && j.value("action", "") == "candex") candex.push_back(j["payload"]);
    }
    ASSERT_EQ(candex.size(), 2u);
    EXPECT_EQ(candex[0]["attempt_id"], attemptSeen);
    EXPECT_EQ(candex[0]["data"]["ip"], "192.168.1.23");
    EXPECT_EQ(candex[0]["data"]["lan"], true);
    EXPECT_EQ(candex[1]["data"]["ip"], "203.0.113.87");
    EXPECT_EQ(candex[1]["data"]["port"], 61402);
    EXPECT_EQ(candex[1]["data"]["from_stun"], true);

    // The host's credentials and candidate reached the library whole.
    const auto begin = CoreTestControl::Calls("Sdk_ClientBeginP2P");
    // Checked with ASSERT because the next line indexes the list. The entry must hold the
    // credentials of the first answer, in the order they were sent.
    ASSERT_EQ(begin.size(), 1u);
    EXPECT_EQ(begin[0], "Sdk_ClientBeginP2P " + attemptSeen + " hu hp hf ha");
    EXPECT_EQ(CoreTestControl::Calls("Sdk_AddCandidate"),
              std::vector<std::string>{"Sdk_AddCandidate " + attemptSeen + " 198.51.100.4 40001 0 1 0"});
    // Decoder choices start at their defaults; UPnP and IPv6 from the settings.
    EXPECT_EQ(CoreTestControl::Calls("Sdk_NewAttempt"),
              std::vector<std::string>{"Sdk_NewAttempt " + attemptSeen + " (null) 0 0 0 0 0 1 1"});

    // The signalling client is gone once the attempt returns; the stream is not.
    const auto close = srv.WaitClientClose(kWait);
    // 1000 is the normal WebSocket closure, so the client said goodbye rather than just dropping
    // the connection. The library must not have been closed along with it.
    ASSERT_TRUE(close.has_value());
    EXPECT_EQ(close->code, 1000);
    EXPECT_TRUE(CoreTestControl::Calls("Sdk_Disconnect").empty());

    // Disconnect closes the library once.
    Parsec::Disconnect();
    // The second call finds nothing connected and must not reach the library, hence the count of
    // one below.
    Parsec::Disconnect();
    EXPECT_FALSE(Parsec::IsConnected());
    EXPECT_EQ(CoreTestControl::Calls("Sdk_Disconnect").size(), 1u);
    EXPECT_EQ(CoreTestControl::HostState(), 0);
}

TEST_F(ParsecConnectTest, EndingsOfAnAttempt)
{
    // The order of the fields matters, as the rows are brace lists. Most rows leave out retry and
    // get true.
    struct Case {
        const char* name;
        // Runs after the host was reset, or the reset would wipe what it prepares.
        std::function<void()> host;  // prepares the simulated host
        // Runs once the offer has arrived, so anything it triggers happens in the middle of the
        // attempt.
        OfferReply reply;             // what the signalling side answers
        Parsec::ConnectResult expected;
        bool retry = true;
    };
    // Five readings of 99 are borne and the attempt goes on. The sixth ends it, but the status is
    // then read once more and that reading is returned: with seven queued it is 99 again, with six
    // it is the host's own state, still connecting, reported as 2000. Without retry the first 99
    // already leads to that last reading, so two are queued. A status from the host or the library
    // is handed on unchanged, while lost signalling becomes -6101.
    const std::vector<Case> cases = {
        {"refused", [] {}, [](SignalServer& s, auto& f, auto& a) { s.SendText(SignalServer::AnswerJson(f, a, false)); },
         {8, false}},
        {"server close record", [] {}, [](SignalServer& s, auto&, auto&) { s.SendText(SignalServer::CloseJson("NO_PERMISSION")); },
         {112, false}},
        {"peer gone five times, then connected", [] { CoreTestControl::PushStatus(99, 5); }, Approve, {0, true}},
        {"peer gone six times, the fresh read still 99", [] { CoreTestControl::PushStatus(99, 7); }, Approve, {99, false}},
        {"peer gone six times, the fresh read connecting",
         [] {
             // With a delay of -1 the host never finishes connecting, so the reading after the six
             // queued ones cannot find it connected.
             CoreTestControl::SetConnectionDelay(-1);
             CoreTestControl::PushStatus(99, 6);
         },
         Approve, {2000, false}},
        {"peer gone without retry", [] { CoreTestControl::PushStatus(99, 2); }, Approve, {99, false}, false},
        {"the library ends the attempt", [] { CoreTestControl::SetConnectionDelay(-1); },
         [](SignalServer& s, auto& f, auto& a) {
             // The approval comes first, so that it is the library, not the signalling side, that
             // ends the attempt.
             Approve(s, f, a);
             CoreTestControl::EndSession(-6023);
         },
         {-6023, false}},
        {"a state-8 event is not the end, other kinds are dropped",
         [] { CoreTestControl::SetConnectionDelay(5); },
         [](SignalServer& s, auto& f, auto& a) {
             // Both events are queued ahead of the approval and are therefore waiting when the
             // connection event arrives. Neither the foreign kind nor the failing status -6024 in
             // state 8 may show in the result.
             Parsec::ParsecClientEvent userData{};
             userData.type = CLIENT_EVENT_USER_DATA;
             CoreTestControl::QueueEvent(userData);
             CoreTestControl::QueueConnectionEvent(8, -6024);
             Approve(s, f, a);
         },
         {0, true}},
        {"connection event with a status of its own", [] { CoreTestControl::SetConnectionStatus(1003); }, Approve, {1003, true}},
        {"signalling closed before the answer", [] {}, [](SignalServer& s, auto&, auto&) { s.Close(1001, "going away"); },
         {-6101, false}},
        {"signalling dropped before the answer", [] {}, [](SignalServer& s, auto&, auto&) { s.Drop(); }, {-6101, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Host and call log are cleared for each row, so that the counts below belong to this row
        // alone.
        CoreTestControl::ResetHost();
        CoreTestControl::ClearCallLog();
        SignalServer srv(cert);
        Script(srv, c.reply);
        c.host();
        // No token is given: each of these ends by itself.
        EXPECT_EQ(Run(HostOf(srv), {}, c.retry), c.expected);
        // Being connected does not depend on a status of 0: the row with 1003 is connected too.
        EXPECT_EQ(Parsec::IsConnected(), c.expected.Connected);
        // A failed attempt has to close the library by itself, before the test calls Disconnect,
        // and must do so once.
        if (!c.expected.Connected) {
            EXPECT_EQ(CoreTestControl::HostState(), 0); // the library attempt is closed
            EXPECT_EQ(CoreTestControl::Calls("Sdk_Disconnect").size(), 1u);
        }
        // At most one, not exactly one: a refused or dropped attempt never gets as far as starting
        // the peer connection.
        EXPECT_LE(CoreTestControl::BeginP2PCount(), 1);
        // Ends the session of a row that connected, so the next row does not start on top of it.
        Parsec::Disconnect();
    }
}

TEST_F(ParsecConnectTest, AttemptsThatNeverReachTheHost)
{
    uint16_t deadPort;
    {
        SignalServer gone(cert);
        // The port is noted while the server holds it. Once the block ends the server is gone, and
        // nothing listens there.
        deadPort = gone.Port();
    }
    SignalServer srv(cert);
    srv.SetMode(SignalServer::Mode::DropOnConnect);
    // A second authority that is never added to the trusted ones. Its certificate carries the same
    // names as the good one, so only the issuer can be the reason for the failure.
    const TestCa otherCa;
    SignalServer untrusted(otherCa.Issue({"localhost"}, {"127.0.0.1"}));

    struct Case {
        const char* name;
        std::string host;
    };
    // Every row must end with the same status, -6101, whether the address, the lookup, the
    // connection or the TLS handshake fails. The text after the colon in localhost:abc is no
    // number and so stays part of the host, while 70000 is a number but beyond the highest port,
    // 65535. Names under .invalid are reserved and never resolve.
    const std::vector<Case> cases = {
        {"nothing listens", "127.0.0.1:" + std::to_string(deadPort)},
        {"dropped at once", HostOf(srv)},
        {"certificate not trusted", HostOf(untrusted)},
        {"port that is not a number stays in the address", "localhost:abc"},
        {"port out of range", "localhost:70000"},
        {"name no resolver knows", "no-such-host.invalid:443"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CoreTestControl::ClearCallLog();
        EXPECT_EQ(Run(c.host), (Parsec::ConnectResult{-6101, false}));
        EXPECT_FALSE(Parsec::IsConnected());
        EXPECT_EQ(CoreTestControl::HostState(), 0);
        EXPECT_TRUE(CoreTestControl::Calls("Sdk_ClientBeginP2P").empty());
    }
    // Nothing was sent to the untrusted server, so the credentials in the offer did not leave
    // before the certificate was checked.
    EXPECT_TRUE(untrusted.Texts().empty());
}

TEST_F(ParsecConnectTest, RefusedNewAttemptEndsAtOnceWithItsStatus)
{
    SignalServer srv(cert);
    // The library refuses before any peer is involved. Its status is returned as it is, and the
    // signalling server must not even see a TCP connection.
    CoreTestControl::SetNewAttemptResult(-12017);
    EXPECT_EQ(Run(HostOf(srv)), (Parsec::ConnectResult{-12017, false}));
    EXPECT_FALSE(Parsec::IsConnected());
    EXPECT_EQ(CoreTestControl::HostState(), 0);
    EXPECT_EQ(srv.TcpAccepts(), 0); // no signalling was opened
}

TEST_F(ParsecConnectTest, CancellingEndsWith2000)
{
    SignalServer srv(cert);
    Script(srv, Approve);
    // The host never connects, so only the cancel can end this attempt.
    CoreTestControl::SetConnectionDelay(-1);
    auto cancel = CancelToken::Create();
    auto future = Parsec::Connect(QString::fromStdString(HostOf(srv)), kSession, kPeer, std::nullopt, true, cancel);
    // Waits until the remote candidate has reached the library, so the cancel hits an attempt that
    // is fully under way and both the library and the signalling have to be closed.
    ASSERT_TRUE(Eventually([] { return CoreTestControl::RemoteCandidateCount() > 0; }));
    cancel.Cancel();
    EXPECT_EQ(future.result(), (Parsec::ConnectResult{2000, false}));
    EXPECT_FALSE(Parsec::IsConnected());
    EXPECT_EQ(CoreTestControl::HostState(), 0);
    EXPECT_TRUE(srv.WaitClientClose(kWait).has_value());

    // A cancel in the middle of a long retry wait ends the attempt without
    // sitting the wait out.
    Parsec::AttemptTiming slow = Parsec::CurrentAttemptTiming();
    // Changed on a copy of the current timing, so the other values stay as they were.
    slow.RetryWait = 30s;
    Parsec::SetAttemptTimingForTesting(slow);
    CoreTestControl::ResetHost();
    CoreTestControl::ClearCallLog();
    // A single 99 is enough to send the attempt into its retry wait.
    CoreTestControl::PushStatus(99, 1);
    SignalServer srv2(cert);
    auto late = CancelToken::Create();
    auto second = Parsec::Connect(QString::fromStdString(HostOf(srv2)), kSession, kPeer, std::nullopt, true, late);
    // Once the status has been read, the attempt has seen the 99 and is about to wait or already
    // waiting.
    ASSERT_TRUE(Eventually([] { return !CoreTestControl::Calls("Sdk_GetStatus").empty(); }));
    const auto t0 = std::chrono::steady_clock::now();
    late.Cancel();
    EXPECT_EQ(second.result(), (Parsec::ConnectResult{2000, false}));
    // Far below the 30 s wait, yet generous enough for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);
}

TEST_F(ParsecConnectTest, RelayServerReachesTheLibraryCut)
{
    SignalServer srv(cert);
    Script(srv, Approve);
    const QString longHost = QString(200, QLatin1Char('r'));
    const auto result = Run(HostOf(srv), {}, true, Parsec::RelayServer{longHost, "user", "pässword", 3478});
    EXPECT_EQ(result, (Parsec::ConnectResult{0, true}));
    const auto calls = CoreTestControl::Calls("Sdk_NewAttempt");
    ASSERT_EQ(calls.size(), 1u);
    // The spaces around the host fix its length: 200 characters went in, and exactly 127 must
    // stand before the port.
    EXPECT_NE(calls[0].find(" " + std::string(127, 'r') + " 3478 "), std::string::npos) << calls[0];
}

TEST(ParsecHelper, HostParsing)
{
    struct Case {
        const char* host;
        const char* expectedHost;
        int32_t expectedPort;
        const char* address;
    };
    // Both prefixes are stripped, one after the other, and the address always starts with wss. The
    // text after the colon counts as a port if it reads as a 32-bit integer, with blanks and one
    // sign allowed: " +8443 " gives 8443, but "+-5" and 99999999999 do not, so the whole text
    // stays the host with port 443. An empty host before the colon is kept whole in the same way.
    // The range is not checked here, hence -5. The address leaves out port 443.
    const std::vector<Case> cases = {
        {"https://h1:8443", "h1", 8443, "wss://h1:8443"},
        {"http://h1:8443", "h1", 8443, "wss://h1:8443"},
        {"h1", "h1", 443, "wss://h1"},
        {"h1:443", "h1", 443, "wss://h1"},
        {"h1: +8443 ", "h1", 8443, "wss://h1:8443"},
        {"h1:-5", "h1", -5, "wss://h1:-5"},
        {"h1:abc", "h1:abc", 443, "wss://h1:abc"},
        {"h1:+-5", "h1:+-5", 443, "wss://h1:+-5"},
        {"h1:99999999999", "h1:99999999999", 443, "wss://h1:99999999999"},
        {":8443", ":8443", 443, "wss://:8443"},
        {"https://http://h1", "h1", 443, "wss://h1"},
        {"HTTPS://h1", "HTTPS://h1", 443, "wss://HTTPS://h1"}, // the prefixes are matched exactly
    };
    for (const auto& c : cases) {
        const auto t = Parsec::Helper::ParseHost(QString::fromLatin1(c.host));
        EXPECT_EQ(t.Host, QString::fromLatin1(c.expectedHost)) << c.host;
        EXPECT_EQ(t.Port, c.expectedPort) << c.host;
        EXPECT_EQ(Parsec::Helper::SignalAddress(t), QString::fromLatin1(c.address)) << c.host;
    }
}

TEST(ParsecHelper, TurnServerStructure)
{
    const auto none = Parsec::Helper::MakeTurnServer(std::nullopt);
    // Compared byte by byte, so a reserved field or padding that was not cleared would show as
    // well.
    const auto* bytes = reinterpret_cast<const unsigned char*>(&none);
    EXPECT_TRUE(std::all_of(bytes, bytes + sizeof none, [](unsigned char b) { return b == 0; }));

    // Each text is cut to leave room for its NUL: 200 characters become 127 and 96 become 95. A
    // character outside ASCII turns into one question mark, even the emoji, which takes two UTF-16
    // units in a QString.
    const auto t = Parsec::Helper::MakeTurnServer(
        Parsec::RelayServer{QString(200, QLatin1Char('h')), QString(96, QLatin1Char('u')), QString::fromUtf8("pä😀ss"), 3478});
    EXPECT_EQ(std::string(t.host), std::string(127, 'h'));
    EXPECT_EQ(std::string(t.username), std::string(95, 'u'));
    EXPECT_EQ(std::string(t.password), "p??ss");
    EXPECT_EQ(t.port, 3478);
    EXPECT_TRUE(std::all_of(std::begin(t.reserved), std::end(t.reserved), [](uint8_t b) { return b == 0; }));

    // A port that does not fit is left out rather than wrapped round.
    EXPECT_EQ(Parsec::Helper::MakeTurnServer(Parsec::RelayServer{"h", "u", "p", 70000}).port, 0);
}

TEST(ParsecHelper, AttemptIdsAreRandomHexGroups)
{
    std::set<QString> seen;
    for (int i = 0; i < 50; ++i) {
        const QString id = Parsec::Helper::MakeAttemptId();
        // Six groups of eight digits and five hyphens: 48 + 5 = 53.
        EXPECT_EQ(id.size(), 53);
        EXPECT_TRUE(QRegularExpression("^[0-9a-f]{8}(-[0-9a-f]{8}){5}$").match(id).hasMatch()) << id.toStdString();
        seen.insert(id);
    }
    // The set drops duplicates, so any repeated ID would leave it with fewer than 50.
    EXPECT_EQ(seen.size(), 50u);
}

TEST(ParsecHelper, CredentialsAreReadUpToTheirNul)
{
    Parsec::ParsecCredentials c{};
    // The structure starts zeroed, so the byte after these two is the NUL that ends the text.
    std::memcpy(c.ufrag, "uf", 2);
    std::memset(c.pwd, 'p', sizeof c.pwd); // no NUL: read to the field's end
    std::memcpy(c.fingerprint, "sha-256 AA", 10);
    // Six bytes go in: k, a NUL and four more. Reading has to stop at the NUL and leave the rest
    // out.
    std::memcpy(c.aes256, "k\0junk", 6);
    const auto creds = Parsec::Helper::ReadCreds(c);
    EXPECT_EQ(creds.Ufrag, "uf");
    EXPECT_EQ(creds.Pwd, QString(256, QLatin1Char('p')));
    EXPECT_EQ(creds.Fingerprint, "sha-256 AA");
    EXPECT_EQ(creds.Aes256, "k");
}

// Runs last in the file: it closes the log to read it.
TEST_F(ParsecConnectTest, SecretsNeverReachTheLog)
{
    const HDS::Test::LogTail logTail;
    ASSERT_TRUE(logTail.IsFile());
    SignalServer srv(cert);
    std::string attemptSeen;
    Script(srv, [&](SignalServer& s, const std::string& from, const std::string& attempt) {
        attemptSeen = attempt;
        Approve(s, from, attempt);
    });
    EXPECT_EQ(Run(HostOf(srv), {}, true, Parsec::RelayServer{"relay.test", "relay-user", "relay-pass-secret", 3478}),
              (Parsec::ConnectResult{0, true}));
    const auto call = CoreTestControl::Calls("Sdk_NewAttempt").at(0);
    Parsec::Disconnect();
    // An attempt that fails leaves its warnings too.
    SignalServer closing(cert);
    Script(closing, [](SignalServer& s, auto&, auto&) { s.Close(1001, "going away"); });
    EXPECT_EQ(Run(HostOf(closing)).Status, -6101);

    // This warning comes from the second attempt, so waiting for it gives the lines of both
    // attempts time to arrive before the text is read.
    ASSERT_TRUE(logTail.WaitFor("[WRN] [PC] the signalling connection ended before the host answered"))
        << logTail.Text().toStdString();
    const QString text = logTail.Text();
    // Proves that the log does hold the attempt; on an empty log the search for secrets would pass
    // without meaning anything.
    EXPECT_TRUE(text.contains("[PC] attempt ended: status=0 connected=True")) << text.toStdString();
    EXPECT_TRUE(text.contains("[WRN] [PC] the signalling connection ended before the host answered"));
    const auto offer = nlohmann::json::parse(srv.Texts().at(0));
    // The password and key come from the offer that was actually sent, as the library makes them
    // up for each attempt and the test cannot know them beforehand.
    for (const std::string& secret :
         {kSession.toStdString(), kPeer.toStdString(), attemptSeen, std::string("relay-pass-secret"),
          offer["payload"]["data"]["creds"]["ice_pwd"].get<std::string>(),
          offer["payload"]["data"]["creds"]["aes256"].get<std::string>()})
        EXPECT_FALSE(text.contains(QString::fromStdString(secret))) << secret;
}

} // namespace
