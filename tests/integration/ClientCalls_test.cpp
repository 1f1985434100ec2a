// The data reads, the rental queue, the session actions, registration and
// password reset against the loopback service.

#include "ClientTestBase.h"

#include "Net/Http/CancelToken.h"
#include "Net/Http/HttpClient.h"

#include <QTimer>

using namespace HDS::Client;
using namespace HDS::Test;
using Outcome = ReadResult<std::optional<Client::RentalResponse>>::Outcome;

namespace {

// The session reply shared by two tests: it is served whole to the session read, which checks id
// 5, and spliced into a poll body as the "session" of a completed rental.
const std::string kSession =
    R"({"id":5,"name":"PC 5","type":null,"usage":{"totalCost":1,"useSeconds":2,"remaining":3}})";

// Each test follows the same path: Serve scripts the reply for a method and path, RunSync waits
// for the client call's result, and Last reads back what the client sent. The client is already
// signed in when a test body starts, so the session calls have an account to act for. Serving a
// path again replaces its earlier reply, which the case tables rely on in their loops.
class ClientCallsTest : public ClientTestBase {
protected:
    void SetUp() override
    {
        ClientTestBase::SetUp();
        // No pings in between: each test looks at exactly its own requests.
        auto d = Scaled();
        // The first ping and the later ones have separate delays, so both must be raised. An hour
        // outlasts even the longest wait here, 120 seconds.
        d.pingFirst = d.pingPeriod = std::chrono::hours(1);
        Client::SetDurationsForTesting(d);
        ServeSignIn();
        // A fatal failure in SetUp keeps the test body from running, so a failed sign-in is
        // reported here and not as a string of misleading errors later.
        ASSERT_NE(SignIn().account, nullptr);
    }

    // The handler copies status, body and delay, because it runs after this call has returned. It
    // ignores the request: a test that cares what was sent asks Last afterwards.
    void Serve(const std::string& method, const std::string& path, int status, std::string body,
               std::chrono::milliseconds delay = {})
    {
        server.Route(method, path, [=](const TestHttpRequest&, TestHttpReply& r) {
            r.status = status;
            r.body = body;
            r.delay = delay;
        });
    }

    // Searches from the newest request back, so a path called several times yields its latest
    // call. The comparison is on the path without the query; the query is found in the result's
    // target. If nothing matches, the test is marked as failed but goes on with an empty request.
    TestHttpRequest Last(const std::string& path) const
    {
        const auto all = server.Requests();
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            if (it->path == path) return *it;
        ADD_FAILURE() << "no request to " << path;
        return {};
    }
};

// ---- data reads

TEST_F(ClientCallsTest, ReadsTellValueEmptyAndFailureApart)
{
    // Outcome and failure are checked separately: Empty carries no failure, while Failed names its
    // cause.
    struct Case {
        int status;
        std::string body;
        Outcome outcome;
        ReadFailure failure;
    };
    // JSON null and a 204 are both an empty answer, not an error. A premium of "2" is valid JSON
    // of the wrong type and fails as Body, like HTML does. The 500 carries a body that would
    // parse, yet it fails as Status: the status decides before the body counts.
    const std::vector<Case> cases = {
        {200, R"({"premium":2,"types":[],"subscription":null})", Outcome::Value, ReadFailure::None},
        {200, "null", Outcome::Empty, ReadFailure::None},
        {204, "", Outcome::Empty, ReadFailure::None},
        {200, "<html>", Outcome::Failed, ReadFailure::Body},
        {200, R"({"premium":"2"})", Outcome::Failed, ReadFailure::Body},
        {500, R"({"premium":2})", Outcome::Failed, ReadFailure::Status},
    };
    for (const Case& c : cases) {
        Serve("GET", "/api/client/rental", c.status, c.body);
        const auto read = RunSync(Client::GetRental());
        EXPECT_EQ(read.GetOutcome(), c.outcome) << c.body;
        EXPECT_EQ(read.Failure(), c.failure) << c.body;
        EXPECT_EQ(read.Get().has_value(), c.outcome == Outcome::Value);
    }
    // This reply leaves premium out and sends types as null. The read must still succeed, with
    // premium falling back to None. The subscription's numbers come through unscaled: 7200000 of
    // quota less 3600000 used leaves 3600000.
    Serve("GET", "/api/client/rental", 200,
          R"({"types":null,"subscription":{"name":"Gói","expiresIn":90000,"sessionQuota":7200000,"sessionUsage":3600000,"sessionPerDay":2}})");
    const auto rental = RunSync(Client::GetRental()).Get();
    // Stops the test here, since the lines below dereference both optionals.
    ASSERT_TRUE(rental && rental->subscription);
    EXPECT_EQ(rental->premium, Client::Premium::None);
    EXPECT_EQ(rental->subscription->expiresIn, 90000);
    EXPECT_EQ(rental->subscription->sessionQuota - rental->subscription->sessionUsage, 3600000);
    EXPECT_EQ(rental->subscription->sessionPerDay, 2);
}

TEST_F(ClientCallsTest, SessionPathsAndEmptyText)
{
    Serve("GET", "/api/client/session", 200, kSession);
    auto session = RunSync(Client::GetSession(true)).Get();
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->id(), 5);
    // Only true adds a query. With false the target has none at all, rather than conn=0.
    EXPECT_EQ(Last("/api/client/session").target, "/api/client/session?conn=1");
    RunSync(Client::GetSession(false));
    EXPECT_EQ(Last("/api/client/session").target, "/api/client/session");

    // An empty text with status 200 counts as Empty, just as a 204 does, and the pointer-valued
    // top-up read then gives null.
    Serve("GET", "/api/client/session", 200, "");
    EXPECT_TRUE(RunSync(Client::GetSession(false)).IsEmpty());
    Serve("GET", "/api/client/topup", 200, "");
    EXPECT_EQ(RunSync(Client::GetTopUpInfo()).Get(), nullptr);
}

TEST_F(ClientCallsTest, CallersCancellationAndTransportFailures)
{
    // The reply is held for 3000 ms and the cancel comes after 50 ms, so the request is surely
    // still waiting. The timer's copy of the token shares its state with the one passed to the
    // call.
    Serve("GET", "/api/public/game-list", 200, "[]", std::chrono::milliseconds(3000));
    auto cancel = Http::CancelToken::Create();
    QTimer::singleShot(50, [cancel] { cancel.Cancel(); });
    const auto games = RunSync(Client::GetGameList(cancel));
    EXPECT_EQ(games.Failure(), ReadFailure::Cancelled);
    EXPECT_FALSE(games.Get().has_value());

    // The null entry is dropped without failing the list: two elements in, one out.
    Serve("GET", "/api/public/game-list", 200, R"([{"id":1,"name":"A"},null])");
    const auto list = RunSync(Client::GetGameList()).Get();
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(list->size(), 1u);

    // Comes last, because no reply can be served afterwards. Without a server there is no status
    // to judge, hence Transport rather than Status.
    server.Stop();
    EXPECT_EQ(RunSync(Client::GetNotifications()).Failure(), ReadFailure::Transport);
}

TEST_F(ClientCallsTest, ABodyPastTheJsonLimitStopsAtTheLimit)
{
    // A reply that never ends: read whole first, it would run until the
    // guard below cancels it. Reading up to the limit takes seconds under the
    // sanitizers, and more on a loaded machine: the guard leaves room.
    server.Route("GET", "/api/public/game-list", [](const TestHttpRequest&, TestHttpReply& r) {
        r.endless = true;
        // One piece is 1 << 20 = 1048576 spaces. JSON allows white space before a value, so no
        // piece is malformed in itself and only the size can end the read.
        r.endlessPiece = std::string(1 << 20, ' ');
        r.pieceDelay = std::chrono::milliseconds(0);
    });
    auto cancel = Http::CancelToken::Create();
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [cancel] { cancel.Cancel(); });
    guard.start(std::chrono::seconds(90));
    // The wait of 120 seconds is longer than the guard's 90, so an unlimited read would end as a
    // cancelled call instead of an expired wait.
    const auto games = RunSync(Client::GetGameList(cancel), std::chrono::seconds(120));
    EXPECT_EQ(games.Failure(), ReadFailure::Body) << games.Detail().toStdString();
    // Shows that the guard never fired, so the read ended by itself.
    EXPECT_FALSE(cancel.IsCancelled());
}

TEST_F(ClientCallsTest, HostGatewaysAreAListOnEveryPath)
{
    // This call yields a plain list, not an optional one: an error status, a null and an object in
    // place of the array all come out as an empty list, so callers can loop over it without a
    // check.
    Serve("GET", "/api/public/host-gateways", 200, R"([{"name":"VN","gateway":"1.2.3.4","isp":"X"}])");
    EXPECT_EQ(RunSync(Client::GetHostGateways()).Get().size(), 1u);
    for (auto [status, body] : std::vector<std::pair<int, std::string>>{{500, "[]"}, {200, "null"}, {200, "{}"}}) {
        Serve("GET", "/api/public/host-gateways", status, body);
        EXPECT_TRUE(RunSync(Client::GetHostGateways()).Get().empty()) << body;
    }
}

// ---- rental queue

TEST_F(ClientCallsTest, JoinSendsThePayloadAndJudgesTheBody)
{
    struct Case {
        int status;
        std::string body;
        QString token;
        QString message;
    };
    // The text for a readable reply with neither token nor error; its request id is the fixed word
    // "unknown".
    const QString unknown = QStringLiteral("Đã xảy ra lỗi không xác định (req-unknown).");
    // A non-empty token wins over everything else, including an error beside it (t1) and status
    // 500 (t2). Without one, the error code picks the message, and codes are case-sensitive:
    // "Maintenance" gets the general text. The minimum balance is 10.000 unless the reply names
    // one, and it is grouped with dots, so 1234567 reads 1.234.567. A null and an empty QString
    // compare equal, so {} as token means only "no token".
    const std::vector<Case> cases = {
        {200, R"({"token":"t1","error":"maintenance"})", "t1", {}},
        {500, R"({"token":"t2"})", "t2", {}},
        {200, R"({"token":"","error":"maintenance"})", {},
         QStringLiteral("Máy chủ đang bảo trì, vui lòng theo dõi kênh Discord để nhận thông báo.")},
        {400, R"({"error":"access_denied"})", {}, QStringLiteral("Tài khoản của bạn tạm thời không thể thuê PC.")},
        {200, R"({"error":"Maintenance"})", {}, QStringLiteral("Tham gia hàng chờ thất bại.")},
        {200, R"({"error":"insuf_balance"})", {}, QStringLiteral("Bạn cần có tối thiểu 10.000 đồng để thuê PC.")},
        {200, R"({"error":"insuf_balance","minBalance":1234567})", {},
         QStringLiteral("Bạn cần có tối thiểu 1.234.567 đồng để thuê PC.")},
        {200, "{}", {}, unknown},
        {200, "null", {}, unknown},
    };
    for (const Case& c : cases) {
        Serve("POST", "/api/client/queue/join", c.status, c.body);
        const auto r = RunSync(Client::JoinQueue(3, false));
        EXPECT_EQ(r.token, c.token) << c.body;
        EXPECT_EQ(r.message, c.message) << c.body;
    }
    // Every round sent the same arguments, so the last request stands for all of them. The body is
    // compared as text, which also fixes the key order and the absence of spaces.
    const auto join = Last("/api/client/queue/join");
    EXPECT_EQ(join.body, R"({"type":3,"subscription":false})");
    EXPECT_EQ(join.Header("Content-Type"), "application/json; charset=utf-8");

    // An unreadable body gives the same sentence but with another request id, so the message must
    // share the prefix and still differ from the fixed text.
    Serve("POST", "/api/client/queue/join", 200, "<html>");
    const QString html = RunSync(Client::JoinQueue(1, true)).message;
    EXPECT_TRUE(html.startsWith(QStringLiteral("Đã xảy ra lỗi không xác định (req-"))) << html.toStdString();
    EXPECT_NE(html, unknown);
}

TEST_F(ClientCallsTest, JoinAndPollTellCancellationFromTimeOut)
{
    Serve("POST", "/api/client/queue/join", 200, R"({"token":"t"})", std::chrono::milliseconds(3000));
    Serve("POST", "/api/client/queue/poll/t", 200, "{}", std::chrono::milliseconds(3000));
    auto cancel = Http::CancelToken::Create();
    QTimer::singleShot(50, [cancel] { cancel.Cancel(); });
    EXPECT_EQ(RunSync(Client::JoinQueue(1, false, cancel)).message, QStringLiteral("Yêu cầu thuê PC đã bị hủy."));
    // A new token is needed because the first is already cancelled. The timers capture by copy, so
    // reassigning the variable does not affect the earlier one.
    cancel = Http::CancelToken::Create();
    QTimer::singleShot(50, [cancel] { cancel.Cancel(); });
    EXPECT_TRUE(RunSync(Client::PollQueue(QStringLiteral("t"), cancel)).cancelled);

    // The connection's overall limit running out is an error, not a cancellation.
    Client::ApiClient()->SetTransferLimit(std::chrono::milliseconds(100));
    // No token is passed here, and the 100 ms limit runs out well before the 3000 ms reply. Join
    // then shows its unknown-error text and poll sets an error with cancelled left false.
    const auto join = RunSync(Client::JoinQueue(1, false));
    EXPECT_TRUE(join.message.startsWith(QStringLiteral("Đã xảy ra lỗi không xác định (req-")));
    const auto poll = RunSync(Client::PollQueue(QStringLiteral("t")));
    EXPECT_FALSE(poll.cancelled);
    EXPECT_EQ(poll.error, QStringLiteral("Lỗi không xác định."));
}

TEST_F(ClientCallsTest, PollResults)
{
    const QString unknown = QStringLiteral("Lỗi không xác định.");
    // The counts are optional so that zero waiters can be told from a reply that gave no number.
    struct Case {
        std::string body;
        bool cancelled;
        QString error;
        bool session;
        std::optional<int32_t> waiters;
        std::optional<int32_t> position;
    };
    // A failed rental passes the server's error on unchanged, markup included, or uses a fixed
    // text when there is none. Completed needs a session: with one, both counts become 0; without
    // one, it is an error. A missing status means still waiting, so {} gives no error and no
    // counts, and the caller can poll again. A null or empty body is an error instead.
    const std::vector<Case> cases = {
        {R"({"status":"failed","error":"<b>hết máy</b>"})", false, QStringLiteral("<b>hết máy</b>"), false, {}, {}},
        {R"({"status":"failed"})", false, QStringLiteral("Lỗi không thể khởi tạo phiên kết nối."), false, {}, {}},
        {R"({"status":"cancelled"})", true, {}, false, {}, {}},
        {R"({"status":"completed","session":)" + kSession + "}", false, {}, true, 0, 0},
        {R"({"status":"completed"})", false, unknown, false, {}, {}},
        {R"({"waiters":7})", false, {}, false, 7, {}},
        {R"({"status":"waiting","waiters":7,"position":2})", false, {}, false, 7, 2},
        {"{}", false, {}, false, {}, {}},
        {"null", false, unknown, false, {}, {}},
        {"", false, unknown, false, {}, {}},
    };
    for (const Case& c : cases) {
        Serve("POST", "/api/client/queue/poll/tok", 200, c.body);
        const auto r = RunSync(Client::PollQueue(QStringLiteral("tok")));
        EXPECT_EQ(r.cancelled, c.cancelled) << c.body;
        EXPECT_EQ(r.error, c.error) << c.body;
        EXPECT_EQ(r.session != nullptr, c.session) << c.body;
        EXPECT_EQ(r.waiters, c.waiters) << c.body;
        EXPECT_EQ(r.position, c.position) << c.body;
    }
}

TEST_F(ClientCallsTest, TokenIsOneEncodedSegment)
{
    // The route is registered under the encoded form, since the token has to arrive as a single
    // segment. Unencoded, "a/b?x y" would split into two segments and a query.
    server.Route("*", "/api/client/queue/poll/a%2Fb%3Fx%20y", [](const TestHttpRequest&, TestHttpReply& r) { r.body = "{}"; });
    // The sign-in's event stream connects on its own time: its request can
    // come after the poll, so only the queue's requests are looked at.
    const auto queueRequests = [&] {
        std::vector<std::string> targets;
        // rfind with start position 0 can match only at the beginning, so this is a prefix test.
        for (const auto& r : server.Requests())
            if (r.target.rfind("/api/client/queue/", 0) == 0) targets.push_back(r.target);
        return targets;
    };
    RunSync(Client::PollQueue(QStringLiteral("a/b?x y")));
    EXPECT_EQ(queueRequests(), std::vector<std::string>{"/api/client/queue/poll/a%2Fb%3Fx%20y"});

    // Percent-encoding leaves dots as they are, and "." and ".." have a meaning of their own in a
    // path, while an empty token leaves no segment at all. Both calls must refuse these tokens
    // before anything is sent.
    for (const QString& bad : {QString(), QStringLiteral("."), QStringLiteral("..")}) {
        // Cleared in each round, so the check below speaks for this token alone.
        server.ClearRequests();
        EXPECT_EQ(RunSync(Client::PollQueue(bad)).error, QStringLiteral("Lỗi không xác định."));
        EXPECT_FALSE(RunSync(Client::CancelQueue(bad)));
        EXPECT_TRUE(queueRequests().empty());
    }
}

TEST_F(ClientCallsTest, LeavingCountsOnlyOnASuccessfulBodyWithoutError)
{
    struct Case {
        int status;
        std::string body;
        bool done;
    };
    // The body need not be JSON: the plain text "Error" and a JSON null both count as done. An
    // empty body does not, and neither does an object with an "error" key, even when its value is
    // null. Any status here other than 200 fails whatever the body says.
    const std::vector<Case> cases = {
        {200, "", false}, {200, "{}", true}, {200, R"({"error":null})", false},
        {200, "Error", true}, {200, "null", true}, {500, "{}", false}, {404, "ok", false},
    };
    for (const Case& c : cases) {
        Serve("POST", "/api/client/queue/cancel/t", c.status, c.body);
        EXPECT_EQ(RunSync(Client::CancelQueue(QStringLiteral("t"))), c.done) << c.status << " " << c.body;
    }
}

// ---- session actions

TEST_F(ClientCallsTest, SessionActionsReportStatus200Only)
{
    Serve("POST", "/api/client/session/close", 200, "whatever");
    EXPECT_TRUE(RunSync(Client::CloseSession()));
    // A 204 is a success in HTTP terms but not for these actions, which accept 200 alone.
    Serve("POST", "/api/client/session/close", 204, "");
    EXPECT_FALSE(RunSync(Client::CloseSession()));
    Serve("POST", "/api/client/session/reboot", 500, "");
    EXPECT_FALSE(RunSync(Client::RebootSession()));
    Serve("POST", "/api/client/session/reboot", 200, "");
    EXPECT_TRUE(RunSync(Client::RebootSession()));
    // An action without arguments posts no body and therefore declares no content type, unlike the
    // config call below.
    EXPECT_TRUE(Last("/api/client/session/reboot").body.empty());
    EXPECT_FALSE(Last("/api/client/session/reboot").HasHeader("Content-Type"));

    // Past the action's limit (scaled: close 600 ms, the others 300 ms).
    Serve("POST", "/api/client/session/close", 200, "", std::chrono::milliseconds(400));
    // The 400 ms delay lies between the two limits, so the same slow reply is in time for close
    // (600) and too late for remove (300).
    Serve("POST", "/api/client/session/remove", 200, "", std::chrono::milliseconds(400));
    EXPECT_TRUE(RunSync(Client::CloseSession()));
    EXPECT_FALSE(RunSync(Client::RemoveSession()));

    Serve("POST", "/api/client/session/config", 200, "");
    EXPECT_TRUE(RunSync(Client::UpdateSessionConfig(false)));
    EXPECT_EQ(Last("/api/client/session/config").body, R"({"keepAlive":false})");
    RunSync(Client::UpdateSessionConfig(true));
    EXPECT_EQ(Last("/api/client/session/config").body, R"({"keepAlive":true})");
    EXPECT_EQ(Last("/api/client/session/config").Header("Content-Type"), "application/json; charset=utf-8");
    // Two calls, two requests: neither was repeated.
    EXPECT_EQ(server.CountRequests("/api/client/session/config"), 2u);

    RunSync(Client::SignOut());
    // Drops whatever signing out sent, so the empty list below shows that the refused actions made
    // no request.
    server.ClearRequests();
    EXPECT_FALSE(RunSync(Client::CloseSession()));
    EXPECT_FALSE(RunSync(Client::UpdateSessionConfig(true)));
    EXPECT_TRUE(server.Requests().empty());
}

// ---- registration and password reset

TEST_F(ClientCallsTest, RegistrationJudgesTheBodyWhateverTheStatus)
{
    struct Case {
        int status;
        std::string body;
        bool success;
        QString message;
    };
    // A readable object is believed at any status: the 409 delivers its own message. {} is
    // readable too, but leaves the message null. A JSON null has a text of its own, while an empty
    // body, HTML and a success of the wrong type share the general one.
    const std::vector<Case> cases = {
        {200, R"({"success":true,"message":"Đã tạo"})", true, QStringLiteral("Đã tạo")},
        {409, R"({"success":false,"message":"Trùng tên"})", false, QStringLiteral("Trùng tên")},
        {200, "null", false, QStringLiteral("Đăng ký thất bại, lỗi không xác định.")},
        {200, "{}", false, QString()},
        {200, "", false, QStringLiteral("Lỗi không xác định.")},
        {500, "<html>", false, QStringLiteral("Lỗi không xác định.")},
        {200, R"({"success":"yes"})", false, QStringLiteral("Lỗi không xác định.")},
    };
    for (const Case& c : cases) {
        Serve("POST", "/api/account/register", c.status, c.body);
        // Passes both a null and an empty string, to show below that the first is sent as JSON
        // null and the second as "".
        const auto r = RunSync(Client::RegisterAccount(QStringLiteral("u"), QString(), QStringLiteral(""),
                                                       QStringLiteral("e@x.vn"), QStringLiteral("09")));
        EXPECT_EQ(r.success, c.success) << c.body;
        EXPECT_EQ(r.message, c.message) << c.body;
        // Needed besides the comparison above, because QString treats null and empty as equal;
        // only this tells the {} case from an empty message.
        EXPECT_EQ(r.message.isNull(), c.message.isNull()) << c.body;
    }
    const auto sent = Last("/api/account/register");
    EXPECT_EQ(sent.body, R"({"username":"u","password":null,"repassword":"","email":"e@x.vn","phone":"09"})");
    EXPECT_EQ(sent.Header("Content-Type"), "application/json; charset=utf-8");
    // The request renewed the connection: the sign-in's session is gone,
    // and with it the event stream and the access.
    EXPECT_FALSE(sent.HasHeader("Cookie"));
    EXPECT_EQ(Client::Sse(), nullptr);
    EXPECT_FALSE(Client::HasAccessForTesting());

    Serve("POST", "/api/account/forgot", 200, "null");
    EXPECT_EQ(RunSync(Client::ForgotPassword(QStringLiteral("e@x.vn"))).message,
              QStringLiteral("Yêu cầu thất bại, lỗi không xác định."));
    EXPECT_EQ(Last("/api/account/forgot").body, R"({"email":"e@x.vn"})");

    // A reply held for 2000 ms outlasts the call's time limit and gives the no-response text. The
    // stopped server below fails at once and gives the general text instead, so the two failures
    // stay distinct.
    Serve("POST", "/api/account/forgot", 200, "{}", std::chrono::milliseconds(2000));
    EXPECT_EQ(RunSync(Client::ForgotPassword(QStringLiteral("e"))).message,
              QStringLiteral("Không thể kết nối hoặc máy chủ không phản hồi."));
    server.Stop();
    EXPECT_EQ(RunSync(Client::ForgotPassword(QStringLiteral("e"))).message, QStringLiteral("Lỗi không xác định."));
}

} // namespace
