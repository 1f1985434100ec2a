// The API connection, sign-in, sign-out, the access ping and the access check.

#include "Client/Client.h"

#include "Core/AppConfig.h"
#include "Client/ClientJsonContext.h"
#include "Client/ClientReports.h"
#include "Net/DnsResolver.h"
#include "Net/Http/HttpClient.h"
#include "Net/Http/HttpError.h"
#include "Net/IpAddress.h"
#include "Json/JsonObjectReader.h"
#include "Core/MachineSpec.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <qcoro/qcorofuture.h>

#include <atomic>
#include <cxxabi.h>
#include <limits>
#include <typeinfo>
#include <utility>
#include <vector>

namespace HDS::Client {

namespace {

// The signed-in connection. Used on the UI thread only.
std::shared_ptr<Http::HttpClient> g_api;
QUrl g_base;
QTimer* g_pingTimer = nullptr;
// Ends the ping on the wire when pinging stops (sign-out): it must not wait
// on a client that is going away.
Http::CancelToken g_pingCancel = Http::CancelToken::Create();
// Bumped at every sign-out, so that a ping answered after it moves nothing.
uint64_t g_generation = 0;

// Nanoseconds of the monotonic clock; the smallest value refuses access.
std::atomic<int64_t> g_expires{std::numeric_limits<int64_t>::min()};

Client::Durations g_durations;
Client::Clock g_clock;

using HandlerList = std::vector<std::pair<uint64_t, Client::BroadcastHandler>>;
std::atomic<std::shared_ptr<const HandlerList>> g_broadcast{std::make_shared<const HandlerList>()};
std::atomic<uint64_t> g_nextHandlerId{1};

// A sign-in reply of status 200 that names no account.
class SignInWithoutAccount : public std::runtime_error {
public:
    SignInWithoutAccount() : std::runtime_error("Sign-in reply without an account") {}
};

bool IsLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    const std::optional<IpAddress> address = IpAddress::Parse(host);
    return address && address->IsLoopback();
}

constexpr std::chrono::seconds kTcpKeepAlive{30};

const QString kTimeoutMessage = QStringLiteral("Máy chủ không phản hồi hoặc không thể kết nối.");
const QString kConnectMessage = QStringLiteral("Lỗi không thể kết nối đến máy chủ.");

QString SignInStatusMessage(int status)
{
    switch (status) {
    case 302: return QStringLiteral("Tài khoản đang được sử dụng. Hãy thử lại sau 30s nếu app tự đóng hoặc crash.");
    case 401: return QStringLiteral("Tài khoản hoặc mật khẩu không chính xác.");
    case 406:
        return QStringLiteral("Phiên bản app đã lỗi thời hoặc không được hỗ trợ, vui lòng chạy lại app để cập nhật.");
    case 423: return QStringLiteral("Tài khoản của bạn đã bị khóa.");
    case 429: return QStringLiteral("Bạn đã đăng nhập sai quá nhiều lần, vui lòng thử lại sau.");
    default: return QStringLiteral("Đăng nhập thất bại, lỗi không xác định (%1).").arg(status);
    }
}

} // namespace

// ---- durations and clock

const Client::Durations& Client::GetDurations() { return g_durations; }
void Client::SetDurationsForTesting(const Durations& durations) { g_durations = durations; }
void Client::SetClockForTesting(Clock clock) { g_clock = std::move(clock); }

Client::SteadyClock::time_point Client::Now() { return g_clock ? g_clock() : SteadyClock::now(); }

void Client::SetExpiry(std::chrono::milliseconds fromNow)
{
    const auto at = Now() + fromNow;
    g_expires.store(std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count());
}

void Client::ResetAccess() { g_expires.store(std::numeric_limits<int64_t>::min()); }

bool Client::HasAccessForTesting()
{
    const auto limit = Now() + g_durations.accessMargin;
    return std::chrono::duration_cast<std::chrono::nanoseconds>(limit.time_since_epoch()).count() < g_expires.load();
}

// ---- the API connection

QString Client::ServerUrl()
{
    const QString server = AppConfig::Server();
    if (server.startsWith(QLatin1String("https://")) || server.startsWith(QLatin1String("http://"))) return server;
    return QStringLiteral("https://") + server;
}

std::shared_ptr<Http::HttpClient> Client::ApiClient() { return g_api; }

void Client::RenewHttpClient()
{
    // The new connection carries no service session: a ping or an event
    // stream of an earlier sign-in would only fail against it from now on,
    // and the access of that sign-in is gone with its cookies.
    StopPinging();
    StopPolling();
    ++g_generation;
    ResetAccess();
    // Dropping the client ends its pending requests (they fail as disposed)
    // and its pool and cookie jar with it.
    g_api.reset();
    g_base = QUrl();

    const QUrl base(ServerUrl(), QUrl::StrictMode);
    const QString scheme = base.scheme();
    if (!base.isValid() || base.isRelative() || base.host().isEmpty()
        || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        throw std::invalid_argument("The server address is not an absolute http(s) URL");
    if (scheme == QLatin1String("http") && !IsLoopbackHost(base.host()))
        throw Http::HttpError(Http::HttpError::Kind::Transport,
                              "Plain http is allowed only to a loopback host; the server must use https");

    Http::HttpClientOptions options;
    options.useProxy = false;
    options.cookieJar = std::make_shared<Http::CookieJar>();
    options.followRedirects = true;
    options.maxRedirects = Http::HttpClientOptions::DefaultMaxRedirects;
    options.transferLimit = g_durations.apiTransfer;
    options.maxConnectionsPerHost = 4;
    // The event stream stays open for the whole sign-in: a connection whose
    // peer vanished without a word must still end.
    options.tcpKeepAlive = kTcpKeepAlive;
    options.resolve = DnsResolver::ConnectStep();
    g_api = std::make_shared<Http::HttpClient>(std::move(options));
    g_base = base;
}

QCoro::Task<Http::HttpResponse> Client::Exchange(Request request)
{
    if (!g_api) throw NoApiConnection();
    return ExchangeOn(g_api, g_base, std::move(request));
}

QCoro::Task<Http::HttpResponse> Client::ExchangeOn(std::shared_ptr<Http::HttpClient> client, QUrl base, Request request)
{
    Http::HttpRequest r;
    r.method = request.method;
    r.url = base.resolved(QUrl::fromEncoded(request.path, QUrl::StrictMode));
    r.headers = std::move(request.headers);
    if (request.json) {
        r.body = QByteArray::fromStdString(*request.json);
        r.headers.Set("Content-Type", QByteArray(ClientJsonContext::ContentType.data(),
                                                 static_cast<qsizetype>(ClientJsonContext::ContentType.size())));
    }
    r.timeout = request.timeout;
    r.cancel = request.cancel;
    // No reply of the API is read past what its JSON may be: a bigger body
    // stops at the limit instead of being held whole first.
    r.maxBodyBytes = static_cast<qint64>(ApiJson::MaxTextBytes);
    // Only the task holds the client's pool from here on; dropping the client
    // (sign-out, renewal) still ends this exchange as disposed.
    auto task = client->Send(std::move(r));
    client.reset();
    co_return co_await std::move(task);
}

// ---- failure codes

QString Client::FailureTypeCode()
{
    const std::type_info* type = abi::__cxa_current_exception_type();
    const auto identity = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(type));
    const auto code = static_cast<uint32_t>(identity ^ (identity >> 32));
    return QString::number(code, 16).toUpper();
}

// ---- sign-in and sign-out

QCoro::Task<Client::SignInResult> Client::SignIn(QString user, QString password)
{
    Q_EMIT ClientReports::Instance()->SignInStarting();
    try {
        const auto started = SteadyClock::now();
        RenewHttpClient();
        // The graphics lookup started at start-up and runs off the UI thread,
        // bounded by its own time-out; the sign-in's limit covers any wait
        // for it that is left.
        co_await MachineSpec::GpuLookup();
        if (!g_api) throw NoApiConnection();
        const auto left = g_durations.signIn
                          - std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - started);
        if (left <= std::chrono::milliseconds(0)) co_return SignInResult{nullptr, kTimeoutMessage};

        Request request;
        request.path = "/api/client/auth";
        const QByteArray credentials = (user + QLatin1Char(':') + password).toUtf8();
        request.headers.Add("authorization", "Basic " + credentials.toBase64());
        request.headers.Add("x-api-version", ApiVersion);
        request.headers.Add("x-client-spec", MachineSpec::GetJsonSpecs().toUtf8());
        request.timeout = left;
        const Http::HttpResponse reply = co_await Exchange(std::move(request));

        if (reply.status == 200) {
            const auto auth = ClientJsonContext::Default().Read<std::optional<AuthResponse>>(reply.body.toStdString());
            if (!auth) throw JsonError("The sign-in reply is null");
            // A reply that names no account is no sign-in: nothing starts.
            if (!auth->account) throw SignInWithoutAccount();
            StartPolling();
            StartPinging();
            SetExpiry(g_durations.expiryAfterSignIn);
            co_return SignInResult{auth->account, QString()};
        }
        if (reply.status < 500) co_return SignInResult{nullptr, SignInStatusMessage(reply.status)};
        QString message = QStringLiteral("Máy chủ đang bảo trì.");
        if (reply.status == 503) {
            const QString text = BodyText(reply);
            if (!text.isEmpty()) message = text;
        }
        co_return SignInResult{nullptr, message};
    } catch (const Http::HttpError& e) {
        if (e.IsCancellation()) co_return SignInResult{nullptr, kTimeoutMessage};
        if (e.GetKind() == Http::HttpError::Kind::Transport) co_return SignInResult{nullptr, kConnectMessage};
        co_return SignInResult{nullptr, QStringLiteral("Đăng nhập thất bại, lỗi không xác định (auth-%1).")
                                            .arg(FailureTypeCode())};
    } catch (...) {
        co_return SignInResult{nullptr, QStringLiteral("Đăng nhập thất bại, lỗi không xác định (auth-%1).")
                                            .arg(FailureTypeCode())};
    }
}

QCoro::Task<void> Client::SignOut()
{
    StopPinging();
    StopPolling();
    ++g_generation;
    // Access ends with the sign-out, not when the old expiry runs out.
    ResetAccess();
    std::shared_ptr<Http::HttpClient> client = std::move(g_api);
    const QUrl base = g_base;
    g_api.reset();
    g_base = QUrl();
    if (!client) co_return;
    try {
        Request request;
        request.method = "DELETE";
        request.path = "/api/client/auth";
        request.timeout = g_durations.signOut;
        co_await ExchangeOn(client, base, std::move(request));
    } catch (...) {
        // The service forgets the session by itself; nothing to report.
    }
    client.reset();
}

// ---- ping

void Client::StartPinging()
{
    StopPinging();
    g_pingTimer = new QTimer();
    g_pingTimer->setInterval(g_durations.pingFirst);
    QObject::connect(g_pingTimer, &QTimer::timeout, g_pingTimer, [] {
        if (g_pingTimer->interval() != g_durations.pingPeriod.count()) g_pingTimer->setInterval(g_durations.pingPeriod);
        PingTask();
    });
    g_pingTimer->start();
}

void Client::StopPinging()
{
    std::exchange(g_pingCancel, Http::CancelToken::Create()).Cancel();
    if (!g_pingTimer) return;
    g_pingTimer->stop();
    delete g_pingTimer;
    g_pingTimer = nullptr;
}

void Client::PingTask()
{
    [](uint64_t generation) -> QCoro::Task<void> {
        try {
            Request request;
            request.path = "/api/client/ping";
            request.timeout = g_durations.ping;
            request.cancel = g_pingCancel;
            const Http::HttpResponse reply = co_await Exchange(std::move(request));
            if (reply.status == 200 && generation == g_generation) SetExpiry(g_durations.expiryAfterPing);
        } catch (...) {
            // A missed ping only lets the expiry run on.
        }
    }(g_generation);
}

// ---- access check

bool Client::CheckAccess()
{
    if (HasAccessForTesting()) return true;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [] { Q_EMIT ClientReports::Instance()->AccessExpired(); },
        Qt::QueuedConnection);
    return false;
}

// ---- broadcast subscribers

uint64_t Client::AddBroadcastReceived(BroadcastHandler handler)
{
    const uint64_t id = g_nextHandlerId.fetch_add(1);
    auto current = g_broadcast.load();
    for (;;) {
        auto next = std::make_shared<HandlerList>(*current);
        next->emplace_back(id, handler);
        if (g_broadcast.compare_exchange_weak(current, std::shared_ptr<const HandlerList>(std::move(next)))) return id;
    }
}

void Client::RemoveBroadcastReceived(uint64_t id)
{
    auto current = g_broadcast.load();
    for (;;) {
        auto next = std::make_shared<HandlerList>();
        for (const auto& entry : *current)
            if (entry.first != id) next->push_back(entry);
        if (g_broadcast.compare_exchange_weak(current, std::shared_ptr<const HandlerList>(std::move(next)))) return;
    }
}

void Client::RaiseBroadcastReceived(const BroadcastMessage& message)
{
    const auto handlers = g_broadcast.load();
    for (const auto& entry : *handlers) {
        try {
            entry.second(message);
        } catch (...) {
            // One screen's failure must not keep the message from the others
            // or escape into the event loop.
        }
    }
}

// ---- JSON of the sign-in reply

void FromJson(const Json& j, Client::AuthResponse& out)
{
    JsonObjectReader r(j, "AuthResponse");
    out = Client::AuthResponse{r.Get<std::shared_ptr<Models::Account>>("account"), r.Bool("inSession")};
}

} // namespace HDS::Client
