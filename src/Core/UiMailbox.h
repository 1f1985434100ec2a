#pragma once
// A long-lived object on the UI thread that any thread may post work to. It
// is never deleted, so a post can never reach a dead receiver; what the work
// needs on the UI thread it looks up there, when it runs.

#include <QObject>

namespace HDS::Client {

class UiMailbox {
public:
    // The mailbox; null before the application object exists and once it is
    // closing down (a post then has nowhere to run).
    static QObject* Get();
    // Posts action to the UI thread, after the work posted before it. False
    // when it was dropped (no application).
    template <class F>
    static bool Post(F action)
    {
        QObject* mailbox = Get();
        if (!mailbox) return false;
        return QMetaObject::invokeMethod(mailbox, std::move(action), Qt::QueuedConnection);
    }
    // UI thread: runs what is waiting in the mailbox now (at teardown, once
    // the event loop has ended).
    static void Flush();
};

} // namespace HDS::Client
