// Sign-in, sign-out, the access ping and the access check against the
// loopback service.

#include "ClientTestBase.h"
#include "EventLoopWait.h"

#include "Net/Http/HttpClient.h"
#include "Client/SseClient.h"
#include "ViewModels/MainViewModel.h"
#include "Views/SessionView.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

using namespace HDS::Client;
using namespace HDS::Test;

namespace {

// Adds nothing to the base fixture; it gives these tests a suite name of their own.
class ClientAuthTest : public ClientTestBase {};

TEST_F(ClientAuthTest, StatusesBecomeTheirMessages)
{
    struct Case {
        int status;
        std::string body;
        QString message;
    };
    // The rows cover three kinds of reply: statuses with a fixed message, statuses that are only
    // quoted as a number (204 among them, although it is a success code in HTTP), and server
    // errors. Of the last, an HTML page or an empty body gives the maintenance text, while the
    // plain text sent with 503 is shown unchanged, with its leading space and its "<b>".
    const std::vector<Case> cases = {
        {302, "", QStringLiteral("Tài khoản đang được sử dụng. Hãy thử lại sau 30s nếu app tự đóng hoặc crash.")},
        {401, "", QStringLiteral("Tài khoản hoặc mật khẩu không chính xác.")},
        {406, "", QStringLiteral("Phiên bản app đã lỗi thời hoặc không được hỗ trợ, vui lòng chạy lại app để cập nhật.")},
        {423, "", QStringLiteral("Tài khoản của bạn đã bị khóa.")},
        {429, "", QStringLiteral("Bạn đã đăng nhập sai quá nhiều lần, vui lòng thử lại sau.")},
        {404, "", QStringLiteral("Đăng nhập thất bại, lỗi không xác định (404).")},
        {204, "", QStringLiteral("Đăng nhập thất bại, lỗi không xác định (204).")},
        {500, "<html>oops</html>", QStringLiteral("Máy chủ đang bảo trì.")},
        {502, "<html>bad gateway</html>", QStringLiteral("Máy chủ đang bảo trì.")},
        {503, "", QStringLiteral("Máy chủ đang bảo trì.")},
        {503, " Bảo trì đến 10h <b>", QStringLiteral(" Bảo trì đến 10h <b>")},
    };
    for (const Case& c : cases) {
        // The row is captured by value because the handler stays with the server after this turn
        // of the loop. Each turn routes the same path again and counts on the newest handler
        // answering.
        server.Route("POST", "/api/client/auth", [c](const TestHttpRequest&, TestHttpReply& r) {
            r.status = c.status;
            r.body = c.body;
        });
        const auto result = SignIn();
        EXPECT_EQ(result.account, nullptr) << c.status;
        EXPECT_EQ(result.message, c.message) << c.status;
        EXPECT_EQ(Client::Sse(), nullptr);
        EXPECT_FALSE(Client::HasAccessForTesting());
    }
}

TEST_F(ClientAuthTest, TransportFailuresAndTimeOut)
{
    server.Route("POST", "/api/client/auth", [](const TestHttpRequest&, TestHttpReply& r) {
        // Has to stay longer than the client's own request limit; a reply that came in time would
        // end in another message.
        r.delay = std::chrono::milliseconds(3000);
    });
    EXPECT_EQ(SignIn().message, QStringLiteral("Máy chủ không phản hồi hoặc không thể kết nối."));

    // Nothing listens on the port of a stopped server.
    TestHttpServer gone;
    // The address is taken while the server still holds its port. Once stopped, the connection
    // itself fails, which has a different message from the silent server above.
    const std::string url = gone.Url("");
    gone.Stop();
    AppConfig::SetDataForTesting({{"server", QString::fromStdString(url)}});
    EXPECT_EQ(SignIn().message, QStringLiteral("Lỗi không thể kết nối đến máy chủ."));
}

TEST_F(ClientAuthTest, PlainHttpOnlyToLoopback)
{
    ServeSignIn();
    // A name that is not loopback: refused before anything is sent.
    AppConfig::SetDataForTesting({{"server", QStringLiteral("http://example.invalid:%1").arg(server.Port())}});
    EXPECT_EQ(SignIn().message, QStringLiteral("Lỗi không thể kết nối đến máy chủ."));
    EXPECT_EQ(server.CountRequests("/api/client/auth"), 0u);

    for (const QString& host : {QStringLiteral("localhost"), QStringLiteral("127.0.0.1")}) {
        AppConfig::SetDataForTesting({{"server", QStringLiteral("http://%1:%2").arg(host).arg(server.Port())}});
        EXPECT_NE(SignIn().account, nullptr) << host.toStdString();
        // Ends the session before the next host is tried, so that each sign-in starts from the
        // signed-out state.
        RunSync(Client::SignOut());
    }
}

TEST_F(ClientAuthTest, ServerUrlGetsHttpsUnlessItNamesAScheme)
{
    AppConfig::SetDataForTesting({{"server", QStringLiteral("api.example.test")}});
    EXPECT_EQ(Client::ServerUrl(), QStringLiteral("https://api.example.test"));
    AppConfig::SetDataForTesting({{"server", QStringLiteral("http://127.0.0.1:9")}});
    EXPECT_EQ(Client::ServerUrl(), QStringLiteral("http://127.0.0.1:9"));
    AppConfig::SetDataForTesting({{"server", QStringLiteral("HTTPS://api.example.test")}});
    EXPECT_EQ(Client::ServerUrl(), QStringLiteral("https://HTTPS://api.example.test"));
    // Not an absolute address: the failure code form.
    AppConfig::SetDataForTesting({{"server", QStringLiteral("exa mple")}});
    // Only the fixed part is compared, since the code after "auth-" depends on the kind of
    // failure.
    EXPECT_TRUE(SignIn().message.startsWith(QStringLiteral("Đăng nhập thất bại, lỗi không xác định (auth-")));
}

TEST_F(ClientAuthTest, BodiesWithoutAnAccountFailWithTheirTypeCode)
{
    // In order: no object at all, an object without the account, an account that is null, text
    // that is not JSON, and an account of the wrong type.
    for (const std::string body : {"null", "{}", R"({"account":null})", "not json", R"({"account":"x"})"}) {
        server.Route("POST", "/api/client/auth", [body](const TestHttpRequest&, TestHttpReply& r) { r.body = body; });
        const auto result = SignIn();
        EXPECT_EQ(result.account, nullptr) << body;
        const QString prefix = QStringLiteral("Đăng nhập thất bại, lỗi không xác định (auth-");
        // An ASSERT, because cutting the prefix off below means nothing if it is not there. It
        // ends the whole test, so the remaining bodies are not tried.
        ASSERT_TRUE(result.message.startsWith(prefix)) << body << " " << result.message.toStdString();
        // Cuts the prefix and the closing ")." away: a message ending in "(auth-1A2B)." would
        // leave "1A2B".
        const QString code = result.message.mid(prefix.size()).chopped(2);
        EXPECT_FALSE(code.isEmpty());
        // Equal to its own upper-case form: digits pass, lower-case letters do not. The next check
        // rules out padding with leading zeros.
        EXPECT_EQ(code, code.toUpper());
        EXPECT_FALSE(code.startsWith(QLatin1Char('0')));
        EXPECT_EQ(Client::Sse(), nullptr) << body;
        EXPECT_FALSE(Client::HasAccessForTesting()) << body;
    }
}

TEST_F(ClientAuthTest, CredentialsHeadersAndCookiesOfLaterCalls)
{
    ServeSignIn();
    server.Route("GET", "/api/client/rental", [](const TestHttpRequest&, TestHttpReply& r) { r.body = "null"; });
    // Any value but 0 would do; it makes the reset by the sign-in visible below.
    HDS::Client::Views::SessionView::ViewModel::LastSessionId = 42;

    // The password holds colons and both parts hold letters outside ASCII, to show that neither
    // changes the credentials on their way into the header.
    const auto result = SignIn(QStringLiteral("người dùng"), QStringLiteral("a:b:ñ"));
    ASSERT_NE(result.account, nullptr);
    // isNull is stricter than isEmpty: a success carries no message at all, not an empty one.
    EXPECT_TRUE(result.message.isNull());
    EXPECT_EQ(result.account->name(), QStringLiteral("tester"));
    EXPECT_EQ(HDS::Client::Views::SessionView::ViewModel::LastSessionId.load(), 0);

    RunSync(Client::GetRental());
    // A copy of the list, taken after both calls, so the two iterators below stay valid whatever
    // the server receives later.
    const auto requests = server.Requests();
    const auto auth = std::find_if(requests.begin(), requests.end(), [](auto& q) { return q.path == "/api/client/auth"; });
    ASSERT_NE(auth, requests.end());
    EXPECT_EQ(auth->method, "POST");
    EXPECT_TRUE(auth->body.empty());
    EXPECT_FALSE(auth->HasHeader("Content-Type"));
    // Basic credentials are split at the first colon, so this is read as the user "người dùng"
    // with the password "a:b:ñ". The expected bytes are the UTF-8 form.
    EXPECT_EQ(auth->Header("authorization"),
              "Basic " + QByteArray("người dùng:a:b:ñ").toBase64().toStdString());
    EXPECT_EQ(auth->Header("x-api-version"), "2.0.50");
    EXPECT_NE(auth->Header("x-client-spec").find("\"os\""), std::string::npos);
    EXPECT_FALSE(auth->HasHeader("Cookie"));

    const auto rental = std::find_if(requests.begin(), requests.end(), [](auto& q) { return q.path == "/api/client/rental"; });
    ASSERT_NE(rental, requests.end());
    // Later calls are tied to the session by the cookie alone; the credentials are not sent again.
    EXPECT_EQ(rental->Header("Cookie"), "sid=session-1");
    EXPECT_FALSE(rental->HasHeader("authorization"));

    // Signed in: the event stream runs and access holds.
    EXPECT_NE(Client::Sse(), nullptr);
    EXPECT_TRUE(Client::HasAccessForTesting());

    // A new attempt that fails leaves nothing of the earlier sign-in running.
    server.Route("POST", "/api/client/auth", [](const TestHttpRequest&, TestHttpReply& r) { r.status = 401; });
    EXPECT_EQ(SignIn().account, nullptr);
    EXPECT_EQ(Client::Sse(), nullptr);
    EXPECT_FALSE(Client::HasAccessForTesting());
}

TEST_F(ClientAuthTest, SignOutSendsDeleteWithinItsLimitAndEndsAccess)
{
    // Before any sign-in: no request at all.
    RunSync(Client::SignOut());
    EXPECT_EQ(server.Requests().size(), 0u);

    ServeSignIn();
    server.Route("DELETE", "/api/client/auth", [](const TestHttpRequest&, TestHttpReply& r) {
        r.delay = std::chrono::milliseconds(5000); // beyond the sign-out limit
    });
    ASSERT_NE(SignIn().account, nullptr);
    ASSERT_TRUE(Client::HasAccessForTesting());

    const auto start = std::chrono::steady_clock::now();
    RunSync(Client::SignOut());
    // Waiting for the delayed reply would take at least 5000 ms, so staying under 3000 ms shows
    // that the client gave up by itself, with room left for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3000));
    // The sign-in's POST and the sign-out's DELETE share this path, hence two.
    EXPECT_EQ(server.CountRequests("/api/client/auth"), 2u);
    const auto requests = server.Requests();
    const auto del = std::find_if(requests.begin(), requests.end(), [](auto& q) { return q.method == "DELETE"; });
    ASSERT_NE(del, requests.end());
    EXPECT_EQ(del->Header("Cookie"), "sid=session-1");

    // The local state is cleared even though the DELETE was never answered in time.
    EXPECT_EQ(Client::ApiClient(), nullptr);
    EXPECT_EQ(Client::Sse(), nullptr);
    EXPECT_FALSE(Client::HasAccessForTesting());
    // A read after sign-out finds no connection and sends nothing.
    const auto read = RunSync(Client::GetRental());
    EXPECT_EQ(read.Failure(), ReadFailure::NoClient);
}

TEST_F(ClientAuthTest, PingMovesTheExpiryOnlyOnStatus200)
{
    auto now = std::chrono::steady_clock::now();
    // The client reads the test's variable through the reference, so adding to now moves its time
    // without any waiting.
    Client::SetClockForTesting([&now] { return now; });
    ServeSignIn();
    std::atomic<int> pingStatus{401};
    server.Route("POST", "/api/client/ping", [&pingStatus](const TestHttpRequest&, TestHttpReply& r) { r.status = pingStatus; });
    ASSERT_NE(SignIn().account, nullptr);

    // Sign-in gives 30 s: access holds until 3 s are left.
    now += std::chrono::milliseconds(26'999);
    // 30,000 - 26,999 leaves 3,001 ms, just enough. One millisecond later 3,000 are left and
    // access has ended, so the comparison is strict.
    EXPECT_TRUE(Client::HasAccessForTesting());
    now += std::chrono::milliseconds(1);
    EXPECT_FALSE(Client::HasAccessForTesting()); // exactly 3 s left

    // A refused ping leaves the expiry where it is.
    ASSERT_TRUE(SpinUntil([&] { return server.CountRequests("/api/client/ping") >= 2; }));
    EXPECT_FALSE(Client::HasAccessForTesting());

    pingStatus = 200;
    const size_t before = server.CountRequests("/api/client/ping");
    // Wants two pings beyond the count taken after the switch to 200: with 2 counted before, it
    // waits for the fourth.
    ASSERT_TRUE(SpinUntil([&] { return server.CountRequests("/api/client/ping") > before + 1; }));
    // A wait of its own, because the server counts a ping when it arrives, while access returns
    // only once the client has handled the answer.
    ASSERT_TRUE(SpinUntil([&] { return Client::HasAccessForTesting(); }));
    // 29 s from the ping's answer.
    now += std::chrono::milliseconds(25'999);
    // The clock stood still while the pings were answered, so however many came, the expiry is 29
    // s after that same moment. 29,000 - 25,999 leaves 3,001 ms; the next millisecond brings it to
    // 3,000 and access ends.
    EXPECT_TRUE(Client::HasAccessForTesting());
    now += std::chrono::milliseconds(1);
    EXPECT_FALSE(Client::HasAccessForTesting());

    // Pings stop with the sign-out.
    RunSync(Client::SignOut());
    const size_t after = server.CountRequests("/api/client/ping");
    // Proves something only while the ping interval used in the tests is shorter than this wait.
    Spin(std::chrono::milliseconds(250));
    EXPECT_EQ(server.CountRequests("/api/client/ping"), after);
}

TEST_F(ClientAuthTest, LapsedAccessPostsTheSignOut)
{
    ServeSignIn();
    ASSERT_NE(SignIn().account, nullptr);
    // The client and the view model hold their signed-in states separately: the call above opened
    // the connection, this one makes Logged true. No account is needed for that.
    MainViewModel::Instance()->SignIn(nullptr);
    ASSERT_TRUE(MainViewModel::Instance()->Logged());

    // 40 s ahead is past the 30 s that a sign-in grants, so the check finds access lapsed.
    auto now = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    Client::SetClockForTesting([&now] { return now; });
    EXPECT_FALSE(Client::CheckAccess());
    // Posted, not run inside the check.
    EXPECT_TRUE(MainViewModel::Instance()->Logged());
    // Spinning runs the event loop, which delivers the posted sign-out.
    ASSERT_TRUE(SpinUntil([] { return !MainViewModel::Instance()->Logged(); }));
    EXPECT_EQ(MainViewModel::Instance()->LogoutMessage(),
              QStringLiteral("Phiên đăng nhập đã hết hạn, vui lòng đăng nhập lại."));
    // The posted sign-out ends the client's connection as well as the view model's state.
    EXPECT_EQ(Client::ApiClient(), nullptr);
    EXPECT_EQ(MainViewModel::Instance()->GetAccount(), nullptr);
}

} // namespace
