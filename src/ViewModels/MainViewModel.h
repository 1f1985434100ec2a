#pragma once
// The root view model of the main window: the state that picks the screen.
// One shared instance, owned by the UI thread; the main window's markup
// reaches it as mainViewModel.

#include "Models/Account.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <functional>
#include <memory>

namespace HDS::Client {

class MainViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool Remoting READ Remoting WRITE SetRemoting NOTIFY RemotingChanged)
    Q_PROPERTY(bool Logged READ Logged WRITE SetLogged NOTIFY LoggedChanged)
    Q_PROPERTY(HDS::Client::Models::Account* Account READ AccountObject NOTIFY AccountChanged)
    Q_PROPERTY(QString LogoutMessage READ LogoutMessage WRITE SetLogoutMessage NOTIFY LogoutMessageChanged)
public:
    // The shared instance; it lives on the UI thread whichever thread asks first.
    static MainViewModel* Instance();

    // A stream is up. Readable from any thread; written on the UI thread.
    bool Remoting() const { return m_remoting.load(std::memory_order_acquire); }
    void SetRemoting(bool value);

    // UI thread only.
    bool Logged() const { return m_logged; }
    void SetLogged(bool value);
    const std::shared_ptr<Models::Account>& GetAccount() const { return m_account; }
    Models::Account* AccountObject() const { return m_account.get(); }
    // Notifies only when it is another object.
    void SetAccount(std::shared_ptr<Models::Account> account);
    const QString& LogoutMessage() const { return m_logoutMessage; }
    // Notifies only when the text differs (a null text differs from an empty one).
    void SetLogoutMessage(const QString& message);

    // Enters the signed-in state with the account the service accepted.
    void SignIn(std::shared_ptr<Models::Account> account);
    // Ends any running stream as the user's own disconnect, waits for the
    // service's sign-out, then stores the message and leaves the signed-in
    // state. Never fails.
    QCoro::Task<void> SignOut(QString message);
    Q_INVOKABLE void signOut(const QString& message);

    // How a running stream is ended before a sign-out; installed by the
    // remote view.
    static void SetStreamDisconnector(std::function<void()> disconnect);

Q_SIGNALS:
    void RemotingChanged();
    void LoggedChanged();
    void AccountChanged();
    void LogoutMessageChanged();

private:
    MainViewModel() = default;
    std::atomic<bool> m_remoting{false};
    bool m_logged = false;
    std::shared_ptr<Models::Account> m_account;
    QString m_logoutMessage;
};

} // namespace HDS::Client
