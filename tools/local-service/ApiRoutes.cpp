// The service's HTTP API: sign-in with Basic credentials and a random session
// cookie, the access ping, sign-out, registration and password reset, the
// data reads, the rental queue, the session actions and the event stream.
// A request without a valid cookie is 401, a malformed body 400; every
// refusal is written to the log.

#include "Catalog.h"
#include "JsonText.h"
#include "LocalService.h"
#include "ServiceLog.h"
#include "loopback/HttpServer.h"
#include "loopback/SseStream.h"

#include <openssl/evp.h>

#include <chrono>

namespace HDS::LocalService {

using nlohmann::json;
using Loopback::HttpReply;
using Loopback::HttpRequest;

namespace {

// Reading, setting and clearing the cookie all build on this one name, so they cannot drift apart.
constexpr const char* CookieName = "hds_session";
// The longest an event stream stays silent before a comment is sent to keep the connection in use.
constexpr auto KeepAliveComment = std::chrono::seconds(15);
constexpr size_t MaxJsonBody = 64 * 1024;

// Fills in a complete JSON reply. no-store keeps account data such as balances and sessions out of
// caches.
void Json(HttpReply& r, int status, const json& body)
{
    r.status = status;
    r.AddHeader("Content-Type", "application/json; charset=utf-8");
    r.AddHeader("Cache-Control", "no-store");
    r.body = body.is_null() ? std::string("null") : body.dump();
}

// Walks the Cookie header from one semicolon to the next, drops leading spaces and returns the
// first match. From "a=1; hds_session=x" it returns "x"; without a match the result is empty,
// which callers pass on as an unknown session.
std::string CookieOf(const HttpRequest& req)
{
    const std::string header = req.Header("Cookie");
    size_t at = 0;
    while (at < header.size()) {
        size_t end = header.find(';', at);
        if (end == std::string::npos) end = header.size();
        std::string part = header.substr(at, end - at);
        const auto first = part.find_first_not_of(' ');
        part = first == std::string::npos ? std::string() : part.substr(first);
        // The equals sign belongs to the prefix, so a cookie whose name merely starts the same
        // way, such as hds_session2, does not match.
        const std::string prefix = std::string(CookieName) + "=";
        if (part.rfind(prefix, 0) == 0) return part.substr(prefix.size());
        // For the last part, end is the header's size, so this moves past it and ends the loop.
        at = end + 1;
    }
    return {};
}

// Basic credentials: (user, password), or nothing when the header is not
// Basic, not Base64 or has no colon.
std::optional<std::pair<std::string, std::string>> BasicCredentials(const std::string& header)
{
    const std::string prefix = "Basic ";
    if (header.size() <= prefix.size() || header.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    const std::string b64 = header.substr(prefix.size());
    // EVP_DecodeBlock works on groups of four characters, so any other length is refused first.
    // The cap limits the decoded buffer to 3072 bytes.
    if (b64.size() % 4 != 0 || b64.size() > 4096) return std::nullopt;
    std::string out(b64.size() / 4 * 3, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()), reinterpret_cast<const unsigned char*>(b64.data()),
                                  static_cast<int>(b64.size()));
    if (n < 0) return std::nullopt;
    size_t len = static_cast<size_t>(n);
    // EVP_DecodeBlock counts padding as zero bytes. "YTo=" yields 3, of which one is padding, so
    // the length becomes 2 and the text "a:". Without this step the password would end in stray
    // zero bytes.
    for (size_t i = b64.size(); i > 0 && b64[i - 1] == '='; --i) --len;
    out.resize(len);
    // Only the first colon separates, so a password may contain colons: "a:b:c" gives "a" and
    // "b:c".
    const auto colon = out.find(':');
    if (colon == std::string::npos) return std::nullopt;
    return std::make_pair(out.substr(0, colon), out.substr(colon + 1));
}

// The body as a JSON object, or nothing (the caller answers 400).
std::optional<json> JsonBody(const HttpRequest& req)
{
    // Every body of the API is small; a large one is refused unread.
    if (req.body.size() > MaxJsonBody) return std::nullopt;
    // With false as the last argument a syntax error gives a discarded value and no exception. The
    // check below also refuses arrays and bare values, so callers can look up keys directly.
    json j = json::parse(req.body, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    return j;
}

// Cuts by length only and does not compare the prefix, so the caller must pass the one its route
// was registered with. A path that ends at the prefix gives an empty token.
std::string LastSegment(const std::string& path, const std::string& prefix)
{
    return path.size() > prefix.size() ? path.substr(prefix.size()) : std::string();
}

} // namespace

// Registers every route on m_api. The handlers run later and hold references to *m_state, and some
// hold this, so both must outlive the last request and the last open stream.
void LocalService::InstallApi()
{
    auto& api = *m_api;

    // Routes that need a signed-in account: the account id, or a 401 reply.
    auto signedIn = [&state = *m_state](const HttpRequest& req, HttpReply& r) -> int32_t {
        const int32_t account = state.Authenticate(CookieOf(req));
        // Account 0 stands for no session. The 401 is already written when 0 is returned, so a
        // caller must return at once and leave the reply alone.
        if (account == 0) {
            ServiceLog::Warn("Refused " + req.method + " " + req.path + ": no valid session cookie");
            Json(r, 401, json{{"error", "unauthorized"}});
        }
        return account;
    };
    auto reply = [](HttpReply& r, const ServiceState::Outcome& o) { Json(r, o.status, o.body); };

    api.Route("POST", "/api/client/auth", [&state = *m_state](const HttpRequest& req, HttpReply& r) {
        // The version header is checked before the credentials, so a client without it gets 406
        // even when its password is right.
        if (req.Header("x-api-version").empty()) {
            ServiceLog::Warn("Refused a sign-in without x-api-version");
            Json(r, 406, json{{"error", "unsupported_version"}});
            return;
        }
        const auto creds = BasicCredentials(req.Header("authorization"));
        if (!creds) {
            ServiceLog::Warn("Refused a sign-in without Basic credentials");
            Json(r, 401, json{{"error", "unauthorized"}});
            return;
        }
        const auto result = state.SignIn(creds->first, creds->second);
        switch (result.outcome) {
        case ServiceState::SignInOutcome::Ok:
            // No Max-Age is given, so the client drops the cookie when its own session ends. The
            // path must stay the same as in the sign-out route, or clearing would miss this
            // cookie.
            r.SetCookie(std::string(CookieName) + "=" + result.cookie + "; Path=/; HttpOnly; SameSite=Strict");
            Json(r, 200, result.reply);
            ServiceLog::Info("Signed in: " + result.username);
            break;
        // A lock has its own status, so the client can tell "wait" from "wrong password".
        case ServiceState::SignInOutcome::Locked:
            Json(r, 429, json{{"error", "too_many_attempts"}});
            ServiceLog::Warn("Refused a sign-in of " + result.username + ": too many wrong passwords, locked for a minute");
            break;
        // Neither the reply nor the log says which of the two was wrong.
        case ServiceState::SignInOutcome::BadCredentials:
            Json(r, 401, json{{"error", "unauthorized"}});
            ServiceLog::Warn("Refused a sign-in: wrong user name or password");
            break;
        }
    });
    api.Route("DELETE", "/api/client/auth", [&state = *m_state](const HttpRequest& req, HttpReply& r) {
        const std::string cookie = CookieOf(req);
        // Asked before SignOut, because afterwards the cookie is no longer valid and the status
        // could not tell a real sign-out from a stale one.
        const bool known = state.CookieValid(cookie);
        state.SignOut(cookie);
        // Max-Age=0 makes the client delete its cookie. It is sent even with the 401, so a stale
        // cookie goes away too.
        r.SetCookie(std::string(CookieName) + "=; Path=/; HttpOnly; Max-Age=0");
        Json(r, known ? 200 : 401, json::object());
        if (known) ServiceLog::Info("Signed out");
    });
    api.Route("POST", "/api/client/ping", [signedIn](const HttpRequest& req, HttpReply& r) {
        if (signedIn(req, r)) Json(r, 200, json::object());
    });

    api.Route("POST", "/api/account/register", [&state = *m_state](const HttpRequest& req, HttpReply& r) {
        const auto body = JsonBody(req);
        if (!body) {
            ServiceLog::Warn("Refused a registration: the body is not a JSON object");
            Json(r, 400, json{{"success", false}, {"message", "Yêu cầu không hợp lệ."}});
            return;
        }
        const auto outcome = state.Register(*body);
        Json(r, outcome.status, outcome.body);
        const bool ok = outcome.body.value("success", false);
        // The name is only for the log. A body without a usable username is still passed to
        // Register, and shows here as "?".
        const std::string who = JsonText(*body, "username").value_or("?");
        if (ok) ServiceLog::Info("Registered account " + who);
        else ServiceLog::Warn("Refused the registration of " + who + ": " + outcome.body.value("message", ""));
    });
    api.Route("POST", "/api/account/forgot", [&state = *m_state](const HttpRequest& req, HttpReply& r) {
        const auto body = JsonBody(req);
        // A malformed body and a missing address both end as nullopt and share the 400 below.
        const auto emailText = body ? JsonText(*body, "email") : std::nullopt;
        if (!emailText) {
            ServiceLog::Warn("Refused a password reset: no e-mail address in the body");
            Json(r, 400, json{{"success", false}, {"message", "Yêu cầu không hợp lệ."}});
            return;
        }
        const std::string email = *emailText;
        if (const auto user = state.AccountNameByEmail(email)) {
            // There is no mail server here: the mail is the log line.
            ServiceLog::Info("[MAIL] To: " + email + " | Subject: Đặt lại mật khẩu HalvoraDesk | Xin chào " + *user
                             + ", mã đặt lại mật khẩu của bạn là " + PasswordHash::RandomHex(3)
                             + " (hiệu lực 15 phút). Nếu bạn không yêu cầu, hãy bỏ qua thư này.");
        } else {
            ServiceLog::Info("Password reset asked for an address without an account; no mail sent");
        }
        // The same answer either way: the reply does not tell which addresses have accounts.
        Json(r, 200, json{{"success", true}, {"message", "Nếu e-mail đã được đăng ký, hướng dẫn đặt lại mật khẩu đã được gửi tới hộp thư của bạn."}});
    });

    api.Route("GET", "/api/client/rental", [&state = *m_state, signedIn](const HttpRequest& req, HttpReply& r) {
        const int32_t account = signedIn(req, r);
        if (!account) return;
        // Starts as an array so that an empty catalog is sent as [] and not as null.
        json types = json::array();
        for (const auto& t : Catalog::MachineTypes()) types.push_back(Catalog::TypeJson(t));
        Json(r, 200, json{{"premium", state.Premium(account)}, {"types", types}, {"subscription", nullptr}});
    });
    api.Route("GET", "/api/client/session", [&state = *m_state, signedIn](const HttpRequest& req, HttpReply& r) {
        const int32_t account = signedIn(req, r);
        if (!account) return;
        const json s = state.SessionJson(account, req.Query("conn") == "1");
        // Json would write the text "null" here, so this branch fills in the reply by hand and
        // leaves the body untouched.
        if (s.is_null()) {
            // No session: an empty body.
            r.status = 200;
            r.AddHeader("Content-Type", "application/json; charset=utf-8");
            return;
        }
        Json(r, 200, s);
    });
    api.Route("GET", "/api/client/topup", [&state = *m_state, signedIn](const HttpRequest& req, HttpReply& r) {
        const int32_t account = signedIn(req, r);
        if (account) Json(r, 200, Catalog::TopUp(state.PaymentRef(account), ServiceState::NowMs()));
    });
    // The public routes and the images below do not call signedIn, so they can be read before a
    // sign-in.
    api.Route("GET", "/api/public/game-list", [](const HttpRequest&, HttpReply& r) { Json(r, 200, Catalog::Games()); });
    api.Route("GET", "/api/public/host-gateways", [](const HttpRequest&, HttpReply& r) { Json(r, 200, Catalog::HostGateways()); });
    api.Route("GET", "/api/public/notifications", [this](const HttpRequest&, HttpReply& r) {
        Json(r, 200, Catalog::Notifications(ApiUrl(), ServiceState::NowMs()));
    });
    // Each handler copies its own id. A reference to the loop variable would dangle by the time a
    // request arrives.
    for (int id = 1; id <= 3; ++id)
        api.Route("GET", "/static/notice-" + std::to_string(id) + ".svg", [id](const HttpRequest&, HttpReply& r) {
            r.AddHeader("Content-Type", "image/svg+xml");
            r.AddHeader("Cache-Control", "max-age=3600");
            r.body = Catalog::NotificationImage(id);
        });

    api.Route("POST", "/api/client/queue/join", [&state = *m_state, signedIn, reply](const HttpRequest& req, HttpReply& r) {
        const int32_t account = signedIn(req, r);
        if (!account) return;
        const auto body = JsonBody(req);
        if (!body) {
            ServiceLog::Warn("Refused a queue join: the body is not a JSON object");
            Json(r, 400, json{{"error", "invalid_operation"}});
            return;
        }
        const auto outcome = state.Join(account, *body);
        reply(r, outcome);
        // A token in the body marks a successful join, so the log line depends on that and not on
        // the status.
        if (outcome.body.contains("token")) ServiceLog::Info("Account " + std::to_string(account) + " joined the queue");
        else ServiceLog::Warn("Refused a queue join of account " + std::to_string(account) + ": " + outcome.body.value("error", ""));
    });
    // The token is the last path segment.
    api.RoutePrefix("POST", "/api/client/queue/poll/", [&state = *m_state, signedIn, reply](const HttpRequest& req, HttpReply& r) {
        const int32_t account = signedIn(req, r);
        if (!account) return;
        // The literal must equal the route's prefix: "/api/client/queue/poll/abc" gives "abc". The
        // account goes along with the token, so Poll can match the two.
        const auto outcome = state.Poll(account, LastSegment(req.path, "/api/client/queue/poll/"));
        if (outcome.status != 200) ServiceLog::Warn("Refused a queue poll of account " + std::to_string(account) + ": unknown token");
        reply(r, outcome);
    });
    api.RoutePrefix("POST", "/api/client/queue/cancel/", [&state = *m_state, signedIn, reply](const HttpRequest& req, HttpReply& r) {
        const int32_t account = signedIn(req, r);
        if (!account) return;
        const auto outcome = state.Cancel(account, LastSegment(req.path, "/api/client/queue/cancel/"));
        if (outcome.status != 200) ServiceLog::Warn("Refused a queue cancel of account " + std::to_string(account));
        else ServiceLog::Info("Account " + std::to_string(account) + " left the queue");
        reply(r, outcome);
    });

    // Wraps a session action with the sign-in check, the refusal log and the reply, so run only
    // has to return an Outcome. The outer lambda captures by reference and is used only inside
    // InstallApi; the handler copies what it needs. path is kept as a bare pointer, so it must be
    // a string literal.
    auto action = [&](const char* path, auto run) {
        api.Route("POST", path, [&state = *m_state, signedIn, reply, run, path](const HttpRequest& req, HttpReply& r) {
            const int32_t account = signedIn(req, r);
            if (!account) return;
            const ServiceState::Outcome outcome = run(state, account, req);
            if (outcome.status != 200)
                ServiceLog::Warn(std::string("Refused ") + path + " of account " + std::to_string(account) + ": "
                                 + outcome.body.value("error", "error"));
            reply(r, outcome);
        });
    };
    action("/api/client/session/close", [](ServiceState& s, int32_t a, const HttpRequest&) { return s.Close(a); });
    action("/api/client/session/remove", [](ServiceState& s, int32_t a, const HttpRequest&) { return s.Remove(a); });
    action("/api/client/session/reboot", [](ServiceState& s, int32_t a, const HttpRequest&) { return s.Reboot(a); });
    action("/api/client/session/config", [](ServiceState& s, int32_t a, const HttpRequest& req) {
        const auto body = JsonBody(req);
        // A bad body becomes an ordinary Outcome, so the wrapper logs and answers it like any
        // other refusal.
        return body ? s.Config(a, *body) : ServiceState::Outcome{400, json{{"error", "invalid_operation"}}};
    });

    // The handler only prepares the stream. The function stored in r.stream then delivers it piece
    // by piece: the first call sends the backlog and the balance, later calls wait for new events,
    // and a false result ends it.
    api.Route("GET", "/api/client/sse", [this, &state = *m_state, signedIn](const HttpRequest& req, HttpReply& r) {
        const int32_t account = signedIn(req, r);
        if (!account) return;
        const std::string cookie = CookieOf(req);
        // The default starting point is where the events stood for this cookie, so what happened
        // between the sign-in and the opening of the stream is not lost.
        uint64_t cursor = state.CookieEventStart(cookie);
        // A stream that reconnects gets what it missed, if it is still kept.
        const std::string last = req.Header("Last-Event-ID");
        // Digits only and at most 18 of them always fit into uint64_t, so stoull cannot throw on a
        // header the client made up.
        if (!last.empty() && last.find_first_not_of("0123456789") == std::string::npos && last.size() < 19) {
            const uint64_t id = std::stoull(last);
            // An id above the newest one, for instance kept from before a restart, is ignored.
            // With 12 as the last id, a header of 500 would otherwise put the cursor ahead of the
            // coming events and hide them.
            if (id <= m_events.LastId()) cursor = id;
        }
        r.AddHeader("Content-Type", "text/event-stream; charset=utf-8");
        r.AddHeader("Cache-Control", "no-cache");
        // Held through shared_ptr so that copies of the stream function share one flag and one
        // time.
        auto first = std::make_shared<bool>(true);
        auto lastSent = std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now());
        // mutable lets the captured cursor move on between calls. Returning true with an empty
        // piece means there is nothing to send yet, but the stream stays open.
        r.stream = [this, &state = *m_state, account, cookie, cursor, first, lastSent](std::string& piece) mutable {
            // Checked on every call, so a sign-out or a stopping service ends the stream at the
            // next call.
            if (m_stopping || !state.CookieValid(cookie)) return false;
            Loopback::SseStream out;
            if (*first) {
                // What came since the sign-in (or the last event seen), then
                // the balance as it is now.
                *first = false;
                // Tells the client to wait 3000 milliseconds before it reconnects.
                out.Retry("3000").Comment(" connected");
                // A zero wait takes only the events already there, so the opening reply is not
                // held up.
                for (const auto& e : m_events.WaitAfter(account, cursor, std::chrono::milliseconds(0))) {
                    out.Event(e.type, e.data, std::to_string(e.id));
                    cursor = e.id;
                }
                // Sent without an id, so the client's last event id stays that of a stored event
                // and a reconnect resumes from the right place.
                out.Event("balance", json{{"amount", state.Balance(account)}}.dump());
                piece = out.Text();
                *lastSent = std::chrono::steady_clock::now();
                return true;
            }
            // The wait paces the calls, so an idle stream does not spin, and its 200 milliseconds
            // bound how long a stop or a sign-out goes unnoticed here.
            for (const auto& e : m_events.WaitAfter(account, cursor, std::chrono::milliseconds(200))) {
                out.Event(e.type, e.data, std::to_string(e.id));
                // Without this step the next call would send the same events again.
                cursor = e.id;
            }
            const auto now = std::chrono::steady_clock::now();
            // Only a stream with nothing else to send gets the comment, on the first call 15
            // seconds or more after the last output. The steady clock keeps this right when the
            // system time is changed.
            if (out.Text().empty() && now - *lastSent >= KeepAliveComment) out.Comment(" keep-alive");
            // Any output restarts the silence, the keep-alive comment included, so comments too
            // stay at least 15 seconds apart.
            if (!out.Text().empty()) *lastSent = now;
            piece = out.Text();
            return true;
        };
        ServiceLog::Info("Event stream opened for account " + std::to_string(account));
    });
}

} // namespace HDS::LocalService
