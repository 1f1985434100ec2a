// The data reads: rental offer, session, notifications, games, gateways and
// top-up information.

#include "Client/Client.h"

#include "Client/ClientJsonContext.h"
#include "Net/Http/HttpError.h"
#include "Json/JsonObjectReader.h"

#include <QStringDecoder>

namespace HDS::Client {

namespace {

// The charset parameter of the reply's Content-Type, lower case; empty when
// there is none.
QByteArray DeclaredCharset(const Http::HttpResponse& reply)
{
    // A missing header becomes an empty array, which matches no parameter below and so yields an
    // empty charset.
    const QByteArray type = reply.headers.Value("Content-Type").value_or(QByteArray());
    for (QByteArray part : type.split(';')) {
        part = part.trimmed();
        // Lower-casing serves the comparison only; the value is cut from the original part. For
        // `application/json; Charset="UTF-8"` the second part matches, mid(8) skips `charset=`,
        // the quotes are stripped and the result is `utf-8`.
        if (part.toLower().startsWith("charset=")) {
            QByteArray name = part.mid(8).trimmed();
            // The size test keeps a lone quote, which both starts and ends with one, from being
            // taken for a pair.
            if (name.size() >= 2 && name.startsWith('"') && name.endsWith('"')) name = name.mid(1, name.size() - 2);
            return name.toLower();
        }
    }
    return {};
}

bool IsUtf8(const QByteArray& charset) { return charset.isEmpty() || charset == "utf-8" || charset == "utf8"; }

template <class H>
ReadResult<H> FailureOf(const Http::HttpError& e, const Http::CancelToken& cancel)
{
    using K = Http::HttpError::Kind;
    // The token is checked before the error kind, so a read the caller has cancelled reports
    // Cancelled whichever error surfaced first. ClientDisposed counts the same: sign-out or a
    // renewed connection ended the read, not a network fault.
    if (cancel.IsCancelled() || e.GetKind() == K::Cancelled || e.GetKind() == K::ClientDisposed)
        return ReadResult<H>::Failure(ReadFailure::Cancelled, QString::fromStdString(e.what()));
    // A body past the JSON limit is a body the read cannot use.
    if (e.GetKind() == K::TooLarge) return ReadResult<H>::Failure(ReadFailure::Body, QString::fromStdString(e.what()));
    if (e.GetKind() == K::TimedOut) return ReadResult<H>::Failure(ReadFailure::TimedOut, QString::fromStdString(e.what()));
    return ReadResult<H>::Failure(ReadFailure::Transport, QString::fromStdString(e.what()));
}

} // namespace

// A charset the decoder does not know falls back to UTF-8, where invalid bytes turn into
// replacement characters rather than an error.
QString Client::BodyText(const Http::HttpResponse& reply)
{
    const QByteArray charset = DeclaredCharset(reply);
    if (!IsUtf8(charset)) {
        QStringDecoder decoder(charset.constData());
        if (decoder.isValid()) return decoder.decode(reply.body);
    }
    return QString::fromUtf8(reply.body);
}

// UTF-8 bodies pass through byte for byte; others are decoded to a QString and encoded again,
// since the JSON reader is given UTF-8.
QByteArray Client::Utf8Body(const Http::HttpResponse& reply)
{
    return IsUtf8(DeclaredCharset(reply)) ? reply.body : BodyText(reply).toUtf8();
}

// H must be testable as empty, like std::optional or std::shared_ptr, because a JSON null is
// recognized by `!value`. The listed failures come back as a ReadResult, so callers need not catch
// them.
template <class H>
QCoro::Task<ReadResult<H>> Client::ReadJson(QByteArray path, Http::CancelToken cancel)
{
    try {
        Request request;
        request.method = "GET";
        request.path = std::move(path);
        // Copied, not moved: the HttpError handler still needs the token to tell a cancelled read
        // from a failed one.
        request.cancel = cancel;
        const Http::HttpResponse reply = co_await Exchange(std::move(request));
        // Unlike the account requests, a reply without a success status is not parsed; only its
        // number is kept as detail.
        if (!reply.IsSuccess())
            co_return ReadResult<H>::Failure(ReadFailure::Status, QStringLiteral("Status %1").arg(reply.status));
        const QByteArray body = Utf8Body(reply);
        // An empty body is no valid JSON text and would fail in the reader, so it is reported as
        // Nothing, the same as a JSON null.
        if (body.isEmpty()) co_return ReadResult<H>::Nothing();
        H value = ClientJsonContext::Default().Read<H>(std::string_view(body.constData(), body.size()));
        if (!value) co_return ReadResult<H>::Nothing();
        co_return ReadResult<H>::Of(std::move(value));
    } catch (const NoApiConnection& e) {
        co_return ReadResult<H>::Failure(ReadFailure::NoClient, QString::fromUtf8(e.what()));
    } catch (const Http::HttpError& e) {
        co_return FailureOf<H>(e, cancel);
    } catch (const std::exception& e) {
        // Chiefly a body that does not parse or does not fit H.
        co_return ReadResult<H>::Failure(ReadFailure::Body, QString::fromUtf8(e.what()));
    }
}

QCoro::Task<ReadResult<std::optional<Client::RentalResponse>>> Client::GetRental()
{
    return ReadJson<std::optional<RentalResponse>>("/api/client/rental", {});
}

QCoro::Task<ReadResult<std::shared_ptr<Models::Session>>> Client::GetSession(bool withConnection, Http::CancelToken cancel)
{
    return ReadJson<std::shared_ptr<Models::Session>>(withConnection ? "/api/client/session?conn=1" : "/api/client/session",
                                                      std::move(cancel));
}

QCoro::Task<ReadResult<std::optional<Models::NotificationList>>> Client::GetNotifications()
{
    return ReadJson<std::optional<Models::NotificationList>>("/api/public/notifications", {});
}

QCoro::Task<ReadResult<std::optional<Models::GameEntryList>>> Client::GetGameList(Http::CancelToken cancel)
{
    return ReadJson<std::optional<Models::GameEntryList>>("/api/public/game-list", std::move(cancel));
}

// Strips the optional that ReadJson needs to detect null, so callers get the plain list.
QCoro::Task<ReadResult<Models::HostGatewayList>> Client::GetHostGateways()
{
    auto read = co_await ReadJson<std::optional<Models::HostGatewayList>>("/api/public/host-gateways", {});
    switch (read.GetOutcome()) {
    case ReadResult<std::optional<Models::HostGatewayList>>::Outcome::Value:
        // The dereference needs no check: ReadJson returns a value only after testing that the
        // optional is filled.
        co_return ReadResult<Models::HostGatewayList>::Of(*std::move(read).Get());
    case ReadResult<std::optional<Models::HostGatewayList>>::Outcome::Empty:
        co_return ReadResult<Models::HostGatewayList>::Nothing();
    default: co_return ReadResult<Models::HostGatewayList>::Failure(read.Failure(), read.Detail());
    }
}

QCoro::Task<ReadResult<std::shared_ptr<Models::TopupInfo>>> Client::GetTopUpInfo()
{
    return ReadJson<std::shared_ptr<Models::TopupInfo>>("/api/client/topup", {});
}

// ---- JSON of the rental offer

void FromJson(const Json& j, Client::RentalResponse::Subscription& out)
{
    JsonObjectReader r(j, "Subscription");
    // Filled by position: the order here must follow the member order of Subscription, or
    // neighbouring numbers of the same type would swap unnoticed.
    out = Client::RentalResponse::Subscription{
        r.Text("name"),
        r.Get<std::optional<Models::MachineTypeList>>("types"),
        r.Int64("expiresIn"),
        r.Int64("sessionQuota"),
        r.Int64("sessionUsage"),
        r.Int32("sessionTimeout"),
        r.Int32("sessionPerDay"),
        r.Int32("sessionToday"),
    };
}

void FromJson(const Json& j, Client::RentalResponse& out)
{
    JsonObjectReader r(j, "RentalResponse");
    // Built aside and moved at the end, so an exception midway leaves `out` as it was.
    Client::RentalResponse v;
    // An absent premium keeps its default; the path is passed along for the nested reader.
    if (const Json* premium = r.Find("premium")) v.premium = Models::ReadPremium(*premium, r.Path("premium"));
    v.types = r.Get<std::optional<Models::MachineTypeList>>("types");
    v.subscription = r.Get<std::optional<Client::RentalResponse::Subscription>>("subscription");
    out = std::move(v);
}

} // namespace HDS::Client
