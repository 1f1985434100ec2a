#include "ViewModels/RentalQueue.h"

#include "Core/Log.h"
#include "Core/SignalWait.h"
#include "ViewModels/MainViewModel.h"
#include "ViewModels/UiThreadObject.h"

#include <QPointer>
#include <QTimer>

#include <utility>

namespace HDS::Client::ViewModels {

RentalQueue::RentalQueue()
{
    // A queue entry left behind at sign-out would get a billed PC that nobody
    // watches: it is left while the API connection still carries the request.
    MainViewModel::AddBeforeSignOut([]() { return Instance()->Leave(QStringLiteral("signing out")); });
}

RentalQueue* RentalQueue::Instance()
{
    static RentalQueue* const instance = MoveToUiThread(new RentalQueue());
    return instance;
}

RentalQueue::Entry RentalQueue::Begin()
{
    m_cancel = Http::CancelToken::Create();
    return Entry{++m_current, m_cancel};
}

QCoro::Task<Client::JoinResult> RentalQueue::Join(Entry entry, int32_t type)
{
    QPointer<RentalQueue> self(this);
    ++m_joining;
    auto result = co_await Client::JoinQueue(type, false, entry.cancel);
    if (!self) co_return result;
    if (IsCurrent(entry)) {
        m_token = result.token;
    } else if (!result.token.isEmpty()) {
        // Left while the join ran: the entry the service made goes too.
        Log::Info("Leaving the queue: it was left while the join ran");
        co_await Client::CancelQueue(result.token);
        if (!self) co_return result;
    }
    if (--m_joining == 0) {
        // From the event loop: a waiting Leave resumes on its own pass.
        QMetaObject::invokeMethod(this, [this] { if (m_joining == 0) Q_EMIT JoinsEnded(); }, Qt::QueuedConnection);
    }
    co_return result;
}

void RentalQueue::Release(const Entry& entry)
{
    if (IsCurrent(entry)) m_token.clear();
}

QCoro::Task<void> RentalQueue::Leave(QString why)
{
    QPointer<RentalQueue> self(this);
    ++m_current;
    const Http::CancelToken cancel = m_cancel;
    if (m_joining > 0) {
        QTimer::singleShot(JoinWaitLimit, this, [cancel] { cancel.Cancel(); });
        while (self && m_joining > 0) {
            const bool ended = co_await NextSignal(this, &RentalQueue::JoinsEnded);
            (void)ended;
        }
        if (!self) co_return;
    }
    cancel.Cancel();
    const QString token = std::exchange(m_token, QString());
    if (token.isEmpty()) {
        // Another leave holds the token: done when its cancel is answered.
        while (self && m_leaving > 0) {
            const bool ended = co_await NextSignal(this, &RentalQueue::LeavesEnded);
            (void)ended;
        }
        co_return;
    }
    Log::Info("Leaving the queue: {0}", why);
    ++m_leaving;
    const bool cancelled = co_await Client::CancelQueue(token);
    (void)cancelled;
    if (!self) co_return;
    if (--m_leaving == 0) Q_EMIT LeavesEnded();
}

} // namespace HDS::Client::ViewModels
