/*
 * Fills the remote hook with direct calls to the streaming library. Connecting sets the remoting
 * flag only on status 0, and both disconnect callbacks clear it; the prompting one asks nothing.
 */
#include "Views/InterimRemoteHook.h"

#include "Log.h"
#include "MessageBox.h"
#include "Remote/CoreRemote.h"
#include "TextUtil.h"
#include "ViewModels/MainViewModel.h"

#include <QTimer>

#include <qcoro/qcorofuture.h>

#include <chrono>

namespace HDS::Client::Views {

namespace {

constexpr std::chrono::seconds ConnectLimit{20};

QCoro::Task<void> Connect(QString signalHost, QString sessionId, QString peerId,
                          std::optional<CoreRemote::TurnServer> relay)
{
    // Both ids are by-value parameters, so they stay in the coroutine's frame across the await.
    TextUtil::DecodeSecret(sessionId);
    TextUtil::DecodeSecret(peerId);
    const auto cancel = Http::CancelToken::Create();
    auto* limit = new QTimer();
    limit->setSingleShot(true);
    // After 20 seconds this cancels the token that the pending connect was given.
    QObject::connect(limit, &QTimer::timeout, limit, [cancel] { cancel.Cancel(); });
    limit->start(ConnectLimit);
    // Stays -1 if the connect throws, so an exception ends in the same disconnect and message as a
    // nonzero status.
    int32_t status = -1;
    try {
        status = co_await CoreRemote::Connect(signalHost, sessionId, peerId, relay, cancel);
    } catch (const std::exception& e) {
        Log::Warn("Remote connect failed: {0}", e.what());
    }
    limit->deleteLater();
    if (status == 0) {
        MainViewModel::Instance()->SetRemoting(true);
        co_return;
    }
    CoreRemote::Disconnect();
    co_await MessageBox::Warn(QStringLiteral("Kết nối thất bại (mã lỗi %1).").arg(status));
}

} // namespace

void InstallInterimRemoteHook()
{
    // A hook that already has a Connect is kept, which also makes a repeated call harmless.
    if (MainViewModel::Remote().Connect) return;
    MainViewModel::RemoteHook hook;
    hook.Connect = Connect;
    hook.Connected = [] { return CoreRemote::IsConnected(); };
    hook.Disconnect = [] {
        CoreRemote::Disconnect();
        MainViewModel::Instance()->SetRemoting(false);
    };
    hook.PromptDisconnect = []() -> QCoro::Task<void> {
        CoreRemote::Disconnect();
        MainViewModel::Instance()->SetRemoting(false);
        co_return;
    };
    MainViewModel::SetRemoteHook(std::move(hook));
}

} // namespace HDS::Client::Views
