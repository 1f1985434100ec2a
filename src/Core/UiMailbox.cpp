/*
 * Creates one receiver object on demand, under a mutex because any thread may ask first, and ties
 * it to the application's thread so that queued calls run there.
 */
#include "Core/UiMailbox.h"

#include <QCoreApplication>
#include <QThread>

#include <mutex>

namespace HDS::Client {

namespace {
std::mutex g_mutex;
QObject* g_mailbox = nullptr;
} // namespace

QObject* UiMailbox::Get()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QCoreApplication::closingDown()) return nullptr;
    std::lock_guard lock(g_mutex);
    if (!g_mailbox) {
        g_mailbox = new QObject();
        // Qt lets an object be moved only from its current thread, which is this one, as it was
        // just created here.
        if (g_mailbox->thread() != app->thread()) g_mailbox->moveToThread(app->thread());
    }
    return g_mailbox;
}

void UiMailbox::Flush()
{
    QObject* mailbox = nullptr;
    {
        std::lock_guard lock(g_mutex);
        mailbox = g_mailbox;
    }
    // Sent without the lock, since the work run here may post again and so enter Get.
    if (mailbox) QCoreApplication::sendPostedEvents(mailbox, QEvent::MetaCall);
}

} // namespace HDS::Client
