// The whole program against a running local service with short durations:
// sign in, read the machine types, join the queue, wait for the session and
// its boot, connect through the service's signalling to the stand-in host,
// copy files through the service's relay both ways, disconnect, close the
// session, see the balance charged, sign out.

#include "Core/AppConfig.h"
#include "Client/Client.h"
#include "Core/Config.h"
#include "CoroTest.h"
#include "CoreTestControl.h"
#include "EventLoopWait.h"
#include "EventWait.h"
#include "InProcessService.h"
#include "Net/NetworkUtil.h"
#include "ParsecTestSetup.h"
#include "Remote/CoreClipboard.h"
#include "Remote/CoreRemote.h"
#include "Remote/Parsec.h"
#include "RemoteCopy/FileReceiver.h"
#include "RemoteCopy/Manager.h"
#include "RemoteCopy/RelaySettings.h"
#include "Core/TextUtil.h"
#include "ViewModels/MainViewModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>

using namespace HDS::Client;
namespace RemoteCopy = HDS::RemoteCopy;
using HDS::Test::InProcessService;
using HDS::LocalService::ServiceOptions;
using HDS::Test::ProcessEventsUntil;
using HDS::Test::RunSync;
using namespace std::chrono_literals;

namespace {

// Fills n bytes from a repeating sequence that starts at seed. The remainder is taken before seed
// is added: with seed 3, index 0 gives 3, index 1 gives 16, and index 19 gives 3 + 247 % 241 = 9.
// The sequence repeats after 241 bytes, so a piece lost or swapped on the way generally shows up
// as a difference, which a constant fill would hide.
QByteArray Pattern(qint64 n, char seed)
{
    QByteArray b(n, Qt::Uninitialized);
    for (qint64 i = 0; i < n; ++i) b[i] = static_cast<char>(seed + i * 13 % 241);
    return b;
}

// Creates the parent folders first, because QFile does not, so "/notes/ghi-chu.txt" can be written
// into an empty temporary folder. A failed open or a short write gives false.
bool WriteFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// An unreadable file gives the text "<missing>", so a failed comparison can tell an absent file
// from one that arrived empty.
QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class EndToEndTest : public ::testing::Test {
protected:
    // One service instance serves the whole suite, so what a test does to an account outlasts that
    // test. For this reason the rental test reads its starting balance rather than expecting a
    // fixed figure.
    static void SetUpTestSuite()
    {
        ServiceOptions o;
        o.queue = 300ms;
        o.boot = 500ms;
        o.billingTick = 100ms;
        o.broadcastDelay = 50ms;
        o.hashIterations = 2000;
        service = std::make_unique<InProcessService>(o);
        service->TrustItsCa();
    }
    // Ends the service after the last test instead of leaving it to the destruction of statics at
    // process exit.
    static void TearDownTestSuite() { service.reset(); }

    void SetUp() override
    {
        CoreRemote::ResetForTesting();
        Parsec::Init();
        HDS::Test::ResetParsecSession();
        // After the reset, which sets config.ini data of its own: the program's
        // config.ini as scripts/run writes it.
        AppConfig::SetDataForTesting(service->ClientConfig());
        CoreRemote::SetTimingForTesting({20ms, 4ms});
        RemoteCopy::Manager::ResetForTesting();
        CoreClipboard::ResetForTesting();
        Config::Clipboard().FileEnabled = true;
    }
    // Runs after a failed ASSERT too, so it has to clear up a test that stopped while connected or
    // signed in. It also signs out after tests that never signed in. The configuration is emptied
    // last, so that it is still in place during the sign-out.
    void TearDown() override
    {
        CoreRemote::ResetForTesting();
        Parsec::SetAttemptTimingForTesting({});
        RemoteCopy::Manager::ResetForTesting();
        CoreClipboard::ResetForTesting();
        RunSync(MainViewModel::Instance()->SignOut(QString()));
        AppConfig::SetDataForTesting({});
    }

    // Copies the files of `paths` from this side through the relay to `into`.
    RemoteCopy::FileReceiver::Result Copy(const QStringList& paths, const QString& into)
    {
        QString id;
        // EXPECT rather than ASSERT: the ASSERT macros return without a value, which a helper with
        // a result cannot do.
        EXPECT_TRUE(RemoteCopy::Manager::OfferFiles(paths, CoreClipboard::MAX_FILE_COUNT, CoreClipboard::MAX_FILE_SIZE, {}, id));
        const std::string manifest = *RemoteCopy::Manager::GetOfferManifest(id);
        // Three states: empty while the upload runs, then true or false. Shared ownership keeps
        // the slot alive for the coroutine even if the wait below times out and Copy returns
        // first.
        auto uploaded = std::make_shared<std::optional<bool>>();
        // The upload is started without being awaited, because sending and receiving have to
        // overlap within this one function. The lambda takes parameters instead of captures:
        // parameters are copied into the coroutine's frame, while captures would die with the
        // temporary lambda at the end of this statement.
        [](QString offer, std::shared_ptr<std::optional<bool>> result) -> QCoro::Task<void> {
            *result = co_await RemoteCopy::Manager::UploadSession(offer);
        }(id, uploaded);
        QString receivedId;
        auto files = RemoteCopy::Manager::DownloadSession(manifest, Http::CancelToken::Create(), receivedId);
        EXPECT_TRUE(files);
        auto result = RunSync(RemoteCopy::FileReceiver::Receive(std::move(*files), [] {}, [] {}, {}, into));
        // The receiver can finish before the upload coroutine has resumed and stored its result,
        // so the end of the upload is awaited separately.
        EXPECT_TRUE(ProcessEventsUntil([&] { return uploaded->has_value(); }, 30s));
        // Comparing with a filled optional makes an upload that never ended fail here just like
        // one that returned false.
        EXPECT_EQ(*uploaded, std::optional<bool>(true));
        return result;
    }

    static inline std::unique_ptr<InProcessService> service;
};

TEST_F(EndToEndTest, RentConnectCopyAndPay)
{
    // Sign in; the event stream keeps the shown account's balance.
    const auto in = RunSync(Client::SignIn("minhanh", "demo-minhanh"));
    ASSERT_NE(in.account, nullptr) << in.message.toStdString();
    MainViewModel::Instance()->SignIn(in.account);
    // Read before joining the queue, so that everything the rental costs lies between this figure
    // and the final balance.
    const double startBalance = in.account->balance();

    // Machine types, then the queue for one of them.
    const auto rental = RunSync(Client::GetRental()).Get();
    ASSERT_TRUE(rental && rental->types && !rental->types->empty());
    // Taking the second entry lets the name check after the queue notice a session handed out for
    // the first type regardless of the request.
    const auto type = rental->types->at(1);
    const auto join = RunSync(Client::JoinQueue(type->id(), false));
    ASSERT_FALSE(join.token.isEmpty()) << join.message.toStdString();
    std::shared_ptr<Models::Session> session;
    // Each round sends a complete poll and gets a null session while still queued. The service's
    // queue lasts 300 ms, so the 10 s limit is reached only when something is stuck.
    ASSERT_TRUE(ProcessEventsUntil([&] {
        session = RunSync(Client::PollQueue(join.token)).session;
        return session != nullptr;
    }, 10s));
    EXPECT_EQ(session->type()->name(), type->name());

    // The boot, then the connection data.
    std::shared_ptr<Models::Session> ready;
    ASSERT_TRUE(ProcessEventsUntil([&] {
        ready = RunSync(Client::GetSession(true)).Get();
        return ready && ready->connectable() && ready->status() == Models::MachineStatus::ONLINE;
    }, 10s));
    ASSERT_NE(ready->connection(), nullptr);
    // Local copies, since DecodeSecret changes its argument in place and Connect needs the decoded
    // texts.
    QString peer = ready->connection()->peer(), sid = ready->connection()->session();
    TextUtil::DecodeSecret(peer);
    TextUtil::DecodeSecret(sid);

    // Connect through the service's signalling: status 0 and live figures.
    std::mutex mutex;
    // Filled by the handler and read by the test under the mutex, so the two may run on different
    // threads. The handler refers to both locals, which is why the subscription is removed before
    // the test ends.
    std::vector<std::pair<int32_t, CoreRemote::Metrics>> statuses;
    const auto sub = CoreRemote::add_StatusChanged([&](int32_t status, const CoreRemote::Metrics& m) {
        std::lock_guard lock(mutex);
        statuses.emplace_back(status, m);
    });
    auto connect = CoreRemote::Connect(AppConfig::Signal(), sid, peer, std::nullopt);
    ASSERT_TRUE(ProcessEventsUntil([&] { return connect.isFinished(); }, 30s));
    ASSERT_EQ(connect.result(), 0);
    EXPECT_TRUE(CoreRemote::IsConnected());
    // Status 0 alone is not enough: a report with a frame rate above zero shows that pictures are
    // really arriving.
    ASSERT_TRUE(ProcessEventsUntil([&] {
        std::lock_guard lock(mutex);
        return std::any_of(statuses.begin(), statuses.end(), [](const auto& s) { return s.first == 0 && s.second.fps > 0; });
    }, 10s));
    // Asks the service, not the local connection, so both sides must agree that the session is in
    // use.
    EXPECT_TRUE(RunSync(Client::GetSession(false)).Get()->connected());

    // Files through the service's relay, one way and back.
    QTemporaryDir here, there, back;
    const QByteArray big = Pattern(400'000, 3), small = Pattern(999, 7);
    ASSERT_TRUE(WriteFile(here.path() + "/video.bin", big));
    ASSERT_TRUE(WriteFile(here.path() + "/notes/ghi-chu.txt", small));
    // Offers a single file together with a folder. The folder keeps its name at the receiver, so
    // its content is expected under "notes/" below out.folder.
    const auto out = Copy({here.path() + "/video.bin", here.path() + "/notes"}, there.path() + "/in");
    ASSERT_TRUE(out.ok) << out.error.toStdString();
    EXPECT_EQ(ReadFile(out.folder + "/video.bin"), big);
    EXPECT_EQ(ReadFile(out.folder + "/notes/ghi-chu.txt"), small);
    // The way back offers the inner file by itself, so it lands directly in home.folder, without
    // "notes/".
    const auto home = Copy({out.folder + "/notes/ghi-chu.txt"}, back.path() + "/in");
    ASSERT_TRUE(home.ok) << home.error.toStdString();
    EXPECT_EQ(ReadFile(home.folder + "/ghi-chu.txt"), small);

    CoreRemote::Disconnect();
    CoreRemote::remove_StatusChanged(sub);
    EXPECT_FALSE(CoreRemote::IsConnected());

    // Some rental minutes go by, then the session is closed and removed.
    ASSERT_TRUE(ProcessEventsUntil([&] { return in.account->balance() < startBalance; }, 10s))
        << "the event stream brings the charged balance";
    // Closed only after a first charge has been seen, which is what allows the cost below to be
    // expected above zero.
    ASSERT_TRUE(RunSync(Client::CloseSession()));
    const auto closed = RunSync(Client::GetSession(false)).Get();
    ASSERT_NE(closed, nullptr);
    EXPECT_TRUE(closed->closed());
    const double cost = closed->usage()->totalCost();
    EXPECT_GT(cost, 0);
    // The last charge may reach the client after the session is closed, so the balance is awaited,
    // not read once. The tolerance absorbs floating-point rounding in the subtraction.
    EXPECT_TRUE(ProcessEventsUntil([&] { return std::abs(in.account->balance() - (startBalance - cost)) < 0.01; }, 10s));
    EXPECT_TRUE(RunSync(Client::RemoveSession()));

    // A fresh sign-in delivers a new account object, so the balance compared below comes from the
    // service and not from the model the event stream has been updating.
    RunSync(MainViewModel::Instance()->SignOut(QString()));
    const auto again = RunSync(Client::SignIn("minhanh", "demo-minhanh"));
    ASSERT_NE(again.account, nullptr);
    EXPECT_NEAR(again.account->balance(), startBalance - cost, 0.01) << "the charge is kept";
}

// A refusal has to finish the connect task with a non-zero result; a task left hanging would fail
// at the 30 s limit instead.
TEST_F(EndToEndTest, SignallingRefusesAnUnknownSession)
{
    auto connect = CoreRemote::Connect(AppConfig::Signal(), "sig-not-a-session", "host-nobody", std::nullopt);
    ASSERT_TRUE(ProcessEventsUntil([&] { return connect.isFinished(); }, 30s));
    EXPECT_NE(connect.result(), 0);
    EXPECT_FALSE(CoreRemote::IsConnected());
}

// Needs no sign-in. A cone NAT shows the same mapped port to different STUN responders, which is
// the result expected from the local ones.
TEST_F(EndToEndTest, NatTestAsksTheServiceStunResponders)
{
    auto nat = NetworkUtil::QueryNatType();
    ASSERT_TRUE(ProcessEventsUntil([&] { return nat.isFinished(); }, 30s));
    EXPECT_EQ(nat.result().type, "Cone");
}

} // namespace
