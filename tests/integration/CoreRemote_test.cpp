// The remote facade against the stand-in library's simulated host and the WSS
// signalling fixture: connecting, the status loop, the event pump and its
// user-data messages, the messages sent to the host, and the ordered stop.

#include "Core/Config.h"
#include "CoreTestControl.h"
#include "EventLoopWait.h"
#include "ParsecTestSetup.h"
#include "Remote/CoreClipboard.h"
#include "Remote/CoreRemote.h"
#include "Remote/Parsec.h"
#include "RemoteCopy/Manager.h"
#include "SignalServer.h"
#include "TestCa.h"
#include "hds_core_test.h"

#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

using HDS::Client::CoreClipboard;
using HDS::Client::CoreRemote;
namespace RemoteCopy = HDS::RemoteCopy;
using HDS::Client::Parsec;
using HDS::Client::Http::CancelToken;
using HDS::Test::CoreTestControl;
using HDS::Test::SignalServer;
using HDS::Test::Spin;
using HDS::Test::SpinUntil;
using HDS::Test::TestCa;
using namespace std::chrono_literals;

namespace {

constexpr auto kStatusPeriod = 20ms;

// Status events as the status loop's thread delivers them.
class StatusLog {
public:
    StatusLog()
    {
        m_id = CoreRemote::add_StatusChanged([this](int32_t status, const CoreRemote::Metrics& m) {
            std::lock_guard lock(m_mutex);
            m_events.emplace_back(status, m);
        });
    }
    ~StatusLog() { CoreRemote::remove_StatusChanged(m_id); }
    std::vector<std::pair<int32_t, CoreRemote::Metrics>> Events() const
    {
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    size_t Count() const { return Events().size(); }
    void Clear()
    {
        std::lock_guard lock(m_mutex);
        m_events.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::pair<int32_t, CoreRemote::Metrics>> m_events;
    CoreRemote::SubscriptionId m_id = 0;
};

class CoreRemoteTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { TestCa::Shared().TrustThroughEnvironment(); }

    TestCa::Issued cert = TestCa::Shared().Issue({"localhost"}, {"127.0.0.1"});
    SignalServer srv{cert};

    void SetUp() override
    {
        CoreRemote::ResetForTesting();
        Parsec::Init();
        HDS::Test::ResetParsecSession();
        CoreRemote::SetTimingForTesting({kStatusPeriod, 4ms});
        HDS::Test::ScriptOffers(srv, HDS::Test::ApproveOffer);
        HDS::Client::Config::Audio().InputMuted = false;
    }
    void TearDown() override
    {
        CoreRemote::ResetForTesting();
        Parsec::SetAttemptTimingForTesting({});
        EXPECT_EQ(CoreTestControl::OutstandingBufferCount(), 0) << "a user-data buffer was not released";
    }

    QFuture<int32_t> StartConnect(CancelToken cancel = {})
    {
        return CoreRemote::Connect(QString::fromStdString(HDS::Test::SignalHostOf(srv)), "sess-1", "peer-1", std::nullopt,
                                   std::move(cancel));
    }

    // Waits on the event loop: the pump's timer is started there.
    static int32_t Await(QFuture<int32_t> future)
    {
        EXPECT_TRUE(SpinUntil([&] { return future.isFinished(); }));
        return future.result();
    }

    int32_t Connect() { return Await(StartConnect()); }

    // Delivers a host message and lets the pump handle it.
    static void FromHost(uint32_t id, const char* text)
    {
        CoreTestControl::QueueUserData(id, text);
        EXPECT_TRUE(SpinUntil([] { return CoreTestControl::PendingEventCount() == 0; }));
    }
};

TEST_F(CoreRemoteTest, ConnectRunsTheStreamUntilDisconnect)
{
    StatusLog statuses;
    ASSERT_EQ(Connect(), 0);
    EXPECT_TRUE(CoreRemote::IsConnected());

    // The host is woken and its input released once the stream is up.
    const auto lines = CoreTestControl::CallLines();
    const auto at = [&](const std::string& name) { return std::find(lines.begin(), lines.end(), name) - lines.begin(); };
    ASSERT_LT(at("Sdk_SendWakeup"), static_cast<long>(lines.size()));
    EXPECT_LT(at("Sdk_SendWakeup"), at("Sdk_SendRelease"));

    // The host's greeting goes through the pump: machine description and gateway.
    ASSERT_TRUE(SpinUntil([] { return CoreRemote::GetHostGateway().has_value(); }));
    EXPECT_EQ(CoreRemote::GetHostGateway(), HDS_CORE_TEST_HOST_GATEWAY);
    EXPECT_EQ(CoreRemote::GetHostSpecs().first, "AMD EPYC 7543P 32-Core");
    EXPECT_EQ(CoreRemote::GetHostSpecs().second, "NVIDIA RTX A4000");
    EXPECT_EQ(CoreTestControl::Calls("Sdk_FreeBuffer").size(), 2u);

    // Figures reach subscribers at every pass of the loop.
    ASSERT_TRUE(SpinUntil([&] { return statuses.Count() >= 3; }));
    for (const auto& [status, m] : statuses.Events()) {
        EXPECT_EQ(status, 0);
        EXPECT_EQ(m.decoder, "VTBOX"); // the stand-in's decoder 0 is VideoToolbox
        EXPECT_EQ(m.width, 1920);
        EXPECT_EQ(m.height, 1080);
        EXPECT_GE(m.fps, 58);
        EXPECT_LE(m.fps, 61);
        EXPECT_GT(m.bitrate, 0.0f);
    }
    EXPECT_EQ(CoreRemote::JobsForTesting().StatusLoops, 1);
    EXPECT_TRUE(CoreRemote::JobsForTesting().EventTimer);

    CoreTestControl::ClearCallLog();
    CoreRemote::Disconnect();
    EXPECT_FALSE(CoreRemote::IsConnected());
    EXPECT_EQ(CoreTestControl::Calls("Sdk_Disconnect").size(), 1u);
    EXPECT_FALSE(CoreRemote::JobsForTesting().EventTimer);
    ASSERT_TRUE(SpinUntil([] { return CoreRemote::JobsForTesting().StatusLoops == 0; }));
    // Nothing runs any more: no status read, no event drained.
    CoreTestControl::ClearCallLog();
    CoreTestControl::QueueUserData(5000, "late");
    Spin(kStatusPeriod * 4);
    EXPECT_TRUE(CoreTestControl::CallLines().empty());
    // What the host reported stays until the next attempt starts.
    EXPECT_EQ(CoreRemote::GetHostGateway(), HDS_CORE_TEST_HOST_GATEWAY);
}

TEST_F(CoreRemoteTest, EveryUserDataNumberReachesItsHandler)
{
    std::vector<std::pair<uint32_t, QString>> received;
    CoreRemote::add_MessageReceived([&](uint32_t id, const QString& text) { received.emplace_back(id, text); });
    std::vector<std::pair<std::string, QString>> files;
    CoreRemote::SetFileMessageHandlers({
        [&](const QString& t) { files.emplace_back("receive", t); },
        [&](const QString& t) { files.emplace_back("begin", t); },
        [&](const QString& t) { files.emplace_back("cancel", t); },
    });
    ASSERT_EQ(Connect(), 0);
    ASSERT_TRUE(SpinUntil([] { return CoreRemote::GetHostGateway().has_value(); }));

    // Microphone: on and off as the host asks, never while muted.
    FromHost(1028, nullptr);
    EXPECT_TRUE(CoreTestControl::AudioCapturing());
    FromHost(1029, "ignored");
    EXPECT_FALSE(CoreTestControl::AudioCapturing());
    HDS::Client::Config::Audio().InputMuted = true;
    FromHost(1028, nullptr);
    EXPECT_FALSE(CoreTestControl::AudioCapturing());
    HDS::Client::Config::Audio().InputMuted = false;

    // File messages go to the relay file copy only with a text.
    FromHost(1007, "{\"offer\":1}");
    FromHost(1007, "");
    FromHost(1008, nullptr);
    FromHost(1008, "offer-8");
    FromHost(1009, "offer-9");
    EXPECT_EQ(files, (std::vector<std::pair<std::string, QString>>{
                         {"receive", "{\"offer\":1}"}, {"begin", "offer-8"}, {"cancel", "offer-9"}}));

    // Machine description: cpu and gpu kept; an unreadable one changes nothing
    // and does not stop the pump.
    FromHost(1041, "{\"os\":\"W\",\"cpu\":\"X\",\"gpu\":\"Y\",\"ram\":\"R\"}");
    EXPECT_EQ(CoreRemote::GetHostSpecs(), (std::pair<std::optional<QString>, std::optional<QString>>{"X", "Y"}));
    CoreTestControl::QueueUserData(1041, "{\"os\":1}");
    CoreTestControl::QueueUserData(1041, "not json");
    CoreTestControl::QueueUserData(1041, "");
    FromHost(1044, "gw-7");
    EXPECT_EQ(CoreRemote::GetHostSpecs(), (std::pair<std::optional<QString>, std::optional<QString>>{"X", "Y"}));
    EXPECT_EQ(CoreRemote::GetHostGateway(), "gw-7");

    // The gateway is stored as received, also empty or missing.
    FromHost(1044, "");
    EXPECT_EQ(CoreRemote::GetHostGateway(), QString(""));
    FromHost(1044, nullptr);
    EXPECT_EQ(CoreRemote::GetHostGateway(), std::nullopt);

    // Any other number is raised with its text, empty when missing.
    FromHost(5000, "T");
    FromHost(5000, nullptr);
    EXPECT_EQ(received, (std::vector<std::pair<uint32_t, QString>>{{5000, "T"}, {5000, ""}}));
    // Every payload was fetched once and released once.
    EXPECT_EQ(CoreTestControl::OutstandingBufferCount(), 0);
    EXPECT_EQ(CoreTestControl::Calls("Sdk_GetBuffer").size(), CoreTestControl::Calls("Sdk_FreeBuffer").size());

    // The stream's end ends the capture the host asked for.
    FromHost(1028, nullptr);
    EXPECT_TRUE(CoreTestControl::AudioCapturing());
    CoreRemote::Disconnect();
    EXPECT_FALSE(CoreTestControl::AudioCapturing());
}

TEST_F(CoreRemoteTest, EveryStatusReachesSubscribersWithTheLastFigures)
{
    StatusLog statuses;
    ASSERT_EQ(Connect(), 0);
    ASSERT_TRUE(SpinUntil([&] { return statuses.Count() >= 1; }));
    // The ending statuses and those the remote view passes over: the facade
    // reports each and keeps streaming; its subscriber decides.
    for (const int32_t status : {17, 18, 19, 20, 2000, -3, 4, 99, -12007, -6105}) {
        SCOPED_TRACE(status);
        statuses.Clear();
        CoreTestControl::PushStatus(status, 1);
        ASSERT_TRUE(SpinUntil([&] {
            const auto e = statuses.Events();
            return std::any_of(e.begin(), e.end(), [&](const auto& p) { return p.first == status; });
        }));
        const auto e = statuses.Events();
        const auto it = std::find_if(e.begin(), e.end(), [&](const auto& p) { return p.first == status; });
        // The figures of the last status 0 are handed on unchanged.
        EXPECT_EQ(it->second.width, 1920);
        EXPECT_EQ(it->second.decoder, "VTBOX");
    }

    // A host that ends the stream is reported at every pass until disconnect.
    statuses.Clear();
    CoreTestControl::EndSession(19);
    ASSERT_TRUE(SpinUntil([&] { return statuses.Count() >= 3; }));
    for (const auto& [status, m] : statuses.Events()) EXPECT_TRUE(status == 0 || status == 19);
    EXPECT_EQ(statuses.Events().back().first, 19);
    CoreRemote::Disconnect();
}

TEST_F(CoreRemoteTest, BuffersAreReleasedWhenTheStreamStops)
{
    ASSERT_EQ(Connect(), 0);
    ASSERT_TRUE(SpinUntil([] { return CoreRemote::GetHostGateway().has_value(); }));

    // A pump whose stream has stopped drops the event it read, and releases its buffer.
    CoreTestControl::QueueUserData(5000, "dropped");
    CoreTestControl::QueueUserData(1041, "{\"cpu\":\"never\"}");
    const CancelToken stopped = CancelToken::Create();
    stopped.Cancel();
    EXPECT_FALSE(CoreRemote::DispatchEvent(stopped));
    EXPECT_EQ(CoreTestControl::PendingEventCount(), 1);
    EXPECT_EQ(CoreTestControl::OutstandingBufferCount(), 0);

    // Messages still queued when the stream stops stay with the library, which drops them.
    CoreRemote::Disconnect();
    EXPECT_EQ(CoreTestControl::PendingEventCount(), 0);
    EXPECT_EQ(CoreTestControl::OutstandingBufferCount(), 0);
    EXPECT_NE(CoreRemote::GetHostSpecs().first, "never");
}

TEST_F(CoreRemoteTest, ASecondConnectReplacesTheFirstStreamsJobs)
{
    StatusLog statuses;
    ASSERT_EQ(Connect(), 0);
    ASSERT_TRUE(SpinUntil([&] { return statuses.Count() >= 2; }));
    ASSERT_EQ(Connect(), 0);
    // The host texts were cleared for the new attempt and come again.
    ASSERT_TRUE(SpinUntil([] { return CoreRemote::GetHostGateway().has_value(); }));
    statuses.Clear();
    ASSERT_TRUE(SpinUntil([&] { return statuses.Count() >= 4; }));
    const auto jobs = CoreRemote::JobsForTesting();
    EXPECT_EQ(jobs.StatusLoops, 1);
    EXPECT_EQ(jobs.StatusLoopsPeak, 1);
    EXPECT_TRUE(jobs.EventTimer);
    CoreRemote::Disconnect();
    ASSERT_TRUE(SpinUntil([] { return CoreRemote::JobsForTesting().StatusLoops == 0; }));
}

TEST_F(CoreRemoteTest, AttemptsThatDoNotConnectStartNothing)
{
    // Refused by the host.
    HDS::Test::ScriptOffers(srv, [](SignalServer& s, const std::string& from, const std::string& attempt) {
        s.SendText(SignalServer::AnswerJson(from, attempt, false));
    });
    EXPECT_EQ(Connect(), 8);
    EXPECT_FALSE(CoreRemote::IsConnected());

    // Given up by the caller, or by a Disconnect while it runs.
    HDS::Test::ScriptOffers(srv, HDS::Test::ApproveOffer);
    CoreTestControl::SetConnectionDelay(-1);
    const CancelToken cancel = CancelToken::Create();
    auto future = StartConnect(cancel);
    ASSERT_TRUE(SpinUntil([] { return CoreTestControl::BeginP2PCount() == 1; }));
    cancel.Cancel();
    EXPECT_EQ(Await(future), 2000);

    future = StartConnect();
    ASSERT_TRUE(SpinUntil([] { return CoreTestControl::BeginP2PCount() == 1; }));
    CoreRemote::Disconnect();
    EXPECT_EQ(Await(future), 2000);
    EXPECT_FALSE(CoreRemote::IsConnected());

    Spin(kStatusPeriod * 2);
    EXPECT_EQ(CoreRemote::JobsForTesting().StatusLoopsPeak, 0);
    EXPECT_FALSE(CoreRemote::JobsForTesting().EventTimer);
    EXPECT_TRUE(CoreTestControl::Calls("Sdk_SendWakeup").empty());

    // Disconnect with nothing open makes no native call.
    CoreTestControl::ClearCallLog();
    CoreRemote::Disconnect();
    EXPECT_TRUE(CoreTestControl::CallLines().empty());
}

TEST_F(CoreRemoteTest, ACancelAsTheHostConnectsEndsAsACancelledAttempt)
{
    // The host connects and the poll that reports it is held: the cancel
    // lands after the library connected and before the attempt has seen it.
    CoreTestControl::HoldConnectionPoll(true);
    const CancelToken cancel = CancelToken::Create();
    auto future = StartConnect(cancel);
    ASSERT_TRUE(SpinUntil([] { return CoreTestControl::PollHeld(); }));
    EXPECT_EQ(CoreTestControl::HostState(), 2);
    CoreTestControl::ClearCallLog();
    cancel.Cancel();
    CoreTestControl::HoldConnectionPoll(false);
    EXPECT_EQ(Await(future), 2000);
    // Closed again, and no job of a stream started.
    EXPECT_EQ(CoreTestControl::HostState(), 0);
    EXPECT_FALSE(CoreTestControl::Calls("Sdk_Disconnect").empty());
    EXPECT_TRUE(CoreTestControl::Calls("Sdk_SendWakeup").empty());
    Spin(60ms);
    EXPECT_EQ(CoreRemote::JobsForTesting().StatusLoops, 0);
    EXPECT_FALSE(CoreRemote::JobsForTesting().EventTimer);
}

TEST_F(CoreRemoteTest, MessagesToTheHost)
{
    // Nothing is sent while no connection is open.
    CoreRemote::SetHostConfig(2560, 1440, 120, 50, false);
    EXPECT_TRUE(CoreTestControl::Calls("Sdk_SendMessageText").empty());

    ASSERT_EQ(Connect(), 0);
    CoreTestControl::ClearCallLog();
    CoreRemote::SetHostConfig(2560, 1440, 120, 50, false);
    CoreRemote::SetHostConfig(799, 600, 241, 19, true);
    CoreRemote::SendMessage(14, std::nullopt);
    CoreRemote::SendMessage(1044, QString("gw-2"));
    EXPECT_EQ(CoreTestControl::Calls("Sdk_SendMessageText"),
              (std::vector<std::string>{
                  "Sdk_SendMessageText 11 {\"virtualTablet\":0,\"virtualMicrophone\":0,\"video\":[{\"output\":\"none\","
                  "\"encoderMaxBitrate\":50,\"encoderFPS\":120,\"resolutionX\":2560,\"resolutionY\":1440,\"fullFPS\":false,"
                  "\"hostOS\":0,\"rotated\":false}]} -1",
                  "Sdk_SendMessageText 11 {\"virtualTablet\":0,\"virtualMicrophone\":0,\"video\":[{\"output\":\"none\","
                  "\"encoderMaxBitrate\":30,\"encoderFPS\":60,\"resolutionX\":1920,\"resolutionY\":1080,\"fullFPS\":false,"
                  "\"hostOS\":0,\"rotated\":true}]} -1",
                  "Sdk_SendMessageText 14  -1",
                  "Sdk_SendMessageText 1044 gw-2 -1",
              }));

    // Secure attention: message 14 without text, then wake-up and release.
    CoreTestControl::ClearCallLog();
    Parsec::SendSAS();
    Parsec::WaitBackgroundSends();
    std::vector<std::string> sas;
    for (const auto& l : CoreTestControl::CallLines())
        if (l.rfind("Sdk_Send", 0) == 0) sas.push_back(l);
    EXPECT_EQ(sas, (std::vector<std::string>{"Sdk_SendMessageText 14 (null) 0", "Sdk_SendWakeup", "Sdk_SendRelease"}));
    CoreRemote::Disconnect();
}

TEST_F(CoreRemoteTest, ShutdownStopsEverythingBeforeTheLibraryStops)
{
    StatusLog statuses;
    ASSERT_EQ(Connect(), 0);
    ASSERT_TRUE(SpinUntil([&] { return statuses.Count() >= 1; }));
    Parsec::SendSAS();

    CoreRemote::Shutdown();
    Parsec::Uninit();
    EXPECT_FALSE(CoreRemote::IsConnected());
    EXPECT_EQ(CoreRemote::JobsForTesting().StatusLoops, 0);
    EXPECT_FALSE(CoreRemote::JobsForTesting().EventTimer);
    const auto before = CoreTestControl::CallLines();
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(before.back(), "Sdk_Uninit");

    // Nothing calls the library afterwards, a new Connect included.
    CoreTestControl::QueueUserData(5000, "late");
    EXPECT_EQ(Await(StartConnect()), -3);
    CoreRemote::Disconnect();
    Spin(kStatusPeriod * 3);
    EXPECT_EQ(CoreTestControl::CallLines(), before);
    // Leaves the library open for the next test; the queued event is the host's.
    CoreTestControl::ResetHost();
}

TEST_F(CoreRemoteTest, ShutdownDuringAnAttemptCancelsAndAwaitsIt)
{
    CoreTestControl::SetConnectionDelay(-1);
    auto future = StartConnect();
    ASSERT_TRUE(SpinUntil([] { return CoreTestControl::BeginP2PCount() == 1; }));
    CoreRemote::Shutdown();
    EXPECT_TRUE(future.isFinished());
    EXPECT_EQ(future.result(), 2000);
    EXPECT_FALSE(CoreRemote::IsConnected());
    EXPECT_EQ(CoreRemote::JobsForTesting().StatusLoopsPeak, 0);
}

} // namespace

// The program routes the host's file messages to the clipboard facade: an
// offer of ours is withdrawn when the host cancels it.
TEST_F(CoreRemoteTest, HostFileMessagesReachTheClipboardFacade)
{
    QTemporaryDir dir;
    QFile f(dir.path() + "/a.txt");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("hello");
    f.close();
    QString id;
    ASSERT_TRUE(RemoteCopy::Manager::OfferFiles({f.fileName()}, 10, 0, {}, id));
    ASSERT_TRUE(RemoteCopy::Manager::GetOfferManifest(id).has_value());

    CoreClipboard::AttachToRemote();
    ASSERT_EQ(Connect(), 0);
    FromHost(1009, id.toUtf8().constData());
    EXPECT_TRUE(SpinUntil([&] { return !RemoteCopy::Manager::GetOfferManifest(id).has_value(); }));
    RemoteCopy::Manager::ResetForTesting();
}

namespace {

// A second Connect, or a Disconnect, while an attempt runs: the attempts run
// one after the other, so every round ends in exactly one stream or none, and
// the simulated host is left as the facade reports it.
TEST_F(CoreRemoteTest, OverlappingAttemptsEndInOneStreamOrNone)
{
    enum class Moment { Offer, RetryWait, Connected };
    enum class Second { Connect, Disconnect };
    struct Case {
        const char* name;
        Moment at;
        Second then;
    };
    const Case cases[] = {
        {"Connect while the first offer is unanswered", Moment::Offer, Second::Connect},
        {"Connect during the retry wait", Moment::RetryWait, Second::Connect},
        {"Connect once the host is connected", Moment::Connected, Second::Connect},
        {"Disconnect while the first offer is unanswered", Moment::Offer, Second::Disconnect},
        {"Disconnect during the retry wait", Moment::RetryWait, Second::Disconnect},
        {"Disconnect once the host is connected", Moment::Connected, Second::Disconnect},
    };
    constexpr int kRounds = 20;

    // The host side ignores the first offer of a round when asked to.
    struct Script {
        std::atomic<int> offers{0};
        std::atomic<bool> ignoreFirst{false};
    };
    auto script = std::make_shared<Script>();
    HDS::Test::ScriptOffers(srv, [script](SignalServer& s, const std::string& from, const std::string& attempt) {
        if (++script->offers == 1 && script->ignoreFirst) return;
        HDS::Test::ApproveOffer(s, from, attempt);
    });
    auto timing = Parsec::CurrentAttemptTiming();
    // Long enough that the second call lands inside it; a cancel cuts it short.
    timing.RetryWait = 10s;
    Parsec::SetAttemptTimingForTesting(timing);

    for (const Case& c : cases) {
        for (int round = 0; round < kRounds; ++round) {
            SCOPED_TRACE(std::string(c.name) + ", round " + std::to_string(round));
            CoreTestControl::ResetHost();
            CoreTestControl::ClearCallLog();
            script->offers = 0;
            script->ignoreFirst = c.at == Moment::Offer;
            if (c.at == Moment::RetryWait) CoreTestControl::PushStatus(99, 1);

            auto first = StartConnect();
            switch (c.at) {
            case Moment::Offer: ASSERT_TRUE(SpinUntil([&] { return script->offers >= 1; })); break;
            case Moment::RetryWait:
                ASSERT_TRUE(SpinUntil([] { return !CoreTestControl::Calls("Sdk_GetStatus").empty(); }));
                break;
            case Moment::Connected:
                ASSERT_TRUE(SpinUntil([] { return CoreTestControl::HostState() == CORE_TEST_HOST_CONNECTED; }));
                break;
            }
            QFuture<int32_t> second;
            if (c.then == Second::Connect) second = StartConnect();
            else CoreRemote::Disconnect();

            const int32_t firstStatus = Await(first);
            EXPECT_TRUE(firstStatus == 2000 || (c.at == Moment::Connected && firstStatus == 0)) << firstStatus;
            const bool streaming = c.then == Second::Connect;
            if (streaming) {
                ASSERT_EQ(Await(second), 0);
            }

            // Settled: the facade, its jobs and the host agree.
            const auto settled = [&] {
                const auto jobs = CoreRemote::JobsForTesting();
                return CoreRemote::IsConnected() == streaming && jobs.EventTimer == streaming
                       && jobs.StatusLoops == (streaming ? 1 : 0)
                       && CoreTestControl::HostState() == (streaming ? CORE_TEST_HOST_CONNECTED : CORE_TEST_HOST_IDLE);
            };
            ASSERT_TRUE(SpinUntil(settled)) << "connected=" << CoreRemote::IsConnected()
                                            << " host=" << CoreTestControl::HostState()
                                            << " loops=" << CoreRemote::JobsForTesting().StatusLoops
                                            << " pump=" << CoreRemote::JobsForTesting().EventTimer;
            Spin(kStatusPeriod * 2);
            ASSERT_TRUE(settled()) << "the state changed after it had settled";
            EXPECT_LE(CoreRemote::JobsForTesting().StatusLoopsPeak, 1);

            CoreRemote::Disconnect();
            ASSERT_TRUE(SpinUntil([] { return CoreRemote::JobsForTesting().StatusLoops == 0; }));
            ASSERT_EQ(CoreTestControl::HostState(), CORE_TEST_HOST_IDLE);
        }
    }
}

// What a message handler of the remote view may do: end the stream, or start
// a new one, from inside the pump's dispatch or from a nested event loop that
// the handler opens (a message box does).
TEST_F(CoreRemoteTest, HandlersMayDisconnectOrConnectFromInsideTheDispatch)
{
    enum class Action { Disconnect, Connect };
    struct Case {
        const char* name;
        Action action;
        bool nested;
    };
    const Case cases[] = {
        {"Disconnect in the handler", Action::Disconnect, false},
        {"Connect in the handler", Action::Connect, false},
        {"Disconnect in a nested loop", Action::Disconnect, true},
        {"Connect in a nested loop", Action::Connect, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Connect(), 0);
        ASSERT_TRUE(SpinUntil([] { return CoreRemote::JobsForTesting().EventTimer; }));

        QFuture<int32_t> again;
        const auto act = [&] {
            if (c.action == Action::Disconnect) CoreRemote::Disconnect();
            else again = StartConnect();
        };
        int handled = 0;
        const auto id = CoreRemote::add_MessageReceived([&](uint32_t number, const QString&) {
            if (number != 5000) return;
            ++handled;
            if (!c.nested) return act();
            QEventLoop loop;
            QTimer::singleShot(0, &loop, [&] {
                act();
                // The pump gets its turns while the nested loop runs.
                QTimer::singleShot(kStatusPeriod * 2, &loop, &QEventLoop::quit);
            });
            loop.exec();
        });
        FromHost(5000, "bye");
        CoreRemote::remove_MessageReceived(id);
        EXPECT_EQ(handled, 1);
        if (c.action == Action::Disconnect) {
            EXPECT_FALSE(CoreRemote::IsConnected());
            Spin(kStatusPeriod);
            EXPECT_FALSE(CoreRemote::JobsForTesting().EventTimer);
        } else {
            ASSERT_EQ(Await(again), 0);
            EXPECT_TRUE(SpinUntil([] { return CoreRemote::JobsForTesting().EventTimer; }));
            // The new stream's pump works.
            std::vector<QString> texts;
            const auto sub = CoreRemote::add_MessageReceived([&](uint32_t, const QString& t) { texts.push_back(t); });
            FromHost(5001, "still here");
            CoreRemote::remove_MessageReceived(sub);
            EXPECT_EQ(texts, std::vector<QString>{"still here"});
        }
        CoreRemote::Disconnect();
        ASSERT_TRUE(SpinUntil([] { return CoreRemote::JobsForTesting().StatusLoops == 0; }));
    }
}

// Restores the global pool's size however the test ends, and lets a job
// that holds one of its threads go.
class GlobalPoolOfOne {
public:
    GlobalPoolOfOne() : m_before(QThreadPool::globalInstance()->maxThreadCount())
    {
        QThreadPool::globalInstance()->setMaxThreadCount(1);
    }
    ~GlobalPoolOfOne()
    {
        Release();
        QThreadPool::globalInstance()->waitForDone();
        QThreadPool::globalInstance()->setMaxThreadCount(m_before);
    }
    // Occupies the pool's one thread until Release.
    void Hold()
    {
        (void)QtConcurrent::run(QThreadPool::globalInstance(), [gate = m_gate] {
            std::unique_lock lock(gate->m);
            gate->held = true;
            gate->cv.wait(lock, [&] { return gate->released; });
        });
    }
    bool Held() const
    {
        std::lock_guard lock(m_gate->m);
        return m_gate->held;
    }
    void Release()
    {
        {
            std::lock_guard lock(m_gate->m);
            m_gate->released = true;
        }
        m_gate->cv.notify_all();
    }

private:
    struct Gate {
        std::mutex m;
        std::condition_variable cv;
        bool held = false;
        bool released = false;
    };
    int m_before;
    std::shared_ptr<Gate> m_gate = std::make_shared<Gate>();
};

// The attempt and the status loop run on threads of their own: a machine
// whose global pool has one thread still connects while a short job holds
// it, and still runs short jobs (secure attention) while the stream runs.
TEST_F(CoreRemoteTest, TheStreamLeavesTheGlobalPoolToShortJobs)
{
    StatusLog statuses;
    {
        GlobalPoolOfOne pool;
        pool.Hold();
        ASSERT_TRUE(SpinUntil([&] { return pool.Held(); }));
        auto future = StartConnect();
        EXPECT_TRUE(SpinUntil([&] { return future.isFinished(); })) << "the attempt waited for the pool";
        pool.Release();
        ASSERT_EQ(Await(future), 0);
    }
    GlobalPoolOfOne pool;
    ASSERT_TRUE(SpinUntil([&] { return statuses.Count() >= 2; }));
    CoreTestControl::ClearCallLog();
    Parsec::SendSAS();
    EXPECT_TRUE(SpinUntil([] { return !CoreTestControl::Calls("Sdk_SendRelease").empty(); }))
        << "secure attention waited for the status loop";
    CoreRemote::Disconnect();
    Parsec::WaitBackgroundSends();
}

} // namespace
