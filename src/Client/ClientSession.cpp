// Actions on the current rental session: close, remove, reboot, keep-alive.

#include "Client/Client.h"

#include "Client/ClientJsonContext.h"
#include "Json/JsonWriter.h"

namespace HDS::Client {

// Shared path of the four session actions. Path and body are taken by value because the coroutine
// outlives the caller's temporaries. Any exception becomes false.
QCoro::Task<bool> Client::SessionAction(QByteArray path, std::string body, std::chrono::milliseconds timeout)
{
    try {
        Request request;
        request.path = std::move(path);
        // An empty body means that no JSON is attached, as for close, remove and reboot.
        if (!body.empty()) request.json = std::move(body);
        request.timeout = timeout;
        const Http::HttpResponse reply = co_await Exchange(std::move(request));
        // Exactly 200 counts as success; another 2xx status such as 204 gives false.
        co_return reply.status == 200;
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<bool> Client::CloseSession()
{
    // Closing has a time limit of its own; the other three actions share sessionAction.
    return SessionAction("/api/client/session/close", {}, GetDurations().closeSession);
}

QCoro::Task<bool> Client::RemoveSession()
{
    return SessionAction("/api/client/session/remove", {}, GetDurations().sessionAction);
}

QCoro::Task<bool> Client::RebootSession()
{
    return SessionAction("/api/client/session/reboot", {}, GetDurations().sessionAction);
}

QCoro::Task<bool> Client::UpdateSessionConfig(bool keepAlive)
{
    return SessionAction("/api/client/session/config", ClientJsonContext::Default().Write(SessionConfig{keepAlive}),
                         GetDurations().sessionAction);
}

void ToJson(JsonWriter& w, const Client::SessionConfig& v)
{
    w.BeginObject();
    w.Name("keepAlive");
    w.Bool(v.keepAlive);
    w.EndObject();
}

} // namespace HDS::Client
