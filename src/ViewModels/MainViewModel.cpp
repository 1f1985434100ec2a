#include "MainViewModel.h"

#include "Client/Client.h"

#include "ViewModels/UiThreadObject.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

namespace HDS::Client {

namespace {
std::function<void()> g_disconnectStream;
}

MainViewModel* MainViewModel::Instance()
{
    static MainViewModel* const instance = MoveToUiThread(new MainViewModel());
    return instance;
}

void MainViewModel::SetRemoting(bool value)
{
    if (m_remoting.exchange(value, std::memory_order_acq_rel) == value) return;
    Q_EMIT RemotingChanged();
}

void MainViewModel::SetLogged(bool value)
{
    if (m_logged == value) return;
    m_logged = value;
    Q_EMIT LoggedChanged();
}

void MainViewModel::SetAccount(std::shared_ptr<Models::Account> account)
{
    if (m_account == account) return;
    m_account = std::move(account);
    Q_EMIT AccountChanged();
}

void MainViewModel::SetLogoutMessage(const QString& message)
{
    if (m_logoutMessage == message && m_logoutMessage.isNull() == message.isNull()) return;
    m_logoutMessage = message;
    Q_EMIT LogoutMessageChanged();
}

void MainViewModel::SignIn(std::shared_ptr<Models::Account> account)
{
    if (!m_logoutMessage.isNull()) SetLogoutMessage(QString());
    SetAccount(std::move(account));
    SetLogged(true);
}

void MainViewModel::SetStreamDisconnector(std::function<void()> disconnect) { g_disconnectStream = std::move(disconnect); }

QCoro::Task<void> MainViewModel::SignOut(QString message)
{
    QPointer<MainViewModel> self(this);
    try {
        if (g_disconnectStream) g_disconnectStream();
    } catch (...) {
        // The sign-out goes on whatever the stream did.
    }
    co_await Client::SignOut();
    if (!self) co_return;
    SetLogoutMessage(message);
    SetLogged(false);
    SetAccount(nullptr);
}

void MainViewModel::signOut(const QString& message) { SignOut(message); }

} // namespace HDS::Client
