#pragma once
// The root view model of the main window: the state that picks the screen,
// the window flags and the title. One shared instance, owned by the UI
// thread; QML reaches it as the singleton MainViewModel.

#include "Models/Account.h"
#include "Remote/CoreRemote.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QQmlEngine;
class QJSEngine;

namespace HDS::Client {

class MainViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString Title READ Title WRITE SetTitle NOTIFY TitleChanged)
    Q_PROPERTY(bool WindowActive READ WindowActive WRITE SetWindowActive NOTIFY WindowActiveChanged)
    Q_PROPERTY(bool WindowMaximized READ WindowMaximized WRITE SetWindowMaximized NOTIFY WindowMaximizedChanged)
    Q_PROPERTY(bool WindowFullscreen READ WindowFullscreen WRITE SetWindowFullscreen NOTIFY WindowFullscreenChanged)
    Q_PROPERTY(bool NeedUpdate READ NeedUpdate WRITE SetNeedUpdate NOTIFY NeedUpdateChanged)
    Q_PROPERTY(bool Remoting READ Remoting WRITE SetRemoting NOTIFY RemotingChanged)
    Q_PROPERTY(bool Logged READ Logged WRITE SetLogged NOTIFY LoggedChanged)
    Q_PROPERTY(HDS::Client::Models::Account* Account READ AccountObject NOTIFY AccountChanged)
    Q_PROPERTY(QString LogoutMessage READ LogoutMessage WRITE SetLogoutMessage NOTIFY LogoutMessageChanged)
public:
    // The shared instance; it lives on the UI thread whichever thread asks first.
    static MainViewModel* Instance();
    // The QML singleton is the shared instance.
    static MainViewModel* create(QQmlEngine*, QJSEngine*);

    // "HALVORADESK", with " (n+1)" for any instance slot n above 0.
    static QString TitleFor(int slot);
    // The update check is pending unless config.ini sets no_update.
    static bool InitialNeedUpdate();

    // The fixed title followed by the replaceable suffix; every write
    // notifies, equal or not.
    QString Title() const { return m_title + m_suffix; }
    void SetTitle(const QString& suffix);

    bool WindowActive() const { return m_windowActive; }
    void SetWindowActive(bool value);
    bool WindowMaximized() const { return m_windowMaximized; }
    void SetWindowMaximized(bool value);
    bool WindowFullscreen() const { return m_windowFullscreen; }
    void SetWindowFullscreen(bool value);
    bool NeedUpdate() const { return m_needUpdate; }
    void SetNeedUpdate(bool value);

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
    // Ends a running stream or connection attempt as the user's own
    // disconnect and waits for its end, runs the clean-up registered with
    // AddBeforeSignOut while the API connection still carries requests, waits
    // for the service's sign-out, then stores the message and leaves the
    // signed-in state. Never fails.
    QCoro::Task<void> SignOut(QString message);

    // Clean-up that must reach the service before it forgets the sign-in
    // (leaving the queue, stopping polls). Steps run in the order of
    // registration, each awaited; a failing step does not stop the others.
    // UI thread only; a registration made by an object ends with it.
    using SignOutStep = std::function<QCoro::Task<void>()>;
    static uint64_t AddBeforeSignOut(SignOutStep step);
    static void RemoveBeforeSignOut(uint64_t id);
    Q_INVOKABLE void signOut(const QString& message);

    // How the shell reaches the remote view, which the streaming screens
    // install; every member may be empty (no remote view yet).
    struct RemoteHook {
        // Starts a connection attempt; completes when the attempt has ended.
        std::function<QCoro::Task<void>(QString signalHost, QString sessionId, QString peerId,
                                        std::optional<CoreRemote::TurnServer> relay)>
            Connect;
        // Ends the stream or cancels a running attempt as the user's own
        // disconnect (no error message); completes when it has ended.
        std::function<QCoro::Task<void>()> PromptDisconnect;
        // The last connection attempt succeeded and the stream is up.
        std::function<bool()> Connected;
        // Ends an established stream as the user's own disconnect.
        std::function<void()> Disconnect;
    };
    static void SetRemoteHook(RemoteHook hook);
    static const RemoteHook& Remote();
    // The earlier form: a synchronous disconnect used as PromptDisconnect.
    static void SetStreamDisconnector(std::function<void()> disconnect);

Q_SIGNALS:
    void TitleChanged();
    void WindowActiveChanged();
    void WindowMaximizedChanged();
    void WindowFullscreenChanged();
    void NeedUpdateChanged();
    void RemotingChanged();
    void LoggedChanged();
    void AccountChanged();
    void LogoutMessageChanged();

private:
    MainViewModel();
    QString m_title;
    QString m_suffix;
    bool m_windowActive = true;
    bool m_windowMaximized = false;
    bool m_windowFullscreen = false;
    bool m_needUpdate = true;
    std::atomic<bool> m_remoting{false};
    bool m_logged = false;
    std::shared_ptr<Models::Account> m_account;
    QString m_logoutMessage;
};

} // namespace HDS::Client
