// The splash and sign-in screens on the real main window (offscreen; any QML
// warning fails), driven by mouse and keys on items found by name, against
// the real client on a loopback service, the program's own updater on a
// loopback update host, and the real credential store.

#include "ShellFixture.h"

#include "Core/AppConfig.h"
#include "Client/Client.h"
#include "Core/CredentialStore.h"
#include "Core/LoginData.h"
#include "Core/Revision.h"
#include "Updater/Updater.h"
#include "ViewModels/LoginViewModel.h"
#include "ViewModels/SplashController.h"

#include "CoroTest.h"
#include "TestHttpServer.h"
#include "UpdateHost.h"
#include "SignInRoutes.h"

#include <QFile>
#include <QTemporaryDir>

#include <fstream>
#include <functional>
#include <string>

using namespace HDS::Client;
using namespace HDS::Client::Views;
using namespace HDS::Test;

namespace {

bool InTestSession() { return qEnvironmentVariable("HDS_IN_TEST_SESSION") == QLatin1String("1"); }

QQuickWindow* FindBox()
{
    for (QWindow* w : QGuiApplication::topLevelWindows())
        if (w->objectName() == QStringLiteral("MessageBoxWindow") && w->isVisible()) return qobject_cast<QQuickWindow*>(w);
    return nullptr;
}

// Key by key, as typed (ASCII).
void KeyClicks(QWindow* window, const QString& text)
{
    for (QChar c : text) QTest::keyClick(window, c.toLatin1());
}

void ForgetSavedLogin()
{
    QFile::remove(LoginData::FilePath());
    if (InTestSession()) RunSync(CredentialStore::Remove(LoginData::StoreKey(LoginData::FilePath())));
}

} // namespace

class SignInScreens : public ShellFixture {
protected:
    TestHttpServer server;
    QTemporaryDir updateDir;
    std::unique_ptr<UpdateHost> updates;

    // config.ini of the test: the loopback service and update host.
    void Configure(const QString& serverUrl, const QString& updateHosts = QString())
    {
        QHash<QString, QString> data{{"server", serverUrl}};
        data.insert("update_hosts", updateHosts.isEmpty() ? QString::fromStdString(updates->BaseUrl()) : updateHosts);
        AppConfig::SetDataForTesting(data);
    }

    void SetUp() override
    {
        ASSERT_TRUE(updateDir.isValid());
        // The update host offers exactly this build: no update.
        Updater::Manifest manifest;
        manifest.version = Revision::Version;
        manifest.build = Revision::Build;
        manifest.package.emplace();
        manifest.package->Add("HalvoraDesk", Updater::FileItem{1, "0000000000000001"});
        std::ofstream(updateDir.filePath("halvoradesk-client.json").toStdString())
            << Updater::UpdaterJson::Default().Serialize(manifest);
        updates = std::make_unique<UpdateHost>(updateDir.path().toStdString());
        Configure(QString::fromStdString(server.Url("")));
        Client::Client::Durations d;
        d.signIn = std::chrono::milliseconds(1500);
        d.signOut = std::chrono::milliseconds(500);
        Client::Client::SetDurationsForTesting(d);
        server.Route("DELETE", "/api/client/auth", [](const TestHttpRequest&, TestHttpReply&) {});
        qunsetenv("PREAUTH");
        ForgetSavedLogin();
        MainViewModel::Instance()->SetLogoutMessage(QString());
        ShellFixture::SetUp();
        // The home screen's own reads are not this test's: its placeholder
        // stands in for it.
        ViewRegistry::RegisterScreen(ViewRegistry::Screen::Home, QUrl());
        ASSERT_TRUE(SpinUntil([&] { return Screen() == QStringLiteral("LoginView"); }));
        // Nothing saved: the loading ends by focusing the user-name box.
        ASSERT_TRUE(SpinUntil([&] { return HasFocus("txtUsername"); }));
    }

    void TearDown() override
    {
        while (QQuickWindow* box = FindBox()) box->close();
        RunSync(Client::Client::SignOut());
        auto* vm = MainViewModel::Instance();
        vm->SetLogged(false);
        vm->SetAccount(nullptr);
        vm->SetNeedUpdate(false);
        vm->SetLogoutMessage(QString());
        ShellFixture::TearDown();
        Client::Client::SetDurationsForTesting({});
        AppConfig::SetDataForTesting({});
        qunsetenv("PREAUTH");
        ForgetSavedLogin();
    }

    QString Screen() const { return CurrentScreen() ? CurrentScreen()->objectName() : QString(); }

    LoginViewModel* Vm() const
    {
        auto* screen = CurrentScreen();
        return screen ? screen->property("viewModel").value<LoginViewModel*>() : nullptr;
    }

    // A fresh sign-in screen, as after a sign-out.
    void ReloadLogin()
    {
        auto* vm = MainViewModel::Instance();
        const QString message = vm->LogoutMessage();
        vm->SetLogged(true);
        ASSERT_TRUE(SpinUntil([&] { return Screen() == QStringLiteral("HomePlaceholder"); }));
        vm->SetLogoutMessage(message);
        vm->SetLogged(false);
        ASSERT_TRUE(SpinUntil([&] { return Screen() == QStringLiteral("LoginView"); }));
        // A box over the window holds the focus itself.
        if (message.isEmpty()) ASSERT_TRUE(SpinUntil([&] { return HasFocus("txtUsername"); }));
    }

    QString Text(const char* name) const { return Find(QString::fromLatin1(name))->property("text").toString(); }
    // A part not made yet (a form never opened) is not visible either.
    bool Visible(const char* name) const
    {
        QQuickItem* item = Find(QString::fromLatin1(name));
        return item && item->isVisible();
    }
    bool HasFocus(const char* name) const { return Find(QString::fromLatin1(name))->hasActiveFocus(); }

    void Type(const char* box, const QString& text)
    {
        QQuickItem* item = Find(QString::fromLatin1(box));
        ASSERT_NE(item, nullptr) << box;
        Click(item);
        ASSERT_TRUE(SpinUntil([&] { return item->hasActiveFocus(); })) << box;
        KeyClicks(Window(), text);
    }

    QQuickWindow* WaitForBox()
    {
        QQuickWindow* box = nullptr;
        EXPECT_TRUE(SpinUntil([&] { return (box = FindBox()) != nullptr; }));
        if (box) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(box));
        }
        return box;
    }

    QString BoxText(QQuickWindow* box) const
    {
        auto* message = Find(QStringLiteral("message"), box);
        return message ? message->property("text").toString() : QString();
    }

    void CloseBox(QQuickWindow* box)
    {
        Click(Find(QStringLiteral("yesButton"), box));
        ASSERT_TRUE(SpinUntil([] { return FindBox() == nullptr; }));
    }

    void ServeSignIn(const std::string& name)
    {
        HDS::Test::ServeSignIn(server, name);
    }
};

TEST_F(SignInScreens, LayoutNamesAndVersionLine)
{
    EXPECT_EQ(Text("xVersion"), QStringLiteral("v2.3.10 build 260719.0100 | Linux"));
    EXPECT_EQ(Text("btnLogin"), QStringLiteral("ĐĂNG NHẬP"));
    EXPECT_TRUE(Visible("loginForm"));
    // The registration and new-password forms are made when first opened.
    EXPECT_EQ(Find(QStringLiteral("registerForm")), nullptr);
    EXPECT_EQ(Find(QStringLiteral("forgotForm")), nullptr);
    EXPECT_EQ(Find(QStringLiteral("txtPassword"))->property("echoMode").toInt(), 2); // TextInput.Password
    EXPECT_NE(Find(QStringLiteral("xLoginOptions")), nullptr);
    // Nothing saved: the user-name box asks for the focus.
    EXPECT_TRUE(SpinUntil([&] { return HasFocus("txtUsername"); }));
    Shot(Window(), "sign-in");
}

TEST_F(SignInScreens, LogoutMessageShownOnceAndAnEmptyOneWithoutABox)
{
    auto* vm = MainViewModel::Instance();
    vm->SetLogoutMessage(QStringLiteral("Phiên đăng nhập đã hết hạn <b>"));
    ReloadLogin();
    QQuickWindow* box = WaitForBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(BoxText(box), QStringLiteral("Phiên đăng nhập đã hết hạn <b>"));
    EXPECT_TRUE(vm->LogoutMessage().isNull());
    CloseBox(box);

    // A second loading shows nothing; nor does an empty message, which is cleared.
    for (const QString& message : {QString(), QString(QLatin1String(""))}) {
        vm->SetLogoutMessage(message);
        ReloadLogin();
        Spin(std::chrono::milliseconds(100));
        EXPECT_EQ(FindBox(), nullptr);
        EXPECT_TRUE(vm->LogoutMessage().isNull());
    }
}

TEST_F(SignInScreens, EnterSignsInFromThePasswordBoxOnly)
{
    ServeSignIn("an");
    // Enter in a registration box does nothing.
    Click(Find(QStringLiteral("linkRegister")));
    Type("txtRegUsername", QStringLiteral("an"));
    Type("txtRegPassword", QStringLiteral("secret"));
    QTest::keyClick(Window(), Qt::Key_Return);
    Spin(std::chrono::milliseconds(100));
    EXPECT_EQ(server.CountRequests("/api/client/auth"), 0u);
    EXPECT_EQ(FindBox(), nullptr);

    // Back to sign-in with the fields kept; a release without its press (as
    // when Enter closed a box) does nothing; Enter signs in.
    Click(Find(QStringLiteral("linkBackFromRegister")));
    Click(Find(QStringLiteral("txtPassword")));
    QTest::keyRelease(Window(), Qt::Key_Return);
    Spin(std::chrono::milliseconds(100));
    EXPECT_EQ(server.CountRequests("/api/client/auth"), 0u);
    QTest::keyClick(Window(), Qt::Key_Return);
    ASSERT_TRUE(SpinUntil([&] { return MainViewModel::Instance()->Logged(); }));
    EXPECT_EQ(server.CountRequests("/api/client/auth"), 1u);
}

TEST_F(SignInScreens, LinksSwitchFormsAndClearWhatTheyShould)
{
    Type("txtUsername", QStringLiteral("an"));
    Type("txtPassword", QStringLiteral("pw"));
    LoginViewModel* vm = Vm();
    ASSERT_NE(vm, nullptr);
    ASSERT_EQ(vm->Username(), QStringLiteral("an"));
    vm->SetEmail(QStringLiteral("old@mail.vn"));

    struct Step {
        const char* link;
        const char* form;
        QString user, password, email;
    };
    const Step steps[] = {
        // Registration clears everything the sign-in form held.
        {"linkRegister", "registerForm", QString(), QString(), QString()},
        // Back from registration keeps what was typed there (set below).
        {"linkBackFromRegister", "loginForm", QStringLiteral("reg_user"), QStringLiteral("reg pw"), QStringLiteral("r@m.vn")},
        // The reset form clears only the e-mail.
        {"linkForgot", "forgotForm", QStringLiteral("reg_user"), QStringLiteral("reg pw"), QString()},
        // Back from the reset form clears the user name and password.
        {"linkBackFromForgot", "loginForm", QString(), QString(), QStringLiteral("x@y.vn")},
    };
    for (const Step& s : steps) {
        if (std::string(s.link) == "linkBackFromRegister") {
            Type("txtRegUsername", QStringLiteral("reg_user"));
            Type("txtRegPassword", QStringLiteral("reg pw"));
            Type("txtRegEmail", QStringLiteral("r@m.vn"));
        }
        if (std::string(s.link) == "linkBackFromForgot") Type("xForgotEmail", QStringLiteral("x@y.vn"));
        Click(Find(QString::fromLatin1(s.link)));
        for (const char* form : {"loginForm", "registerForm", "forgotForm"})
            EXPECT_EQ(Visible(form), std::string(form) == s.form) << s.link << " " << form;
        EXPECT_EQ(vm->Username(), s.user) << s.link;
        EXPECT_EQ(vm->Password(), s.password) << s.link;
        EXPECT_EQ(vm->Email(), s.email) << s.link;
        // The boxes show the view model's fields.
        EXPECT_EQ(Text("txtUsername"), s.user) << s.link;
        EXPECT_EQ(Text("txtRegUsername"), s.user) << s.link;
        if (std::string(s.form) == "registerForm") Shot(Window(), "register");
        if (std::string(s.form) == "forgotForm") Shot(Window(), "reset");
    }
    EXPECT_EQ(Text("btnRegister"), QStringLiteral("ĐĂNG KÝ"));
    EXPECT_EQ(Text("btnReset"), QStringLiteral("GỬI MẬT KHẨU MỚI"));
}

TEST_F(SignInScreens, UserNameBoxesTake32CharactersThePasswordBoxMore)
{
    const QString typed(33, QLatin1Char('a'));
    Type("txtUsername", typed);
    Type("txtPassword", typed);
    EXPECT_EQ(Text("txtUsername"), typed.left(32));
    EXPECT_EQ(Vm()->Username(), typed.left(32));
    EXPECT_EQ(Vm()->Password(), typed);
    Click(Find(QStringLiteral("linkRegister")));
    for (const char* box : {"txtRegUsername", "txtRegEmail", "txtRegPhone"}) {
        Type(box, typed);
        EXPECT_EQ(Text(box).size(), 32) << box;
    }
    Type("txtRegPassword", typed);
    EXPECT_EQ(Vm()->Password(), typed);
}

// The form's own controls answer keys and the mouse as the toolkit's did:
// Tab walks the boxes, the check box and the button; Space flips the check
// box and presses the button, Enter does neither; a click on a box's icon
// puts the caret in that box.
TEST_F(SignInScreens, TabSpaceEnterAndClicksOnTheSignInForm)
{
    ServeSignIn("an");
    LoginViewModel* vm = Vm();
    ASSERT_NE(vm, nullptr);
    KeyClicks(Window(), QStringLiteral("an"));
    for (const char* next : {"txtPassword", "chkSavePassword", "btnLogin"}) {
        QTest::keyClick(Window(), Qt::Key_Tab);
        ASSERT_TRUE(SpinUntil([&] { return HasFocus(next); })) << next;
        if (std::string(next) == "txtPassword") KeyClicks(Window(), QStringLiteral("pw"));
    }

    // Back to the check box: Enter leaves it, Space flips it and the view
    // model, a click flips it back and takes the focus from a box.
    auto* check = Find(QStringLiteral("chkSavePassword"));
    QTest::keyClick(Window(), Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_TRUE(SpinUntil([&] { return HasFocus("chkSavePassword"); }));
    ASSERT_FALSE(vm->SavePassword());
    QTest::keyClick(Window(), Qt::Key_Return);
    EXPECT_FALSE(vm->SavePassword());
    QTest::keyClick(Window(), Qt::Key_Space);
    EXPECT_TRUE(vm->SavePassword());
    EXPECT_TRUE(check->property("checked").toBool());
    Click(Find(QStringLiteral("txtUsername")));
    ASSERT_TRUE(SpinUntil([&] { return HasFocus("txtUsername"); }));
    Click(check);
    EXPECT_FALSE(vm->SavePassword());
    EXPECT_FALSE(check->property("checked").toBool());
    EXPECT_TRUE(HasFocus("chkSavePassword"));

    // The margin with the password box's icon belongs to the box.
    auto* password = Find(QStringLiteral("txtPassword"));
    QTest::mouseClick(Window(), Qt::LeftButton, {}, password->mapToScene(QPointF(12, password->height() / 2)).toPoint());
    ASSERT_TRUE(SpinUntil([&] { return HasFocus("txtPassword"); }));
    EXPECT_EQ(password->property("cursorPosition").toInt(), 0);

    // On the button Enter does nothing; Space signs in.
    QTest::keyClick(Window(), Qt::Key_Tab);
    QTest::keyClick(Window(), Qt::Key_Tab);
    ASSERT_TRUE(SpinUntil([&] { return HasFocus("btnLogin"); }));
    QTest::keyClick(Window(), Qt::Key_Return);
    Spin(std::chrono::milliseconds(100));
    EXPECT_EQ(server.CountRequests("/api/client/auth"), 0u);
    QTest::keyClick(Window(), Qt::Key_Space);
    ASSERT_TRUE(SpinUntil([&] { return MainViewModel::Instance()->Logged(); }));
    EXPECT_EQ(server.CountRequests("/api/client/auth"), 1u);
}

// The first screens are drawn without the toolkit's stock controls, so that
// the program reaches its first frame without loading them.
TEST_F(SignInScreens, TheSplashAndSignInScreensUseNoStockControl)
{
    const auto stockControls = [&] {
        QStringList found;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            if (item->inherits("QQuickControl")) found << QString::fromLatin1(item->metaObject()->className());
            for (QQuickItem* child : item->childItems()) walk(child);
        };
        walk(Window()->contentItem());
        return found.join(QLatin1Char(' ')).toStdString();
    };
    EXPECT_EQ(stockControls(), "") << "sign-in screen";
    MainViewModel::Instance()->SetNeedUpdate(true);
    ASSERT_TRUE(SpinUntil([&] { return Screen() == QStringLiteral("SplashView"); }));
    EXPECT_EQ(stockControls(), "") << "splash";
    ASSERT_TRUE(SpinUntil([&] { return Screen() == QStringLiteral("LoginView"); }));
}

TEST_F(SignInScreens, AFormIsDisabledWhileItsCommandRuns)
{
    server.Route("POST", "/api/account/forgot", [](const TestHttpRequest&, TestHttpReply& r) {
        r.delay = std::chrono::milliseconds(400);
        r.AddHeader("Content-Type", "application/json");
        r.body = R"({"success":true,"message":"Mật khẩu mới đã được gửi"})";
    });
    Click(Find(QStringLiteral("linkForgot")));
    Type("xForgotEmail", QStringLiteral(" a@b.vn "));
    Click(Find(QStringLiteral("btnReset")));
    ASSERT_TRUE(SpinUntil([&] { return !Find(QStringLiteral("forgotForm"))->isEnabled(); }));
    EXPECT_TRUE(Visible("btnResetProgress"));
    EXPECT_FALSE(Find(QStringLiteral("btnReset"))->isEnabled());
    QQuickWindow* box = WaitForBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(BoxText(box), QStringLiteral("Mật khẩu mới đã được gửi"));
    // Still running while its box is open.
    EXPECT_FALSE(Find(QStringLiteral("forgotForm"))->isEnabled());
    CloseBox(box);
    ASSERT_TRUE(SpinUntil([&] { return Find(QStringLiteral("forgotForm"))->isEnabled(); }));
    EXPECT_FALSE(Visible("btnResetProgress"));
    EXPECT_TRUE(Visible("forgotForm"));
    EXPECT_EQ(server.Requests().back().body, R"({"email":"a@b.vn"})");
}

TEST_F(SignInScreens, SplashUpToDateThenAFailingCheck)
{
    auto* main = MainViewModel::Instance();
    // This build's own updater, the host offering this very build.
    main->SetNeedUpdate(true);
    ASSERT_TRUE(SpinUntil([&] { return Screen() == QStringLiteral("SplashView"); }));
    EXPECT_EQ(Text("xText"), QStringLiteral("Đang kiểm tra cập nhật"));
    ASSERT_TRUE(SpinUntil([&] { return Screen() == QStringLiteral("LoginView"); }));
    EXPECT_EQ(updates->Count(".json"), 1u);
    EXPECT_EQ(FindBox(), nullptr);

    // No host answers: the box, and the next screen only after it is closed.
    Configure(QString::fromStdString(server.Url("")), QString::fromStdString(UpdateHost::RefusedUrl()));
    main->SetNeedUpdate(true);
    ASSERT_TRUE(SpinUntil([&] { return Screen() == QStringLiteral("SplashView"); }));
    QQuickWindow* box = WaitForBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(BoxText(box), SplashController::FailureText(QString::fromLatin1(Updater::AllHostsFailed)));
    Shot(Window(), "splash");
    Spin(std::chrono::milliseconds(100));
    EXPECT_TRUE(main->NeedUpdate());
    EXPECT_EQ(Screen(), QStringLiteral("SplashView"));
    CloseBox(box);
    ASSERT_TRUE(SpinUntil([&] { return Screen() == QStringLiteral("LoginView"); }));
    EXPECT_FALSE(main->NeedUpdate());
}

// The whole road by mouse and keys: splash, every refusal of the service with
// its text, the sign-in, the signed-in app bar, and the sign-out.
TEST_F(SignInScreens, FlowFromSplashToSignInToSignOut)
{
    auto* main = MainViewModel::Instance();
    main->SetNeedUpdate(true);
    ASSERT_TRUE(SpinUntil([&] { return Screen() == QStringLiteral("SplashView"); }));
    ASSERT_TRUE(SpinUntil([&] { return Screen() == QStringLiteral("LoginView"); }));
    ASSERT_TRUE(SpinUntil([&] { return HasFocus("txtUsername"); }));
    KeyClicks(Window(), QStringLiteral("minhanh"));
    QTest::keyClick(Window(), Qt::Key_Tab);
    ASSERT_TRUE(SpinUntil([&] { return HasFocus("txtPassword"); }));
    KeyClicks(Window(), QStringLiteral("demo-pw"));
    EXPECT_EQ(Vm()->Username(), QStringLiteral("minhanh"));
    EXPECT_EQ(Vm()->Password(), QStringLiteral("demo-pw"));

    const QString serverUrl = QString::fromStdString(server.Url(""));
    TestHttpServer gone;
    const QString closedUrl = QString::fromStdString(gone.Url(""));
    gone.Stop();
    const QString prefix200 = QStringLiteral("Đăng nhập thất bại, lỗi không xác định (auth-");
    struct Case {
        const char* name;
        int status;
        std::string body;
        std::chrono::milliseconds delay;
        QString server; // empty: the loopback service
        QString text;   // null: begins with prefix200
    };
    const Case cases[] = {
        {"302", 302, "", {}, {}, QStringLiteral("Tài khoản đang được sử dụng. Hãy thử lại sau 30s nếu app tự đóng hoặc crash.")},
        {"401", 401, "", {}, {}, QStringLiteral("Tài khoản hoặc mật khẩu không chính xác.")},
        {"406", 406, "", {}, {}, QStringLiteral("Phiên bản app đã lỗi thời hoặc không được hỗ trợ, vui lòng chạy lại app để cập nhật.")},
        {"423", 423, "", {}, {}, QStringLiteral("Tài khoản của bạn đã bị khóa.")},
        {"429", 429, "", {}, {}, QStringLiteral("Bạn đã đăng nhập sai quá nhiều lần, vui lòng thử lại sau.")},
        {"404", 404, "", {}, {}, QStringLiteral("Đăng nhập thất bại, lỗi không xác định (404).")},
        {"500", 500, "<html>oops</html>", {}, {}, QStringLiteral("Máy chủ đang bảo trì.")},
        {"503 markup", 503, "Bảo trì đến <b>10h</b>", {}, {}, QStringLiteral("Bảo trì đến <b>10h</b>")},
        {"503 empty", 503, "", {}, {}, QStringLiteral("Máy chủ đang bảo trì.")},
        {"time-out", 200, "{}", std::chrono::milliseconds(3000), {}, QStringLiteral("Máy chủ không phản hồi hoặc không thể kết nối.")},
        {"closed port", 200, "", {}, closedUrl, QStringLiteral("Lỗi không thể kết nối đến máy chủ.")},
        {"200 without an account", 200, "{}", {}, {}, QString()},
        {"http to another host", 200, "", {}, QStringLiteral("http://example.invalid:%1").arg(server.Port()),
         QStringLiteral("Lỗi không thể kết nối đến máy chủ.")},
    };
    for (const Case& c : cases) {
        server.Route("POST", "/api/client/auth", [c](const TestHttpRequest&, TestHttpReply& r) {
            r.status = c.status;
            r.body = c.body;
            r.delay = c.delay;
        });
        Configure(c.server.isEmpty() ? serverUrl : c.server);
        Click(Find(QStringLiteral("btnLogin")));
        QQuickWindow* box = WaitForBox();
        ASSERT_NE(box, nullptr) << c.name;
        const QString shown = BoxText(box);
        if (c.text.isNull()) {
            EXPECT_TRUE(shown.startsWith(prefix200) && shown.endsWith(QStringLiteral(").")))
                << c.name << ": " << shown.toStdString();
        } else {
            EXPECT_EQ(shown, c.text) << c.name;
        }
        if (std::string(c.name) == "401") Shot(box, "sign-in-failed");
        CloseBox(box);
        EXPECT_TRUE(SpinUntil([&] { return HasFocus("txtPassword"); })) << c.name;
        EXPECT_FALSE(main->Logged()) << c.name;
        EXPECT_FALSE(QFile::exists(LoginData::FilePath())) << c.name;
    }

    // Accepted: the home slot, the name in the app bar, the login saved.
    Configure(serverUrl);
    ServeSignIn("minhanh");
    QTest::keyClick(Window(), Qt::Key_Return);
    ASSERT_TRUE(SpinUntil([&] { return Screen() == QStringLiteral("HomePlaceholder"); }));
    ASSERT_TRUE(SpinUntil([&] { return Find(QStringLiteral("accountName")) != nullptr; }));
    EXPECT_EQ(Text("accountName"), QStringLiteral("@minhanh"));
    EXPECT_TRUE(QFile::exists(LoginData::FilePath()));

    // Signed out from the account menu: the sign-in form with the user name.
    auto* account = Find(QStringLiteral("accountMenu"));
    Click(account);
    auto* signOut = Find(QStringLiteral("menuSignOut"));
    ASSERT_TRUE(SpinUntil([&] { return signOut && signOut->isVisible() && signOut->height() > 0; }));
    Click(signOut);
    ASSERT_TRUE(SpinUntil([&] { return Screen() == QStringLiteral("LoginView"); }));
    ASSERT_TRUE(SpinUntil([&] { return Text("txtUsername") == QStringLiteral("minhanh"); }));
    EXPECT_TRUE(Text("txtPassword").isEmpty());
    EXPECT_TRUE(SpinUntil([&] { return HasFocus("txtPassword"); }));
    EXPECT_EQ(FindBox(), nullptr);
}
