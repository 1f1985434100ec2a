// The stand-in library's simulated host, driven through its exported entry
// points exactly as the session driver drives them.
#include "Remote/NativeCore.h"

#include "CoreTestControl.h"
#include "hds_core_test.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using HDS::Test::CoreTestControl;
using testing::HasSubstr;

namespace {

// The host's calls count only when they carry the id of the open attempt, so the helpers share
// this one by default.
constexpr const char* kAttempt = "0a1b2c3d-4e5f6a7b-8c9d0e1f-2a3b4c5d-6e7f8a9b-0c1d2e3f";

// The simulated host is one state for the whole process, so it is reset before and after each
// test. The usual path is NewAttempt, a Drain that takes the local candidates, HostAnswers, and
// another Drain whose poll completes the connection.
class SimHost : public testing::Test {
protected:
    void SetUp() override
    {
        CoreTestControl::ResetHost();
        CoreTestControl::ClearCallLog();
    }
    void TearDown() override { CoreTestControl::ResetHost(); }

    // Opens an attempt with an all-zero relay entry and fixed choices. The first test expects
    // those choices back in the figures: h265 1, color444 0, hardwareFrame 1.
    static int32_t NewAttempt(ParsecCredentials* creds, const char* id = kAttempt)
    {
        ParsecTurnServer turn{};
        return HDS_NATIVE(Sdk_NewAttempt)(id, creds, &turn, 0, 1, 0, 1, 0, 0);
    }

    // Reads the status after filling the figures with 0xAB, so a field found zero afterwards was
    // written by the library and not left over. Callers that need only the status pass nothing.
    static int32_t Status(ParsecStats* stats = nullptr)
    {
        ParsecStats local;
        ParsecStats* out = stats ? stats : &local;
        std::memset(out, 0xAB, sizeof *out);
        return HDS_NATIVE(Sdk_GetStatus)(out);
    }

    // The events queued now. The greeting the host sends once connected
    // (machine description and gateway, served payloads) is fetched, released
    // and left out unless asked for.
    static std::vector<ParsecClientEvent> Drain(bool withGreeting = false)
    {
        std::vector<ParsecClientEvent> events;
        // The loop ends at the first poll that returns nothing, so an empty Drain costs exactly
        // one poll; the delay tests count on that. The guard stops a queue that never runs dry
        // after 100 polls.
        for (int guard = 0; guard < 100; ++guard) {
            ParsecClientEvent event{};
            if (!HDS_NATIVE(Sdk_PollEvents)(&event)) break;
            // IsGreeting takes the payload as it looks, so it must not run when the caller wants
            // to fetch the greeting itself; the order of the two conditions ensures that.
            if (!withGreeting && IsGreeting(event)) continue;
            events.push_back(event);
        }
        return events;
    }

    // The id alone does not decide: the event must also have a payload to fetch. An injected event
    // with id 1041 and an unknown key gets a null buffer, counts as no greeting and stays in the
    // result of Drain.
    static bool IsGreeting(const ParsecClientEvent& event)
    {
        if (event.type != CLIENT_EVENT_USER_DATA || (event.userData.id != 1041 && event.userData.id != 1044)) return false;
        int32_t size = 0;
        void* buffer = HDS_NATIVE(Sdk_GetBuffer)(event.userData.key, &size);
        HDS_NATIVE(Sdk_FreeBuffer)(buffer);
        return buffer != nullptr;
    }

    // Gives both halves of the answer, the credentials and one candidate, under the same id. The
    // first test compares the call log with these exact values, so a change here must be made
    // there too.
    static void HostAnswers(const char* id = kAttempt)
    {
        HDS_NATIVE(Sdk_ClientBeginP2P)(id, "hUfr", "host-ice-password-0123456789", "sha-256 AA:BB", "host-aes-key");
        HDS_NATIVE(Sdk_AddCandidate)(id, "198.51.100.7", 40000, 0, 1, 1);
    }

    // An attempt up to the moment the host's answer is in.
    static void OpenAttempt()
    {
        // ASSERT macros return from the function they stand in and need it to return void, which
        // is why this helper reports no result.
        ParsecCredentials creds{};
        ASSERT_EQ(NewAttempt(&creds), PARSEC_OK);
        Drain(); // local candidates
        HostAnswers();
    }

    static bool Connect()
    {
        OpenAttempt();
        const auto events = Drain();
        // Exactly one event may remain once the greeting is left out. The status it carries is not
        // looked at here.
        return events.size() == 1 && events[0].type == CLIENT_EVENT_CONNECTION &&
               events[0].connection.state == CLIENT_P2P_COMPLETE;
    }
};

// Compares raw bytes, so padding between the members has to be zero as well. It proves something
// only for memory that was filled with another value before the call.
template <class T> bool IsZero(const T& value)
{
    const auto* p = reinterpret_cast<const unsigned char*>(&value);
    return std::all_of(p, p + sizeof value, [](unsigned char b) { return b == 0; });
}

// Returns size when the field holds no terminator, so a result below the field's size proves that
// the text ends inside it.
size_t FieldLength(const char* field, size_t size) { return strnlen(field, size); }

} // namespace

// Follows one attempt from idle through connecting and connected back to idle, checking at each
// stage the status, the queued events and the host state together.
TEST_F(SimHost, AttemptConnectsOnceTheHostAnsweredAndDisconnectReturnsToIdle)
{
    EXPECT_EQ(Status(), PARSEC_NOT_RUNNING);
    EXPECT_EQ(CoreTestControl::HostState(), CORE_TEST_HOST_IDLE);

    ParsecCredentials creds;
    std::memset(&creds, 0xAB, sizeof creds);
    ASSERT_EQ(NewAttempt(&creds), PARSEC_OK);
    // Credentials: ICE-sized texts, a SHA-256 fingerprint, a 256-bit key in hex.
    EXPECT_GE(FieldLength(creds.ufrag, sizeof creds.ufrag), 4u);
    EXPECT_LT(FieldLength(creds.ufrag, sizeof creds.ufrag), sizeof creds.ufrag);
    EXPECT_GE(FieldLength(creds.pwd, sizeof creds.pwd), 22u);
    EXPECT_LT(FieldLength(creds.pwd, sizeof creds.pwd), sizeof creds.pwd);
    // One pair of digits and 31 more after colons make 32 bytes. The length is bounded by the
    // field, so an unterminated text fails the match instead of being read past its end.
    EXPECT_THAT(std::string(creds.fingerprint, FieldLength(creds.fingerprint, sizeof creds.fingerprint)),
                testing::MatchesRegex("sha-256 [0-9A-F]{2}(:[0-9A-F]{2}){31}"));
    EXPECT_THAT(std::string(creds.aes256, FieldLength(creds.aes256, sizeof creds.aes256)),
                testing::MatchesRegex("[0-9a-f]{64}"));
    EXPECT_EQ(Status(), PARSEC_CONNECTING);

    // The library's own candidates go out first.
    const auto local = Drain();
    ASSERT_THAT(local.size(), testing::AllOf(testing::Ge(1u), testing::Le(2u)));
    bool lan = false;
    for (const auto& e : local) {
        EXPECT_EQ(e.type, CLIENT_EVENT_CANDIDATE);
        EXPECT_NE(e.candidate.port, 0);
        EXPECT_GT(FieldLength(e.candidate.ip, sizeof e.candidate.ip), 0u);
        EXPECT_LT(FieldLength(e.candidate.ip, sizeof e.candidate.ip), sizeof e.candidate.ip);
        lan = lan || e.candidate.lan;
    }
    // Of the one or two candidates, at least one has to be marked as local to the network.
    EXPECT_TRUE(lan);

    // Nothing connects before the host's answer and candidates are in.
    EXPECT_TRUE(Drain().empty());
    HostAnswers();
    EXPECT_EQ(CoreTestControl::BeginP2PCount(), 1);
    EXPECT_EQ(CoreTestControl::RemoteCandidateCount(), 1);
    // The complete answer alone does not change the status; the connection is made by the poll
    // that hands out its event, in the Drain below.
    EXPECT_EQ(Status(), PARSEC_CONNECTING);

    const auto connection = Drain();
    ASSERT_EQ(connection.size(), 1u);
    EXPECT_EQ(connection[0].type, CLIENT_EVENT_CONNECTION);
    EXPECT_EQ(connection[0].connection.state, CLIENT_P2P_COMPLETE);
    EXPECT_EQ(connection[0].connection.status, PARSEC_OK);
    EXPECT_STREQ(connection[0].connection.attemptID, kAttempt);
    EXPECT_EQ(CoreTestControl::HostState(), CORE_TEST_HOST_CONNECTED);

    // Connected: live figures that move from one read to the next.
    ParsecStats first, second;
    ASSERT_EQ(Status(&first), PARSEC_OK);
    ASSERT_EQ(Status(&second), PARSEC_OK);
    for (const ParsecStats* s : {&first, &second}) {
        EXPECT_GT(FieldLength(s->decoderName, sizeof s->decoderName), 0u);
        EXPECT_LT(FieldLength(s->decoderName, sizeof s->decoderName), sizeof s->decoderName);
        EXPECT_EQ(s->resolutionX, 1920);
        EXPECT_EQ(s->resolutionY, 1080);
        EXPECT_THAT(s->fps, testing::AllOf(testing::Gt(50.0f), testing::Le(61.0f)));
        EXPECT_THAT(s->encode, testing::AllOf(testing::Gt(0.0f), testing::Lt(10.0f)));
        EXPECT_THAT(s->decode, testing::AllOf(testing::Gt(0.0f), testing::Lt(10.0f)));
        EXPECT_THAT(s->network, testing::AllOf(testing::Gt(0.0f), testing::Lt(50.0f)));
        EXPECT_THAT(s->bitrate, testing::AllOf(testing::Gt(5.0f), testing::Lt(60.0f)));
        EXPECT_THAT(s->loss30s, testing::AllOf(testing::Ge(0.0f), testing::Lt(5.0f)));
        // The video choices of the attempt: H.265 and hardware frames, no 4:4:4.
        EXPECT_EQ(s->h265, 1);
        EXPECT_EQ(s->color444, 0);
        EXPECT_EQ(s->hardwareFrame, 1);
    }
    // Compares six floats in a row starting at fps, 24 bytes, so it depends on the order of the
    // members in the struct. One differing figure is enough.
    EXPECT_NE(std::memcmp(&first.fps, &second.fps, 6 * sizeof(float)), 0);

    // Loss is a fraction, as a good line has it: a few tenths of a percent,
    // with bursts of a few percent at most, and rare ones.
    int bursts = 0;
    double sum = 0;
    constexpr int Reads = 3000;
    for (int i = 0; i < Reads; ++i) {
        ParsecStats s;
        ASSERT_EQ(Status(&s), PARSEC_OK);
        EXPECT_THAT(s.loss30s, testing::AllOf(testing::Ge(0.0f), testing::Lt(0.045f)));
        if (s.loss30s > 0.008f) ++bursts;
        sum += s.loss30s;
    }
    // A read above 0.008, or 0.8 percent, counts as a burst. Fewer than 300 of the 3000 reads may
    // be one, and the mean of all reads must stay below 0.6 percent.
    EXPECT_LT(bursts, Reads / 10);
    EXPECT_LT(sum / Reads, 0.006);

    HDS_NATIVE(Sdk_Disconnect)();
    EXPECT_EQ(CoreTestControl::HostState(), CORE_TEST_HOST_IDLE);
    ParsecStats after;
    EXPECT_EQ(Status(&after), PARSEC_NOT_RUNNING);
    // The figures are cleared too, so a reader that ignores the status cannot take old ones for
    // live.
    EXPECT_TRUE(IsZero(after));
    EXPECT_TRUE(Drain().empty());

    // The host's credentials reach the log whole; polls never do.
    EXPECT_THAT(CoreTestControl::Calls("Sdk_ClientBeginP2P"),
                testing::ElementsAre(std::string("Sdk_ClientBeginP2P ") + kAttempt +
                                     " hUfr host-ice-password-0123456789 sha-256 AA:BB host-aes-key"));
    EXPECT_THAT(CoreTestControl::Calls("Sdk_AddCandidate"),
                testing::ElementsAre(std::string("Sdk_AddCandidate ") + kAttempt + " 198.51.100.7 40000 0 1 1"));
    EXPECT_THAT(CoreTestControl::CallLog(), testing::Not(HasSubstr("Sdk_PollEvents")));
}

// The second attempt starts without a disconnect, while the first has undrained candidates and a
// full answer. Both must be dropped: no begin call is counted, and the queue holds two events
// rather than four.
TEST_F(SimHost, EachAttemptHasFreshCredentialsAndReplacesTheLastOne)
{
    ParsecCredentials a{}, b{};
    ASSERT_EQ(NewAttempt(&a, "first"), PARSEC_OK);
    HostAnswers("first");
    ASSERT_EQ(NewAttempt(&b, "second"), PARSEC_OK);
    EXPECT_STRNE(a.pwd, b.pwd);
    EXPECT_STRNE(a.aes256, b.aes256);
    // The first attempt's answer does not carry over to the second.
    EXPECT_EQ(CoreTestControl::BeginP2PCount(), 0);
    EXPECT_EQ(Drain().size(), 2u); // only the second attempt's own candidates
    EXPECT_EQ(Status(), PARSEC_CONNECTING);
}

// The two halves may come in either order, but each must name the open attempt. A null id matches
// nothing, and repeating one half does not replace the other.
TEST_F(SimHost, OnlyTheOpenAttemptCountsAndBothHalvesOfTheAnswerAreNeeded)
{
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> calls; // entry, attempt id
        bool connects;
    };
    const std::vector<Case> cases = {
        {"candidate then begin", {{"cand", kAttempt}, {"begin", kAttempt}}, true},
        {"begin then candidate", {{"begin", kAttempt}, {"cand", kAttempt}}, true},
        {"begin only", {{"begin", kAttempt}}, false},
        {"candidates only", {{"cand", kAttempt}, {"cand", kAttempt}}, false},
        {"another attempt's answer", {{"begin", "other"}, {"cand", "other"}}, false},
        {"no attempt id", {{"begin", nullptr}, {"cand", nullptr}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CoreTestControl::ResetHost();
        ParsecCredentials creds{};
        ASSERT_EQ(NewAttempt(&creds), PARSEC_OK);
        // Takes the local candidates out first, so any event found after the calls can only come
        // from the answer.
        Drain();
        for (const auto& [entry, id] : c.calls) {
            if (std::string(entry) == "begin")
                HDS_NATIVE(Sdk_ClientBeginP2P)(id, "u", "p", "f", "k");
            else
                HDS_NATIVE(Sdk_AddCandidate)(id, "10.0.0.2", 9000, 1, 0, 0);
        }
        const auto events = Drain();
        EXPECT_EQ(!events.empty(), c.connects);
        EXPECT_EQ(Status(), c.connects ? PARSEC_OK : PARSEC_CONNECTING);
    }
}

// Each forced status is used up by one read, in the order pushed, before the host's own status
// shows again. With 99 pushed twice while streaming, three reads give 99, 99, 0.
TEST_F(SimHost, ForcedStatusesComeFirstInOrderThenTheHostsOwn)
{
    struct Case {
        const char* name;
        bool connected;
        std::vector<std::pair<int32_t, int32_t>> pushes; // status, count
        std::vector<int32_t> reads;
    };
    const std::vector<Case> cases = {
        {"peer gone five times while connecting", false, {{99, 5}}, {99, 99, 99, 99, 99, 20}},
        {"declined, then time-out twice", false, {{8, 1}, {2000, 2}}, {8, 2000, 2000, 20}},
        {"a zero count forces nothing", false, {{8, 0}}, {20}},
        {"peer gone while streaming", true, {{99, 2}}, {99, 99, 0}},
        {"network change while streaming", true, {{18, 1}}, {18, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CoreTestControl::ResetHost();
        if (c.connected) {
            ASSERT_TRUE(Connect());
        } else {
            // With the connection withheld, the host's own status stays at connecting, the 20 that
            // ends these cases.
            CoreTestControl::SetConnectionDelay(-1);
            OpenAttempt();
        }
        for (auto [status, count] : c.pushes) CoreTestControl::PushStatus(status, count);
        std::vector<int32_t> reads;
        for (size_t i = 0; i < c.reads.size(); ++i) {
            ParsecStats stats;
            reads.push_back(Status(&stats));
            // Figures come with status 0 only.
            EXPECT_EQ(IsZero(stats), reads.back() != PARSEC_OK) << "read " << i;
        }
        EXPECT_EQ(reads, c.reads);
    }
}

TEST_F(SimHost, ForcedStatusesLeaveTheConnectionToComplete)
{
    // Five times 99 while the attempt goes on: the connection still comes.
    OpenAttempt();
    CoreTestControl::PushStatus(CONNECT_WRN_PEER_GONE, 5);
    // Reads as often as the status was pushed, so the read after the Drain shows the host's own
    // status again.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Status(), CONNECT_WRN_PEER_GONE);
    ASSERT_EQ(Drain().size(), 1u);
    EXPECT_EQ(Status(), PARSEC_OK);
}

// A forced status is used up by reading, but the status of an ended session is not: it is read
// twice in both halves, and here a disconnect is what clears it.
TEST_F(SimHost, AnEndedSessionKeepsItsStatusUntilDisconnect)
{
    // While streaming: the host goes away.
    ASSERT_TRUE(Connect());
    CoreTestControl::EndSession(NETWORK_ERR_BG_TIMEOUT);
    ParsecStats stats;
    EXPECT_EQ(Status(&stats), NETWORK_ERR_BG_TIMEOUT);
    EXPECT_TRUE(IsZero(stats));
    EXPECT_EQ(Status(), NETWORK_ERR_BG_TIMEOUT);
    EXPECT_EQ(CoreTestControl::HostState(), CORE_TEST_HOST_ENDED);
    HDS_NATIVE(Sdk_Disconnect)();
    EXPECT_EQ(Status(), PARSEC_NOT_RUNNING);

    // While connecting: the host's answer is in, yet no connection comes.
    OpenAttempt();
    CoreTestControl::EndSession(CONNECT_WRN_DECLINED);
    // Both halves of the answer were in before the end, so without EndSession this Drain would
    // have returned the connection.
    EXPECT_TRUE(Drain().empty());
    EXPECT_EQ(Status(), CONNECT_WRN_DECLINED);
    EXPECT_EQ(Status(), CONNECT_WRN_DECLINED);
}

// The delay is counted in polls, not in time. With 3, three empty Drains make one poll each and
// the fourth gets the event.
TEST_F(SimHost, TheConnectionEventCanBeDelayedOrWithheld)
{
    CoreTestControl::SetConnectionDelay(3);
    OpenAttempt();
    for (int poll = 0; poll < 3; ++poll) EXPECT_TRUE(Drain().empty()) << "poll " << poll;
    ASSERT_EQ(Drain().size(), 1u);
    EXPECT_EQ(Status(), PARSEC_OK);

    // The delay holds for every attempt until reset; withheld means never.
    HDS_NATIVE(Sdk_Disconnect)();
    CoreTestControl::SetConnectionDelay(-1);
    OpenAttempt();
    // ASSERT rather than EXPECT, so an event that does come ends the test at its first poll
    // instead of letting the loop run on.
    for (int poll = 0; poll < 200; ++poll) ASSERT_TRUE(Drain().empty()) << "poll " << poll;
    EXPECT_EQ(Status(), PARSEC_CONNECTING);
}

// The state says complete even when the attempt failed, so a reader has to look at the status in
// the event as well. Later status reads repeat that error and carry no figures.
TEST_F(SimHost, TheConnectionEventCarriesTheChosenStatus)
{
    CoreTestControl::SetConnectionStatus(NAT_ERR_PEER_PHASE);
    OpenAttempt();
    const auto events = Drain();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].connection.state, CLIENT_P2P_COMPLETE);
    EXPECT_EQ(events[0].connection.status, NAT_ERR_PEER_PHASE);
    ParsecStats stats;
    EXPECT_EQ(Status(&stats), NAT_ERR_PEER_PHASE);
    EXPECT_TRUE(IsZero(stats));
}

// A refused attempt clears the credentials, queues no candidates and ignores an answer that
// arrives later. Its error stays readable until the disconnect.
TEST_F(SimHost, AFailedNewAttemptOpensNothing)
{
    CoreTestControl::SetNewAttemptResult(NAT_ERR_NO_SOCKET);
    ParsecCredentials creds;
    std::memset(&creds, 0xAB, sizeof creds);
    EXPECT_EQ(NewAttempt(&creds), NAT_ERR_NO_SOCKET);
    EXPECT_TRUE(IsZero(creds));
    EXPECT_TRUE(Drain().empty());
    HostAnswers();
    EXPECT_TRUE(Drain().empty());
    EXPECT_EQ(Status(), NAT_ERR_NO_SOCKET);
    HDS_NATIVE(Sdk_Disconnect)();
    EXPECT_EQ(Status(), PARSEC_NOT_RUNNING);

    // Back to normal once the result is cleared.
    CoreTestControl::SetNewAttemptResult(PARSEC_OK);
    EXPECT_TRUE(Connect());
}

TEST_F(SimHost, InjectedEventsArriveAsGivenAndChangeNothing)
{
    OpenAttempt();
    // Set after the answer is in but before any poll. That is early enough to withhold the host's
    // own connection event, so the two injected events are the only ones pending.
    CoreTestControl::SetConnectionDelay(-1);
    CoreTestControl::QueueConnectionEvent(CLIENT_DISCONNECTED, PARSEC_OK);
    ParsecClientEvent message{};
    message.type = CLIENT_EVENT_USER_DATA;
    message.userData.id = 1041;
    // No payload is stored under this key, so Drain does not mistake the event for the greeting
    // although the id is the same.
    message.userData.key = 7;
    CoreTestControl::QueueEvent(message);
    EXPECT_EQ(CoreTestControl::PendingEventCount(), 2);

    const auto events = Drain();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, CLIENT_EVENT_CONNECTION);
    EXPECT_EQ(events[0].connection.state, CLIENT_DISCONNECTED);
    EXPECT_EQ(events[1].type, CLIENT_EVENT_USER_DATA);
    EXPECT_EQ(events[1].userData.id, 1041u);
    EXPECT_EQ(events[1].userData.key, 7);
    // A state-8 event leaves the attempt open.
    EXPECT_EQ(CoreTestControl::HostState(), CORE_TEST_HOST_ATTEMPTING);
    EXPECT_EQ(Status(), PARSEC_CONNECTING);
}

// An attempt without an id or room for credentials still opens, hence the connecting status. The
// null id of the begin call does not match it all the same, so no begin is counted.
TEST_F(SimHost, NullArgumentsAreHarmless)
{
    EXPECT_EQ(HDS_NATIVE(Sdk_PollEvents)(nullptr), 0);
    EXPECT_EQ(HDS_NATIVE(Sdk_NewAttempt)(nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0), PARSEC_OK);
    EXPECT_EQ(HDS_NATIVE(Sdk_GetStatus)(nullptr), PARSEC_CONNECTING);
    HDS_NATIVE(Sdk_AddCandidate)(nullptr, nullptr, 0, 0, 0, 0);
    HDS_NATIVE(Sdk_ClientBeginP2P)(nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(CoreTestControl::BeginP2PCount(), 0);
    HDS_NATIVE(Sdk_Disconnect)();
    EXPECT_EQ(Status(), PARSEC_NOT_RUNNING);
}

// How many of the 200 rounds connect depends on whether the event thread polls between the answer
// and the disconnect, so the test checks only what must hold for any timing.
TEST_F(SimHost, StatusAndEventReadsFromOtherThreadsWhileAttemptsComeAndGo)
{
    // The status loop and the event pump run on their own threads while the
    // attempt opens and closes connections.
    std::atomic<bool> stop{false};
    auto statusReader = std::thread([&] {
        while (!stop) {
            ParsecStats stats;
            const int32_t status = HDS_NATIVE(Sdk_GetStatus)(&stats);
            // Status and figures must come from the same moment: a read that says connected may
            // not carry figures already cleared by a disconnect.
            if (status == PARSEC_OK) EXPECT_EQ(stats.resolutionX, 1920);
        }
    });
    auto eventReader = std::thread([&] {
        while (!stop) {
            ParsecClientEvent event{};
            HDS_NATIVE(Sdk_PollEvents)(&event);
        }
    });
    for (int i = 0; i < 200; ++i) {
        ParsecCredentials creds{};
        NewAttempt(&creds);
        HostAnswers();
        HDS_NATIVE(Sdk_Disconnect)();
    }
    // Both loops end only on this flag, so it has to be set before the joins.
    stop = true;
    statusReader.join();
    eventReader.join();
    // Each round ends with a disconnect, so the host is idle whatever the other threads did in
    // between.
    EXPECT_EQ(CoreTestControl::HostState(), CORE_TEST_HOST_IDLE);
}

TEST_F(SimHost, OnceConnectedTheHostSendsItsMachineDescriptionAndGateway)
{
    OpenAttempt();
    // The greeting is left in so that its payloads remain unfetched; a plain Drain would have used
    // them up.
    const auto events = Drain(true);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].type, CLIENT_EVENT_CONNECTION);
    const std::vector<std::pair<uint32_t, std::string>> expected = {{1041, HDS_CORE_TEST_HOST_MACHINE_SPEC},
                                                                    {1044, HDS_CORE_TEST_HOST_GATEWAY}};
    for (size_t i = 0; i < expected.size(); ++i) {
        const auto& e = events[i + 1];
        ASSERT_EQ(e.type, CLIENT_EVENT_USER_DATA);
        EXPECT_EQ(e.userData.id, expected[i].first);
        // Two payloads wait in the first round and one in the second, because each round fetches
        // and releases its own before the next begins.
        EXPECT_EQ(CoreTestControl::OutstandingBufferCount(), static_cast<int32_t>(expected.size() - i));
        int32_t size = -1;
        char* buffer = static_cast<char*>(HDS_NATIVE(Sdk_GetBuffer)(e.userData.key, &size));
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(std::string(buffer), expected[i].second);
        // The size leaves out the terminator, although the buffer has one and can be read as a C
        // string.
        EXPECT_EQ(size, static_cast<int32_t>(expected[i].second.size()));
        // A payload is served once.
        EXPECT_EQ(HDS_NATIVE(Sdk_GetBuffer)(e.userData.key, &size), nullptr);
        HDS_NATIVE(Sdk_FreeBuffer)(buffer);
    }
    EXPECT_EQ(CoreTestControl::OutstandingBufferCount(), 0);

    // Payloads not polled before the disconnect go with the library's queue.
    CoreTestControl::QueueUserData(5000, "pending");
    HDS_NATIVE(Sdk_Disconnect)();
    // The disconnect must discard the queued event and its payload together: without the event
    // nobody would learn the key needed to fetch and release the buffer.
    EXPECT_EQ(CoreTestControl::PendingEventCount(), 0);
    EXPECT_EQ(CoreTestControl::OutstandingBufferCount(), 0);
}
