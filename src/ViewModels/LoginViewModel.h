#pragma once
// The sign-in screen's state: the fields of its three forms (sign in,
// register, reset a forgotten password), which form is shown, focus requests,
// and the three commands. Lives on the UI thread; the markup only lays it out.

#include "Utils/AsyncCommand.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>

namespace HDS::Client {

class LoginViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString Username READ Username WRITE SetUsername NOTIFY UsernameChanged)
    Q_PROPERTY(QString Password READ Password WRITE SetPassword NOTIFY PasswordChanged)
    Q_PROPERTY(QString Email READ Email WRITE SetEmail NOTIFY EmailChanged)
    Q_PROPERTY(QString Phone READ Phone WRITE SetPhone NOTIFY PhoneChanged)
    Q_PROPERTY(bool SavePassword READ SavePassword WRITE SetSavePassword NOTIFY SavePasswordChanged)
    Q_PROPERTY(bool IsLoginAccount READ IsLoginAccount WRITE SetIsLoginAccount NOTIFY IsLoginAccountChanged)
    Q_PROPERTY(bool IsRegisterAccount READ IsRegisterAccount WRITE SetIsRegisterAccount NOTIFY IsRegisterAccountChanged)
    Q_PROPERTY(bool IsForgotPassword READ IsForgotPassword WRITE SetIsForgotPassword NOTIFY IsForgotPasswordChanged)
    Q_PROPERTY(int FocusUsername READ FocusUsername WRITE SetFocusUsername NOTIFY FocusUsernameChanged)
    Q_PROPERTY(int FocusPassword READ FocusPassword WRITE SetFocusPassword NOTIFY FocusPasswordChanged)
    Q_PROPERTY(bool ReadOnlyUsername READ ReadOnlyUsername WRITE SetReadOnlyUsername NOTIFY ReadOnlyUsernameChanged)
    Q_PROPERTY(HDS::Client::Utils::AsyncCommand* SignInCommand READ SignInCommand CONSTANT)
    Q_PROPERTY(HDS::Client::Utils::AsyncCommand* SignUpCommand READ SignUpCommand CONSTANT)
    Q_PROPERTY(HDS::Client::Utils::AsyncCommand* ResetPasswordCommand READ ResetPasswordCommand CONSTANT)
    // "v{version} build {build} | {platform}".
    Q_PROPERTY(QString VersionLine READ VersionLine CONSTANT)
    // How long the screen waits before it moves the focus on a request.
    Q_PROPERTY(int FocusDelay READ FocusDelay CONSTANT)
public:
    using RemoteViewHook = std::function<QCoro::Task<void>(QString signal, QString session, QString peer)>;

    struct Options {
        // How long a command waits after its message box is closed.
        std::chrono::milliseconds messageDelay{50};
        // Builds the streaming library's decoder list; runs on a worker
        // beside the sign-in. Empty: the library's own list.
        std::function<void()> loadDecoders;
        // The saved login's file; empty: login.dat in the data root.
        QString loginPath;
        // How long the screen waits before a focus request moves the focus.
        std::chrono::milliseconds focusDelay{50};
        // Connects the remote view for the debug-build test keys. Empty: the
        // hook set by SetRemoteViewHook, else the remote view's own connect.
        RemoteViewHook remoteView;
    };

    static constexpr const char* StoreRefusedText =
        "Không thể lưu mật khẩu vào kho khóa của hệ thống. Lần sau vui lòng nhập lại mật khẩu.";

    explicit LoginViewModel(QObject* parent = nullptr);
    explicit LoginViewModel(Options options, QObject* parent = nullptr);
    ~LoginViewModel() override;

    QString Username() const { return m_username; }
    void SetUsername(const QString& v);
    QString Password() const { return m_password; }
    void SetPassword(const QString& v);
    QString Email() const { return m_email; }
    void SetEmail(const QString& v);
    QString Phone() const { return m_phone; }
    void SetPhone(const QString& v);
    bool SavePassword() const { return m_savePassword; }
    void SetSavePassword(bool v);
    bool IsLoginAccount() const { return m_isLogin; }
    void SetIsLoginAccount(bool v);
    bool IsRegisterAccount() const { return m_isRegister; }
    void SetIsRegisterAccount(bool v);
    bool IsForgotPassword() const { return m_isForgot; }
    void SetIsForgotPassword(bool v);
    int FocusUsername() const { return m_focusUsername; }
    void SetFocusUsername(int v);
    int FocusPassword() const { return m_focusPassword; }
    void SetFocusPassword(int v);
    bool ReadOnlyUsername() const { return m_readOnlyUsername; }
    void SetReadOnlyUsername(bool v);

    Utils::AsyncCommand* SignInCommand() const { return m_signIn; }
    Utils::AsyncCommand* SignUpCommand() const { return m_signUp; }
    Utils::AsyncCommand* ResetPasswordCommand() const { return m_reset; }
    static QString VersionLine();
    int FocusDelay() const { return static_cast<int>(m_options.focusDelay.count()); }

    // Called each time the screen is loaded: signs in at once with PREAUTH,
    // or fills the form from the saved login.
    Q_INVOKABLE void Load();
    // The same, for callers that wait until the form is filled (or the
    // PREAUTH sign-in has ended).
    QCoro::Task<void> LoadAsync();
    // The screen's part of a loading: the message that ended the previous
    // signed-in session is taken (cleared) and, when not empty, shown once
    // in a warning box that nobody waits for.
    Q_INVOKABLE void ShowLogoutMessage();

    // The screen's links: each switches the form, clearing what the form
    // being left should not keep.
    Q_INVOKABLE void GotoLogin();
    Q_INVOKABLE void GotoRegister();
    Q_INVOKABLE void GotoForgot();

    // The remote view's connect, used by the debug-build test keys of
    // config.ini. Empty: the remote view's own (MainViewModel::Remote()).
    static void SetRemoteViewHook(RemoteViewHook hook);

    // The registration checks in order; a null text when all pass.
    static QString ValidateRegistration(const QString& user, const QString& password, const QString& email,
                                        const QString& phone);
    static bool IsEmail(const QString& text);
    static bool IsPhone(const QString& text);

Q_SIGNALS:
    void UsernameChanged();
    void PasswordChanged();
    void EmailChanged();
    void PhoneChanged();
    void SavePasswordChanged();
    void IsLoginAccountChanged();
    void IsRegisterAccountChanged();
    void IsForgotPasswordChanged();
    void FocusUsernameChanged();
    void FocusPasswordChanged();
    void ReadOnlyUsernameChanged();

private:
    QCoro::Task<void> SignIn();
    QCoro::Task<void> SignUp();
    QCoro::Task<void> ResetPassword();
    QCoro::Task<void> Message(QString text, bool success);
    void ShowForm(bool login, bool registration, bool forgot);

    Options m_options;
    QString m_username;
    QString m_password;
    QString m_email;
    QString m_phone;
    bool m_savePassword = false;
    bool m_isLogin = false;
    bool m_isRegister = false;
    bool m_isForgot = false;
    int m_focusUsername = 0;
    int m_focusPassword = 0;
    bool m_readOnlyUsername = true;
    // The next sign-in comes from PREAUTH and leaves the saved login alone.
    bool m_preauthPending = false;
    Utils::AsyncCommand* m_signIn = nullptr;
    Utils::AsyncCommand* m_signUp = nullptr;
    Utils::AsyncCommand* m_reset = nullptr;
};

} // namespace HDS::Client
