#include "Remote/ShellHost.h"

#include "Core/UiMailbox.h"

#include <QCoreApplication>
#include <QThread>

namespace HDS::Client {

namespace {

// Read and written on the UI thread only.
ShellHost* g_host = nullptr;

bool OnUiThread()
{
    const auto* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

// Posted to the long-lived mailbox: the window is looked up only when the
// work runs on the UI thread.
template <class F>
void Post(F action)
{
    UiMailbox::Post([action = std::move(action)] {
        if (ShellHost* host = g_host) action(*host);
    });
}

} // namespace

void ShellHost::Register(ShellHost* host)
{
    Q_ASSERT(OnUiThread());
    g_host = host;
}

void ShellHost::Unregister(ShellHost* host)
{
    Q_ASSERT(OnUiThread());
    if (g_host == host) g_host = nullptr;
}

ShellHost* ShellHost::Current()
{
    Q_ASSERT(OnUiThread());
    return g_host;
}

void ShellHost::PostTip(const QString& text, int ms)
{
    Post([text, ms](ShellHost& host) { host.ShowTip(text, ms); });
}

void ShellHost::PostToast(const QString& title, const QString& text, int ms)
{
    Post([title, text, ms](ShellHost& host) { host.ShowToast(title, text, ms); });
}

} // namespace HDS::Client
