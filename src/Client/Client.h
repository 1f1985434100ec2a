#pragma once
// The process-wide client of the service's HTTP API. It has no instances: one
// API connection (an HTTP client with its own cookie jar, where the service
// session lives) is made by sign-in, registration and password reset, and
// dropped by sign-out. The access expiry is kept alive by a ping and tested by
// CheckAccess; the event stream runs while signed in.
//
// Threads: every operation is called on the UI thread and continues there; the
// exchanges run on the HTTP layer's event-loop transfers, so nothing blocks the
// UI thread. No operation lets a failure reach its caller, and none of them
// writes to the log (the event stream logs with the prefix "[SSE]").

#include "Net/Http/CancelToken.h"
#include "Net/Http/HttpHeaders.h"
#include "Net/Http/HttpResponse.h"
#include "Json/ApiJson.h"
#include "Client/ReadResult.h"
#include "Models/Account.h"
#include "Models/GameEntry.h"
#include "Models/HostGateway.h"
#include "Models/MachineType.h"
#include "Models/Notification.h"
#include "Models/Session.h"
#include "Models/TopupInfo.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace HDS::Client {

class JsonWriter;
class SseClient;

namespace Http {
class HttpClient;
}

class Client {
public:
    using Premium = Models::Account::Premium;
    using SteadyClock = std::chrono::steady_clock;
    using Clock = std::function<SteadyClock::time_point()>;

    static constexpr const char* ApiVersion = "2.0.50";

    // Every duration of the service client. Tests install scaled copies.
    struct Durations {
        std::chrono::milliseconds signIn{10'000};
        std::chrono::milliseconds signOut{2'000};
        std::chrono::milliseconds ping{2'000};
        std::chrono::milliseconds pingFirst{5'000};
        std::chrono::milliseconds pingPeriod{10'000};
        std::chrono::milliseconds expiryAfterSignIn{30'000};
        std::chrono::milliseconds expiryAfterPing{29'000};
        std::chrono::milliseconds accessMargin{3'000};
        std::chrono::milliseconds closeSession{5'000};
        std::chrono::milliseconds sessionAction{3'000}; // remove, reboot, keep-alive
        std::chrono::milliseconds accountRequest{5'000}; // registration, password reset
        std::chrono::milliseconds sseInitialRetry{3'000};
        std::chrono::milliseconds sseMaxRetry{5'000};
        // The wait for the event stream's reply headers (the API connection's
        // overall limit), and the longest silence of its body.
        std::chrono::milliseconds sseHeaders{100'000};
        std::chrono::milliseconds sseIdle{120'000};
        // The API connection's overall limit of one request (the data reads
        // and the queue calls have no shorter one of their own).
        std::chrono::milliseconds apiTransfer{100'000};
    };
    static const Durations& GetDurations();
    static void SetDurationsForTesting(const Durations& durations);
    // The monotonic clock of the access expiry; empty restores the real one.
    static void SetClockForTesting(Clock clock);

    // ---- records of the API (value records; the program only reads or writes them)

    struct AuthResponse {
        std::shared_ptr<Models::Account> account;
        bool inSession = false;
        bool operator==(const AuthResponse&) const = default;
    };

    struct RentalResponse {
        struct Subscription {
            QString name;
            std::optional<Models::MachineTypeList> types;
            int64_t expiresIn = 0;
            int64_t sessionQuota = 0;
            int64_t sessionUsage = 0;
            int32_t sessionTimeout = 0;
            int32_t sessionPerDay = 0;
            int32_t sessionToday = 0;
            bool operator==(const Subscription&) const = default;
        };
        Premium premium = Premium::None;
        std::optional<Models::MachineTypeList> types;
        std::optional<Subscription> subscription;
        bool operator==(const RentalResponse&) const = default;
    };

    struct JoinQueuePayload {
        int32_t type = 0;
        bool subscription = false;
        bool operator==(const JoinQueuePayload&) const = default;
    };
    struct JoinQueueResponse {
        QString token;
        QString error;
        std::optional<int32_t> minBalance;
        bool operator==(const JoinQueueResponse&) const = default;
    };
    struct PollQueueResponse {
        QString status;
        QString error;
        std::shared_ptr<Models::Session> session;
        std::optional<int32_t> waiters;
        std::optional<int32_t> position;
        bool operator==(const PollQueueResponse&) const = default;
    };

    struct SessionConfig {
        bool keepAlive = false;
        bool operator==(const SessionConfig&) const = default;
    };

    // A null text is written as JSON null.
    struct RegisterAccountPayload {
        QString username;
        QString password;
        QString repassword;
        QString email;
        QString phone;
        bool operator==(const RegisterAccountPayload&) const = default;
    };
    struct ForgotPasswordPayload {
        QString email;
        bool operator==(const ForgotPasswordPayload&) const = default;
    };
    struct AccountRegistrationResponse {
        bool success = false;
        QString message; // null: the reply carried none
        bool operator==(const AccountRegistrationResponse&) const = default;
    };

    // Payloads of the event stream.
    struct BalanceMessage {
        double amount = 0;
        bool operator==(const BalanceMessage&) const = default;
    };
    struct BroadcastMessage {
        QString title;   // null when absent
        QString message; // null when absent
        bool operator==(const BroadcastMessage&) const = default;
    };

    // ---- results of the operations

    // Exactly one of the two is set on failure; on success the message is null
    // and the account is set.
    struct SignInResult {
        std::shared_ptr<Models::Account> account;
        QString message;
    };
    // Exactly one of the two is non-null.
    struct JoinResult {
        QString token;
        QString message;
        bool operator==(const JoinResult&) const = default;
    };
    struct PollResult {
        bool cancelled = false;
        QString error; // null: none
        std::shared_ptr<Models::Session> session;
        std::optional<int32_t> waiters;
        std::optional<int32_t> position;
    };
    struct RegistrationResult {
        bool success = false;
        QString message; // null only when the service's reply carried none
        bool operator==(const RegistrationResult&) const = default;
    };

    // ---- API connection, sign-in and access

    // config.ini's server, with "https://" put in front unless it already
    // begins with "https://" or "http://" (case-sensitive).
    static QString ServerUrl();
    // Replaces the API connection with a new one and an empty cookie jar.
    // Throws when ServerUrl is not an absolute http(s) address, or is plain
    // http to a host that is not loopback (credentials never travel in clear);
    // the old connection is gone either way.
    static void RenewHttpClient();
    // True while the access expiry lies more than the margin ahead; otherwise
    // posts the sign-out to the UI thread and returns false.
    static bool CheckAccess();
    static QCoro::Task<SignInResult> SignIn(QString user, QString password);
    static QCoro::Task<void> SignOut();
    static void StartPinging();
    static void StopPinging();
    static void PingTask();

    using BroadcastHandler = std::function<void(const BroadcastMessage&)>;
    // Any thread; lock-free. The handlers run on the UI thread.
    static uint64_t AddBroadcastReceived(BroadcastHandler handler);
    static void RemoveBroadcastReceived(uint64_t id);

    // ---- data reads

    static QCoro::Task<ReadResult<std::optional<RentalResponse>>> GetRental();
    static QCoro::Task<ReadResult<std::shared_ptr<Models::Session>>> GetSession(bool withConnection,
                                                                                Http::CancelToken cancel = {});
    static QCoro::Task<ReadResult<std::optional<Models::NotificationList>>> GetNotifications();
    static QCoro::Task<ReadResult<std::optional<Models::GameEntryList>>> GetGameList(Http::CancelToken cancel = {});
    // Get() is an empty list for every outcome but a value.
    static QCoro::Task<ReadResult<Models::HostGatewayList>> GetHostGateways();
    static QCoro::Task<ReadResult<std::shared_ptr<Models::TopupInfo>>> GetTopUpInfo();

    // ---- rental queue

    static QCoro::Task<JoinResult> JoinQueue(int32_t type, bool subscription, Http::CancelToken cancel = {});
    static QCoro::Task<PollResult> PollQueue(QString token, Http::CancelToken cancel = {});
    static QCoro::Task<bool> CancelQueue(QString token);
    // The token as one percent-encoded path segment; nothing for a token that
    // would change the path ("", "." or "..").
    static std::optional<QByteArray> TokenSegment(const QString& token);

    // ---- session actions (true exactly on status 200)

    static QCoro::Task<bool> CloseSession();
    static QCoro::Task<bool> RemoveSession();
    static QCoro::Task<bool> RebootSession();
    static QCoro::Task<bool> UpdateSessionConfig(bool keepAlive);

    // ---- registration and password reset

    static QCoro::Task<RegistrationResult> RegisterAccount(QString username, QString password, QString repassword,
                                                           QString email, QString phone);
    static QCoro::Task<RegistrationResult> ForgotPassword(QString email);

    // ---- event stream

    static void StartPolling();
    static void StopPolling();
    static SseClient* Sse();
    static void SSE_Opened();
    static void SSE_Closed();
    static void SSE_Error(const std::exception& e);
    static void SSE_MessageReceived(const QString& event, const QString& data);

    // ---- helpers shared by the operations

    // The type code of the exception being handled (call inside a catch
    // block): the two halves of its type's identity combined by exclusive or,
    // upper-case hexadecimal without leading zeros.
    static QString FailureTypeCode();
    // The current API client, or null.
    static std::shared_ptr<Http::HttpClient> ApiClient();
    // Hands a broadcast to every subscriber; called on the UI thread.
    static void RaiseBroadcastReceived(const BroadcastMessage& message);
    // The reply body as text, decoded by the character set it declares
    // (UTF-8 when it declares none or one that is not known).
    static QString BodyText(const Http::HttpResponse& reply);
    static bool HasAccessForTesting();

    // No API connection exists: before the first sign-in, registration or
    // reset, and after sign-out.
    class NoApiConnection : public std::runtime_error {
    public:
        NoApiConnection() : std::runtime_error("No API connection") {}
    };

private:
    struct Request {
        QByteArray method = "POST";
        QByteArray path; // percent-encoded, beginning with "/"; may carry a query
        std::optional<std::string> json;
        Http::HttpHeaders headers;
        std::chrono::milliseconds timeout{0};
        Http::CancelToken cancel;
    };
    // Sends one request on the current API client (NoApiClient when there is
    // none) and reads the whole reply. Throws what the HTTP layer throws.
    static QCoro::Task<Http::HttpResponse> Exchange(Request request);
    static QCoro::Task<Http::HttpResponse> ExchangeOn(std::shared_ptr<Http::HttpClient> client, QUrl base,
                                                      Request request);
    // GET of a JSON reply into H (an optional or a shared pointer).
    template <class H>
    static QCoro::Task<ReadResult<H>> ReadJson(QByteArray path, Http::CancelToken cancel);
    static QByteArray Utf8Body(const Http::HttpResponse& reply);
    static QCoro::Task<RegistrationResult> AccountRequest(QByteArray path, std::string body, QString nullMessage);
    static QCoro::Task<bool> SessionAction(QByteArray path, std::string body, std::chrono::milliseconds timeout);
    static void ResetAccess();
    static void SetExpiry(std::chrono::milliseconds fromNow);
    static SteadyClock::time_point Now();
};

// JSON forms of the records (through ClientJsonContext).
void FromJson(const Json& j, Client::AuthResponse& out);
void FromJson(const Json& j, Client::RentalResponse& out);
void FromJson(const Json& j, Client::RentalResponse::Subscription& out);
void FromJson(const Json& j, Client::JoinQueueResponse& out);
void FromJson(const Json& j, Client::PollQueueResponse& out);
void FromJson(const Json& j, Client::AccountRegistrationResponse& out);
void FromJson(const Json& j, Client::BalanceMessage& out);
void FromJson(const Json& j, Client::BroadcastMessage& out);
void ToJson(JsonWriter& w, const Client::JoinQueuePayload& v);
void ToJson(JsonWriter& w, const Client::SessionConfig& v);
void ToJson(JsonWriter& w, const Client::RegisterAccountPayload& v);
void ToJson(JsonWriter& w, const Client::ForgotPasswordPayload& v);

} // namespace HDS::Client
