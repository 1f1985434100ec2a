/*
 * Forwards each button or menu action to a popup, a view model or the client. Most actions are a
 * single call; restarting is the exception, as it waits for the user's answer in a coroutine and
 * checks the stream again before it sends anything.
 */
#include "Views/AppbarActions.h"

#include "Core/AppConfig.h"
#include "Client/Client.h"
#include "Core/Config.h"
#include "Views/Shell/MessageBox.h"
#include "ViewModels/MainViewModel.h"
#include "ViewModels/RemoteViewModel.h"
#include "ViewModels/SessionViewModel.h"
#include "Views/MainWindow.h"
#include "Views/PopupWindow.h"

#include <QTimer>

namespace HDS::Client::Views {

void AppbarActions::openMainMenu()
{
    if (AppConfig::TestModeEnabled() || MainViewModel::Instance()->Logged())
        PopupWindow::Open(QStringLiteral("MenuView"), true);
}

void AppbarActions::openSupport() { PopupWindow::Open(QStringLiteral("HelpPopup"), true); }
void AppbarActions::openTopup() { PopupWindow::Open(QStringLiteral("TopupView"), true); }
void AppbarActions::newInstance() { MainWindow::NewInstance(); }
void AppbarActions::signOut() { MainViewModel::Instance()->SignOut(QString()); }
void AppbarActions::openStats() { PopupWindow::Open(QStringLiteral("StatsView"), false); }
void AppbarActions::switchGateway() { PopupWindow::Open(QStringLiteral("GatewayView"), true); }

void AppbarActions::keepSessionAlive()
{
    ViewModels::SessionViewModel::Instance()->SetKeepAlive(!Config::Session().KeepAlive);
    Config::Save();
}

void AppbarActions::restartPC()
{
    // The zero timer runs the lambda from the event loop, once the QML handler that called this
    // has returned.
    QTimer::singleShot(0, [] { RestartPC(); });
}

QCoro::Task<void> AppbarActions::RestartPC()
{
    const bool confirmed = co_await MessageBox::Display(RestartQuestion, MessageBoxIcon::Warning, true);
    if (!confirmed) co_return;
    // The stream can end while the question is open, so its state is read after the answer and not
    // before asking.
    if (!MainViewModel::Instance()->Remoting()) co_return;
    co_await Client::RebootSession();
}

void AppbarActions::disconnectPC()
{
    const auto& hook = MainViewModel::Remote();
    // The hook may be unset, so it is tested before the call.
    if (ViewModels::RemoteViewModel::Instance()->Connected() && hook.Disconnect) hook.Disconnect();
}

} // namespace HDS::Client::Views
