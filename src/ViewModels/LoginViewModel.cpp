/*
 * Runs the sign-in, registration and password reset forms as coroutines over the client service.
 * Three flags choose the visible form, and the commands built in the constructor start SignIn(),
 * SignUp() and ResetPassword(). LoadAsync() either signs in at once with a login handed over in
 * the environment or fills the form from the saved one. A successful SignIn() stores the login,
 * unless it was handed over, and then passes the account to MainViewModel. The object may end
 * during a wait, so the coroutines hold a QPointer to it and test that before they use members
 * again.
 */
#include "ViewModels/LoginViewModel.h"

#include "Core/AppConfig.h"
#include "Client/Client.h"
#include "Core/Log.h"
#include "Core/LoginData.h"
#include "Views/Shell/MessageBox.h"
#include "Remote/CoreRemote.h"
#include "Core/Revision.h"
#include "Utils/PropertyHelpers.h"
#include "ViewModels/MainViewModel.h"

#include <QPointer>
#include <QRegularExpression>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>

#include <exception>
#include <mutex>
#include <optional>

namespace HDS::Client {

namespace {

// Guards g_remoteViewHook, which SetRemoteViewHook() writes and SignIn() copies.
std::mutex g_hookMutex;
LoginViewModel::RemoteViewHook g_remoteViewHook;

QRegularExpression Pattern(const char* pattern)
{
    // The Unicode option widens classes such as \S and \b beyond ASCII, so a no-break space counts
    // as white space in the email check. Explicit ranges such as [0-9] still match ASCII only.
    return QRegularExpression(QString::fromUtf8(pattern), QRegularExpression::UseUnicodePropertiesOption);
}

bool Matches(const QRegularExpression& re, const QString& text) { return re.match(text).hasMatch(); }

bool IsBlank(const QString& text) { return text.trimmed().isEmpty(); }

// The defaults stand for "nothing saved": when reading the store throws, LoadAsync() goes on with
// an empty user and remember off.
struct SavedLogin {
    bool remember = false;
    QString user;
    QString password;
};

} // namespace

LoginViewModel::LoginViewModel(QObject* parent) : LoginViewModel(Options{}, parent) {}

LoginViewModel::LoginViewModel(Options options, QObject* parent) : QObject(parent), m_options(std::move(options))
{
    // Options left empty get their defaults here, so the rest of the class can use the loader and
    // the path without testing them.
    if (!m_options.loadDecoders) m_options.loadDecoders = [] { CoreRemote::GetDecoders(); };
    if (m_options.loginPath.isEmpty()) m_options.loginPath = LoginData::FilePath();
    // The commands are children of this object and end with it, which is what lets their actions
    // capture a plain this.
    m_signIn = new Utils::AsyncCommand(QStringLiteral("SignIn"), Utils::AsyncCommand::AsyncAction([this](QVariant) { return SignIn(); }), this);
    m_signUp = new Utils::AsyncCommand(QStringLiteral("SignUp"), Utils::AsyncCommand::AsyncAction([this](QVariant) { return SignUp(); }), this);
    m_reset = new Utils::AsyncCommand(QStringLiteral("ResetPassword"), Utils::AsyncCommand::AsyncAction([this](QVariant) { return ResetPassword(); }), this);
    SetIsLoginAccount(true);
    SetReadOnlyUsername(false);
}

LoginViewModel::~LoginViewModel() = default;

// Generates one setter per line below. The change signal goes out only when SetIfChanged() returns
// true, so setting a property again to its current value should not be used as a trigger.
#define HDS_SETTER(Name, Type, field)                                                                                  \
    void LoginViewModel::Set##Name(Type v)                                                                             \
    {                                                                                                                  \
        if (Utils::SetIfChanged(field, v)) Q_EMIT Name##Changed();                                                     \
    }
HDS_SETTER(Username, const QString&, m_username)
HDS_SETTER(Password, const QString&, m_password)
HDS_SETTER(Email, const QString&, m_email)
HDS_SETTER(Phone, const QString&, m_phone)
HDS_SETTER(SavePassword, bool, m_savePassword)
HDS_SETTER(IsLoginAccount, bool, m_isLogin)
HDS_SETTER(IsRegisterAccount, bool, m_isRegister)
HDS_SETTER(IsForgotPassword, bool, m_isForgot)
HDS_SETTER(FocusUsername, int, m_focusUsername)
HDS_SETTER(FocusPassword, int, m_focusPassword)
HDS_SETTER(ReadOnlyUsername, bool, m_readOnlyUsername)
#undef HDS_SETTER

void LoginViewModel::SetRemoteViewHook(RemoteViewHook hook)
{
    std::lock_guard lock(g_hookMutex);
    g_remoteViewHook = std::move(hook);
}

void LoginViewModel::ShowForm(bool login, bool registration, bool forgot)
{
    // Callers pass exactly one true. Each setter signals on its own, so going from registration to
    // login briefly leaves both flags set, and going from login to registration briefly leaves
    // none set.
    SetIsLoginAccount(login);
    SetIsRegisterAccount(registration);
    SetIsForgotPassword(forgot);
}

QString LoginViewModel::VersionLine()
{
#if defined(Q_OS_MACOS)
    const char* platform = "MacOS";
#elif defined(Q_OS_WIN)
    const char* platform = "Windows";
#else
    const char* platform = "Linux";
#endif
    // One arg() call with all three strings replaces the markers in a single pass, so a percent
    // marker inside a version text would not be replaced again.
    return QStringLiteral("v%1 build %2 | %3")
        .arg(QString::fromLatin1(Revision::Version), QString::fromLatin1(Revision::Build), QString::fromLatin1(platform));
}

void LoginViewModel::ShowLogoutMessage()
{
    auto* main = MainViewModel::Instance();
    const QString message = main->LogoutMessage();
    // Null means that no message is waiting. An empty but non-null message is still cleared below,
    // but no box is shown for it.
    if (message.isNull()) return;
    // Cleared before the box opens, so another call does not show the same message twice.
    main->SetLogoutMessage(QString());
    // Told once, not awaited: the form stays usable under the box.
    if (!message.isEmpty()) MessageBox::Warn(message);
}

void LoginViewModel::GotoRegister()
{
    SetUsername(QString());
    SetPassword(QString());
    SetEmail(QString());
    SetPhone(QString());
    ShowForm(false, true, false);
}

void LoginViewModel::GotoForgot()
{
    // Only the email is cleared here; the user name and password stay until GotoLogin() clears
    // them.
    SetEmail(QString());
    ShowForm(false, false, true);
}

void LoginViewModel::GotoLogin()
{
    // Back from registration the new user name and password stay for the
    // sign-in; back from the reset form they are cleared.
    if (!m_isRegister) {
        SetUsername(QString());
        SetPassword(QString());
    }
    ShowForm(true, false, false);
}

void LoginViewModel::Load() { LoadAsync(); }

QCoro::Task<void> LoginViewModel::LoadAsync()
{
    // Handed over by whoever started the program; gone from the environment
    // before anything else happens, and never logged.
    const QString preauth = qEnvironmentVariable("PREAUTH");
    if (!preauth.isEmpty()) {
        qunsetenv("PREAUTH");
        const qsizetype colon = preauth.indexOf(QLatin1Char(':'));
        // Split at the first colon, so the password may contain more of them: "ann:a:b" gives the
        // user "ann" and the password "a:b". Without a colon both fields stay as they were.
        if (colon >= 0) {
            SetUsername(preauth.left(colon));
            SetPassword(preauth.mid(colon + 1));
        }
        // Must be set before the command runs, because SignIn() reads it to decide whether the
        // login is stored.
        m_preauthPending = true;
        auto signIn = m_signIn->ExecuteAsync();
        co_await std::move(signIn);
        co_return;
    }

    QPointer<LoginViewModel> self(this);
    // The credential store's jobs are awaited, so the window keeps painting
    // while the store answers.
    SavedLogin saved;
    try {
        auto opening = LoginData::Open(m_options.loginPath);
        auto data = co_await std::move(opening);
        // Copied out, because data does not outlive the try block.
        saved = SavedLogin{data.RememberPassword, data.Username(), data.Password()};
        // Nothing changed, so this writes nothing.
        auto disposing = data.Dispose();
        co_await std::move(disposing);
    } catch (const std::exception& e) {
        Log::Warn("Failed to read the saved login: {0}", e.what());
    }
    if (!self) co_return;
    SetSavePassword(saved.remember);
    if (saved.user.isEmpty()) {
        // The focus requests are counters rather than flags: each increase is a new value, so the
        // change signal goes out even when the same field is asked for twice in a row.
        SetFocusUsername(m_focusUsername + 1);
        co_return;
    }
    SetUsername(saved.user);
    // With the user name known, only the password can be missing. Either it is filled in, or the
    // focus moves to its field.
    if (saved.remember && !saved.password.isEmpty()) SetPassword(saved.password);
    else SetFocusPassword(m_focusPassword + 1);
}

QCoro::Task<void> LoginViewModel::Message(QString text, bool success)
{
    // Read before the first wait, because this object may be gone once the box closes. The text is
    // taken by value for the same reason: it has to live in the coroutine frame.
    const auto delay = m_options.messageDelay;
    auto box = MessageBox::Display(std::move(text), success ? MessageBoxIcon::Info : MessageBoxIcon::Warning, false);
    co_await std::move(box);
    co_await QCoro::sleepFor(delay);
}

QCoro::Task<void> LoginViewModel::SignIn()
{
    QPointer<LoginViewModel> self(this);
    // Taken and reset in one step, so the flag covers a single attempt; a later sign-in from the
    // form is stored as usual.
    const bool fromPreauth = std::exchange(m_preauthPending, false);
    // Copied, because the fields can be edited while the request runs, and the login stored
    // afterwards must be the one the service accepted.
    const QString user = m_username;
    const QString password = m_password;

    // The test keys count only in debug builds (AppConfig logs when they are
    // ignored).
    if (AppConfig::TestModeEnabled()) {
        const auto [signal, session, peer] = AppConfig::TestMode();
        Log::Warn("Test session keys in config.ini: connecting the remote view without signing in");
        // The hook is looked up in order: the one in the options, the registered one, then the
        // Connect function of MainViewModel::Remote(). The first one that is set wins.
        RemoteViewHook hook = m_options.remoteView;
        if (!hook) {
            // The lock covers only the copy. The hook is called after its release, so a long
            // connection does not block SetRemoteViewHook().
            std::lock_guard lock(g_hookMutex);
            hook = g_remoteViewHook;
        }
        if (!hook) {
            if (auto connect = MainViewModel::Remote().Connect) {
                // Connect takes a fourth argument that the hook type lacks, so it is wrapped and
                // given an empty optional.
                hook = [connect](QString s, QString session, QString peer) {
                    return connect(std::move(s), std::move(session), std::move(peer), std::nullopt);
                };
            }
        }
        if (!hook) {
            Log::Warn("No remote view is registered; the test session is not started");
            co_return;
        }
        auto connecting = hook(signal, session, peer);
        co_await std::move(connecting);
        co_return;
    }

    if (IsBlank(user) || IsBlank(password)) {
        if (user.isEmpty()) SetFocusUsername(m_focusUsername + 1);
        else SetFocusPassword(m_focusPassword + 1);
        co_return;
    }

    // The decoder list is built once, on a worker beside the sign-in; not
    // having one never stops a sign-in the service accepted.
    auto decoders = QtConcurrent::run(QThreadPool::globalInstance(), m_options.loadDecoders);
    auto request = Client::SignIn(user, password);
    const auto result = co_await std::move(request);
    // The listing is awaited after a refused sign-in as well. Its exceptions end here in the log,
    // so control reaches the account check either way.
    try {
        co_await decoders;
    } catch (const std::exception& e) {
        Log::Warn("Failed to list the video decoders: {0}", e.what());
    } catch (...) {
        Log::Warn("Failed to list the video decoders");
    }
    if (!self) co_return;

    // A missing account is what marks a refusal. The message box and its delay come first, then
    // the focus moves to the password for another try; self is tested again because Message()
    // waits.
    if (!result.account) {
        auto shown = Message(result.message, false);
        co_await std::move(shown);
        if (self) SetFocusPassword(m_focusPassword + 1);
        co_return;
    }

    // A login handed over by the environment is not stored, so it does not replace the one the
    // user saved.
    if (!fromPreauth) {
        // Both values are read before the waits below, since members may no longer exist after
        // them.
        const QString path = m_options.loginPath;
        const bool remember = m_savePassword;
        LoginData::SaveResult saved = LoginData::SaveResult::Saved;
        try {
            auto opening = LoginData::Open(path);
            auto data = co_await std::move(opening);
            data.RememberPassword = remember;
            data.SetUsername(user);
            data.SetPassword(password);
            auto disposing = data.Dispose();
            // The fields set above are written by Dispose(), and its result tells which part was
            // not stored.
            saved = co_await std::move(disposing);
        } catch (const std::exception& e) {
            Log::Warn("Failed to save the login: {0}", e.what());
            // An exception is treated like an unwritten file, so a failed save only logs and the
            // sign-in still completes.
            saved = LoginData::SaveResult::FileNotWritten;
        }
        if (saved == LoginData::SaveResult::PasswordNotRemembered && remember) {
            Log::Warn("The credential store did not take the remembered password");
            // Told, not awaited: the sign-in goes on.
            MessageBox::Warn(QString::fromUtf8(StoreRefusedText));
        } else if (saved == LoginData::SaveResult::PasswordNotRemembered) {
            // Remembering is off: the store was only asked to forget a
            // password it may hold. Without a store there is nothing to tell.
            Log::Info("The credential store could not be asked to forget a remembered password");
        } else if (saved == LoginData::SaveResult::FileNotWritten) {
            Log::Warn("The saved login could not be written");
        }
        if (!self) co_return;
    }
    // Reached only while this object lives. If it ended during the save, the accepted account is
    // not handed on.
    MainViewModel::Instance()->SignIn(result.account);
}

bool LoginViewModel::IsEmail(const QString& text)
{
    static const QRegularExpression email = Pattern("^\\S+@\\S+\\.\\S+$");
    return !text.isEmpty() && Matches(email, text);
}

bool LoginViewModel::IsPhone(const QString& text)
{
    static const QRegularExpression first = Pattern("(84|0[3|5|7|8|9])+([0-9]{8})\\b");
    static const QRegularExpression second = Pattern("^(0?)(3[2-9]|5[6|8|9]|7[0|6-9]|8[0-6|8|9]|9[0-4|6-9])[0-9]{7}$");
    return !text.isEmpty() && (Matches(first, text) || Matches(second, text));
}

// Returns the message of the first rule that fails, or a null string when all hold; SignUp() tests
// isNull(). The order decides what the user reads: "ab!" breaks both the length and the character
// rule but gets the length message.
QString LoginViewModel::ValidateRegistration(const QString& user, const QString& password, const QString& email,
                                             const QString& phone)
{
    static const QRegularExpression userName = Pattern("^[a-zA-Z0-9_]+$");
    if (user.isEmpty() || password.isEmpty()) return QStringLiteral("Vui lòng nhập tài khoản và mật khẩu.");
    if (user.size() < 6 || user.size() > 32) return QStringLiteral("Tên đăng nhập phải có độ dài từ 6-32 kí tự.");
    if (!Matches(userName, user)) return QStringLiteral("Tên đăng nhập không được chứa kí tự đặc biệt.");
    // size() counts UTF-16 units, so a character outside the basic plane, such as an emoji, counts
    // as two.
    if (password.size() < 8 || password.size() > 32) return QStringLiteral("Mật khẩu phải có độ dài từ 8-32 kí tự.");
    if (!IsEmail(email)) return QStringLiteral("Vui lòng nhập email hợp lệ.");
    if (!IsPhone(phone)) return QStringLiteral("Vui lòng nhập số điện thoại hợp lệ.");
    return QString();
}

QCoro::Task<void> LoginViewModel::SignUp()
{
    QPointer<LoginViewModel> self(this);
    // Copied so that the values checked are the values sent, whatever is typed meanwhile.
    const QString user = m_username;
    const QString password = m_password;
    const QString email = m_email;
    const QString phone = m_phone;
    const QString invalid = ValidateRegistration(user, password, email, phone);
    if (!invalid.isNull()) {
        auto shown = Message(invalid, false);
        co_await std::move(shown);
        co_return;
    }
    // Sent exactly as checked: a trimmed copy would register a password that
    // the same typing would not sign in with.
    auto request = Client::RegisterAccount(user, password, password, email, phone);
    const auto result = co_await std::move(request);
    if (!self) co_return;
    auto shown = Message(result.message, result.success);
    co_await std::move(shown);
    // The fields are left filled, so the new user can sign in straight away. A refusal keeps the
    // registration form open for corrections.
    if (self && result.success) ShowForm(true, false, false);
}

QCoro::Task<void> LoginViewModel::ResetPassword()
{
    QPointer<LoginViewModel> self(this);
    if (IsBlank(m_email)) {
        auto shown = Message(QStringLiteral("Vui lòng nhập email."), false);
        co_await std::move(shown);
        co_return;
    }
    const QString email = m_email.trimmed();
    if (!IsEmail(email)) {
        auto shown = Message(QStringLiteral("Vui lòng nhập email hợp lệ."), false);
        co_await std::move(shown);
        co_return;
    }
    auto request = Client::ForgotPassword(email);
    const auto result = co_await std::move(request);
    if (!self) co_return;
    // The form stays open on success and on failure alike; only the icon of the box differs.
    auto shown = Message(result.message, result.success);
    co_await std::move(shown);
}

} // namespace HDS::Client
