// The shell's view models against the real client and the loopback service:
// the sign-out order with a remote view hook, the restart confirmation, the
// stream toggles' tips and saves.

#include "ShellFixture.h"

#include "Core/AppConfig.h"
#include "Client/Client.h"
#include "Core/Config.h"
#include "Models/Account.h"
#include "ViewModels/RemoteViewModel.h"
#include "Views/AppbarActions.h"

#include "CoroTest.h"
#include "TestHttpServer.h"
#include "SignInRoutes.h"

#include <QTimer>

#include <qcoro/qcorotimer.h>

using namespace HDS::Client;
using namespace HDS::Client::Views;
using namespace HDS::Test;
using HDS::Client::ViewModels::RemoteViewModel;

namespace {

// Suspends on a single-shot timer, so the event loop keeps running while the caller waits. The
// timer lives in the coroutine's frame and so outlasts the wait.
QCoro::Task<void> Wait(int ms)
{
    QTimer t;
    t.setSingleShot(true);
    t.start(ms);
    co_await t;
}

// Sets the flag only once RestartPC has run to its end, whatever the answer was. The flag is held
// by reference, so it must outlive the coroutine.
QCoro::Task<void> RestartAndMark(bool& done)
{
    co_await AppbarActions::RestartPC();
    done = true;
}

// Returns null while no message box is visible, so callers poll it through SpinUntil. A hidden
// window of the same name is passed over.
QQuickWindow* FindBox()
{
    for (QWindow* w : QGuiApplication::topLevelWindows())
        if (w->objectName() == QStringLiteral("MessageBoxWindow") && w->isVisible()) return qobject_cast<QQuickWindow*>(w);
    return nullptr;
}

} // namespace

class ShellSession : public ShellFixture {
protected:
    TestHttpServer server;

    void SetUp() override
    {
        // Configuration, time limits and routes are all set before the base SetUp, so whatever the
        // fixture starts already finds the loopback service.
        AppConfig::SetDataForTesting({{"server", QString::fromStdString(server.Url(""))}, {"no_update", "1"}});
        Client::Client::Durations d;
        d.signIn = std::chrono::milliseconds(1500);
        d.signOut = std::chrono::milliseconds(500);
        d.sessionAction = std::chrono::milliseconds(500);
        Client::Client::SetDurationsForTesting(d);
        HDS::Test::ServeSignIn(server);
        // The empty handler leaves the reply at its defaults; the tests only need the request to
        // be recorded.
        server.Route("DELETE", "/api/client/auth", [](const TestHttpRequest&, TestHttpReply&) {});
        server.Route("POST", "/api/client/session/reboot", [](const TestHttpRequest&, TestHttpReply& r) {
            r.AddHeader("Content-Type", "application/json");
            r.body = "{}";
        });
        ShellFixture::SetUp();
    }

    void TearDown() override
    {
        // Signing out comes first, while the configuration still points at the loopback server.
        // The view model is a single shared instance, so its state is put back by hand or it would
        // leak into the next test.
        RunSync(Client::Client::SignOut());
        MainViewModel::Instance()->SetLogged(false);
        MainViewModel::Instance()->SetAccount(nullptr);
        MainViewModel::Instance()->SetRemoting(false);
        ShellFixture::TearDown();
        Client::Client::SetDurationsForTesting({});
        AppConfig::SetDataForTesting({});
    }

    // Signs in through the client directly, without the sign-in form, and hands the account to the
    // view model. A failed ASSERT leaves only this helper; the calling test goes on.
    void SignIn()
    {
        auto result = RunSync(Client::Client::SignIn(QStringLiteral("u"), QStringLiteral("p")));
        ASSERT_NE(result.account, nullptr) << result.message.toStdString();
        MainViewModel::Instance()->SignIn(result.account);
    }

    // Counts sign-outs the service has received: each comparison adds 1 for a match and 0
    // otherwise.
    size_t Deletes() const
    {
        size_t n = 0;
        for (const auto& r : server.Requests()) n += r.method == "DELETE" && r.path == "/api/client/auth";
        return n;
    }
};

TEST_F(ShellSession, SignOutEndsTheStreamAndAwaitsTheAttemptBeforeTheServiceHearsOfIt)
{
    // A sign-in screen that leaves the logout message where it is.
    ViewRegistry::RegisterScreen(ViewRegistry::Screen::Login, TestScreen(QStringLiteral("LoginTest")));
    SignIn();
    std::vector<std::string> order;
    MainViewModel::RemoteHook hook;
    hook.PromptDisconnect = [&]() -> QCoro::Task<void> {
        order.push_back("stream ended");
        // The pause gives a DELETE sent too early time to reach the server. If SignOut did not
        // await this hook, the count read next could already be 1 and the other text would be
        // recorded.
        co_await Wait(50); // the attempt winds down
        order.push_back(Deletes() == 0 ? "attempt awaited before DELETE" : "DELETE too early");
    };
    MainViewModel::SetRemoteHook(hook);
    RunSync(MainViewModel::Instance()->SignOut(QStringLiteral("bye")));
    EXPECT_EQ(order, (std::vector<std::string>{"stream ended", "attempt awaited before DELETE"}));
    EXPECT_EQ(Deletes(), 1u);
    EXPECT_FALSE(MainViewModel::Instance()->Logged());
    EXPECT_EQ(MainViewModel::Instance()->LogoutMessage(), QStringLiteral("bye"));
}

TEST_F(ShellSession, RestartRefusedOrConfirmedAfterTheStreamEndedSendsNothing)
{
    SignIn();
    auto* vm = MainViewModel::Instance();
    const auto reboots = [this] { return server.CountRequests("/api/client/session/reboot"); };
    struct Case {
        const char* button;
        bool endStreamFirst;
        size_t expected;
    };
    // Refusing sends nothing; agreeing after the stream ended sends nothing; agreeing while it
    // still runs sends one request. The request count is not reset between cases, so the one that
    // sends must stay last.
    const Case cases[] = {{"noButton", false, 0}, {"yesButton", true, 0}, {"yesButton", false, 1}};
    for (const auto& c : cases) {
        vm->SetRemoting(true);
        bool done = false;
        // The task runs up to the open question and stays suspended there, which lets the loop
        // below find the box and press its button.
        auto task = RestartAndMark(done);
        QQuickWindow* box = nullptr;
        ASSERT_TRUE(SpinUntil([&] { return (box = FindBox()) != nullptr; }));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
        EXPECT_EQ(Find(QStringLiteral("message"), box)->property("text").toString(), AppbarActions::RestartQuestion);
        if (c.expected) Shot(box, "confirmation");
        // The stream ends while the question is already open, so the state has to be looked at
        // again after the answer, not only before asking.
        if (c.endStreamFirst) vm->SetRemoting(false);
        Click(Find(QString::fromLatin1(c.button), box));
        ASSERT_TRUE(SpinUntil([&] { return done; }));
        EXPECT_EQ(reboots(), c.expected) << c.button;
        vm->SetRemoting(false);
    }
}

TEST_F(ShellSession, StreamTogglesTipWhileConnectedAndOverlaySavesEachTime)
{
    auto* remote = RemoteViewModel::Instance();
    QStringList tips;
    QObject::connect(main->Notices(), &Views::NoticeModel::tipChanged, [&] {
        // The signal may also come when a tip goes away, so only visible tips are recorded.
        if (main->Notices()->TipVisible()) tips << main->Notices()->TipText();
    });
    // Before a stream is connected: the flag changes, no tip.
    const bool lock = remote->MouseLock();
    remote->ToggleMouseLockCommand()->execute();
    EXPECT_EQ(remote->MouseLock(), !lock);
    // Gives a tip that arrives late the chance to show up before its absence is checked.
    Spin(std::chrono::milliseconds(20));
    EXPECT_TRUE(tips.isEmpty());
    // Starting from unlocked makes the two toggles below go on, then off, which fixes the order of
    // the expected tips.
    remote->SetMouseLock(false);

    remote->SetConnected(true);
    remote->ToggleMouseLock();
    remote->ToggleMouseLock();
    ASSERT_TRUE(SpinUntil([&] { return tips.size() == 2; }));
    EXPECT_EQ(tips, (QStringList{"Nhấn CTRL ALT I để tắt Khóa Chuột", "Đã tắt Khóa Chuột"}));
    tips.clear();

    Config::Display().OverlayMode = 1;
    const int start = remote->OverlayMode();
    std::vector<int> saved;
    for (int i = 0; i < 3; ++i) {
        remote->ToggleOverlayCommand()->execute();
        const int inMemory = remote->OverlayMode();
        // The save runs in the background, so it must finish before the value in memory is
        // overwritten and the file is read back.
        Config::WaitForBackgroundSaves();
        // A marker no toggle yields here: if Load did not bring the value back from the file, -99
        // would remain and the comparison would fail.
        Config::Display().OverlayMode = -99;
        Config::Load(); // what the file holds now
        saved.push_back(Config::Display().OverlayMode);
        EXPECT_EQ(Config::Display().OverlayMode, inMemory);
    }
    // From 1 the three toggles go to 2, 0 and back to 1, so the mode ends where it started. The
    // three tips below follow the same order.
    EXPECT_EQ(saved, (std::vector<int>{2, 0, 1}));
    EXPECT_EQ(remote->OverlayMode(), start);
    ASSERT_TRUE(SpinUntil([&] { return tips.size() == 3; }));
    EXPECT_EQ(tips, (QStringList{"Đã vô hiệu Overlay, nhấn CTRL ALT O để ẩn", "Đã ẩn Overlay, nhấn CTRL ALT O để bật lại",
                                 "Đã hiển thị Overlay"}));
    remote->SetConnected(false);
}

TEST_F(ShellSession, FlowByMouseSupportThenSignOutThenClose)
{
    RegisterBuiltInViews();
    SignIn();
    auto* account = Find(QStringLiteral("accountMenu"));
    ASSERT_TRUE(SpinUntil([&] { return account->isVisible() && Find(QStringLiteral("accountName")); }));
    EXPECT_EQ(Find(QStringLiteral("accountName"))->property("text").toString(), QStringLiteral("@tester"));
    EXPECT_EQ(Find(QStringLiteral("accountBalance"))->property("text").toString(), QStringLiteral("1.000₫"));
    Shot(Window(), "main-window");

    // Account menu → "Hỗ trợ": the help popup.
    Click(account);
    auto* support = Find(QStringLiteral("menuSupport"));
    // An item can exist before its menu is laid out; a click on one with no height would miss,
    // hence the wait for both visibility and height.
    ASSERT_TRUE(SpinUntil([&] { return support && support->isVisible() && support->height() > 0; }));
    EXPECT_EQ(support->property("text").toString(), QStringLiteral("Hỗ trợ"));
    Shot(Window(), "account-menu");
    Click(support);
    QQuickWindow* help = nullptr;
    ASSERT_TRUE(SpinUntil([&] { return (help = PopupWindow::Find(QStringLiteral("HelpPopup"))) != nullptr; }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(help));
    Shot(help, "help-popup");
    // Escape closes it.
    QTest::keyClick(help, Qt::Key_Escape);
    // The popup must be gone before the account menu is clicked again.
    ASSERT_TRUE(SpinUntil([&] { return PopupWindow::Find(QStringLiteral("HelpPopup")) == nullptr; }));

    // Account menu → "Đăng xuất": the service hears the sign-out.
    Click(account);
    auto* signOut = Find(QStringLiteral("menuSignOut"));
    ASSERT_TRUE(SpinUntil([&] { return signOut && signOut->isVisible() && signOut->height() > 0; }));
    Click(signOut);
    // Waits for both sides: the service has received exactly one sign-out and the view model is no
    // longer logged in.
    ASSERT_TRUE(SpinUntil([&] { return Deletes() == 1 && !MainViewModel::Instance()->Logged(); }));
    EXPECT_FALSE(account->isVisible());

    // The close cell ends it.
    Click(Find(QStringLiteral("closeCell")));
    EXPECT_TRUE(SpinUntil([&] { return !Window()->isVisible(); }));
    // Hiding the window is not enough: the close call must also have been recorded, and just once.
    EXPECT_EQ(CoreTestControl::Calls("Window_Close").size(), 1u);
}
