// The NAT type test against two STUN servers on loopback (127.0.0.1 and
// 127.0.0.2), reached by name through the resolver. The probe limit is scaled down.

#include "Net/NetworkUtil.h"
#include "StunServer.h"

#include <gtest/gtest.h>

#include <QFuture>

#include <chrono>
#include <memory>
#include <string>

using namespace HDS::Client;
using HDS::Test::StunServer;
using Behaviour = HDS::Test::StunServer::Behaviour;
using namespace std::chrono_literals;

namespace {

// The delays in the cases are set from this limit: a third of it (100 ms) is in time, twice it
// (600 ms) is too late, and 50 ms past it (350 ms) just misses.
constexpr auto ProbeLimit = 300ms;

// Symmetric and Unknown carry the same two flags, so only the type string tells them apart. Cone
// alone sets the last one.
const NetworkUtil::NatResult Cone{QStringLiteral("Cone"), false, true};
const NetworkUtil::NatResult Symmetric{QStringLiteral("Symmetric"), false, false};
const NetworkUtil::NatResult Unknown{QStringLiteral("Unknown"), false, false};

// Text for a failed comparison, so that a mismatch shows its three fields, for example
// "Symmetric,nat,closed".
std::string Describe(const NetworkUtil::NatResult& r)
{
    return r.type.toStdString() + (r.ipv6 ? ",ipv6" : ",nat") + (r.open ? ",open" : ",closed");
}

// The resolver, the timing and the server pair are static settings of NetworkUtil, not arguments
// of a query. Each test therefore installs what it needs before it starts a query and takes it
// away afterwards.
class NatTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        NetworkUtil::Timing t;
        t.stunProbeTimeout = ProbeLimit;
        NetworkUtil::SetTimingForTesting(t);
        // The two fixture servers answer under names, as the real ones do.
        NetworkUtil::SetResolver([](const QString& host, std::function<void(QList<IpAddress>)> done) {
            if (host == QStringLiteral("stun-a.test")) done({IpAddress("127.0.0.1")});
            else if (host == QStringLiteral("stun-b.test")) done({IpAddress("127.0.0.2"), IpAddress("127.0.0.1")});
            else if (host == QStringLiteral("stun-b-same.test")) done({IpAddress("127.0.0.1")});
            else done({});
        });
    }
    void TearDown() override
    {
        // All three overrides are dropped, or a later test in this process would still resolve the
        // fixture names and use the short limit.
        NetworkUtil::SetResolver({});
        NetworkUtil::SetTimingForTesting({});
        NetworkUtil::SetStunServersForTesting(std::nullopt);
    }

    // Runs one query to its end and blocks until then. The names decide which addresses are asked
    // and the fixtures supply only the ports, so a test can pass other names to get one shared
    // address or a failed lookup.
    static NetworkUtil::NatResult Run(const StunServer& a, const StunServer& b, const QString& nameA = QStringLiteral("stun-a.test"),
                                      const QString& nameB = QStringLiteral("stun-b.test"))
    {
        NetworkUtil::SetStunServersForTesting(std::make_pair(NetworkUtil::StunServer{nameA, a.Port()}, NetworkUtil::StunServer{nameB, b.Port()}));
        QFuture<NetworkUtil::NatResult> f = NetworkUtil::QueryNatType();
        f.waitForFinished();
        return f.result();
    }
};

// One row of the verdict table: how the two servers behave, and what must come of it.
struct Case {
    std::string name;
    Behaviour a;
    Behaviour b;
    // Only server A is given a delay; B is built without one.
    std::chrono::milliseconds delayA;
    NetworkUtil::NatResult expected;
    // Zero means the query had to stop after A gave no usable answer. One means B was asked
    // exactly once.
    int requestsAtB; // -1: any
};

// Takes SetUp and TearDown from NatTest, so every row starts with fresh settings.
class NatVerdict : public NatTest, public ::testing::WithParamInterface<Case> {};

} // namespace

// A plain TEST without the fixture: it reads the built-in values, which the scaled-down limit must
// not touch.
TEST(NatTestSettings, ServersAndProbeLimitAreDeploymentValues)
{
    EXPECT_EQ(NetworkUtil::StunServerA.port, 19302);
    EXPECT_EQ(NetworkUtil::StunServerB.port, 3478);
    EXPECT_NE(NetworkUtil::StunServerA.host, NetworkUtil::StunServerB.host);
    EXPECT_EQ(NetworkUtil::Timing{}.stunProbeTimeout, 2000ms);
}

TEST_P(NatVerdict, FollowsWhatTheServersReport)
{
    const auto& c = GetParam();
    StunServer a(c.a, QStringLiteral("127.0.0.1"), c.delayA);
    StunServer b(c.b, QStringLiteral("127.0.0.2"));
    const auto result = Run(a, b);
    EXPECT_EQ(result, c.expected) << Describe(result);
    // Exactly one request goes to A in every row, even where A stays silent, so a probe is not
    // repeated.
    EXPECT_EQ(a.Received(), 1);
    if (c.requestsAtB >= 0) EXPECT_EQ(b.Received(), c.requestsAtB);
}

// The rows pair a fault at A with one at B. A failure at A leaves B unasked (0), while one at B
// shows only after B was asked (1); both give Unknown. Strays ahead of the right answer must be
// skipped, not end the probe. The row name becomes part of the test name, so it has to be unique
// and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Fixtures, NatVerdict, ::testing::Values(
    Case{"BothSeeTheSameEndpoint", Behaviour::Cone, Behaviour::Cone, 0ms, Cone, 1},
    Case{"SecondServerSeesAnotherPort", Behaviour::Cone, Behaviour::Symmetric, 0ms, Symmetric, 1},
    Case{"AnswerWithinTheLimit", Behaviour::Late, Behaviour::Cone, ProbeLimit / 3, Cone, 1},
    Case{"FirstAnswersLate", Behaviour::Late, Behaviour::Cone, ProbeLimit * 2, Unknown, 0},
    Case{"FirstSilent", Behaviour::Silent, Behaviour::Cone, 0ms, Unknown, 0},
    Case{"SecondSilent", Behaviour::Cone, Behaviour::Silent, 0ms, Unknown, 1},
    Case{"OnlyAnotherTransaction", Behaviour::WrongTransaction, Behaviour::Cone, 0ms, Unknown, 0},
    Case{"StrayTransactionBeforeTheAnswer", Behaviour::WrongTransactionThenCone, Behaviour::WrongTransactionThenCone, 0ms, Cone, 1},
    Case{"StraySenderBeforeTheAnswer", Behaviour::WrongSenderThenCone, Behaviour::WrongSenderThenCone, 0ms, Cone, 1},
    Case{"Garbage", Behaviour::Garbage, Behaviour::Cone, 0ms, Unknown, 0},
    Case{"SecondGarbage", Behaviour::Cone, Behaviour::Garbage, 0ms, Unknown, 1}),
    [](const auto& info) { return info.param.name; });

TEST_F(NatTest, LateAnswerOfTheFirstProbeIsNotTakenForTheSecond)
{
    // Server A answers just after its probe gave up, while B's probe reads.
    StunServer a(Behaviour::Late, QStringLiteral("127.0.0.1"), ProbeLimit + 50ms);
    // B stays silent so that the datagram from A, sent after 350 ms against a limit of 300 ms, is
    // the only answer there could be. Any verdict but Unknown would mean it had been accepted.
    StunServer b(Behaviour::Silent, QStringLiteral("127.0.0.2"));
    EXPECT_EQ(Run(a, b), Unknown);
}

TEST_F(NatTest, ServersBehindOneAddressOrUnresolvableGiveUnknownWithoutSending)
{
    StunServer a(Behaviour::Cone, QStringLiteral("127.0.0.1"));
    StunServer b(Behaviour::Cone, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(Run(a, b, QStringLiteral("stun-a.test"), QStringLiteral("stun-b-same.test")), Unknown);
    EXPECT_EQ(Run(a, b, QStringLiteral("stun-a.test"), QStringLiteral("nowhere.test")), Unknown);
    EXPECT_EQ(Run(a, b, QStringLiteral("nowhere.test"), QStringLiteral("stun-b.test")), Unknown);
    EXPECT_EQ(a.Received(), 0);
    EXPECT_EQ(b.Received(), 0);
}

TEST_F(NatTest, ConcurrentTestsDoNotShareState)
{
    StunServer a(Behaviour::Cone, QStringLiteral("127.0.0.1"));
    StunServer b(Behaviour::Cone, QStringLiteral("127.0.0.2"));
    NetworkUtil::SetStunServersForTesting(std::make_pair(NetworkUtil::StunServer{QStringLiteral("stun-a.test"), a.Port()},
                                                         NetworkUtil::StunServer{QStringLiteral("stun-b.test"), b.Port()}));
    // Both queries start before either is waited for, which Run could not do.
    auto f1 = NetworkUtil::QueryNatType();
    auto f2 = NetworkUtil::QueryNatType();
    f1.waitForFinished();
    f2.waitForFinished();
    EXPECT_EQ(f1.result(), Cone);
    EXPECT_EQ(f2.result(), Cone);
    // Two requests show that each query sent its own probe instead of sharing one result.
    EXPECT_EQ(a.Received(), 2);
}
