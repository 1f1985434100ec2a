// The main window, root view and app bar on the offscreen platform, with
// screens and popups registered by the test.

#include "ShellFixture.h"
#include "ItemSearch.h"
#include "UiStallMeter.h"

#include "Core/Config.h"
#include "Views/Shell/MessageBox.h"
#include "Models/Account.h"
#include "Models/MachineType.h"
#include "Views/AppbarActions.h"
#include "Views/Components/TypeCardModel.h"
#include "Views/Popups/HelpLinks.h"
#include "Utils/AsyncCommand.h"
#include "ViewModels/GamepadViewModel.h"
#include "ViewModels/LoginViewModel.h"
#include "ViewModels/SessionViewModel.h"
#include "ViewModels/TopupViewModel.h"

#include "CoroTest.h"

#include <QDesktopServices>
#include <QDirIterator>
#include <QFileInfo>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

using namespace HDS::Client;
using namespace HDS::Client::Views;
using namespace HDS::Test;

namespace {

std::shared_ptr<Models::Account> TestAccount(double balance = 1000)
{
    auto a = std::make_shared<Models::Account>(7, QString(), QString(), QStringLiteral("tester"),
                                               Models::Account::Premium::Quellaris);
    a->setBalance(balance);
    return a;
}

} // namespace

TEST(MainWindowSize, InitialSizeFromWorkAreaAndScale)
{
    struct Case {
        std::optional<QSizeF> area;
        double scale;
        QSizeF expected;
    };
    const Case cases[] = {
        {QSizeF(1366, 728), 1, QSizeF(1280, 696)},    {QSizeF(1536, 824), 1.25, QSizeF(1024, 601.6)},
        {QSizeF(1280, 800), 1, QSizeF(1248, 752)},    {QSizeF(2560, 1600), 2, QSizeF(1008, 599)},
        {QSizeF(1920, 1080), 1, QSizeF(1280, 752)},   {std::nullopt, 1, QSizeF(1280, 752)},
    };
    for (const auto& c : cases) {
        const QSizeF s = MainWindow::InitialSize(c.area, c.scale);
        EXPECT_NEAR(s.width(), c.expected.width(), 1e-9);
        EXPECT_NEAR(s.height(), c.expected.height(), 1e-9);
    }
}

class RootView : public ShellFixture {};

TEST_F(RootView, ScreenTableAndAFreshScreenPerSwitch)
{
    ViewRegistry::RegisterScreen(ViewRegistry::Screen::Splash, TestScreen(QStringLiteral("SplashTest")));
    ViewRegistry::RegisterScreen(ViewRegistry::Screen::Login, TestScreen(QStringLiteral("LoginTest")));
    ViewRegistry::RegisterScreen(ViewRegistry::Screen::Home, QUrl());
    auto* vm = MainViewModel::Instance();
    struct Case {
        bool needUpdate, logged;
        const char* screen;
    };
    const Case cases[] = {{true, true, "SplashTest"}, {true, false, "SplashTest"}, {false, false, "LoginTest"},
                          {false, true, "HomePlaceholder"}};
    for (const auto& c : cases) {
        vm->SetNeedUpdate(c.needUpdate);
        vm->SetLogged(c.logged);
        ASSERT_TRUE(SpinUntil([&] { return CurrentScreen() && CurrentScreen()->objectName() == c.screen; }))
            << c.screen;
    }
    // Sign out and in again: each time a new screen object.
    QPointer<QQuickItem> home = CurrentScreen();
    vm->SetLogged(false);
    ASSERT_TRUE(SpinUntil([&] { return CurrentScreen() && CurrentScreen()->objectName() == "LoginTest"; }));
    QPointer<QQuickItem> login = CurrentScreen();
    vm->SetLogged(true);
    ASSERT_TRUE(SpinUntil([&] { return CurrentScreen() && CurrentScreen()->objectName() == "HomePlaceholder"; }));
    EXPECT_NE(CurrentScreen(), home.data());
    EXPECT_TRUE(SpinUntil([&] { return home.isNull() && login.isNull(); }));
    // The remote view is made once, hidden.
    ASSERT_NE(Find(QStringLiteral("remoteView")), nullptr);
    EXPECT_FALSE(Find(QStringLiteral("remoteView"))->isVisible());
    // While a stream is shown the screen is hidden.
    vm->SetRemoting(true);
    EXPECT_FALSE(Find(QStringLiteral("screenLoader"))->isVisible());
    vm->SetRemoting(false);
}

TEST_F(RootView, WindowShortcutsTakeOnlyUnhandledControlKeys)
{
    int launched = 0;
    MainWindow::SetNewInstanceLauncher([&] { ++launched; });
    Activate(Window());
    if (HasFatalFailure()) return;
    QTest::keyClick(Window(), Qt::Key_N, Qt::ShiftModifier);
    EXPECT_EQ(launched, 0);
    QTest::keyClick(Window(), Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(launched, 1);
    QTest::keyClick(Window(), Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    EXPECT_EQ(launched, 2);

    // The settings menu: nothing while it is not registered, a modal popup once it is.
    ViewRegistry::RegisterPopup(QStringLiteral("MenuView"), QUrl());
    QTest::keyClick(Window(), Qt::Key_X, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(PopupWindow::Find(QStringLiteral("MenuView")), nullptr);
    ViewRegistry::RegisterPopup(QStringLiteral("MenuView"), TestPopup(QStringLiteral("Menu"), QStringLiteral("Menu")));
    QTest::keyClick(Window(), Qt::Key_X, Qt::ControlModifier | Qt::AltModifier);
    QQuickWindow* menu = PopupWindow::Find(QStringLiteral("MenuView"));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->modality(), Qt::WindowModal);
}

TEST_F(RootView, ClosingRules)
{
    auto* vm = MainViewModel::Instance();
    int disconnects = 0;
    MainViewModel::RemoteHook hook;
    hook.Disconnect = [&] { ++disconnects; };
    MainViewModel::SetRemoteHook(hook);

    // A stream shown but not connected: refused, nothing else.
    vm->SetRemoting(true);
    main->Close();
    EXPECT_TRUE(Window()->isVisible());
    EXPECT_EQ(disconnects, 0);
    // Connected: refused, the stream ends.
    ViewModels::RemoteViewModel::Instance()->SetConnected(true);
    Click(Find(QStringLiteral("closeCell")));
    EXPECT_TRUE(Window()->isVisible());
    EXPECT_EQ(disconnects, 1);
    vm->SetRemoting(false);
    ViewModels::RemoteViewModel::Instance()->SetConnected(false);

    // Signed in: hidden at once, signed out, then closed.
    vm->SignIn(TestAccount());
    main->Close();
    EXPECT_TRUE(Window()->isVisible()); // refused; the hide and sign-out are posted
    ASSERT_TRUE(SpinUntil([&] { return !vm->Logged(); }));
    ASSERT_TRUE(SpinUntil([&] { return !CoreTestControl::Calls("Window_Close").empty(); }));
    EXPECT_FALSE(Window()->isVisible());
}

TEST_F(RootView, SignedOutCloseGoesThrough)
{
    main->Close();
    EXPECT_FALSE(Window()->isVisible());
    EXPECT_EQ(CoreTestControl::Calls("Window_Close").size(), 1u);
    EXPECT_EQ(CoreTestControl::Calls("Window_Setup").size(), 1u);
}

// What the first screen does not show waits for the window's first frame
// (the remote view) or for its first use (the app bar's menus).
TEST_F(RootView, TheRemoteViewAndTheMenusAreMadeAfterTheFirstFrame)
{
    main.reset();
    Spin(std::chrono::milliseconds(10));
    main = std::make_unique<MainWindow>();
    ASSERT_NE(main->Window(), nullptr);
    EXPECT_FALSE(main->FirstFrameDrawn());
    EXPECT_FALSE(RemoteViewMade());
    EXPECT_EQ(Find(QStringLiteral("accountName")), nullptr);
    EXPECT_EQ(Find(QStringLiteral("statsButton")), nullptr);
    main->Show();
    ASSERT_TRUE(SpinUntil([&] { return main->FirstFrameDrawn(); }));
    ASSERT_TRUE(SpinUntil([&] { return RemoteViewMade(); }));
    EXPECT_FALSE(Find(QStringLiteral("remoteView"))->isVisible());
    EXPECT_EQ(Find(QStringLiteral("accountName")), nullptr);
}

// The start has the engine load the window's and the first screen's types
// while it registers the fonts: the window made next takes that engine and
// shows the same first screen, without a QML warning.
TEST_F(RootView, AWindowTakesTheEngineWhoseLoadingTheStartBegan)
{
    main.reset();
    Spin(std::chrono::milliseconds(10));
    MainWindow::StartLoading();
    MainWindow::StartLoading(); // a second call starts nothing more
    main = std::make_unique<MainWindow>();
    ASSERT_NE(main->Window(), nullptr);
    main->Show();
    ASSERT_TRUE(SpinUntil([&] { return main->FirstFrameDrawn(); }));
    ASSERT_TRUE(SpinUntil([&] { return RemoteViewMade(); }));
    auto* login = Find(QStringLiteral("LoginView"));
    ASSERT_NE(login, nullptr);
    EXPECT_TRUE(login->isVisible());
    EXPECT_NE(Find(QStringLiteral("txtUsername")), nullptr);
}

TEST_F(RootView, AppBarMenusFollowTheRootState)
{
    auto* vm = MainViewModel::Instance();
    auto* account = Find(QStringLiteral("accountMenu"));
    auto* session = Find(QStringLiteral("sessionMenu"));
    ASSERT_NE(account, nullptr);
    ASSERT_NE(session, nullptr);
    EXPECT_FALSE(account->isVisible());
    EXPECT_FALSE(session->isVisible());
    vm->SignIn(TestAccount(1000));
    EXPECT_TRUE(account->isVisible());
    // The menu itself is made once the sign-in step has returned.
    ASSERT_TRUE(SpinUntil([&] { return Find(QStringLiteral("accountName")) != nullptr; }));
    EXPECT_EQ(Find(QStringLiteral("accountName"))->property("text").toString(), QStringLiteral("@tester"));
    EXPECT_EQ(Find(QStringLiteral("accountBalance"))->property("text").toString(), QStringLiteral("1.000₫"));
    vm->GetAccount()->setBalance(1234567);
    EXPECT_EQ(Find(QStringLiteral("accountBalance"))->property("text").toString(), QStringLiteral("1.234.567₫"));
    vm->SetRemoting(true);
    EXPECT_TRUE(session->isVisible());
    EXPECT_TRUE(SpinUntil([&] { return Find(QStringLiteral("sessionName")) != nullptr; }));
    vm->SetRemoting(false);
    vm->SetLogged(false);
    vm->SetAccount(nullptr);
    EXPECT_FALSE(account->isVisible());
    EXPECT_EQ(Find(QStringLiteral("titleText"))->property("text").toString(), vm->Title());
}

TEST_F(RootView, WindowControlsActOnLeftReleaseOnlyAndTheBarDimsWhenInactive)
{
    auto* maximize = Find(QStringLiteral("maximizeCell"));
    Click(maximize, Qt::RightButton);
    EXPECT_FALSE(Window()->windowState() & Qt::WindowMaximized);
    Click(maximize);
    EXPECT_TRUE(SpinUntil([&] { return bool(Window()->windowState() & Qt::WindowMaximized); }));
    EXPECT_TRUE(MainViewModel::Instance()->WindowMaximized());
    Click(maximize);
    EXPECT_TRUE(SpinUntil([&] { return !(Window()->windowState() & Qt::WindowMaximized); }));
    EXPECT_FALSE(MainViewModel::Instance()->WindowMaximized());
    Click(Find(QStringLiteral("closeCell")), Qt::RightButton);
    EXPECT_TRUE(Window()->isVisible());

    auto* container = Find(QStringLiteral("appbarContainer"));
    MainViewModel::Instance()->SetWindowActive(false);
    EXPECT_DOUBLE_EQ(container->opacity(), 0.6);
    MainViewModel::Instance()->SetWindowActive(true);
    EXPECT_DOUBLE_EQ(container->opacity(), 1.0);
}

TEST_F(RootView, TipsAndToastsFromAForeignThreadKeepOrderAndShowOnlyInAStream)
{
    QStringList tips;
    QObject::connect(main->Notices(), &Views::NoticeModel::tipChanged, [&] {
        if (main->Notices()->TipVisible()) tips << main->Notices()->TipText();
    });
    std::thread t([w = main.get()] {
        for (const char* s : {"a", "b", "c"}) w->Noti_MakeTip(QString::fromLatin1(s), 5000);
        w->Noti_PushToast(QStringLiteral("T1"), QStringLiteral("x"), 5000);
        w->Noti_PushToast(QStringLiteral("T2"), QStringLiteral("y"), 5000);
    });
    t.join();
    ASSERT_TRUE(SpinUntil([&] { return tips.size() == 3 && main->Notices()->ToastTitle() == "T2"; }));
    EXPECT_EQ(tips, (QStringList{"a", "b", "c"}));
    // Outside a stream neither shows: signed out, their windows are not even
    // made.
    for (const char* name : {"tip", "toast"}) {
        auto* item = Find(QString::fromLatin1(name));
        EXPECT_TRUE(item == nullptr || !item->isVisible()) << name;
    }
    MainViewModel::Instance()->SetRemoting(true);
    QQuickItem* tip = nullptr;
    QQuickItem* toast = nullptr;
    ASSERT_TRUE(SpinUntil([&] { return (tip = Find(QStringLiteral("tip"))) && (toast = Find(QStringLiteral("toast"))); }));
    EXPECT_TRUE(tip->isVisible());
    EXPECT_TRUE(toast->isVisible());
    EXPECT_EQ(Find(QStringLiteral("toastTitle"))->property("text").toString(), QStringLiteral("T2"));

    // A long tip replaced by a short one closes after the short one's time.
    main->Noti_MakeTip(QStringLiteral("long"), 60'000);
    main->Noti_MakeTip(QStringLiteral("short"), 30);
    ASSERT_TRUE(SpinUntil([&] { return main->Notices()->TipText() == "short"; }));
    EXPECT_TRUE(SpinUntil([&] { return !main->Notices()->TipVisible(); }, std::chrono::milliseconds(3000)));
    // The user closes the toast.
    Click(Find(QStringLiteral("toastClose")));
    EXPECT_FALSE(main->Notices()->ToastVisible());
    MainViewModel::Instance()->SetRemoting(false);
}

// The tip's and toast's windows show once, as one pixel at the main window's
// corner, after the sign-in (on a platform with real windows: run under Xvfb
// with QT_QPA_PLATFORM=xcb), never on the sign-in screen; then they hide
// until a stream shows content in them, at their own places and sizes.
TEST_F(RootView, TipAndToastWindowsWarmUpOnceAtTheCornerAfterTheSignInThenHide)
{
    QQuickWindow* w = Window();
    const bool activeBefore = w->isActive();
    // Well past the warm-up's delay, the sign-in screen has neither made the
    // layers' windows nor paid their warm-up.
    Spin(std::chrono::milliseconds(800));
    EXPECT_EQ(w->findChild<QQuickWindow*>(QStringLiteral("toastLayer")), nullptr);
    EXPECT_EQ(w->findChild<QQuickWindow*>(QStringLiteral("tipLayer")), nullptr);
    EXPECT_FALSE(w->property("layersWarm").toBool());

    MainViewModel::Instance()->SetLogged(true);
    // Made at once after the sign-in, ahead of their warm-up.
    QQuickWindow* toastLayer = nullptr;
    ASSERT_TRUE(SpinUntil([&] { return (toastLayer = w->findChild<QQuickWindow*>(QStringLiteral("toastLayer"))) != nullptr; }));
    bool sawWarm = false;
    QRect warmGeometry;
    QObject::connect(toastLayer, &QWindow::visibleChanged, toastLayer, [&](bool visible) {
        if (visible && w->property("warmingLayers").toBool()) {
            sawWarm = true;
            warmGeometry = toastLayer->geometry();
        }
    });
    ASSERT_TRUE(SpinUntil([&] { return w->property("layersWarm").toBool(); }));
    // The offscreen platform makes no real windows and has nothing to warm.
    EXPECT_EQ(sawWarm, QGuiApplication::platformName() != QStringLiteral("offscreen"));
    if (warmGeometry.isValid()) {
        EXPECT_EQ(warmGeometry.size(), QSize(1, 1));
        EXPECT_EQ(warmGeometry.topLeft(), w->position());
    }
    EXPECT_FALSE(toastLayer->isVisible());
    // The layers take no activation.
    EXPECT_EQ(w->isActive(), activeBefore);

    main->Noti_PushToast(QStringLiteral("T"), QStringLiteral("x"), 5000);
    MainViewModel::Instance()->SetRemoting(true);
    ASSERT_TRUE(SpinUntil([&] { return toastLayer->isVisible(); }));
    EXPECT_EQ(toastLayer->width(), 300);
    EXPECT_EQ(toastLayer->x(), w->x() + w->width() - 20 - 300);
    MainViewModel::Instance()->SetRemoting(false);
    EXPECT_FALSE(toastLayer->isVisible());
}

// A stream that starts while the layers warm ends the warm-up at once: its
// first toast shows at its own place and size, with its own text.
TEST_F(RootView, AStreamStartingWhileTheLayersWarmShowsItsToastAtOnce)
{
    if (QGuiApplication::platformName() == QStringLiteral("offscreen"))
        GTEST_SKIP() << "the offscreen platform has no windows to warm: run under Xvfb with QT_QPA_PLATFORM=xcb";
    QQuickWindow* w = Window();
    MainViewModel::Instance()->SetLogged(true);
    ASSERT_TRUE(SpinUntil([&] { return w->property("warmingLayers").toBool(); }));
    auto* toastLayer = w->findChild<QQuickWindow*>(QStringLiteral("toastLayer"));
    ASSERT_NE(toastLayer, nullptr);
    main->Noti_PushToast(QStringLiteral("T"), QStringLiteral("x"), 5000);
    MainViewModel::Instance()->SetRemoting(true);
    EXPECT_FALSE(w->property("warmingLayers").toBool());
    EXPECT_TRUE(w->property("layersWarm").toBool());
    ASSERT_TRUE(SpinUntil([&] { return toastLayer->isVisible() && toastLayer->width() == 300; }));
    EXPECT_EQ(toastLayer->x(), w->x() + w->width() - 20 - 300);
    auto* toast = Find(QStringLiteral("toast"));
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->property("title").toString(), QStringLiteral("T"));
    MainViewModel::Instance()->SetRemoting(false);
}

// After the sign-in and the layers' warm-up (on a platform with real windows),
// a popup's window shows once as one pixel at the main window's corner,
// taking no focus, then hides with its own flags back; the first popup opens
// in it.
TEST_F(RootView, APopupsWindowIsPreparedAfterTheSignInAndTheFirstPopupOpensInIt)
{
    if (QGuiApplication::platformName() == QStringLiteral("offscreen"))
        GTEST_SKIP() << "the offscreen platform keeps no popup windows: run under Xvfb with QT_QPA_PLATFORM=xcb";
    QQuickWindow* w = Window();
    const bool activeBefore = w->isActive();
    const QList<QWindow*> before = QGuiApplication::allWindows();
    // A popup's window, not the overlay's or a layer's that also warm up now.
    const auto isPopupWindow = [&](QWindow* x) {
        return !before.contains(x) && qobject_cast<QQuickWindow*>(x) && x->property("modal").isValid()
            && x->property("view").isValid();
    };
    // Its showing is seen as it happens: it hides again at its first frame,
    // within one turn of the event loop.
    QWindow* prepared = nullptr;
    QRect shownAt;
    Qt::WindowFlags shownFlags;
    struct ShowWatch : QObject {
        std::function<void(QWindow*)> shown;
        bool eventFilter(QObject* o, QEvent* e) override
        {
            if (e->type() == QEvent::Show)
                if (auto* x = qobject_cast<QWindow*>(o)) shown(x);
            return false;
        }
    } watch;
    watch.shown = [&](QWindow* x) {
        if (!isPopupWindow(x)) return;
        prepared = x;
        shownAt = x->geometry();
        shownFlags = x->flags();
    };
    qApp->installEventFilter(&watch);
    MainViewModel::Instance()->SetLogged(true);
    const bool hidden = SpinUntil([&] { return prepared != nullptr && !prepared->isVisible(); });
    qApp->removeEventFilter(&watch);
    ASSERT_TRUE(hidden);
    EXPECT_EQ(shownAt, QRect(w->position(), QSize(1, 1)));
    EXPECT_TRUE(shownFlags & Qt::WindowDoesNotAcceptFocus);
    EXPECT_FALSE(prepared->flags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_EQ(w->isActive(), activeBefore);

    QQuickWindow* help = PopupWindow::Open(QStringLiteral("HelpPopup"), false);
    EXPECT_EQ(help, prepared);
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    EXPECT_GT(help->width(), 1);
    help->close();
    ASSERT_TRUE(SpinUntil([] { return PopupWindow::Find(QStringLiteral("HelpPopup")) == nullptr; }));
}

// The overlay's window, made with the sign-in, shows once as one pixel at the
// main window's corner soon after (on a platform with real windows), then
// hides until a stream in full screen shows it at its own place and size.
TEST_F(RootView, TheOverlayWindowWarmsUpOnceAtTheCornerAfterTheSignIn)
{
    QQuickWindow* w = Window();
    const bool activeBefore = w->isActive();
    const int mode = std::exchange(Config::Display().OverlayMode, 1); // shown in full
    MainViewModel::Instance()->SetLogged(true);
    QQuickWindow* overlay = nullptr;
    ASSERT_TRUE(SpinUntil([&] { return (overlay = w->findChild<QQuickWindow*>(QStringLiteral("xOverlay"))) != nullptr; }));
    bool sawWarm = false;
    QRect warmGeometry;
    QObject::connect(overlay, &QWindow::visibleChanged, overlay, [&](bool visible) {
        if (visible && overlay->property("warming").toBool()) {
            sawWarm = true;
            warmGeometry = overlay->geometry();
        }
    });
    ASSERT_TRUE(SpinUntil([&] { return overlay->property("warm").toBool(); }));
    EXPECT_EQ(sawWarm, QGuiApplication::platformName() != QStringLiteral("offscreen"));
    if (warmGeometry.isValid()) {
        EXPECT_EQ(warmGeometry.size(), QSize(1, 1));
        EXPECT_EQ(warmGeometry.topLeft(), w->position());
    }
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_EQ(w->isActive(), activeBefore);

    MainViewModel::Instance()->SetRemoting(true);
    main->SetFullscreen(true);
    ASSERT_TRUE(SpinUntil([&] { return overlay->isVisible(); }));
    EXPECT_EQ(overlay->height(), 28);
    EXPECT_GT(overlay->width(), 1);
    EXPECT_NEAR(overlay->x(), w->x() + (w->width() - overlay->width()) / 2, 1);
    main->SetFullscreen(false);
    MainViewModel::Instance()->SetRemoting(false);
    EXPECT_TRUE(SpinUntil([&] { return !overlay->isVisible(); }));
    MainViewModel::Instance()->SetLogged(false);
    Config::Display().OverlayMode = mode;
}

TEST_F(RootView, ViewportTipOnResizeDuringAStreamOnly)
{
    Window()->resize(1100, 700);
    Spin(std::chrono::milliseconds(20));
    EXPECT_FALSE(main->Notices()->TipVisible());
    MainViewModel::Instance()->SetRemoting(true);
    Window()->resize(1280, 752);
    ASSERT_TRUE(SpinUntil([&] { return main->Notices()->TipVisible(); }));
    EXPECT_EQ(main->Notices()->TipText(), QStringLiteral("Viewport 1280 x 720"));
    MainViewModel::Instance()->SetRemoting(false);
}

TEST_F(RootView, FullscreenKeepsTheLibraryFlagAndTheViewModelInStep)
{
    auto* vm = MainViewModel::Instance();
    main->SetFullscreen(false); // not in full screen: only the flags
    EXPECT_EQ(*MainWindow::FullscreenFlag(), 0);
    main->SetFullscreen(true);
    EXPECT_EQ(*MainWindow::FullscreenFlag(), 1);
    EXPECT_TRUE(vm->WindowFullscreen());
    EXPECT_FALSE(Find(QStringLiteral("appbar"))->isVisible());
    main->SetFullscreen(false);
    EXPECT_EQ(*MainWindow::FullscreenFlag(), 0);
    EXPECT_FALSE(vm->WindowFullscreen());
    EXPECT_TRUE(Find(QStringLiteral("appbar"))->isVisible());
}

class Popups : public ShellFixture {};

TEST_F(Popups, OnePerNameTitledByTheViewAndFreshAfterAClose)
{
    ViewRegistry::RegisterPopup(QStringLiteral("HelpPopup"), TestPopup(QStringLiteral("Help"), QStringLiteral("Kênh Hỗ Trợ")));
    ViewRegistry::RegisterPopup(QStringLiteral("StatsView"), TestPopup(QStringLiteral("Stats"), QString()));
    EXPECT_EQ(PopupWindow::Open(QStringLiteral("NoSuchView"), true), nullptr); // not registered

    QQuickWindow* help = PopupWindow::Open(QStringLiteral("HelpPopup"), true);
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(PopupWindow::Open(QStringLiteral("HelpPopup"), false), help);
    EXPECT_EQ(help->title(), QStringLiteral("Kênh Hỗ Trợ"));
    EXPECT_EQ(help->modality(), Qt::WindowModal);
    EXPECT_EQ(help->transientParent(), Window());
    EXPECT_TRUE(help->flags() & Qt::FramelessWindowHint);
    EXPECT_EQ(help->height(), 120 + 32);

    QQuickWindow* stats = PopupWindow::Open(QStringLiteral("StatsView"), false);
    ASSERT_NE(stats, nullptr);
    EXPECT_EQ(stats->title(), QStringLiteral("Window Caption"));
    EXPECT_EQ(stats->modality(), Qt::NonModal);

    QPointer<QQuickItem> firstView = PopupWindow::View(help);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(help));
    QTest::keyClick(help, Qt::Key_Escape);
    EXPECT_EQ(PopupWindow::Find(QStringLiteral("HelpPopup")), nullptr);
    QQuickWindow* again = PopupWindow::Open(QStringLiteral("HelpPopup"), true);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(PopupWindow::View(again), firstView.data());

    // The title bar dims with the window's activation.
    auto* bar = Find(QStringLiteral("popupTitleBar"), stats);
    ASSERT_NE(bar, nullptr);
    stats->setProperty("active", false);
    PopupWindow::CloseAll();
    EXPECT_EQ(PopupWindow::Find(QStringLiteral("HelpPopup")), nullptr);
    EXPECT_EQ(PopupWindow::Find(QStringLiteral("StatsView")), nullptr);
    PopupWindow::CloseAll(); // nothing open: nothing happens
}

// A closed popup's window is hidden and kept: the next popup shows in it with
// a view, title, modality and size of its own, and none of the limits the
// last view set; the window that showed a popup last shows it again; a popup
// opened while another is open gets a window of its own; past MaxIdle hidden
// windows the oldest goes, and the main window takes the rest with it. On a
// platform with real windows (Xvfb: QT_QPA_PLATFORM=xcb); the offscreen one
// keeps none.
TEST_F(Popups, AClosedPopupsWindowIsKeptHiddenForTheNextPopup)
{
    if (QGuiApplication::platformName() == QStringLiteral("offscreen"))
        GTEST_SKIP() << "the offscreen platform keeps no closed popup's window";
    // Sets its window's size limits, as the settings menu's view does.
    ViewRegistry::RegisterPopup(QStringLiteral("HelpPopup"), WriteQml(QStringLiteral("Help.qml"), QStringLiteral(
        "import QtQuick\n"
        "Item { objectName: \"HelpView\"; width: 240; height: 120\n"
        "  readonly property string title: \"Kênh Hỗ Trợ\"\n"
        "  readonly property Window host: Window.window\n"
        "  onHostChanged: if (host) { host.minimumWidth = 200; host.minimumHeight = 100;\n"
        "                             host.maximumWidth = 600; host.maximumHeight = 400 } }\n")));
    const QUrl stats = WriteQml(QStringLiteral("Stats.qml"),
                                QStringLiteral("import QtQuick\nItem { objectName: \"StatsView\"; width: 300; height: 200 }\n"));
    ViewRegistry::RegisterPopup(QStringLiteral("StatsView"), stats);

    QPointer<QQuickWindow> help = PopupWindow::Open(QStringLiteral("HelpPopup"), true);
    ASSERT_NE(help, nullptr);
    QPointer<QQuickItem> helpView = PopupWindow::View(help);
    EXPECT_EQ(help->minimumSize(), QSize(200, 100));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(help));
    QTest::keyClick(help, Qt::Key_Escape);
    EXPECT_EQ(PopupWindow::Find(QStringLiteral("HelpPopup")), nullptr);
    ASSERT_FALSE(help.isNull());
    EXPECT_FALSE(help->isVisible());
    ASSERT_TRUE(SpinUntil([&] { return helpView.isNull(); })); // the view goes with the close

    QQuickWindow* statsWindow = PopupWindow::Open(QStringLiteral("StatsView"), false);
    ASSERT_EQ(statsWindow, help.data());
    EXPECT_TRUE(statsWindow->isVisible());
    EXPECT_EQ(statsWindow->objectName(), QStringLiteral("StatsViewWindow"));
    EXPECT_EQ(statsWindow->title(), QStringLiteral("Window Caption"));
    EXPECT_EQ(statsWindow->modality(), Qt::NonModal);
    EXPECT_EQ(statsWindow->size(), QSize(300, 200 + 32));
    EXPECT_EQ(statsWindow->minimumSize(), QSize(0, 0));
    EXPECT_GT(statsWindow->maximumWidth(), 600);
    ASSERT_NE(PopupWindow::View(statsWindow), nullptr);
    EXPECT_EQ(PopupWindow::View(statsWindow)->objectName(), QStringLiteral("StatsView"));
    EXPECT_EQ(PopupWindow::View(statsWindow)->parentItem()->window(), statsWindow);

    // Open together: two windows; each closed one shows its own popup again.
    QQuickWindow* helpWindow = PopupWindow::Open(QStringLiteral("HelpPopup"), true);
    ASSERT_NE(helpWindow, nullptr);
    EXPECT_NE(helpWindow, statsWindow);
    EXPECT_EQ(helpWindow->title(), QStringLiteral("Kênh Hỗ Trợ"));
    EXPECT_EQ(helpWindow->modality(), Qt::WindowModal);
    helpWindow->close();
    statsWindow->close();
    EXPECT_EQ(PopupWindow::Open(QStringLiteral("HelpPopup"), true), helpWindow);
    EXPECT_EQ(PopupWindow::Open(QStringLiteral("StatsView"), false), statsWindow);

    // More windows than are kept.
    std::vector<QPointer<QQuickWindow>> windows{helpWindow, statsWindow};
    for (size_t i = 0; i < PopupWindow::MaxIdle; ++i) {
        const QString name = QStringLiteral("Extra%1").arg(i);
        ViewRegistry::RegisterPopup(name, TestPopup(name, QString()));
        windows.emplace_back(PopupWindow::Open(name, false));
        ASSERT_NE(windows.back(), nullptr);
    }
    for (const auto& w : windows) w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const auto alive = std::count_if(windows.begin(), windows.end(), [](const auto& w) { return !w.isNull(); });
    EXPECT_EQ(alive, static_cast<long>(PopupWindow::MaxIdle));
    EXPECT_TRUE(windows.front().isNull()); // the first closed went first
    main.reset();
    EXPECT_TRUE(std::all_of(windows.begin(), windows.end(), [](const auto& w) { return w.isNull(); }));
}

class MessageBoxes : public ShellFixture {
protected:
    QQuickWindow* WaitForBox()
    {
        QQuickWindow* box = nullptr;
        EXPECT_TRUE(SpinUntil([&] { return (box = FindTopLevel(QStringLiteral("MessageBoxWindow"))) != nullptr; }));
        if (box) EXPECT_TRUE(QTest::qWaitForWindowExposed(box));
        return box;
    }
};

TEST_F(MessageBoxes, AnswersByButtonKeyOrClose)
{
    struct Case {
        bool confirm;
        std::function<void(QQuickWindow*)> act;
        bool expected;
    };
    const auto clickNamed = [this](const char* name) {
        return [this, name](QQuickWindow* box) { Click(Find(QString::fromLatin1(name), box)); };
    };
    const Case cases[] = {
        {false, clickNamed("yesButton"), true},
        {true, clickNamed("yesButton"), true},
        {true, clickNamed("noButton"), false},
        {true, [](QQuickWindow* box) { QTest::keyClick(box, Qt::Key_Return); }, true},
        {true, [](QQuickWindow* box) { QTest::keyClick(box, Qt::Key_Escape); }, false},
        {true, [](QQuickWindow* box) { box->close(); }, false},
    };
    for (const auto& c : cases) {
        auto task = c.confirm ? MessageBox::Confirm(QStringLiteral("sure?")) : MessageBox::Show(QStringLiteral("hi"));
        QQuickWindow* box = WaitForBox();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->transientParent(), Window());
        EXPECT_EQ(Find(QStringLiteral("yesButton"), box)->property("text").toString(),
                  c.confirm ? QStringLiteral("Có") : QStringLiteral("OK"));
        auto* no = Find(QStringLiteral("noButton"), box);
        EXPECT_EQ(no->property("visible").toBool(), c.confirm)
            << no->width() << " " << no->parentItem()->property("visible").toBool() << " " << box->property("confirm").toBool();
        c.act(box);
        EXPECT_EQ(RunSync(std::move(task)), c.expected);
        ASSERT_TRUE(SpinUntil([] { return FindTopLevel(QStringLiteral("MessageBoxWindow")) == nullptr; }));
    }
    // Nothing reached the native box.
    EXPECT_TRUE(CoreTestControl::Calls("Core_ShowMessageBox").empty());
}

TEST_F(MessageBoxes, BadgeOfAnUnknownIconAndMarkupShownLiterally)
{
    auto task = MessageBox::Display(QStringLiteral("<b>x</b> & y"), static_cast<MessageBoxIcon>(7), false);
    QQuickWindow* box = WaitForBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(Find(QStringLiteral("badge"), box)->property("color").value<QColor>(), QColor(QStringLiteral("#3B82F6")));
    auto* message = Find(QStringLiteral("message"), box);
    EXPECT_EQ(message->property("text").toString(), QStringLiteral("<b>x</b> & y"));
    EXPECT_EQ(message->property("textFormat").toInt(), 0); // Text.PlainText
    box->close();
    EXPECT_FALSE(RunSync(std::move(task)));
}

TEST_F(MessageBoxes, HiddenMainWindowUsesTheNativeBox)
{
    Window()->hide();
    CoreTestControl::SetConfirmAnswer(1);
    EXPECT_TRUE(RunSync(MessageBox::Confirm(QStringLiteral("native?"))));
    CoreTestControl::SetConfirmAnswer(0);
    EXPECT_EQ(CoreTestControl::Calls("Core_ConfirmMessageBox").size(), 1u);
}

TEST_F(MessageBoxes, AloneBoxReturnsOnceDismissed)
{
    // Shown without an owner (the streaming library missing at start): the
    // call waits in the box's own loop, so the box is answered from a timer.
    struct Seen {
        QString message;
        QColor badge;
        bool noButton = true;
        bool transient = true;
    } seen;
    bool acted = false;
    int ticks = 0;
    QTimer act;
    act.setInterval(10);
    QObject::connect(&act, &QTimer::timeout, [&] {
        QQuickWindow* box = FindTopLevel(QStringLiteral("MessageBoxWindow"));
        // Never wait for ever: after 10 s the box is closed unseen.
        if (++ticks > 1000 && box) box->close();
        if (!box || !box->isExposed() || acted) return;
        acted = true;
        seen.message = Find(QStringLiteral("message"), box)->property("text").toString();
        seen.badge = Find(QStringLiteral("badge"), box)->property("color").value<QColor>();
        seen.noButton = Find(QStringLiteral("noButton"), box)->isVisible();
        seen.transient = box->transientParent() != nullptr;
        Click(Find(QStringLiteral("yesButton"), box));
    });
    act.start();
    MessageBox::ShowAlone(QStringLiteral("Không thể tải thư viện <b>x</b>"), MessageBoxIcon::Error);
    act.stop();
    EXPECT_TRUE(acted);
    EXPECT_EQ(seen.message, QStringLiteral("Không thể tải thư viện <b>x</b>"));
    EXPECT_EQ(seen.badge, MessageBox::BadgeColor(MessageBoxIcon::Error));
    EXPECT_FALSE(seen.noButton);
    EXPECT_FALSE(seen.transient);
    EXPECT_EQ(FindTopLevel(QStringLiteral("MessageBoxWindow")), nullptr);
    // Not the library's box.
    EXPECT_TRUE(CoreTestControl::Calls("Core_ShowMessageBox").empty());
}

class QmlFiles : public ShellFixture {};

TEST_F(QmlFiles, EveryFileLoadsWithoutAWarning)
{
    Models::MachineType type(QStringLiteral("x"), {}, QString(), 0, Models::Account::Premium::None, QString(), QString(),
                             QString(), QString(), 0);
    auto sampleCard = std::make_unique<Components::TypeCardModel>(type);
    ViewModels::GamepadViewModel sampleGamepad;
    ViewModels::TopupViewModel topup;
    const QVariant topupVm = QVariant::fromValue<QObject*>(&topup);
    Utils::AsyncCommand sampleCommand(QStringLiteral("sample"), Utils::AsyncCommand::Action([](QVariant) {}));
    LoginViewModel sampleLogin;
    const QVariant loginVm = QVariant::fromValue<QObject*>(&sampleLogin);
    // Required properties of the files that need them.
    const QHash<QString, QVariantMap> needs{
        {QStringLiteral("ScreenPlaceholder.qml"), {{"kind", "Test"}}},
        {QStringLiteral("PopupWindow.qml"), {{"modal", true}}},
        {QStringLiteral("ResizeHandle.qml"), {{"edges", 1}}},
        {QStringLiteral("TypeCard.qml"), {{"model", QVariant::fromValue<QObject*>(sampleCard.get())}}},
        {QStringLiteral("GameRow.qml"),
         {{"index", 0}, {"modelData", QVariantMap{{"name", "x"}, {"platform", "Steam"}, {"viethoa", "1"}, {"hasPlatform", true}, {"hasVietHoa", true}}}}},
        {QStringLiteral("GamepadPanel.qml"), {{"vm", QVariant::fromValue<QObject*>(&sampleGamepad)}}},
        {QStringLiteral("KeyHint.qml"), {{"keys", "Ctrl Alt F"}, {"action", "a"}}},
        {QStringLiteral("OverlayView.qml"), {{"host", QVariant::fromValue<QObject*>(Window())}}},
        {QStringLiteral("FloatingLayer.qml"), {{"host", QVariant::fromValue<QObject*>(Window())}}},
        {QStringLiteral("NoticeLayers.qml"), {{"host", QVariant::fromValue<QObject*>(Window())}}},
        {QStringLiteral("RegisterForm.qml"), {{"vm", loginVm}}},
        {QStringLiteral("ForgotForm.qml"), {{"vm", loginVm}}},
        {QStringLiteral("MessageBoxWindow.qml"),
         {{"heading", "h"}, {"message", "m"}, {"glyph", "i"}, {"badgeColor", QColor(Qt::blue)}, {"confirm", true}}},
        {QStringLiteral("TopupAmountButton.qml"), {{"viewModel", topupVm}, {"amount", 10000}}},
        {QStringLiteral("TopupCodeArea.qml"), {{"viewModel", topupVm}}},
        {QStringLiteral("TopupCustomBox.qml"), {{"viewModel", topupVm}}},
        {QStringLiteral("TopupManualPanel.qml"), {{"viewModel", topupVm}}},
        {QStringLiteral("LoginHeading.qml"), {{"words", "Đăng nhập"}}},
        {QStringLiteral("LoginField.qml"), {{"name", "sample"}, {"placeholder", "p"}, {"glyph", "g"}}},
        {QStringLiteral("ProgressDot.qml"), {{"order", 0}, {"time", 0.0}, {"span", 240.0}}},
        {QStringLiteral("FormButton.qml"),
         {{"name", "sample"}, {"label", "l"}, {"command", QVariant::fromValue<QObject*>(&sampleCommand)}}},
    };
    QQmlEngine* engine = main->Engine();
    int loaded = 0;
    QDirIterator it(QStringLiteral(":/qt/qml/HALVORADESK/Views"), {QStringLiteral("*.qml")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QQmlComponent component(engine, QUrl(QStringLiteral("qrc") + path));
        ASSERT_TRUE(component.isReady()) << path.toStdString() << component.errorString().toStdString();
        QObject* object = component.createWithInitialProperties(needs.value(QFileInfo(path).fileName()));
        ASSERT_NE(object, nullptr) << path.toStdString();
        if (auto* w = qobject_cast<QWindow*>(object)) w->close();
        delete object;
        ++loaded;
    }
    EXPECT_GT(loaded, 20);
}

namespace {
// Stands in for the browser: counts the links handed over.
class LinkSink : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public Q_SLOTS:
    void open(const QUrl& url) { urls << url; }
};
} // namespace

TEST_F(Popups, HelpPopupHandsTheChatLinkToTheSystemOncePerClick)
{
    RegisterBuiltInViews();
    LinkSink sink;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &sink, "open");
    AppbarActions actions;
    actions.openSupport();
    QQuickWindow* help = PopupWindow::Find(QStringLiteral("HelpPopup"));
    ASSERT_NE(help, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(help));
    EXPECT_EQ(help->title(), QStringLiteral("Kênh Hỗ Trợ"));
    EXPECT_EQ(help->modality(), Qt::WindowModal);
    auto* link = Find(QStringLiteral("helpLink"), help);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->property("text").toString(), HDS::Client::Views::Popups::HelpLinks::Chat());
    EXPECT_TRUE(link->property("readOnly").toBool());
    Click(Find(QStringLiteral("helpOpenLink"), help));
    ASSERT_EQ(sink.urls.size(), 1);
    EXPECT_EQ(sink.urls.front(), QUrl(HDS::Client::Views::Popups::HelpLinks::Chat()));
    EXPECT_TRUE(help->isVisible()); // the popup stays open
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

#include "RootView_test.moc"

namespace {
// The work of each frame of a window, from synchronizing to rendered (the
// render thread's share), and the frames over the 8 ms budget with when they
// ended after Start. The render thread's callbacks hold the figures by a
// shared pointer, so a frame still under way when the meter goes touches
// nothing dead.
class FrameMeter {
public:
    using Clock = std::chrono::steady_clock;
    FrameMeter(QQuickWindow* w, Clock::time_point created)
    {
        m_figures->created = created;
        m_connections[0] = QObject::connect(w, &QQuickWindow::beforeSynchronizing, w,
                                            [f = m_figures] { f->syncStart = Clock::now(); }, Qt::DirectConnection);
        m_connections[1] = QObject::connect(w, &QQuickWindow::afterRendering, w, [f = m_figures] {
            const auto now = Clock::now();
            std::lock_guard lock(f->mutex);
            if (!f->firstFrameMs) f->firstFrameMs = Ms(now - f->created);
            if (!f->started || f->syncStart < f->start) return;
            const double ms = Ms(now - f->syncStart);
            f->work.push_back(ms);
            if (ms > 8) f->slow.emplace_back(Ms(now - f->start), ms);
        }, Qt::DirectConnection);
    }
    ~FrameMeter()
    {
        for (const auto& c : m_connections) QObject::disconnect(c);
    }
    bool HasFrame() const
    {
        std::lock_guard lock(m_figures->mutex);
        return m_figures->firstFrameMs.has_value();
    }
    void Start()
    {
        std::lock_guard lock(m_figures->mutex);
        m_figures->started = true;
        m_figures->start = Clock::now();
    }
    void Print(const char* what) const
    {
        std::lock_guard lock(m_figures->mutex);
        std::vector<double> work = m_figures->work;
        std::sort(work.begin(), work.end());
        const auto pct = [&](double p) { return work.empty() ? 0 : work[std::min(work.size() - 1, size_t(p * work.size()))]; };
        std::printf("%s: first frame %.1f ms after construction; %zu frames: median %.2f ms, p95 %.2f ms, max %.2f ms\n",
                    what, m_figures->firstFrameMs.value_or(-1), work.size(), pct(0.5), pct(0.95), work.empty() ? 0 : work.back());
        for (const auto& [at, ms] : m_figures->slow) std::printf("  over 8 ms: %.2f ms, ending %.0f ms after the start\n", ms, at);
    }

private:
    struct Figures {
        std::mutex mutex;
        Clock::time_point created, start, syncStart;
        bool started = false;
        std::optional<double> firstFrameMs;
        std::vector<double> work;
        std::vector<std::pair<double, double>> slow;
    };
    static double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

    std::shared_ptr<Figures> m_figures = std::make_shared<Figures>();
    QMetaObject::Connection m_connections[2];
};
} // namespace

// A measuring run, not a check: HDS_MEASURE=1 prints the first frame after
// the window is shown, the UI thread's longest stall (a 2 ms timer's
// lateness) over the 3 s after it and over the sign-in, and the per-frame work (synchronize to
// rendered) and the UI thread's longest stall while a toast's bar runs, then the same for a bare window animating a bar of its
// own under the same machine load (what the toolkit and the machine cost
// without any of the program's views); HDS_SCREENSHOT_DIR saves the main
// window.
TEST_F(RootView, MeasureFramesWhileAToastRuns)
{
    if (qEnvironmentVariableIsEmpty("HDS_MEASURE")) GTEST_SKIP() << "set HDS_MEASURE=1 to measure";
    main.reset();
    auto created = std::chrono::steady_clock::now();
    main = std::make_unique<MainWindow>();
    QQuickWindow* w = main->Window();
    FrameMeter meter(w, created);
    main->Show();
    ASSERT_TRUE(SpinUntil([&] { return meter.HasFrame(); }));
    // What the program does once its first frame is up (the parts made after
    // it): the longest stall over 3 s.
    {
        UiStallMeter afterStart;
        Spin(std::chrono::milliseconds(3000));
        std::printf("after the first frame (3 s): longest UI-thread stall %.2f ms (ending %.0f ms in), "
                    "stalls over 8 ms %zu\n",
                    afterStart.Longest(), afterStart.LongestEndMs(), afterStart.CountOver(8));
    }
    // Signed in, as before any stream: what the sign-in makes ahead (the
    // overlay's window, the tip's and toast's warm-up) is paid here.
    {
        UiStallMeter signIn;
        MainViewModel::Instance()->SetLogged(true);
        ASSERT_TRUE(SpinUntil([&] {
            auto* overlay = w->findChild<QObject*>(QStringLiteral("xOverlay"));
            return overlay && overlay->property("warm").toBool() && w->property("layersWarm").toBool();
        }));
        std::printf("signed in, the overlay's, tip's and toast's windows made ahead: longest UI-thread stall %.2f ms "
                    "(ending %.0f ms in), stalls over 8 ms %zu\n",
                    signIn.Longest(), signIn.LongestEndMs(), signIn.CountOver(8));
    }
    MainViewModel::Instance()->SetRemoting(true);
    // The toast and the tip draw in small windows of their own.
    auto* toastLayer = w->findChild<QQuickWindow*>(QStringLiteral("toastLayer"));
    auto* tipLayer = w->findChild<QQuickWindow*>(QStringLiteral("tipLayer"));
    ASSERT_NE(toastLayer, nullptr);
    ASSERT_NE(tipLayer, nullptr);
    ASSERT_TRUE(SpinUntil([&] { return w->property("layersWarm").toBool(); }));
    for (const char* round : {"first", "second"}) {
        const auto pushed = std::chrono::steady_clock::now();
        FrameMeter mainMeter(w, pushed), toastMeter(toastLayer, pushed), tipMeter(tipLayer, pushed);
        for (FrameMeter* m : {&mainMeter, &toastMeter, &tipMeter}) m->Start();
        main->Noti_PushToast(QStringLiteral("Còn 5 phút"), QStringLiteral("Phiên của bạn sắp hết thời gian."), 3000);
        main->Noti_MakeTip(QStringLiteral("Nhấn CTRL ALT X để mở menu"), 3000);
        UiStallMeter stalls;
        Spin(std::chrono::milliseconds(3000));
        std::printf("%s toast and tip (first frames counted from the push):\n", round);
        mainMeter.Print("  main window");
        toastMeter.Print("  toast window");
        tipMeter.Print("  tip window");
        std::printf("  UI thread: longest stall %.2f ms (ending %.0f ms in), stalls over 8 ms %zu\n", stalls.Longest(),
                    stalls.LongestEndMs(), stalls.CountOver(8));
        if (const QByteArray dir = qgetenv("HDS_SCREENSHOT_DIR"); !dir.isEmpty())
            w->grabWindow().save(QString::fromLocal8Bit(dir) + QStringLiteral("/toast.png"));
        main->Notices()->hideToast();
        Spin(std::chrono::milliseconds(500));
    }
    (void)meter;
    MainViewModel::Instance()->SetRemoting(false);
    MainViewModel::Instance()->SetLogged(false);
    w->hide();

    QQmlComponent bare(main->Engine(), WriteQml(QStringLiteral("Bare.qml"), QStringLiteral(
        "import QtQuick\n"
        "Window { width: 1280; height: 752; color: \"#1A1A1A\"\n"
        "  Rectangle { y: 700; height: 2; color: \"#A33B3C\"\n"
        "    NumberAnimation on width { from: 1280; to: 0; duration: 3000 } } }\n")));
    created = std::chrono::steady_clock::now();
    std::unique_ptr<QQuickWindow> baseline(qobject_cast<QQuickWindow*>(bare.create()));
    ASSERT_NE(baseline, nullptr) << bare.errorString().toStdString();
    FrameMeter bareMeter(baseline.get(), created);
    baseline->show();
    ASSERT_TRUE(SpinUntil([&] { return bareMeter.HasFrame(); }));
    bareMeter.Start();
    Spin(std::chrono::milliseconds(3000));
    bareMeter.Print("bare window animating a bar");
}

// A measuring run, not a check: HDS_MEASURE=1 opens each of the program's
// popups twice and prints the UI thread's longest stall (a 2 ms timer's
// lateness) over the 700 ms from each opening: the first opening and a
// second one.
TEST_F(Popups, MeasureOpeningEachPopup)
{
    if (qEnvironmentVariableIsEmpty("HDS_MEASURE")) GTEST_SKIP() << "set HDS_MEASURE=1 to measure";
    RegisterBuiltInViews();
    Spin(std::chrono::milliseconds(1000)); // what start-up does after the first frame
    UiStallMeter stalls;
    // What the sign-in does ahead (on a platform with real windows): a popup's
    // window pays its first showing. HDS_MEASURE_UNPREPARED=1 leaves it out,
    // for the first popup's own first showing.
    if (QGuiApplication::platformName() != QStringLiteral("offscreen") && qEnvironmentVariableIsEmpty("HDS_MEASURE_UNPREPARED")) {
        const size_t before = QGuiApplication::allWindows().size();
        PopupWindow::PrepareIdle();
        ASSERT_TRUE(SpinUntil([&] {
            const auto all = QGuiApplication::allWindows();
            return all.size() > before && std::none_of(all.begin(), all.end(), [](QWindow* x) {
                return x->property("view").isValid() && x->isVisible();
            });
        }));
        Spin(std::chrono::milliseconds(300));
        std::printf("a popup's window prepared as after the sign-in: longest UI-thread stall %6.2f ms\n", stalls.Longest());
    }
    // Each popup opens as soon as the last one has closed.
    for (const char* round : {"first", "second"}) {
        for (const QString& name : {QStringLiteral("HelpPopup"), QStringLiteral("NetworkPopup"), QStringLiteral("AppsView"),
                                    QStringLiteral("MenuView"), QStringLiteral("StatsView"), QStringLiteral("GatewayView")}) {
            stalls.Restart();
            QQuickWindow* w = PopupWindow::Open(name, false);
            ASSERT_NE(w, nullptr) << name.toStdString();
            Spin(std::chrono::milliseconds(700));
            std::printf("%-7s %-13s longest UI-thread stall %6.2f ms (ending %4.0f ms in), stalls over 8 ms %zu\n", round,
                        qPrintable(name), stalls.Longest(), stalls.LongestEndMs(), stalls.CountOver(8));
            w->close();
            ASSERT_TRUE(SpinUntil([&] { return PopupWindow::Find(name) == nullptr; }));
            Spin(std::chrono::milliseconds(100));
        }
    }
    stalls.Stop();
}
