// The sign-in view model against the real client on a loopback service, the
// real credential store (under scripts/with-test-services) and the stand-in
// streaming library; message boxes fall back to the library's native box.

#include "ViewModels/LoginViewModel.h"

#include "Core/AppConfig.h"
#include "Core/CredentialStore.h"
#include "Core/LoginData.h"
#include "ViewModels/MainViewModel.h"

#include "ClientTestBase.h"
#include "CoreTestControl.h"
#include "CoroTest.h"
#include "EventLoopWait.h"
#include "TestFiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace HDS::Client;
using HDS::Test::CoreTestControl;
using HDS::Test::RunSync;
using HDS::Test::SpinUntil;

namespace {

// True only when the variable is exactly "1". Tests use it to decide whether a credential store
// can be relied on, and so which results to expect.
bool inTestSession() { return qEnvironmentVariable("HDS_IN_TEST_SESSION") == QLatin1String("1"); }

// GoogleTest builds a new fixture for each test, so the directory and path are never shared. The
// MainViewModel singleton, the environment and the credential store do outlive a test, and
// TearDown puts those back.
class LoginViewModelTest : public HDS::Test::ClientTestBase {
protected:
    QTemporaryDir dir;
    QString path;

    void SetUp() override
    {
        ClientTestBase::SetUp();
        // A fatal failure here keeps the test body from running, so no test works with a path in a
        // directory that was not created. TearDown still runs.
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("login.dat"));
        // The variable belongs to the whole process. One inherited from the shell would make a
        // load take its login from there instead of from the file.
        qunsetenv("PREAUTH");
        CoreTestControl::ClearCallLog();
    }
    void TearDown() override
    {
        qunsetenv("PREAUTH");
        LoginViewModel::SetRemoteViewHook({});
        // The store entry is keyed by the path and does not vanish with the temporary directory,
        // so it has to be removed by hand.
        if (inTestSession()) RunSync(CredentialStore::Remove(LoginData::StoreKey(path)));
        // Tests check Logged on the singleton, so a leftover true would let the next test pass
        // without signing in.
        MainViewModel::Instance()->SetLogged(false);
        MainViewModel::Instance()->SetAccount(nullptr);
        ClientTestBase::TearDown();
    }

    LoginViewModel::Options Options()
    {
        LoginViewModel::Options o;
        // A short delay keeps message boxes from slowing the run, but a box can still appear after
        // its command has finished.
        o.messageDelay = std::chrono::milliseconds(1);
        o.loginPath = path;
        return o;
    }
    // Writes the login through LoginData itself, so tests start from a file in the real format.
    // The assertion is fatal only to this helper: on failure it returns, and the calling test goes
    // on.
    void Save(const QString& user, const QString& password, bool remember)
    {
        auto d = RunSync(LoginData::Open(path));
        d.RememberPassword = remember;
        d.SetUsername(user);
        d.SetPassword(password);
        // Without a store, remembering off still asks it to forget, and that fails.
        ASSERT_EQ(RunSync(d.Dispose()), inTestSession() ? LoginData::SaveResult::Saved
                                                        : LoginData::SaveResult::PasswordNotRemembered);
    }
    // Waits for the command's task to end, so the expectations that follow see its final state and
    // not one halfway.
    static void Run(Utils::AsyncCommand* command) { RunSync(command->ExecuteAsync()); }
    // The message boxes shown since the test began.
    static std::vector<std::string> Boxes() { return CoreTestControl::Calls("Core_ShowMessageBox"); }
    // Looks for the text as a UTF-8 substring of the logged calls, so other arguments in the log
    // line do not matter. An empty list gives false.
    static bool Shown(const std::vector<std::string>& boxes, const QString& text)
    {
        for (const auto& b : boxes)
            if (b.find(text.toStdString()) != std::string::npos) return true;
        return false;
    }
    // Sets the status and no message, so the text shown to the user has to come from the client.
    void ServeRefusal() { server.Route("POST", "/api/client/auth", [](const HDS::Test::TestHttpRequest&, HDS::Test::TestHttpReply& r) { r.status = 401; }); }
};

TEST_F(LoginViewModelTest, Preauth)
{
    struct Case {
        const char* value;
        QString user;
        QString password;
        bool sent;
        int focusUser;
        int focusPassword;
    };
    // The value is split at its first colon: "u:p:q" gives user "u" and password "p:q". Without a
    // colon neither field is filled and the user name gets the focus; with nothing after it the
    // password does. Only a complete pair is sent. QString compares null and empty as equal, so
    // the two spellings of an empty password expect the same thing.
    const std::vector<Case> cases = {
        {"u:p:q", QStringLiteral("u"), QStringLiteral("p:q"), true, 0, 0},
        {"u", QString(), QString(), false, 1, 0},
        {"u:", QStringLiteral("u"), QString(""), false, 0, 1},
    };
    ServeSignIn("tester");
    const bool store = inTestSession();
    for (const Case& c : cases) {
        // Every case starts with a saved login, so the empty fields expected for "u" also show
        // that the saved name was not used in its place.
        Save(QStringLiteral("saved"), QStringLiteral("kept"), store);
        const QByteArray before = HDS::Test::ReadAll(path);
        // The request count below is per case, so requests from earlier cases must go first.
        server.ClearRequests();
        qputenv("PREAUTH", c.value);
        LoginViewModel vm(Options());
        RunSync(vm.LoadAsync());
        // The load removes the variable, so a process started later cannot inherit the password.
        EXPECT_FALSE(qEnvironmentVariableIsSet("PREAUTH")) << c.value;
        EXPECT_EQ(vm.Username(), c.user) << c.value;
        EXPECT_EQ(vm.Password(), c.password) << c.value;
        EXPECT_EQ(vm.FocusUsername(), c.focusUser) << c.value;
        EXPECT_EQ(vm.FocusPassword(), c.focusPassword) << c.value;
        EXPECT_EQ(server.CountRequests("/api/client/auth"), c.sent ? 1u : 0u) << c.value;
        EXPECT_EQ(MainViewModel::Instance()->Logged(), c.sent) << c.value;
        if (c.sent) {
            const auto requests = server.Requests();
            // Basic authentication joins user and password with a colon before encoding, so the
            // header carries the whole of "u:p:q" again.
            EXPECT_EQ(requests.front().Header("authorization"), "Basic " + QByteArray("u:p:q").toBase64().toStdString());
        }
        // The saved login is left as it was.
        EXPECT_EQ(HDS::Test::ReadAll(path), before) << c.value;
        // The unchanged file says nothing about a password held in the store, so that is read back
        // separately.
        if (store) EXPECT_EQ(RunSync(LoginData::Open(path)).Password(), QStringLiteral("kept")) << c.value;
        // Without this the next case, which expects no sign-in, would see the flag left by this
        // one.
        MainViewModel::Instance()->SetLogged(false);
    }
}

TEST_F(LoginViewModelTest, SavedLoginFillsTheForm)
{
    struct Case {
        const char* name;
        bool save;
        bool remember;
        QString user;
        QString password;
        int focusUser;
        int focusPassword;
    };
    // Focus goes to the first field still empty: the user name when nothing was saved, the
    // password when only the name was. Save is given "pw" in the second case too, but with
    // remembering off it must not come back.
    std::vector<Case> cases = {
        {"none", false, false, QString(), QString(), 1, 0},
        {"remember off", true, false, QStringLiteral("an"), QString(), 0, 1},
    };
    // Remembering needs a working store, so this case exists only where there is one.
    if (inTestSession()) cases.push_back({"remember on", true, true, QStringLiteral("an"), QStringLiteral("pw"), 0, 0});
    for (const Case& c : cases) {
        // Removes the file of the previous case, so that "none" and each save start from nothing.
        QFile::remove(path);
        if (c.save) Save(QStringLiteral("an"), QStringLiteral("pw"), c.remember);
        const QByteArray before = HDS::Test::ReadAll(path);
        LoginViewModel vm(Options());
        RunSync(vm.LoadAsync());
        EXPECT_EQ(vm.SavePassword(), c.remember) << c.name;
        EXPECT_EQ(vm.Username(), c.user) << c.name;
        EXPECT_EQ(vm.Password(), c.password) << c.name;
        EXPECT_EQ(vm.FocusUsername(), c.focusUser) << c.name;
        EXPECT_EQ(vm.FocusPassword(), c.focusPassword) << c.name;
        // A load writes nothing.
        EXPECT_EQ(HDS::Test::ReadAll(path), before) << c.name;
        // A missing file and an empty one may read alike, so comparing bytes is not enough to show
        // that none was created.
        EXPECT_EQ(QFile::exists(path), c.save) << c.name;
    }
    // The form keeps what was read even when the view model is gone first.
    auto vm = std::make_unique<LoginViewModel>(Options());
    // Load is started without waiting and its view model destroyed at once. Running the event loop
    // for 50 ms gives pending work the chance to resume with its owner gone; the check is that the
    // process survives it.
    vm->Load();
    vm.reset();
    HDS::Test::Spin(std::chrono::milliseconds(50));
}

TEST_F(LoginViewModelTest, BlankFieldsSendNothing)
{
    LoginViewModel vm(Options());
    vm.SetUsername(QStringLiteral("   "));
    vm.SetPassword(QStringLiteral("x"));
    Run(vm.SignInCommand());
    // A user name of spaces counts as blank, yet the focus request goes to the password. The value
    // is a running count, so the second refusal below brings it to 2.
    EXPECT_EQ(vm.FocusPassword(), 1);
    EXPECT_EQ(vm.FocusUsername(), 0);
    vm.SetUsername(QStringLiteral("an"));
    vm.SetPassword(QStringLiteral(" "));
    Run(vm.SignInCommand());
    EXPECT_EQ(vm.FocusPassword(), 2);
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(LoginViewModelTest, RefusalShowsTheClientsMessage)
{
    // The saved name differs from the one typed below, so a refused sign-in that wrote its login
    // would change the file.
    Save(QStringLiteral("old"), QString(), false);
    const QByteArray before = HDS::Test::ReadAll(path);
    ServeRefusal();
    LoginViewModel vm(Options());
    vm.SetUsername(QStringLiteral("an"));
    vm.SetPassword(QStringLiteral("wrong"));
    Run(vm.SignInCommand());
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(Shown(boxes, QStringLiteral("Tài khoản hoặc mật khẩu không chính xác.")));
    EXPECT_EQ(vm.FocusPassword(), 1);
    EXPECT_FALSE(MainViewModel::Instance()->Logged());
    EXPECT_EQ(HDS::Test::ReadAll(path), before);
}

TEST_F(LoginViewModelTest, SuccessSavesTheLoginAndSignsIn)
{
    ServeSignIn("an");
    auto options = Options();
    // Loading the decoders is made to fail. The sign-in must still complete, and the user must not
    // get a box about it.
    options.loadDecoders = [] { throw std::runtime_error("no decoder library"); };
    LoginViewModel vm(options);
    vm.SetUsername(QStringLiteral("an"));
    vm.SetPassword(QStringLiteral(" pw "));
    Run(vm.SignInCommand());
    ASSERT_TRUE(MainViewModel::Instance()->Logged());
    // Fatal, because the next line dereferences the account.
    ASSERT_NE(MainViewModel::Instance()->GetAccount(), nullptr);
    EXPECT_EQ(MainViewModel::Instance()->GetAccount()->name(), QStringLiteral("an"));
    auto saved = RunSync(LoginData::Open(path));
    EXPECT_EQ(saved.Username(), QStringLiteral("an"));
    // SavePassword was never set, so only the name is kept and the password reads back empty.
    EXPECT_FALSE(saved.RememberPassword);
    EXPECT_EQ(saved.Password(), QString());
    RunSync(saved.Dispose());
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(LoginViewModelTest, RememberedPasswordGoesToTheStoreAndLeavesIt)
{
    if (!inTestSession()) GTEST_SKIP() << "needs the Secret Service of scripts/with-test-services";
    ServeSignIn("an");
    {
        // The view model ends with this block, so what is read afterwards comes from the file and
        // the store, not from its fields.
        LoginViewModel vm(Options());
        vm.SetUsername(QStringLiteral("an"));
        vm.SetPassword(QStringLiteral("pw:1"));
        vm.SetSavePassword(true);
        Run(vm.SignInCommand());
        ASSERT_TRUE(MainViewModel::Instance()->Logged());
    }
    EXPECT_EQ(RunSync(CredentialStore::Read(LoginData::StoreKey(path))).status, CredentialStore::Status::Found);
    {
        auto saved = RunSync(LoginData::Open(path));
        EXPECT_EQ(saved.Password(), QStringLiteral("pw:1"));
        RunSync(saved.Dispose());
    }
    // The password belongs in the store only. The user name "an" does not contain "pw", so a match
    // could not come from there.
    EXPECT_FALSE(HDS::Test::ReadAll(path).contains("pw"));
    // Ends the first session, so the sign-in further down is a new one.
    RunSync(Client::SignOut());
    MainViewModel::Instance()->SetLogged(false);
    {
        LoginViewModel vm(Options());
        RunSync(vm.LoadAsync());
        EXPECT_EQ(vm.Password(), QStringLiteral("pw:1"));
        // Signing in with remembering off must also delete the entry of the earlier sign-in, which
        // is why the store is expected to answer NotFound at the end.
        vm.SetSavePassword(false);
        Run(vm.SignInCommand());
        ASSERT_TRUE(MainViewModel::Instance()->Logged());
    }
    EXPECT_EQ(RunSync(CredentialStore::Read(LoginData::StoreKey(path))).status, CredentialStore::Status::NotFound);
}

// Runs in a child process whose session bus does not exist.
TEST_F(LoginViewModelTest, StoreUnavailableWarnsAndStillSignsIn)
{
    // The test starts its own program again with a dead bus address. The marker variable tells the
    // child to run the real body; without it each child would start another.
    if (qEnvironmentVariable("HDS_NO_STORE_CHILD") != QLatin1String("1")) {
        QProcess child;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HDS_NO_STORE_CHILD"), QStringLiteral("1"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/hds-bus"));
        child.setProcessEnvironment(env);
        // Puts both output streams into one, so the failure message below can show all the child
        // printed.
        child.setProcessChannelMode(QProcess::MergedChannels);
        // The filter must match this test's full name. After a rename it would select nothing,
        // which GoogleTest by default counts as success, and the parent would pass without testing
        // anything.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=LoginViewModelTest.StoreUnavailableWarnsAndStillSignsIn")});
        ASSERT_TRUE(child.waitForFinished(60000));
        EXPECT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
        return;
    }
    ServeSignIn("an");
    // Remembering off: the store is only asked to forget, and its absence is
    // no news to the user.
    {
        LoginViewModel vm(Options());
        vm.SetUsername(QStringLiteral("an"));
        vm.SetPassword(QStringLiteral("pw"));
        Run(vm.SignInCommand());
        EXPECT_TRUE(MainViewModel::Instance()->Logged());
    }
    // Cleared so that the second check of Logged speaks for the second sign-in.
    MainViewModel::Instance()->SetLogged(false);
    LoginViewModel vm(Options());
    vm.SetUsername(QStringLiteral("an"));
    vm.SetPassword(QStringLiteral("pw"));
    vm.SetSavePassword(true);
    Run(vm.SignInCommand());
    EXPECT_TRUE(MainViewModel::Instance()->Logged());
    // The box is shown after a delay and not awaited by the command, so the event loop has to run
    // until it appears.
    ASSERT_TRUE(SpinUntil([] { return !Boxes().empty(); }));
    // One box, from the second sign-in only.
    EXPECT_EQ(Boxes().size(), 1u);
    EXPECT_TRUE(Shown(Boxes(), QString::fromUtf8(LoginViewModel::StoreRefusedText)));
    // A store that refuses the password must not cost the user the saved name.
    auto saved = RunSync(LoginData::Open(path));
    EXPECT_EQ(saved.Username(), QStringLiteral("an"));
    RunSync(saved.Dispose());
}

#ifdef HDS_DEBUG_BUILD
TEST_F(LoginViewModelTest, TestKeysConnectTheRemoteViewWithoutSigningIn)
{
    // With these keys set, the command goes to the remote view although both fields are blank; the
    // usual blank check would have moved the focus instead.
    AppConfig::SetDataForTesting({{"server", QString::fromStdString(server.Url(""))},
                                  {"test_signal", "wss://sig"},
                                  {"test_session", "sess"},
                                  {"test_peer", "peer"}});
    LoginViewModel vm(Options());
    // No remote view: logged, nothing else.
    Run(vm.SignInCommand());
    // The remote view's own connect, without a relay server.
    QStringList called;
    // Starts as true, so the false expected below can only come from the hook having run without a
    // relay server.
    bool relay = true;
    MainViewModel::RemoteHook hook;
    // The hook holds references to locals of this test. TearDown does not clear it, so it is
    // removed below, before they go out of scope.
    hook.Connect = [&](QString s, QString session, QString peer,
                       std::optional<CoreRemote::TurnServer> turn) -> QCoro::Task<void> {
        called = {s, session, peer};
        relay = turn.has_value();
        co_return;
    };
    MainViewModel::SetRemoteHook(hook);
    Run(vm.SignInCommand());
    MainViewModel::SetRemoteHook({});
    EXPECT_FALSE(relay);
    EXPECT_EQ(called, QStringList({"wss://sig", "sess", "peer"}));
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_EQ(vm.FocusUsername(), 0);
    EXPECT_FALSE(QFile::exists(path));
}
#endif

TEST_F(LoginViewModelTest, RegistrationChecksInOrder)
{
    struct Case {
        QString user, password, email, phone;
        QString error; // null: sent
    };
    const QString ok = QStringLiteral("user_01");
    const QString pw = QStringLiteral("password");
    const QString mail = QStringLiteral("a@b.vn");
    const QString lengthUser = QStringLiteral("Tên đăng nhập phải có độ dài từ 6-32 kí tự.");
    const QString special = QStringLiteral("Tên đăng nhập không được chứa kí tự đặc biệt.");
    const QString lengthPw = QStringLiteral("Mật khẩu phải có độ dài từ 8-32 kí tự.");
    const QString badMail = QStringLiteral("Vui lòng nhập email hợp lệ.");
    const QString badPhone = QStringLiteral("Vui lòng nhập số điện thoại hợp lệ.");
    // Each row breaks one rule or shows which of several is reported first. "ab c!!" has 6
    // characters, so it passes the length check and fails on its characters. The 33-character
    // password comes with the email "bad", and the password is reported. Lengths are inclusive: 32
    // passes and 33 does not, and "password" sits on the lower bound of 8. The phone number is
    // accepted with its leading 0 or without it.
    const std::vector<Case> cases = {
        {QString(), pw, mail, "0912345678", QStringLiteral("Vui lòng nhập tài khoản và mật khẩu.")},
        {ok, QString(""), mail, "0912345678", QStringLiteral("Vui lòng nhập tài khoản và mật khẩu.")},
        {"abc", pw, mail, "0912345678", lengthUser},
        {"ab c!!", pw, mail, "0912345678", special},
        {"abc def", pw, mail, "0912345678", special},
        {QString(33, 'a'), pw, mail, "0912345678", lengthUser},
        {"       x", pw, mail, "0912345678", special},
        {ok, QString(33, 'p'), "bad", "0912345678", lengthPw},
        {ok, "short", mail, "0912345678", lengthPw},
        {ok, pw, "a@b", "0912345678", badMail},
        {ok, pw, QString(), "0912345678", badMail},
        {ok, pw, mail, "0212345678", badPhone},
        {ok, pw, mail, "84912345678", badPhone},
        {ok, pw, mail, QString(), badPhone},
        {ok, pw, mail, "0912345678", QString()},
        {ok, pw, mail, "912345678", QString()},
        {ok, pw, mail, "8412345678", QString()},
        {QString(32, 'a'), QString(32, 'p'), mail, "0912345678", QString()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LoginViewModel::ValidateRegistration(c.user, c.password, c.email, c.phone), c.error)
            << c.user.toStdString() << " " << c.phone.toStdString();
    }
    EXPECT_FALSE(LoginViewModel::IsPhone(QStringLiteral("84912345678")));
}

TEST_F(LoginViewModelTest, RegistrationSendsWhatWasCheckedAndReturnsToSignIn)
{
    server.Route("POST", "/api/account/register", [](const HDS::Test::TestHttpRequest&, HDS::Test::TestHttpReply& r) {
        r.body = R"({"success":true,"message":"Đăng ký thành công"})";
    });
    LoginViewModel vm(Options());
    vm.SetIsLoginAccount(false);
    vm.SetIsRegisterAccount(true);
    // A failing check sends nothing.
    vm.SetUsername(QStringLiteral("abc"));
    // "abc" is too short and the password is empty; the message about missing fields wins because
    // that check comes first.
    Run(vm.SignUpCommand());
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_TRUE(Shown(Boxes(), QStringLiteral("Vui lòng nhập tài khoản và mật khẩu.")));
    EXPECT_TRUE(vm.IsRegisterAccount());

    vm.SetUsername(QStringLiteral("new_user"));
    // The spaces are part of the password: they must reach the service and stay in the form,
    // unlike those around an email in the reset form.
    vm.SetPassword(QStringLiteral("  pass1234  "));
    vm.SetEmail(QStringLiteral("a@b.vn"));
    vm.SetPhone(QStringLiteral("0912345678"));
    Run(vm.SignUpCommand());
    ASSERT_EQ(server.CountRequests("/api/account/register"), 1u);
    // Compares the whole body, so field order matters too. The form has no second password field
    // here; repassword repeats the password.
    EXPECT_EQ(server.Requests().back().body,
              R"({"username":"new_user","password":"  pass1234  ","repassword":"  pass1234  ","email":"a@b.vn","phone":"0912345678"})");
    EXPECT_TRUE(Shown(Boxes(), QStringLiteral("Đăng ký thành công")));
    // Success switches the form back to signing in and leaves name and password filled, ready to
    // use.
    EXPECT_TRUE(vm.IsLoginAccount());
    EXPECT_FALSE(vm.IsRegisterAccount());
    EXPECT_FALSE(vm.IsForgotPassword());
    EXPECT_EQ(vm.Username(), QStringLiteral("new_user"));
    EXPECT_EQ(vm.Password(), QStringLiteral("  pass1234  "));
}

TEST_F(LoginViewModelTest, ResetTrimsThenChecks)
{
    server.Route("POST", "/api/account/forgot", [](const HDS::Test::TestHttpRequest&, HDS::Test::TestHttpReply& r) {
        // An error status with a readable body: the service's own message must still reach the
        // user.
        r.status = 404;
        r.body = R"({"success":false,"message":"Không tìm thấy email"})";
    });
    LoginViewModel vm(Options());
    vm.SetIsLoginAccount(false);
    vm.SetIsForgotPassword(true);
    const std::vector<std::pair<QString, QString>> refused = {
        {QString(), QStringLiteral("Vui lòng nhập email.")},
        {QStringLiteral("   "), QStringLiteral("Vui lòng nhập email.")},
        {QStringLiteral("a@b"), QStringLiteral("Vui lòng nhập email hợp lệ.")},
    };
    for (const auto& [email, text] : refused) {
        // The first two cases expect the same text, so a box left from the first would satisfy the
        // second.
        CoreTestControl::ClearCallLog();
        vm.SetEmail(email);
        Run(vm.ResetPasswordCommand());
        EXPECT_TRUE(Shown(Boxes(), text)) << email.toStdString();
    }
    EXPECT_TRUE(server.Requests().empty());
    vm.SetEmail(QStringLiteral(" a@b.vn "));
    Run(vm.ResetPasswordCommand());
    ASSERT_EQ(server.CountRequests("/api/account/forgot"), 1u);
    EXPECT_EQ(server.Requests().back().body, R"({"email":"a@b.vn"})");
    EXPECT_TRUE(Shown(Boxes(), QStringLiteral("Không tìm thấy email")));
    // After a failure the reset form stays open, so the address can be corrected.
    EXPECT_TRUE(vm.IsForgotPassword());
}

} // namespace
