// The local service read by the program's own client: every route's reply,
// the refusals (no cookie, another account's token, malformed bodies), the
// queue and the boot of a session with short durations, registration and
// reset, the event stream, and the state file across restarts.

#include "ClientTestBase.h"
#include "EventLoopWait.h"
#include "EventWait.h"
#include "LocalService.h"
#include "ServiceLog.h"
#include "Core/TextUtil.h"
#include "Eventually.h"
#include "RawSocket.h"
#include "Remote/Parsec.h"
#include "Updater/Updater.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <tuple>

using namespace HDS::Client;
using HDS::LocalService::LocalService;
using HDS::LocalService::ServiceOptions;
using HDS::Test::RunSync;
using namespace std::chrono_literals;

namespace {

// What the raw checks read of a reply. setCookie stays empty when the service sends no Set-Cookie
// header, since Beast gives an empty value for a field that is absent.
struct RawReply {
    int status = 0;
    std::string body;
    std::string setCookie;
};

// One HTTP/1.1 exchange with the service, outside the program's client.
RawReply Raw(uint16_t port, boost::beast::http::verb method, const std::string& target, const std::string& body = {},
             const std::string& cookie = {}, const std::string& authorization = {})
{
    namespace http = boost::beast::http;
    // The context is never run: connect, write and read here are the blocking forms, which throw
    // on a network error, so a failed exchange ends the test instead of giving status 0. The
    // socket closes on return, so each call is a connection of its own.
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket socket(io);
    socket.connect({boost::asio::ip::make_address("127.0.0.1"), port});
    // The target goes out exactly as given. The tests with "..", "%2e%2e" or a broken escape such
    // as "%zz" need that, because a URL class in between could normalise or reject them before the
    // service sees them.
    http::request<http::string_body> req{method, target, 11};
    req.set(http::field::host, "127.0.0.1");
    // An empty argument means the header is left out, not sent empty, so a call without a cookie
    // really tests a request that has none.
    if (!cookie.empty()) req.set(http::field::cookie, cookie);
    if (!authorization.empty()) req.set(http::field::authorization, authorization);
    req.set("x-api-version", "2.0.50");
    req.body() = body;
    // Works out Content-Length from the body, so it has to come after the body is assigned. A POST
    // without a body is then sent with length 0.
    req.prepare_payload();
    http::write(socket, req);
    boost::beast::flat_buffer buffer;
    http::response<http::string_body> res;
    http::read(socket, buffer, res);
    return {static_cast<int>(res.result_int()), res.body(), std::string(res[http::field::set_cookie])};
}

// A missing or unreadable file gives an empty string. A search for text that must be absent would
// pass on that, so the tests first look for something that must be present in the same file.
std::string ReadText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

// Short times that let a queue place, a boot and several billing ticks pass well inside the 10 s
// waits of the tests. No port is set here, so callers ask the started service for its port or
// address.
ServiceOptions FastOptions(const QString& dir)
{
    ServiceOptions o;
    o.stateDir = dir.toStdString();
    o.queue = 300ms;
    o.boot = 400ms;
    o.billingTick = 60ms;
    o.broadcastDelay = 50ms;
    o.hashIterations = 2000;
    return o;
}

// Gives each test its own state folder and its own running service, so a locked account, a queue
// place or a new registration does not reach the next test.
class LocalServiceTest : public HDS::Test::ClientTestBase {
protected:
    // Runs once before the first test of the suite. The service still writes service.log in its
    // state folder, which several tests read.
    static void SetUpTestSuite() { HDS::LocalService::ServiceLog::SetQuiet(true); }

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        service = std::make_unique<LocalService>(FastOptions(dir.path()));
        service->Start();
        ClientTestBase::SetUp();
        // The service does real work (password hashing, files): the client's
        // own limits for sign-in and account requests, not the scaled ones.
        auto d = Scaled();
        // Only these four limits go back to the defaults of a fresh Durations; the rest of the
        // struct keeps its scaled values.
        d.signIn = Client::Durations{}.signIn;
        d.accountRequest = Client::Durations{}.accountRequest;
        d.sessionAction = Client::Durations{}.sessionAction;
        d.closeSession = Client::Durations{}.closeSession;
        Client::SetDurationsForTesting(d);
        // The client finds the service through this setting alone. A test that replaces the
        // service and goes on with the client has to set it again after Start, or the client would
        // still call the old address.
        AppConfig::SetDataForTesting({{"server", QString::fromStdString(service->ApiUrl())}});
    }
    void TearDown() override
    {
        // The client side is taken down while the service can still answer it. Some tests have
        // already stopped the service by this point, so Stop has to accept a second call.
        ClientTestBase::TearDown();
        service->Stop();
    }

    // Signs in as the account with money and no session.
    std::shared_ptr<Models::Account> SignInRich()
    {
        // A failed sign-in is recorded but does not end the test here, because a fatal assertion
        // cannot be used in a function that returns a value. The account is then returned as it
        // came, and callers that need it assert that it is not null.
        auto r = SignIn("minhanh", "demo-minhanh");
        EXPECT_TRUE(r.message.isNull()) << r.message.toStdString();
        return r.account;
    }

    // Polling the queue is also how the session is handed over: the reply has a null session while
    // the place is waiting, and the session once it is granted. After 10 s without one the
    // function records a failure and returns null, so callers assert the result.
    std::shared_ptr<Models::Session> WaitForSession(const QString& token)
    {
        std::shared_ptr<Models::Session> session;
        EXPECT_TRUE(HDS::Test::ProcessEventsUntil([&] {
            auto poll = RunSync(Client::PollQueue(token));
            EXPECT_TRUE(poll.error.isNull()) << poll.error.toStdString();
            session = poll.session;
            return session != nullptr;
        }, 10s));
        return session;
    }

    // Declared before the service so that it is destroyed after it: members go in reverse order,
    // and the folder is deleted only when the service object is gone.
    QTemporaryDir dir;
    std::unique_ptr<LocalService> service;
};

TEST_F(LocalServiceTest, SignInGivesTheAccountAndAnHttpOnlyCookie)
{
    const auto account = SignInRich();
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(account->name(), "Minh Anh");
    EXPECT_EQ(account->email(), "minh.anh@example.vn");
    EXPECT_EQ(account->premium(), Models::Account::Premium::Quellaris);
    EXPECT_EQ(account->balance(), 250'000);

    // Signs in outside the client so that the Set-Cookie header itself can be read. Basic
    // credentials are "user:password" in base64.
    const auto raw = Raw(service->ApiPort(), boost::beast::http::verb::post, "/api/client/auth", {}, {},
                         "Basic " + QByteArray("baoquoc:demo-baoquoc").toBase64().toStdString());
    EXPECT_EQ(raw.status, 200);
    EXPECT_NE(raw.setCookie.find("HttpOnly"), std::string::npos);
    // The demo passwords begin with "demo-", so finding that text in the cookie would mean the
    // password had been put into it.
    EXPECT_EQ(raw.setCookie.find("demo-"), std::string::npos);

    // A wrong password and an unknown name get the same words, so the reply does not tell which
    // names exist. This is one failure for the account, below the five that lock it in the next
    // test.
    auto wrong = SignIn("minhanh", "not-the-password");
    EXPECT_EQ(wrong.account, nullptr);
    EXPECT_EQ(wrong.message, "Tài khoản hoặc mật khẩu không chính xác.");
    auto nobody = SignIn("nobody", "demo-minhanh");
    EXPECT_EQ(nobody.message, "Tài khoản hoặc mật khẩu không chính xác.");
}

TEST_F(LocalServiceTest, RepeatedWrongPasswordsLockTheAccountForAWhile)
{
    // The five failures still get the ordinary message. The sixth attempt has the right password
    // and is refused all the same, which shows that the lock is decided regardless of whether the
    // password matches.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(SignIn("baoquoc", "wrong").message, "Tài khoản hoặc mật khẩu không chính xác.");
    EXPECT_EQ(SignIn("baoquoc", "demo-baoquoc").message, "Bạn đã đăng nhập sai quá nhiều lần, vui lòng thử lại sau.");
}

TEST_F(LocalServiceTest, DataReadsGiveTheCatalog)
{
    ASSERT_NE(SignInRich(), nullptr);

    const auto rental = RunSync(Client::GetRental()).Get();
    ASSERT_TRUE(rental.has_value());
    EXPECT_EQ(rental->premium, Models::Account::Premium::Quellaris);
    ASSERT_TRUE(rental->types.has_value());
    ASSERT_GE(rental->types->size(), 4u);
    int premiumOnly = 0;
    for (const auto& t : *rental->types) {
        EXPECT_FALSE(t->cpu().isEmpty());
        EXPECT_FALSE(t->gpu().isEmpty());
        EXPECT_GT(t->cost(), 0);
        // Fatal on purpose: front() below is undefined on an empty list.
        ASSERT_FALSE(t->costs().empty());
        // The first of "costs" is the undiscounted price: a card strikes it
        // through above the price, so it is never the lower one.
        EXPECT_GE(t->costs().front(), t->cost()) << t->name().toStdString();
        EXPECT_FALSE(t->color().isEmpty());
        if (t->premium() == Models::Account::Premium::QuellarisPlus) ++premiumOnly;
    }
    // Exactly one type asks for the higher level. The signed-in account is at the lower one, which
    // the queue test uses to be refused type 5.
    EXPECT_EQ(premiumOnly, 1);
    EXPECT_FALSE(rental->subscription.has_value());

    const auto games = RunSync(Client::GetGameList()).Get();
    ASSERT_TRUE(games.has_value());
    EXPECT_GE(games->size(), 45u);
    // One catalog name contains markup. It has to arrive letter for letter, neither escaped nor
    // stripped, so that whatever shows it gets tried with such a name.
    EXPECT_TRUE(std::any_of(games->begin(), games->end(), [](const auto& g) { return g->name() == "<b>x</b>"; }));

    const auto gateways = RunSync(Client::GetHostGateways()).Get();
    // A set drops repeats, so its size counts the different providers and not the gateways.
    std::set<QString> isps;
    bool hcm02 = false;
    for (const auto& g : gateways) {
        isps.insert(g->isp());
        hcm02 = hcm02 || g->gateway() == "gw-hcm-02";
    }
    EXPECT_EQ(isps.size(), 3u);
    EXPECT_TRUE(hcm02);

    const auto topup = RunSync(Client::GetTopUpInfo()).Get();
    ASSERT_NE(topup, nullptr);
    EXPECT_EQ(topup->bank_bin().size(), 6);
    EXPECT_FALSE(topup->account_id().isEmpty());
    EXPECT_FALSE(topup->account_name().isEmpty());
    EXPECT_EQ(topup->payment_ref(), "HDSNAP10001");
    ASSERT_NE(topup->promotion(), nullptr);
    // The whole percent is cut, not rounded: 12.7 gives 12, where rounding would give 13.
    EXPECT_DOUBLE_EQ(topup->promotion()->percent(), 12.7);
    EXPECT_EQ(topup->promotion()->WholePercent(), 12);

    const auto notes = RunSync(Client::GetNotifications()).Get();
    ASSERT_TRUE(notes.has_value());
    ASSERT_FALSE(notes->empty());
    // Only the path of the image address is used, against the API port and without a cookie, so
    // the picture has to be served to a request that is not signed in.
    const auto image = Raw(service->ApiPort(), boost::beast::http::verb::get,
                           QUrl(notes->front()->image_url()).path().toStdString());
    EXPECT_EQ(image.status, 200);
    EXPECT_NE(image.body.find("<svg"), std::string::npos);

    EXPECT_EQ(RunSync(Client::GetSession(false)).Get(), nullptr) << "the account starts without a session";
}

TEST_F(LocalServiceTest, TheThirdAccountStartsWithARentedMachineReady)
{
    const auto r = SignIn("thuha", "demo-thuha");
    ASSERT_NE(r.account, nullptr) << r.message.toStdString();
    const auto session = RunSync(Client::GetSession(false)).Get();
    ASSERT_NE(session, nullptr);
    EXPECT_FALSE(session->closed());
    EXPECT_TRUE(session->connectable());
    ASSERT_NE(session->type(), nullptr);
    // Later tests rely on this seeded session: one edits it in the state file, and another
    // connects to its machine without going through the queue.
    EXPECT_EQ(session->type()->id(), 2);
}

TEST_F(LocalServiceTest, RequestsWithoutAValidCookieOrWithBadBodiesAreRefused)
{
    using boost::beast::http::verb;
    const uint16_t port = service->ApiPort();
    // The last path is the event stream. It has to refuse with a complete reply and end there,
    // because Raw waits for a whole message and an opened stream would leave it waiting.
    for (const char* path : {"/api/client/rental", "/api/client/session", "/api/client/topup", "/api/client/sse"})
        EXPECT_EQ(Raw(port, verb::get, path).status, 401) << path;
    EXPECT_EQ(Raw(port, verb::post, "/api/client/ping", {}, "hds_session=forged").status, 401);
    EXPECT_EQ(Raw(port, verb::post, "/api/client/auth").status, 401) << "no credentials";
    // "!" is not a base64 character, so the credentials cannot be decoded. That counts as not
    // signed in, 401, and not as a malformed request.
    EXPECT_EQ(Raw(port, verb::post, "/api/client/auth", {}, {}, "Basic !!!!").status, 401);

    const auto in = Raw(port, verb::post, "/api/client/auth", {}, {},
                        "Basic " + QByteArray("minhanh:demo-minhanh").toBase64().toStdString());
    ASSERT_EQ(in.status, 200);
    // Keeps the "name=value" part before the first semicolon, which is what a Cookie header
    // carries. Attributes such as HttpOnly are meant for the receiver and are not sent back.
    const std::string cookie = in.setCookie.substr(0, in.setCookie.find(';'));
    EXPECT_EQ(Raw(port, verb::post, "/api/client/ping", {}, cookie).status, 200);
    // The cookie is valid from here on, so the 400 replies are about the body. The cases are text
    // that is not JSON, a type given as the string "2" instead of a number, and a JSON array where
    // an object is needed.
    EXPECT_EQ(Raw(port, verb::post, "/api/client/queue/join", "{not json", cookie).status, 400);
    EXPECT_EQ(Raw(port, verb::post, "/api/client/queue/join", R"({"type":"2","subscription":false})", cookie).status, 400);
    EXPECT_EQ(Raw(port, verb::post, "/api/client/session/config", "[]", cookie).status, 400);
    EXPECT_EQ(Raw(port, verb::post, "/api/account/register", "\"x\"").status, 400);
    // 200,000 opening brackets ask a parser to nest 200,000 levels deep. The reply has to be an
    // ordinary 400, without running out of stack on the way.
    EXPECT_EQ(Raw(port, verb::post, "/api/account/register", std::string(200'000, '[')).status, 400);
    // Signing out has to end the session in the service too. The same cookie is sent once more
    // afterwards and gets 401, so clearing it on the client alone would not pass.
    EXPECT_EQ(Raw(port, verb::delete_, "/api/client/auth", {}, cookie).status, 200);
    EXPECT_EQ(Raw(port, verb::post, "/api/client/ping", {}, cookie).status, 401) << "signed out";

    // The service goes on after all of that, and the log says what it refused.
    EXPECT_NE(SignInRich(), nullptr);
    EXPECT_NE(ReadText(dir.path() + "/service.log").find("no valid session cookie"), std::string::npos);
}

TEST_F(LocalServiceTest, QueueMakesASessionThatBootsAndIsCharged)
{
    ASSERT_NE(SignInRich(), nullptr);
    const auto join = RunSync(Client::JoinQueue(2, false));
    ASSERT_FALSE(join.token.isEmpty()) << join.message.toStdString();
    // Polled right after joining, while the 300 ms queue is still running, so the reply carries a
    // place and not yet a session.
    const auto first = RunSync(Client::PollQueue(join.token));
    ASSERT_TRUE(first.position.has_value());
    EXPECT_GE(*first.position, 1);
    EXPECT_GT(*first.waiters, 0);

    const auto session = WaitForSession(join.token);
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->type()->id(), 2);
    EXPECT_FALSE(session->closed());

    // Through the boot statuses to a machine ready to connect.
    std::set<int> seen;
    std::shared_ptr<Models::Session> ready;
    ASSERT_TRUE(HDS::Test::ProcessEventsUntil([&] {
        ready = RunSync(Client::GetSession(true)).Get();
        if (!ready) return false;
        seen.insert(static_cast<int>(ready->status()));
        return ready->connectable();
    }, 10s));
    EXPECT_EQ(ready->status(), Models::MachineStatus::ONLINE);
    EXPECT_TRUE(seen.count(static_cast<int>(Models::MachineStatus::ONLINE)));
    ASSERT_NE(ready->connection(), nullptr);
    // Copies, because DecodeSecret changes its argument in place. The readable prefixes appear
    // only after decoding.
    QString peer = ready->connection()->peer(), sid = ready->connection()->session();
    TextUtil::DecodeSecret(peer);
    TextUtil::DecodeSecret(sid);
    EXPECT_TRUE(peer.startsWith("host"));
    EXPECT_TRUE(sid.startsWith("sig"));
    EXPECT_EQ(RunSync(Client::GetSession(false)).Get()->connection(), nullptr) << "connection data only when asked";

    RunSync(Client::UpdateSessionConfig(true));
    EXPECT_TRUE(RunSync(Client::GetSession(false)).Get()->stayAwake());

    // Billing: one rental minute per tick at the type's price per hour.
    std::shared_ptr<Models::Session> charged;
    // The session and its usage are both tested for null before the cost is read. With a tick each
    // 60 ms, the 10 s limit leaves room for about 166 charges, so a slow machine has time to reach
    // 300.
    ASSERT_TRUE(HDS::Test::ProcessEventsUntil([&] {
        charged = RunSync(Client::GetSession(false)).Get();
        return charged && charged->usage() && charged->usage()->totalCost() >= 300;
    }, 10s));
    EXPECT_GT(charged->usage()->useSeconds(), 0);
    EXPECT_GT(charged->usage()->remaining().value_or(0), 0);

    // The order of these calls is the test: an open session refuses removal, a reboot makes it
    // unconnectable but keeps it open, closing keeps it readable with its closing time, and only
    // then does removal succeed and leave the account without a session.
    EXPECT_FALSE(RunSync(Client::RemoveSession())) << "an open session is not removed";
    EXPECT_TRUE(RunSync(Client::RebootSession()));
    EXPECT_FALSE(RunSync(Client::GetSession(false)).Get()->connectable()) << "rebooting";
    EXPECT_TRUE(RunSync(Client::CloseSession()));
    const auto closed = RunSync(Client::GetSession(false)).Get();
    ASSERT_NE(closed, nullptr);
    EXPECT_TRUE(closed->closed());
    EXPECT_TRUE(closed->closedAt().has_value());
    EXPECT_TRUE(RunSync(Client::RemoveSession()));
    EXPECT_EQ(RunSync(Client::GetSession(false)).Get(), nullptr);
}

TEST_F(LocalServiceTest, QueueRefusalsReachTheClientAsItsMessages)
{
    ASSERT_NE(SignIn("baoquoc", "demo-baoquoc").account, nullptr);
    // This account has less than the 10,000 needed, so it is refused for its balance. The calls
    // after it use the account with money, so that the other rules are the ones that answer.
    EXPECT_EQ(RunSync(Client::JoinQueue(1, false)).message, "Bạn cần có tối thiểu 10.000 đồng để thuê PC.");

    ASSERT_NE(SignInRich(), nullptr);
    // Three different refusals: a type that exists but needs a higher level, a type id that does
    // not exist, and a subscription rental by an account that has no subscription.
    EXPECT_EQ(RunSync(Client::JoinQueue(5, false)).message, "Không thể tham gia hàng chờ này.") << "premium-only type";
    EXPECT_EQ(RunSync(Client::JoinQueue(99, false)).message, "Cấu hình yêu cầu không hợp lệ.");
    EXPECT_EQ(RunSync(Client::JoinQueue(1, true)).message, "Gói đăng ký của bạn đã hết hạn (cần tối thiểu 3 phút trước hạn).");
    const auto mine = RunSync(Client::JoinQueue(1, false));
    ASSERT_FALSE(mine.token.isEmpty());
    EXPECT_EQ(RunSync(Client::JoinQueue(1, false)).token, mine.token) << "joining again keeps the place";

    // Another account cannot poll or cancel this token.
    ASSERT_NE(SignIn("baoquoc", "demo-baoquoc").account, nullptr);
    // The token is real but belongs to someone else, and the answer is the same as for one that
    // was not found. The owner's cancel further down still succeeds, which shows that this
    // account's attempt left the place alone.
    EXPECT_EQ(RunSync(Client::PollQueue(mine.token)).error, "Không tìm thấy lượt chờ này.");
    EXPECT_FALSE(RunSync(Client::CancelQueue(mine.token)));

    ASSERT_NE(SignInRich(), nullptr);
    EXPECT_TRUE(RunSync(Client::CancelQueue(mine.token)));
    EXPECT_FALSE(RunSync(Client::CancelQueue(mine.token))) << "already left";
}

TEST_F(LocalServiceTest, RegistrationAndPasswordReset)
{
    const auto ok = RunSync(Client::RegisterAccount("thu.trang", "mat-khau-1", "mat-khau-1", "trang@example.vn", "0901234567"));
    EXPECT_TRUE(ok.success) << ok.message.toStdString();
    // Same name with a different e-mail address, so it is the name that causes the refusal.
    const auto again = RunSync(Client::RegisterAccount("thu.trang", "mat-khau-1", "mat-khau-1", "khac@example.vn", "0901234567"));
    EXPECT_FALSE(again.success);
    EXPECT_EQ(again.message, "Tên đăng nhập đã được sử dụng.");
    EXPECT_EQ(RunSync(Client::RegisterAccount("an", "mat-khau-1", "mat-khau-2", "an@example.vn", "0901234567")).success, false);
    // The name "binh" is still free after this refusal: the next call uses it again with matching
    // passwords and is refused for its address, not for the name.
    EXPECT_EQ(RunSync(Client::RegisterAccount("binh", "mat-khau-1", "mat-khau-2", "binh@example.vn", "0901234567")).message,
              "Mật khẩu nhập lại không khớp.");
    EXPECT_EQ(RunSync(Client::RegisterAccount("binh", "mat-khau-1", "mat-khau-1", "binh", "0901234567")).message,
              "Địa chỉ e-mail không hợp lệ.");

    const auto account = SignIn("thu.trang", "mat-khau-1").account;
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(account->balance(), 0);

    const auto reset = RunSync(Client::ForgotPassword("minh.anh@example.vn"));
    EXPECT_TRUE(reset.success);
    const auto unknown = RunSync(Client::ForgotPassword("ai.do@example.vn"));
    EXPECT_EQ(unknown.message, reset.message) << "the reply does not tell which addresses have accounts";
    // The service writes the mail it would send into its log, marked [MAIL]. Finding that line
    // also proves the log was read, which gives the password check after it a meaning.
    const std::string log = ReadText(dir.path() + "/service.log");
    EXPECT_NE(log.find("[MAIL] To: minh.anh@example.vn"), std::string::npos);
    EXPECT_EQ(log.find("mat-khau-1"), std::string::npos) << "no password in the log";

    // The state file is written shortly after the change.
    std::string state;
    // The reply can come before the file is written, so the file is read again until the new name
    // appears. The last text read stays in state for the two checks below.
    EXPECT_TRUE(HDS::Test::ProcessEventsUntil([&] {
        state = ReadText(dir.path() + "/state.json");
        return state.find("thu.trang") != std::string::npos;
    }, 10s));
    EXPECT_EQ(state.find("mat-khau-1"), std::string::npos) << "passwords are stored hashed";
    EXPECT_EQ(state.find("demo-minhanh"), std::string::npos);
}

TEST_F(LocalServiceTest, EventStreamSendsTheBalanceAndAWelcomeBroadcast)
{
    std::vector<Client::BroadcastMessage> broadcasts;
    // Subscribed before signing in, because the broadcast follows only 50 ms later and could
    // otherwise be missed. The callback holds a reference to the local vector, so it is removed
    // before the assertion that may leave the test early.
    const uint64_t sub = Client::AddBroadcastReceived([&](const Client::BroadcastMessage& m) { broadcasts.push_back(m); });
    ASSERT_NE(SignInRich(), nullptr);
    EXPECT_TRUE(HDS::Test::ProcessEventsUntil([&] { return !broadcasts.empty(); }, 10s));
    Client::RemoveBroadcastReceived(sub);
    ASSERT_FALSE(broadcasts.empty());
    EXPECT_FALSE(broadcasts.front().title.isEmpty());
    // The promotion of 12.7 percent is written with a decimal comma, as Vietnamese text does.
    EXPECT_NE(broadcasts.front().message.indexOf("12,7%"), -1);
}

TEST_F(LocalServiceTest, StateSurvivesARestart)
{
    ASSERT_TRUE(RunSync(Client::RegisterAccount("lan.anh", "mat-khau-9", "mat-khau-9", "lan@example.vn", "0911111111")).success);
    ASSERT_NE(SignInRich(), nullptr);
    const auto join = RunSync(Client::JoinQueue(1, false));
    ASSERT_NE(WaitForSession(join.token), nullptr);
    // Signs out while the old service can still take the request. The session rented above belongs
    // to the account, so it has to outlast this sign-in.
    RunSync(Client::SignOut());

    // Stop has to come first. The assignment builds the new service before it destroys the old
    // one, and a second service is refused while the first still uses the folder. The test does
    // not wait for the file, so the changes have to be in it once Stop returns.
    service->Stop();
    service = std::make_unique<LocalService>(FastOptions(dir.path()));
    service->Start();
    AppConfig::SetDataForTesting({{"server", QString::fromStdString(service->ApiUrl())}});

    EXPECT_NE(SignIn("lan.anh", "mat-khau-9").account, nullptr);
    ASSERT_NE(SignInRich(), nullptr);
    const auto session = RunSync(Client::GetSession(false)).Get();
    ASSERT_NE(session, nullptr) << "the session is still there";
    EXPECT_EQ(session->type()->id(), 1);
}

TEST_F(LocalServiceTest, ADamagedStateFileIsSetAsideAndTheServiceStartsClean)
{
    ASSERT_TRUE(RunSync(Client::RegisterAccount("lan.anh", "mat-khau-9", "mat-khau-9", "lan@example.vn", "0911111111")).success);
    service->Stop();
    // Two kinds of damage: JSON that breaks off in the middle, and JSON that parses but has an
    // account whose id is a string and whose other members are missing.
    for (const char* damage : {"{\"version\":1,\"accounts\":[", "{\"version\":1,\"accounts\":[{\"id\":\"x\"}]}"}) {
        {
            // The inner block closes the stream, so the bytes are on disk before the service opens
            // the file.
            std::ofstream out((dir.path() + "/state.json").toStdString(), std::ios::trunc);
            out << damage;
        }
        service = std::make_unique<LocalService>(FastOptions(dir.path()));
        service->Start();
        AppConfig::SetDataForTesting({{"server", QString::fromStdString(service->ApiUrl())}});
        EXPECT_NE(SignInRich(), nullptr) << damage;
        // The registered account is gone because nothing of the old state is taken over, not even
        // the parts that could have been read.
        EXPECT_EQ(SignIn("lan.anh", "mat-khau-9").account, nullptr) << "a clean start";
        service->Stop();
    }
    // One file for each round. Both rounds can fall within a very short time, so the second name
    // has to differ from the first and not overwrite it.
    const QStringList aside = QDir(dir.path()).entryList({"state.json.bad-*"}, QDir::Files);
    EXPECT_EQ(aside.size(), 2);
    EXPECT_NE(ReadText(dir.path() + "/service.log").find("is damaged"), std::string::npos);
    service = std::make_unique<LocalService>(FastOptions(dir.path()));
    service->Start();
}

// The update host: the program's own updater checks and downloads the package
// that the --package mode wrote into the service's update folder.
TEST(LocalServiceUpdateHost, TheUpdaterChecksAndDownloadsFromTheService)
{
    namespace fs = std::filesystem;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string root = dir.path().toStdString();
    const std::string app = root + "/app", updates = root + "/updates";
    // Creates the folders on the way and replaces a file that exists. The stream is a temporary
    // that closes at the end of its statement, so the next call sees the complete file.
    const auto write = [](const std::string& path, const std::string& bytes) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    };
    write(app + "/HalvoraDesk", "the program");
    write(app + "/lib/libcore.so", "the library");
    AppConfig::SetDataForTesting({});
    // Packs the small program folder with the updater's own code, so the format written here and
    // the format read by the check below come from the same place.
    Updater::WritePackageFiles(app, updates);

    ServiceOptions options = FastOptions(dir.path() + "/state");
    options.updateDir = updates;
    LocalService service(options);
    service.Start();
    // config.ini names the update host and lets the check run.
    const std::string config = service.ClientConfig();
    // The newlines on both sides make this match a whole line, so an address with something added
    // at its end would not pass.
    EXPECT_NE(config.find("\nupdate_hosts=" + service.ApiUrl() + "/update\n"), std::string::npos) << config;
    EXPECT_EQ(config.find("no_update"), std::string::npos) << config;

    // The environment belongs to the whole process, so the old value is restored at the end. The
    // optional keeps "not set" apart from "set to empty", and the value is copied because setenv
    // can invalidate the pointer from getenv.
    std::optional<std::string> savedCache;
    if (const char* c = std::getenv("XDG_CACHE_HOME")) savedCache = c;
    ::setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
    // Makes the updater start afresh now that its cache folder has changed and before the new host
    // is set.
    Updater::ResetForTesting();
    AppConfig::SetDataForTesting({{"update_hosts", QString::fromStdString(service.UpdateUrl())}});

    // The package of this very build offers nothing.
    EXPECT_FALSE(RunSync(Updater::CheckUpdate()));
    // Its manifest's build edited by hand: an update, downloaded and verified.
    const std::string manifestPath = updates + "/halvoradesk-client.json";
    std::string manifest = ReadText(QString::fromStdString(manifestPath));
    // The search depends on the manifest being written with one space after the colon. The new
    // text goes just inside the quote, so a build "abc" would become "edited-abc" while the rest
    // of the manifest, including what describes the package, stays as it was.
    const std::string buildMember = "\"build\": \"";
    const size_t at = manifest.find(buildMember);
    ASSERT_NE(at, std::string::npos) << manifest;
    manifest.insert(at + buildMember.size(), "edited-");
    write(manifestPath, manifest);
    EXPECT_TRUE(RunSync(Updater::CheckUpdate()));
    std::vector<int> progress;
    // The callback writes to a local vector, which is sound because RunSync returns only when the
    // download is finished. The result is the folder with the unpacked files, which the test
    // removes itself.
    const std::string staged = RunSync(Updater::DownloadPackage([&progress](int p) { progress.push_back(p); }));
    EXPECT_EQ(ReadText(QString::fromStdString(staged + "/HalvoraDesk")), "the program");
    EXPECT_EQ(ReadText(QString::fromStdString(staged + "/lib/libcore.so")), "the library");
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 100);
    fs::remove_all(staged);

    // Only the folder's own plain files are served.
    fs::create_symlink(dir.path().toStdString() + "/state/state.json", updates + "/linked.json");
    write(updates + "/.hidden", "x");
    // Leaving the folder plainly and with escaped dots, a link that points out of it, a hidden
    // file, a missing one and a path in a subfolder get the same 404, so the status does not tell
    // them apart.
    for (const char* target : {"/update/../state/state.json", "/update/%2e%2e/state/state.json", "/update/linked.json",
                               "/update/.hidden", "/update/missing.zip", "/update/lib/libcore.so"})
        EXPECT_EQ(Raw(service.ApiPort(), boost::beast::http::verb::get, target).status, 404) << target;
    // A plain file is still served after the refusals, and with its edited text.
    EXPECT_EQ(Raw(service.ApiPort(), boost::beast::http::verb::get, "/update/halvoradesk-client.json").body, manifest);

    Updater::ResetForTesting();
    AppConfig::SetDataForTesting({});
    if (savedCache) ::setenv("XDG_CACHE_HOME", savedCache->c_str(), 1);
    else ::unsetenv("XDG_CACHE_HOME");
    service.Stop();
}


TEST(LocalServiceOptions, CommandLine)
{
    // A duration carries its unit: "250ms" stays 250 and "2s" becomes 2000 ms.
    const auto ok = ServiceOptions::Parse(
        {"--state", "/tmp/x", "--api-port", "8080", "--queue", "250ms", "--tick", "2s", "--hash-iterations", "5000"});
    ASSERT_TRUE(ok.options.has_value()) << ok.error;
    EXPECT_EQ(ok.options->apiPort, 8080);
    EXPECT_EQ(ok.options->queue, 250ms);
    EXPECT_EQ(ok.options->billingTick, 2000ms);
    EXPECT_EQ(ok.options->hashIterations, 5000);
    EXPECT_EQ(ServiceOptions::Parse({"--state", "/tmp/x", "--update-dir", "/tmp/u"}).options->updateDir, "/tmp/u");

    // Each row has one reason to be refused, among them an address other than loopback, no state
    // folder, a port above 65535, a tick of zero, a duration without a number, an unknown option
    // and an option without its value. The address row stays first, because its message is checked
    // by index below.
    const std::vector<std::vector<std::string>> refused = {
        {"--state", "/tmp/x", "--address", "0.0.0.0"},
        {"--state", "/tmp/x", "--address", "192.168.1.5"},
        {"--api-port", "1"},
        {"--state", "/tmp/x", "--api-port", "70000"},
        {"--state", "/tmp/x", "--tick", "0"},
        {"--state", "/tmp/x", "--boot", "soon"},
        {"--state", "/tmp/x", "--bogus", "1"},
        {"--state", "/tmp/x", "--hash-iterations", "10"},
        {"--state"},
    };
    for (const auto& args : refused) EXPECT_FALSE(ServiceOptions::Parse(args).options.has_value()) << args.back();
    EXPECT_NE(ServiceOptions::Parse(refused[0]).error.find("127.0.0.1 only"), std::string::npos);
}

// ---- outside input, the state folder and two programs at once

// "hds_session=..." of a sign-in made outside the program's client.
std::string RawSignIn(uint16_t port, const std::string& user, const std::string& password)
{
    // A refused sign-in is recorded as a failure. Without a Set-Cookie header the result is an
    // empty string, which the state file test checks for.
    const auto in = Raw(port, boost::beast::http::verb::post, "/api/client/auth", {}, {},
                        "Basic " + QByteArray::fromStdString(user + ":" + password).toBase64().toStdString());
    EXPECT_EQ(in.status, 200) << user;
    return in.setCookie.substr(0, in.setCookie.find(';'));
}

// The account's session; an empty object while it has none (the service
// answers an empty body then).
nlohmann::json RawSession(uint16_t port, const std::string& cookie)
{
    // "conn=1" asks for the connection data as well, which the signalling test needs for the peer
    // and session ids.
    const auto r = Raw(port, boost::beast::http::verb::get, "/api/client/session?conn=1", {}, cookie);
    EXPECT_EQ(r.status, 200) << r.body;
    if (r.body.empty()) return nlohmann::json::object();
    // With exceptions turned off, a body that does not parse gives a discarded value, which is not
    // an object. Callers then get an empty object and can go on using value() with a default.
    auto session = nlohmann::json::parse(r.body, nullptr, false);
    EXPECT_TRUE(session.is_object()) << r.body;
    return session.is_object() ? session : nlohmann::json::object();
}

TEST_F(LocalServiceTest, BodiesWithoutTheirMembersNumbersOutOfRangeAndBadEscapesAre400)
{
    using boost::beast::http::verb;
    const uint16_t port = service->ApiPort();
    // A body without the member a route reads, or with one of another type.
    for (const char* body : {R"({"emaig":"minh.anh@example.vn"})", R"({"email":7})", R"({"email":null})", "{}"})
        EXPECT_EQ(Raw(port, verb::post, "/api/account/forgot", body).status, 400) << body;
    EXPECT_EQ(Raw(port, verb::post, "/api/account/register", R"({"username":5})").status, 400);
    // The same route with a proper body gives 200, so the 400 replies above come from the bodies
    // and not from the route.
    EXPECT_EQ(Raw(port, verb::post, "/api/account/forgot", R"({"email":"minh.anh@example.vn"})").status, 200);

    // Signed in, so that the types below are judged and not the missing cookie. 4294967297 is 2^32
    // + 1 and -4294967295 is 1 - 2^32; both leave 1 in their low 32 bits, so a careless conversion
    // would queue for a real type. 18446744073709551615 is the largest unsigned 64-bit number, and
    // 1.5 would be cut to 1.
    const std::string cookie = RawSignIn(port, "minhanh", "demo-minhanh");
    // A type past 32 bits is not type 1 with the high bits cut off.
    for (const char* body : {R"({"type":4294967297,"subscription":false})", R"({"type":-4294967295,"subscription":false})",
                              R"({"type":18446744073709551615,"subscription":false})", R"({"type":1.5,"subscription":false})"})
        EXPECT_EQ(Raw(port, verb::post, "/api/client/queue/join", body, cookie).status, 400) << body;
    // "%zz" has no hex digits and "%1" ends too early. "%31" after them is a correct escape for
    // "1", so it means the same as conn=1.
    for (const char* target : {"/api/client/session?conn=%zz", "/api/client/session?conn=%1"})
        EXPECT_EQ(Raw(port, verb::get, target, {}, cookie).status, 400) << target;
    EXPECT_EQ(Raw(port, verb::get, "/api/client/session?conn=%31", {}, cookie).status, 200);

    // None of it joined the queue: a proper join is the first.
    const auto join = Raw(port, verb::post, "/api/client/queue/join", R"({"type":1,"subscription":false})", cookie);
    EXPECT_EQ(join.status, 200);
    EXPECT_NE(join.body.find("token"), std::string::npos) << join.body;
}

TEST_F(LocalServiceTest, StateFileValuesAreCheckedOnLoad)
{
    EXPECT_NE(ReadText(dir.path() + "/service.log").find("starting with the 3 demo accounts"), std::string::npos);
    // Stopped before the file is read, so the copy used as the starting point is complete and no
    // later save can replace it.
    service->Stop();
    const std::string file = (dir.path() + "/state.json").toStdString();
    const nlohmann::json good = nlohmann::json::parse(ReadText(dir.path() + "/state.json"));
    // Each entry changes one value in a copy of a good file. Several look harmless once cut to 32
    // bits: 2^32 + 10004 becomes 10004 and 4294967298 becomes type 2. INT32_MAX fits, but leaves
    // no valid number after it for the next account.
    const std::vector<std::pair<const char*, std::function<void(nlohmann::json&)>>> damages = {
        {"next account id at INT32_MAX", [](nlohmann::json& j) { j["nextAccountId"] = INT32_MAX; }},
        {"next account id past 32 bits", [](nlohmann::json& j) { j["nextAccountId"] = 4294967296LL + 10004; }},
        {"next account id in use", [](nlohmann::json& j) { j["nextAccountId"] = 10002; }},
        {"negative balance", [](nlohmann::json& j) { j["accounts"][0]["balance"] = -5.0; }},
        {"two accounts, one id", [](nlohmann::json& j) { j["accounts"][1]["id"] = j["accounts"][0]["id"]; }},
        {"a session of no account", [](nlohmann::json& j) { j["sessions"][0]["accountId"] = 999; }},
        {"a premium level that does not exist", [](nlohmann::json& j) { j["accounts"][0]["premium"] = 9; }},
        {"a type id past 32 bits", [](nlohmann::json& j) { j["sessions"][0]["typeId"] = 4294967298LL; }},
        {"a time far past 64 bits", [](nlohmann::json& j) { j["sessions"][0]["createdMs"] = 1e300; }},
        {"minutes as a fraction", [](nlohmann::json& j) { j["sessions"][0]["minutes"] = 1.5; }},
    };
    // The expected number of files set aside. It grows by one each round, so a damage that is
    // accepted shows up under its own name in the output.
    int setAside = 0;
    for (const auto& [what, damage] : damages) {
        nlohmann::json bad = good;
        damage(bad);
        std::ofstream(file, std::ios::trunc) << bad.dump();
        service = std::make_unique<LocalService>(FastOptions(dir.path()));
        service->Start();
        ++setAside;
        EXPECT_EQ(QDir(dir.path()).entryList({"state.json.bad-*"}, QDir::Files).size(), setAside) << what;
        // Signing in with a demo account shows that the service did not just move the file but
        // also started with usable accounts.
        EXPECT_NE(RawSignIn(service->ApiPort(), "thuha", "demo-thuha"), "") << what;
        service->Stop();
    }
    // The intact file is read as it is.
    std::ofstream(file, std::ios::trunc) << good.dump();
    service = std::make_unique<LocalService>(FastOptions(dir.path()));
    service->Start();
    // The count has not moved, so a file written by the test in the same way is accepted when its
    // values are right. The refusals above therefore come from the changed values.
    EXPECT_EQ(QDir(dir.path()).entryList({"state.json.bad-*"}, QDir::Files).size(), setAside);
}

TEST_F(LocalServiceTest, ASecondServiceOnTheSameStateFolderStopsAtOnce)
{
    ASSERT_TRUE(RunSync(Client::RegisterAccount("lan.anh", "mat-khau-9", "mat-khau-9", "lan@example.vn", "0911111111")).success);
    // Built outside the try block: it is Start that has to refuse the folder, not the constructor.
    LocalService second(FastOptions(dir.path()));
    try {
        second.Start();
        ADD_FAILURE() << "a second service started on the same folder";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("already using the state folder " + dir.path().toStdString()), std::string::npos)
            << e.what();
    }
    // Stop has to work on a service whose Start threw, and it must not release the folder that the
    // first service is using.
    second.Stop();
    // The first one goes on, and what it wrote survives it.
    EXPECT_NE(SignIn("lan.anh", "mat-khau-9").account, nullptr);
    service->Stop();
    // Once the first service has stopped, the folder can be used again, and the third reads what
    // the first one saved.
    LocalService third(FastOptions(dir.path()));
    third.Start();
    AppConfig::SetDataForTesting({{"server", QString::fromStdString(third.ApiUrl())}});
    EXPECT_NE(SignIn("lan.anh", "mat-khau-9").account, nullptr);
    RunSync(Client::SignOut());
    third.Stop();
}

// Two programs connected at once, each for its own account's session: every
// answer reaches the connection that asked, and one closing leaves the other.
TEST_F(LocalServiceTest, TwoProgramsSignalThroughOneServiceEachGettingItsOwnAnswers)
{
    using boost::beast::http::verb;
    const uint16_t port = service->ApiPort();
    // This account begins with a machine that is ready. The other one has to queue and wait for
    // its boot before both can connect.
    const std::string thuha = RawSignIn(port, "thuha", "demo-thuha");
    const std::string minhanh = RawSignIn(port, "minhanh", "demo-minhanh");
    const auto join = nlohmann::json::parse(
        Raw(port, verb::post, "/api/client/queue/join", R"({"type":2,"subscription":false})", minhanh).body);
    const std::string token = join.value("token", "");
    ASSERT_FALSE(token.empty());
    // The queue poll moves the account from its place to a session, and its reply is ignored
    // because the session route shows when the machine is ready. Going on polling after that does
    // no harm here.
    ASSERT_TRUE(HDS::Test::Eventually([&] {
        Raw(port, verb::post, "/api/client/queue/poll/" + token, {}, minhanh);
        return RawSession(port, minhanh).value("connectable", false);
    }, 10s));

    // What one connection needs, already decoded: the host it talks to and the session it signs in
    // with.
    struct Program {
        std::string peer, session;
        int id = 0;
    };
    // Only for an account whose session is ready: reading a missing key from a const JSON value is
    // undefined, and the connection data is not there before then.
    auto program = [&](const std::string& cookie) {
        const auto s = RawSession(port, cookie);
        QString peer = QString::fromStdString(s["connection"]["peer"].get<std::string>());
        QString session = QString::fromStdString(s["connection"]["session"].get<std::string>());
        TextUtil::DecodeSecret(peer);
        TextUtil::DecodeSecret(session);
        return Program{peer.toStdString(), session.toStdString(), s["id"].get<int>()};
    };
    const Program a = program(thuha), b = program(minhanh);
    // The default is true so that a reply without the member fails the checks that expect an
    // account not to be connected.
    auto connected = [&](const std::string& cookie) { return RawSession(port, cookie).value("connected", true); };

    // The program trusts the service's own CA, as scripts/run arranges it.
    std::optional<std::string> savedCa;
    if (const char* c = std::getenv("SSL_CERT_FILE")) savedCa = c;
    ::setenv("SSL_CERT_FILE", service->CaFile().c_str(), 1);
    Parsec::Signal::Timing fast;
    fast.SendWait = 20ms;
    fast.CloseLimit = 300ms;
    // The peer is passed apart from the program, so that a session can be paired with the host of
    // another account. The attempt id tells the connections apart in the answers.
    auto params = [&](const Program& p, const std::string& peer, const char* attempt) {
        return Parsec::ConnectParams{QString::fromStdString("wss://" + service->SignalHost()), QString::fromStdString(p.session),
                                     QString::fromStdString(peer), attempt, "150-101", 6, 5000, true};
    };
    // Gathers what arrives until there are at least n messages or 5 s have passed. The result can
    // be shorter or longer than n, so callers assert its size before they index into it.
    auto collect = [](Parsec::Signal& s, size_t n) {
        std::vector<Parsec::Inbound> got;
        HDS::Test::Eventually([&] {
            while (auto r = s.PollInbound()) got.push_back(*r);
            return got.size() >= n;
        }, 5s);
        return got;
    };
    const Parsec::Creds creds{"uf", "pw", "fp", "key"};

    // Both programs are connected before the first offer is sent, so an answer given to the wrong
    // connection would have somewhere to go and would be noticed.
    Parsec::Signal sa(fast), sb(fast), wrong(fast);
    ASSERT_TRUE(sa.Start(params(a, a.peer, "att-a")));
    ASSERT_TRUE(sb.Start(params(b, b.peer, "att-b")));
    // A's program offers to its own host: the answer comes to A.
    ASSERT_TRUE(sa.SendOffer(creds, 1, 0, std::nullopt, std::nullopt));
    // An offer is answered with two messages in a fixed order: the answer, then a candidate.
    auto gotA = collect(sa, 2);
    ASSERT_EQ(gotA.size(), 2u);
    ASSERT_TRUE(std::holds_alternative<Parsec::AnswerRelay>(gotA[0])) << ParsecTypes::ToString(gotA[0]).toStdString();
    EXPECT_EQ(std::get<Parsec::AnswerRelay>(gotA[0]).AttemptId, "att-a");
    EXPECT_TRUE(std::holds_alternative<Parsec::CandexRelay>(gotA[1]));
    EXPECT_TRUE(connected(thuha));

    // A third connection, on A's session, offers to B's host: refused on that
    // connection alone; B's session is not marked connected.
    ASSERT_TRUE(wrong.Start(params(a, b.peer, "att-w")));
    ASSERT_TRUE(wrong.SendOffer(creds, 1, 0, std::nullopt, std::nullopt));
    const auto gotWrong = collect(wrong, 1);
    ASSERT_EQ(gotWrong.size(), 1u);
    ASSERT_TRUE(std::holds_alternative<Parsec::InboundClose>(gotWrong[0]));
    EXPECT_EQ(std::get<Parsec::InboundClose>(gotWrong[0]).Reason, "HOST_NOT_FOUND");
    EXPECT_FALSE(connected(minhanh));

    // B's own offer: its answer first, nothing of the others before it.
    ASSERT_TRUE(sb.SendOffer(creds, 1, 0, std::nullopt, std::nullopt));
    // B has not read anything until now, so a message meant for A or for the refused connection
    // would still be waiting here and would come first or make the count wrong.
    auto gotB = collect(sb, 2);
    ASSERT_EQ(gotB.size(), 2u);
    ASSERT_TRUE(std::holds_alternative<Parsec::AnswerRelay>(gotB[0])) << ParsecTypes::ToString(gotB[0]).toStdString();
    EXPECT_EQ(std::get<Parsec::AnswerRelay>(gotB[0]).AttemptId, "att-b");
    EXPECT_EQ(std::get<Parsec::AnswerRelay>(gotB[0]).From.toStdString(), b.peer);
    EXPECT_TRUE(connected(minhanh));

    // A closes: A's connection ends, B's stays and still answers.
    ASSERT_TRUE(sa.SendClose("client closed"));
    EXPECT_TRUE(HDS::Test::Eventually([&] { return !sa.Running(); }, 5s));
    EXPECT_FALSE(connected(thuha));
    EXPECT_TRUE(connected(minhanh));
    EXPECT_TRUE(sb.Running());
    ASSERT_TRUE(sb.SendOffer(creds, 1, 0, std::nullopt, std::nullopt));
    gotB = collect(sb, 2);
    ASSERT_EQ(gotB.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<Parsec::AnswerRelay>(gotB[0]));
    EXPECT_TRUE(sb.Running());

    // Each account's event stream carries its own balance.
    for (const auto& [cookie, low, high] : {std::tuple{thuha, 0.0, 120'000.0}, std::tuple{minhanh, 200'000.0, 250'000.0}}) {
        // The two ranges do not overlap, so one account's balance cannot pass for the other's.
        // They are ranges because the rented machines are charged while the test runs: the second
        // account begins at 250,000 and may be lower by now.
        HDS::Test::RawSocket events(port);
        events.Send("GET /api/client/sse HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: " + cookie + "\r\n\r\n");
        const std::string text = events.ReadUntil("event: balance\ndata: {\"amount\":", 5s);
        const size_t at = text.rfind("{\"amount\":");
        ASSERT_NE(at, std::string::npos) << text;
        // 10 is the length of {"amount": and so the start of the number. stod reads up to the
        // first character that does not belong to it.
        const double amount = std::stod(text.substr(at + 10));
        EXPECT_GE(amount, low);
        EXPECT_LE(amount, high);
    }

    // The connections are stopped before the certificate variable is put back and while the
    // service is still running.
    sb.Stop();
    wrong.Stop();
    sa.Stop();
    if (savedCa) ::setenv("SSL_CERT_FILE", savedCa->c_str(), 1);
    else ::unsetenv("SSL_CERT_FILE");
}

// The service's own event stream, which waits for events between pieces: a
// request pipelined behind it stays unread, and the client's half-close
// behind those 3,000 bytes still ends the connection on the service's side.
TEST_F(LocalServiceTest, AnEventStreamEndsWhenItsClientHalfClosesBehindUnreadBytes)
{
    const uint16_t port = service->ApiPort();
    const std::string cookie = RawSignIn(port, "minhanh", "demo-minhanh");
    HDS::Test::RawSocket events(port);
    ASSERT_TRUE(events.Send("GET /api/client/sse HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: " + cookie + "\r\n\r\n"));
    // Waits for the first event, so the stream is open and the service is already waiting for
    // events when the extra bytes arrive.
    ASSERT_NE(events.ReadUntil("event: balance", 5s).find("event: balance"), std::string::npos);
    const std::string head = "GET /api/public/game-list HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Pad: ";
    // The padding brings the request to exactly 3,000 bytes: the head, the filler and the 4 bytes
    // of the closing blank line, which the subtraction accounts for.
    ASSERT_TRUE(events.Send(head + std::string(3000 - head.size() - 4, 'p') + "\r\n\r\n"));
    // Closes only the sending direction. The socket can still read, which is how the next line
    // sees the service end the connection.
    events.ShutdownSend();
    EXPECT_TRUE(events.WaitClosed(1s));
}

} // namespace
