// The service's event stream while signed in: balance, session usage and
// broadcast messages.

#include "Client/Client.h"

#include "Core/ClampedCast.h"
#include "Client/ClientJsonContext.h"
#include "Client/ClientReports.h"
#include "Json/JsonObjectReader.h"
#include "Client/SseClient.h"
#include "Core/Log.h"
#include "Models/SessionUsage.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace HDS::Client {

namespace {

std::unique_ptr<SseClient> g_sse;

// Runs on the UI thread, after everything posted before it.
template <class F>
void PostToUi(F action)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(action), Qt::QueuedConnection);
}

// The remaining-time notices may play a sound: they run off the UI thread,
// one at a time, in the order of the events.
QThreadPool& NoticePool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool();
        p->setMaxThreadCount(1);
        return p;
    }();
    return *pool;
}

} // namespace

SseClient* Client::Sse() { return g_sse.get(); }

void Client::StartPolling()
{
    // A reader left from an earlier sign-in would keep running unseen.
    StopPolling();
    const QUrl uri = QUrl(ServerUrl()).resolved(QUrl(QStringLiteral("/api/client/sse")));
    g_sse = std::make_unique<SseClient>(uri, ApiClient(), GetDurations().sseInitialRetry, GetDurations().sseMaxRetry);
    g_sse->Opened = &SSE_Opened;
    g_sse->Closed = &SSE_Closed;
    g_sse->Error = &SSE_Error;
    g_sse->MessageReceived = [](const SseClient::SseMessage& m) { SSE_MessageReceived(m.Event, m.Data); };
    g_sse->HeaderTimeout = GetDurations().sseHeaders;
    g_sse->IdleTimeout = GetDurations().sseIdle;
    g_sse->Start();
}

void Client::StopPolling()
{
    if (!g_sse) return;
    // Stop returns at once: the reader ends by itself, raising nothing more.
    g_sse->Stop();
    g_sse.reset();
}

void Client::SSE_Opened() { Log::Debug("[SSE] connection opened"); }
void Client::SSE_Closed() { Log::Debug("[SSE] connection closed"); }
void Client::SSE_Error(const std::exception& e) { Log::Warn("[SSE] connection error: {0}", std::string(e.what())); }

void Client::SSE_MessageReceived(const QString& event, const QString& data)
{
    try {
        const auto& json = ClientJsonContext::Default();
        const QByteArray utf8 = data.toUtf8();
        const std::string_view text(utf8.constData(), utf8.size());
        if (event == QLatin1String("balance")) {
            const auto balance = json.Read<std::optional<BalanceMessage>>(text);
            if (!balance) return;
            PostToUi([amount = balance->amount] { Q_EMIT ClientReports::Instance()->BalanceChanged(amount); });
        } else if (event == QLatin1String("session_usage")) {
            const auto usage = json.Read<std::shared_ptr<Models::SessionUsage>>(text);
            if (!usage) return;
            const double remaining = usage->remaining().value_or(0.0);
            const int32_t minutes = ClampedCast<int32_t>(remaining) / 60;
            QtConcurrent::run(&NoticePool(), [minutes] { Q_EMIT ClientReports::Instance()->TimeLeft(minutes); });
            PostToUi([totalCost = static_cast<double>(ClampedCast<int64_t>(usage->totalCost())),
                      remainingSeconds = ClampedCast<int64_t>(remaining),
                      usedSeconds = ClampedCast<int64_t>(usage->useSeconds())] {
                Q_EMIT ClientReports::Instance()->UsageChanged(totalCost, remainingSeconds, usedSeconds);
            });
        } else if (event == QLatin1String("broadcast")) {
            const auto broadcast = json.Read<std::optional<BroadcastMessage>>(text);
            if (!broadcast) return;
            PostToUi([message = *broadcast] { RaiseBroadcastReceived(message); });
        }
        // "session_alert", "session_kicked" and anything else: nothing to do.
    } catch (...) {
        // A payload the program cannot read is dropped; the stream goes on.
    }
}

void FromJson(const Json& j, Client::BalanceMessage& out)
{
    JsonObjectReader r(j, "BalanceMessage");
    out = Client::BalanceMessage{r.Double("amount")};
}

void FromJson(const Json& j, Client::BroadcastMessage& out)
{
    JsonObjectReader r(j, "BroadcastMessage");
    out = Client::BroadcastMessage{r.Text("title"), r.Text("message")};
}

} // namespace HDS::Client
