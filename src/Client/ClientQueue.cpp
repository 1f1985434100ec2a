// The rental queue: join, poll and leave.

#include "Client/Client.h"

#include "Client/ClientJsonContext.h"
#include "Net/Http/HttpError.h"
#include "Json/JsonObjectReader.h"
#include "Json/JsonWriter.h"
#include "Core/L10N.h"

namespace HDS::Client {

namespace {

// Stands in when the service refuses a join for lack of balance but names no minimum.
constexpr int64_t DefaultMinBalance = 10000;

// A token that the path cannot carry as one segment.
class BadQueueToken : public std::invalid_argument {
public:
    // Thrown by PollQueue inside its own try block, so it ends there as the unknown error and does
    // not reach the caller.
    BadQueueToken() : std::invalid_argument("The queue token cannot be one path segment") {}
};

// Turns the service's error code into the text shown to the user. The balance code is handled
// apart from the table because its text carries an amount; a code found in neither place gets the
// general failure text at the end.
QString JoinErrorMessage(const QString& code, const std::optional<int32_t>& minBalance)
{
    // Codes are compared exactly, case included. They are plain ASCII, while the messages are
    // UTF-8 and must go through fromUtf8 to keep their accents.
    static const std::pair<const char*, const char*> table[] = {
        {"subscription_unavailable", "Gói đang ký hiện không khả dụng."},
        {"exceeded_session_limit", "Bạn đã sử dụng hết lượt thuê trong hôm nay của gói đăng ký."},
        {"exceeded_session_quota", "Bạn đã sử dụng hết thời gian thuê của gói đăng ký (cần tối thiểu 3 phút)."},
        {"inactive_subscription", "Gói đăng ký của bạn đã bị tạm dừng hoạt động."},
        {"invalid_operation", "Có gì đó sai sai ?!"},
        {"queue_unavailable", "Không thể tham gia hàng chờ này."},
        {"no_subscription", "Gói đăng ký của bạn đã hết hạn (cần tối thiểu 3 phút trước hạn)."},
        {"enqueue_failed", "Lỗi khi gia nhập hàng chờ."},
        {"access_denied", "Tài khoản của bạn tạm thời không thể thuê PC."},
        {"maintenance", "Máy chủ đang bảo trì, vui lòng theo dõi kênh Discord để nhận thông báo."},
        {"cancelled", "Hàng chờ đã bị hủy."},
        {"host_down", "Hệ thống máy chủ đang mất điện hoặc gặp sự cố mạng."},
        {"not_found", "Cấu hình yêu cầu không hợp lệ."},
    };
    if (code == QLatin1String("insuf_balance")) {
        // Only a missing minimum falls back to the default: 5000 is shown as 5000 and 0 as 0,
        // while no value gives 10000.
        const int64_t amount = minBalance ? static_cast<int64_t>(*minBalance) : DefaultMinBalance;
        return QStringLiteral("Bạn cần có tối thiểu ") + Utils::L10N::Balance(amount) + QStringLiteral(" đồng để thuê PC.");
    }
    for (const auto& [name, message] : table)
        if (code == QLatin1String(name)) return QString::fromUtf8(message);
    return QStringLiteral("Tham gia hàng chờ thất bại.");
}

// The code ends up in the text so that a user can quote it: "unknown" gives "(req-unknown)".
QString UnknownJoinFailure(const QString& code)
{
    return QStringLiteral("Đã xảy ra lỗi không xác định (req-%1).").arg(code);
}

const QString kUnknownError = QStringLiteral("Lỗi không xác định.");

// Sets the error alone and leaves the other fields at their defaults, so the result carries no
// session.
Client::PollResult PollError(QString error)
{
    Client::PollResult r;
    r.error = std::move(error);
    return r;
}

} // namespace

// Percent-encodes the token for use at the end of a path: "a/b?c" becomes "a%2Fb%3Fc". Dots are
// unreserved and would pass unescaped, so "." and ".." are refused here; otherwise ".." after
// "/api/client/queue/poll/" could resolve to "/api/client/queue/". An empty token would name no
// queue entry at all.
std::optional<QByteArray> Client::TokenSegment(const QString& token)
{
    if (token.isEmpty() || token == QLatin1String(".") || token == QLatin1String("..")) return std::nullopt;
    // Everything but the unreserved characters is escaped, "/" and "?"
    // included, so the token stays one segment of the path.
    return QUrl::toPercentEncoding(token);
}

// Gives either a queue token or an error text, one of them empty. Failures of the exchange or of
// the parsing are caught and turned into text too, so the caller has only the result to look at.
QCoro::Task<Client::JoinResult> Client::JoinQueue(int32_t type, bool subscription, Http::CancelToken cancel)
{
    try {
        Request request;
        request.path = "/api/client/queue/join";
        request.json = ClientJsonContext::Default().Write(JoinQueuePayload{type, subscription});
        // Copied, not moved: the catch block below still asks this token whether the caller
        // cancelled.
        request.cancel = cancel;
        const Http::HttpResponse reply = co_await Exchange(std::move(request));
        // Read takes only a view of the bytes, so they need a named variable that outlives the
        // call.
        const QByteArray body = Utf8Body(reply);
        const auto joined = ClientJsonContext::Default().Read<std::optional<JoinQueueResponse>>(
            std::string_view(body.constData(), body.size()));
        // A token wins over an error if a reply has both. A reply with neither, or with no record
        // at all, ends as "req-unknown".
        if (joined && !joined->token.isEmpty()) co_return JoinResult{joined->token, QString()};
        if (joined && !joined->error.isEmpty()) co_return JoinResult{QString(), JoinErrorMessage(joined->error, joined->minBalance)};
        co_return JoinResult{QString(), UnknownJoinFailure(QStringLiteral("unknown"))};
    } catch (const Http::HttpError& e) {
        // Only the caller's own cancellation is a cancellation; a time-out is
        // an error the user must see as one.
        if (cancel.IsCancelled() || e.GetKind() == Http::HttpError::Kind::Cancelled)
            co_return JoinResult{QString(), QStringLiteral("Yêu cầu thuê PC đã bị hủy.")};
        co_return JoinResult{QString(), UnknownJoinFailure(FailureTypeCode())};
    } catch (...) {
        co_return JoinResult{QString(), UnknownJoinFailure(FailureTypeCode())};
    }
}

// Asks once for the state of the queue entry; repeating is up to the caller. The checks run in a
// fixed order: an error text comes first, whatever the status says, then the three final statuses,
// and what remains means still waiting.
QCoro::Task<Client::PollResult> Client::PollQueue(QString token, Http::CancelToken cancel)
{
    try {
        const auto segment = TokenSegment(token);
        if (!segment) throw BadQueueToken();
        Request request;
        request.path = "/api/client/queue/poll/" + *segment;
        request.cancel = cancel;
        const Http::HttpResponse reply = co_await Exchange(std::move(request));
        const QByteArray body = Utf8Body(reply);
        const auto polled = ClientJsonContext::Default().Read<std::optional<PollQueueResponse>>(
            std::string_view(body.constData(), body.size()));
        if (!polled) co_return PollError(kUnknownError);
        if (!polled->error.isEmpty()) co_return PollError(polled->error);
        if (polled->status == QLatin1String("cancelled")) {
            PollResult r;
            r.cancelled = true;
            co_return r;
        }
        if (polled->status == QLatin1String("failed"))
            co_return PollError(QStringLiteral("Lỗi không thể khởi tạo phiên kết nối."));
        if (polled->status == QLatin1String("completed")) {
            // Completed without a session would leave the caller polling
            // forever: it is an error.
            if (!polled->session) co_return PollError(kUnknownError);
            PollResult r;
            r.session = polled->session;
            r.waiters = 0;
            r.position = 0;
            co_return r;
        }
        // Any other status, even an empty one, counts as waiting. The counts are passed on as they
        // came and may be absent.
        PollResult r;
        r.waiters = polled->waiters;
        r.position = polled->position;
        co_return r;
    } catch (const Http::HttpError& e) {
        // Same rule as in JoinQueue, but a cancellation is reported by the flag and without an
        // error text.
        if (cancel.IsCancelled() || e.GetKind() == Http::HttpError::Kind::Cancelled) {
            PollResult r;
            r.cancelled = true;
            co_return r;
        }
        co_return PollError(kUnknownError);
    } catch (...) {
        co_return PollError(kUnknownError);
    }
}

// Leaves the queue and reports only whether that worked: a bad token, a failed exchange and a
// refusal all give false.
QCoro::Task<bool> Client::CancelQueue(QString token)
{
    try {
        const auto segment = TokenSegment(token);
        if (!segment) co_return false;
        Request request;
        request.path = "/api/client/queue/cancel/" + *segment;
        const Http::HttpResponse reply = co_await Exchange(std::move(request));
        const QString text = BodyText(reply);
        // The text is searched, not parsed, so the reply need not be JSON. A status of 200 with
        // {"error":"not_found"} still gives false, because the word appears in the body.
        co_return reply.IsSuccess() && !text.isEmpty() && !text.contains(QLatin1String("error"));
    } catch (...) {
        co_return false;
    }
}

// ---- JSON of the queue records

void ToJson(JsonWriter& w, const Client::JoinQueuePayload& v)
{
    // Each Name must come right before its value. Type 2 with a subscription gives
    // {"type":2,"subscription":true}.
    w.BeginObject();
    w.Name("type");
    w.Int(v.type);
    w.Name("subscription");
    w.Bool(v.subscription);
    w.EndObject();
}

void FromJson(const Json& j, Client::JoinQueueResponse& out)
{
    JsonObjectReader r(j, "JoinQueueResponse");
    // The values are matched to the fields by position, so their order here must follow the order
    // of the struct's fields.
    out = Client::JoinQueueResponse{r.Text("token"), r.Text("error"), r.OptInt32("minBalance")};
}

void FromJson(const Json& j, Client::PollQueueResponse& out)
{
    JsonObjectReader r(j, "PollQueueResponse");
    // Positional as well. PollQueue checks the session pointer for null before it accepts a
    // completed entry.
    out = Client::PollQueueResponse{r.Text("status"), r.Text("error"), r.Get<std::shared_ptr<Models::Session>>("session"),
                                    r.OptInt32("waiters"), r.OptInt32("position")};
}

} // namespace HDS::Client
