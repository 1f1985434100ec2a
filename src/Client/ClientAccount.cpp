// Account registration and password reset, before anybody is signed in.

#include "Client/Client.h"

#include "Client/ClientJsonContext.h"
#include "Net/Http/HttpError.h"
#include "Json/JsonObjectReader.h"
#include "Json/JsonWriter.h"

namespace HDS::Client {

// Sends the registration and password-reset requests and turns each outcome into a
// RegistrationResult with text for the user. RegisterAccount and ForgotPassword serialize their
// payload through the ToJson overloads, then hand path, body and a fallback message to
// AccountRequest, which sends them and reads the answer through FromJson. Each request first
// replaces the shared API connection, which stops pinging and polling and clears access, so a call
// while signed in ends that sign-in locally.
QCoro::Task<Client::RegistrationResult> Client::AccountRequest(QByteArray path, std::string body, QString nullMessage)
{
    try {
        // Throws when the server address is unusable; inside the try, that too becomes a failed
        // result.
        RenewHttpClient();
        Request request;
        request.path = std::move(path);
        request.json = std::move(body);
        request.timeout = GetDurations().accountRequest;
        const Http::HttpResponse reply = co_await Exchange(std::move(request));
        // The service answers with the same record whatever the status.
        const QByteArray text = Utf8Body(reply);
        // Reading into an optional lets a JSON null come back empty, and the caller's nullMessage
        // is then shown. A body that is not readable JSON throws instead and ends in the general
        // error text.
        const auto answer = ClientJsonContext::Default().Read<std::optional<AccountRegistrationResponse>>(
            std::string_view(text.constData(), text.size()));
        if (!answer) co_return RegistrationResult{false, nullMessage};
        co_return RegistrationResult{answer->success, answer->message};
    } catch (const Http::HttpError& e) {
        if (e.IsCancellation())
            co_return RegistrationResult{false, QStringLiteral("Không thể kết nối hoặc máy chủ không phản hồi.")};
        co_return RegistrationResult{false, QStringLiteral("Lỗi không xác định.")};
    } catch (...) {
        co_return RegistrationResult{false, QStringLiteral("Lỗi không xác định.")};
    }
}

QCoro::Task<Client::RegistrationResult> Client::RegisterAccount(QString username, QString password, QString repassword,
                                                                QString email, QString phone)
{
    // Serialization finishes before the task is created, so the coroutine owns its body string and
    // never refers to this local payload.
    const RegisterAccountPayload payload{std::move(username), std::move(password), std::move(repassword),
                                         std::move(email), std::move(phone)};
    return AccountRequest("/api/account/register", ClientJsonContext::Default().Write(payload),
                          QStringLiteral("Đăng ký thất bại, lỗi không xác định."));
}

QCoro::Task<Client::RegistrationResult> Client::ForgotPassword(QString email)
{
    return AccountRequest("/api/account/forgot", ClientJsonContext::Default().Write(ForgotPasswordPayload{std::move(email)}),
                          QStringLiteral("Yêu cầu thất bại, lỗi không xác định."));
}

void ToJson(JsonWriter& w, const Client::RegisterAccountPayload& v)
{
    w.BeginObject();
    // These strings are the field names on the wire: renaming a struct member must leave them
    // unchanged.
    w.Name("username");
    w.Text(v.username);
    w.Name("password");
    w.Text(v.password);
    w.Name("repassword");
    w.Text(v.repassword);
    w.Name("email");
    w.Text(v.email);
    w.Name("phone");
    w.Text(v.phone);
    w.EndObject();
}

void ToJson(JsonWriter& w, const Client::ForgotPasswordPayload& v)
{
    w.BeginObject();
    w.Name("email");
    w.Text(v.email);
    w.EndObject();
}

void FromJson(const Json& j, Client::AccountRegistrationResponse& out)
{
    JsonObjectReader r(j, "AccountRegistrationResponse");
    out = Client::AccountRegistrationResponse{r.Bool("success"), r.Text("message")};
}

} // namespace HDS::Client
