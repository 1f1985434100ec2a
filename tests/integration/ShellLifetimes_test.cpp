// The main window's lifetimes: a message box's caller resumes outside the
// box's own signals; notices posted from other threads while windows come and
// go; what the window frees at teardown and in which order; and the flags and
// restyles that follow every window-state change, whoever made it.

#include "ShellFixture.h"

#include "Core/UiMailbox.h"
#include "Views/HintTips.h"
#include "Views/Shell/MessageBox.h"
#include "Views/Shell/Notification.h"

#include <QQmlComponent>
#include <QQmlEngine>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace HDS::Client;
using namespace HDS::Client::Views;
using namespace HDS::Test;

namespace {

QQuickWindow* OpenBox()
{
    for (QWindow* w : QGuiApplication::topLevelWindows())
        if (w->objectName() == QStringLiteral("MessageBoxWindow") && w->isVisible()) return qobject_cast<QQuickWindow*>(w);
    return nullptr;
}

// What a caller of a confirmation saw when it resumed. Shared with the
// coroutine, so nothing it writes can outlive the test's frame.
struct CallerState {
    QPointer<QQuickWindow> box;
    bool done = false;
    bool answer = false;
    bool boxVisibleAtResume = true;
};

// A caller that asks, and whose continuation ends the box itself.
QCoro::Task<void> AskAndDeleteTheBox(std::shared_ptr<CallerState> state)
{
    const bool answer = co_await MessageBox::Confirm(QStringLiteral("Đóng Phiên?"));
    state->answer = answer;
    state->boxVisibleAtResume = state->box && state->box->isVisible();
    delete state->box.data();
    state->done = true;
}

QCoro::Task<void> Ask(std::shared_ptr<CallerState> state)
{
    const bool answer = co_await MessageBox::Confirm(QStringLiteral("Tiếp tục?"));
    state->answer = answer;
    state->done = true;
}

std::string StyleLine(quintptr handle) { return "Window_StyleMac " + std::to_string(handle); }

} // namespace

class ShellLifetimes : public ShellFixture {
protected:
    QQuickWindow* WaitForBox()
    {
        QQuickWindow* box = nullptr;
        EXPECT_TRUE(SpinUntil([&] { return (box = OpenBox()) != nullptr; }));
        if (box) EXPECT_TRUE(QTest::qWaitForWindowExposed(box));
        return box;
    }
    size_t StyleCalls() const { return CoreTestControl::Calls("Window_StyleMac").size(); }
};

// The answer's continuation deletes the box: it runs after the box's own
// signals are over (the box already closed), so nothing touches a freed box.
TEST_F(ShellLifetimes, ABoxDeletedByItsCallersContinuation)
{
    for (const char* button : {"yesButton", "noButton"}) {
        auto state = std::make_shared<CallerState>();
        auto task = AskAndDeleteTheBox(state);
        state->box = WaitForBox();
        ASSERT_NE(state->box, nullptr);
        Click(Find(QString::fromLatin1(button), state->box));
        ASSERT_TRUE(SpinUntil([&] { return state->done; }));
        EXPECT_EQ(state->answer, std::string(button) == "yesButton");
        EXPECT_FALSE(state->boxVisibleAtResume);
        EXPECT_TRUE(state->box.isNull());
    }
}

// Tips, toasts and hint tips posted from another thread while main windows
// are destroyed and made: each post finds the window of its moment on the UI
// thread, or none; none reaches a freed one.
TEST_F(ShellLifetimes, NoticesFromAThreadWhileTheWindowIsDestroyed)
{
    std::atomic<bool> stop{false};
    std::atomic<int> posts{0};
    std::thread poster([&] {
        while (!stop.load()) {
            Notification::MakeTip(QStringLiteral("tip"), 5000);
            Notification::PushToast(QStringLiteral("toast"), QStringLiteral("x"), 5000);
            HintTips::Show(QStringLiteral("hint"), 5000);
            posts.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    for (int i = 0; i < 4; ++i) {
        const int before = posts.load();
        ASSERT_TRUE(SpinUntil([&] { return posts.load() > before + 5; }));
        main.reset(); // posts keep coming while no window exists
        ASSERT_TRUE(SpinUntil([&] { return posts.load() > before + 10; }));
        main = std::make_unique<MainWindow>();
        ASSERT_NE(main->Window(), nullptr);
    }
    ASSERT_TRUE(SpinUntil([&] { return main->Notices()->ToastTitle() == QStringLiteral("toast"); }));
    stop = true;
    poster.join();

    // A post still queued when its window goes is dropped, not kept for the next.
    Notification::MakeTip(QStringLiteral("late"), 5000);
    main.reset();
    Spin(std::chrono::milliseconds(5));
    main = std::make_unique<MainWindow>();
    Spin(std::chrono::milliseconds(5));
    EXPECT_TRUE(main->Notices()->TipText().isEmpty());

    // Windows torn down within milliseconds of being made, with the sign-in
    // screen's focus timer still running, can leave Qt's shared animation
    // timer stopping a driver that its window already took away: Qt's own
    // bookkeeping note, not this program's; any other warning still counts.
    QMutexLocker lock(&warningsMutex);
    warnings.removeAll(QStringLiteral("QUnifiedTimer::stopAnimationDriver: driver is not running"));
}

// Windows open at teardown: the popup and the box go with the main window,
// before its engine; the engine goes before the notices its QML read; the
// box's caller ends (answered no) once the window is gone.
TEST_F(ShellLifetimes, TeardownFreesOpenWindowsBeforeTheEngineAndTheEngineFirst)
{
    ViewRegistry::RegisterPopup(QStringLiteral("HelpPopup"), TestPopup(QStringLiteral("Help"), QStringLiteral("Kênh")));
    QPointer<QQuickWindow> popup = PopupWindow::Open(QStringLiteral("HelpPopup"), true);
    ASSERT_NE(popup, nullptr);
    auto state = std::make_shared<CallerState>();
    auto task = Ask(state);
    QPointer<QQuickWindow> box = WaitForBox();
    ASSERT_NE(box, nullptr);

    std::vector<std::string> order;
    QObject::connect(popup, &QObject::destroyed, [&] { order.push_back("popup"); });
    QObject::connect(box, &QObject::destroyed, [&] { order.push_back("box"); });
    QObject::connect(main->Engine(), &QObject::destroyed, [&] { order.push_back("engine"); });
    QObject::connect(main->Notices(), &QObject::destroyed, [&] { order.push_back("notices"); });

    main.reset(); // no turn of the event loop: nothing is left to a deferred delete
    EXPECT_TRUE(popup.isNull());
    EXPECT_TRUE(box.isNull());
    ASSERT_EQ(order.size(), 4u) << ::testing::PrintToString(order);
    EXPECT_EQ(order[2], "engine");
    EXPECT_EQ(order[3], "notices");
    EXPECT_FALSE(state->done); // resumed from the event loop, not inside the teardown
    UiMailbox::Flush();
    EXPECT_TRUE(state->done);
    EXPECT_FALSE(state->answer);
}

// Every engine that used the registry made an instance; the registry keeps
// only the live ones.
TEST_F(ShellLifetimes, TheViewRegistryForgetsInstancesThatEnded)
{
    const size_t before = ViewRegistry::InstanceCount();
    for (int i = 0; i < 3; ++i) {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport HALVORADESK\nItem { property int r: ViewRegistry.revision }\n", QUrl());
        std::unique_ptr<QObject> item(component.create());
        ASSERT_NE(item, nullptr) << component.errorString().toStdString();
        EXPECT_EQ(ViewRegistry::InstanceCount(), before + 1);
        ViewRegistry::RegisterPopup(QStringLiteral("NoSuchThing"), QUrl()); // notifies the live ones only
    }
    EXPECT_EQ(ViewRegistry::InstanceCount(), before);
}

// Full screen entered by the system (not by the window's own switch) keeps
// the library's flag, WindowFullscreen, the app bar and the overlay in step,
// and so does leaving it.
TEST_F(ShellLifetimes, FullScreenEnteredByTheSystemIsFollowed)
{
    auto* vm = MainViewModel::Instance();
    vm->SetRemoting(true);
    // The overlay's window is made once the step that wanted it has returned.
    QObject* overlay = nullptr;
    ASSERT_TRUE(SpinUntil([&] { return (overlay = Window()->findChild<QObject*>(QStringLiteral("xOverlay"))) != nullptr; }));
    EXPECT_FALSE(overlay->property("shown").toBool());

    Window()->showFullScreen();
    ASSERT_TRUE(SpinUntil([&] { return vm->WindowFullscreen(); }));
    EXPECT_EQ(*MainWindow::FullscreenFlag(), 1);
    EXPECT_TRUE(main->IsFullscreen());
    EXPECT_FALSE(Find(QStringLiteral("appbar"))->isVisible());
    EXPECT_TRUE(overlay->property("shown").toBool());

    Window()->showNormal();
    ASSERT_TRUE(SpinUntil([&] { return !vm->WindowFullscreen(); }));
    EXPECT_EQ(*MainWindow::FullscreenFlag(), 0);
    EXPECT_TRUE(Find(QStringLiteral("appbar"))->isVisible());
    EXPECT_FALSE(overlay->property("shown").toBool());

    // The window's own switch returns to the state the system's full screen left.
    Window()->showMaximized();
    ASSERT_TRUE(SpinUntil([&] { return vm->WindowMaximized(); }));
    Window()->showFullScreen();
    ASSERT_TRUE(SpinUntil([&] { return vm->WindowFullscreen(); }));
    main->SetFullscreen(false);
    EXPECT_TRUE(SpinUntil([&] { return bool(Window()->windowState() & Qt::WindowMaximized); }));
    vm->SetRemoting(false);
}

// Every window-state change but one into full screen restyles the native
// window, at once and with the main window's handle; full screen does not.
TEST_F(ShellLifetimes, EveryStateChangeButFullScreenRestyles)
{
    struct Step {
        const char* name;
        std::function<void(QWindow*)> act;
        Qt::WindowStates expected;
        size_t restyles;
    };
    const Step steps[] = {
        {"maximized", [](QWindow* w) { w->showMaximized(); }, Qt::WindowMaximized, 1},
        {"full screen", [](QWindow* w) { w->showFullScreen(); }, Qt::WindowFullScreen, 0},
        {"normal", [](QWindow* w) { w->showNormal(); }, Qt::WindowNoState, 1},
        {"full screen by the switch", [this](QWindow*) { main->SetFullscreen(true); }, Qt::WindowFullScreen, 0},
        {"left by the switch", [this](QWindow*) { main->SetFullscreen(false); }, Qt::WindowNoState, 1},
    };
    Spin(std::chrono::milliseconds(20)); // the activation's restyle after the show
    for (const auto& s : steps) {
        CoreTestControl::ClearCallLog();
        s.act(Window());
        ASSERT_TRUE(SpinUntil([&] { return Window()->windowStates() == s.expected; })) << s.name;
        EXPECT_EQ(CoreTestControl::Calls("Window_StyleMac"),
                  std::vector<std::string>(s.restyles, StyleLine(main->Handle())))
            << s.name;
    }
}

// The posted restyles (after an activation, after a popup closes) come
// through the same hook, once the queued work has run.
TEST_F(ShellLifetimes, PostedRestylesRunAfterTheQueuedWork)
{
    Spin(std::chrono::milliseconds(20));
    CoreTestControl::ClearCallLog();
    main->PostRestyle();
    EXPECT_EQ(StyleCalls(), 0u);
    Spin(std::chrono::milliseconds(5));
    EXPECT_EQ(CoreTestControl::Calls("Window_StyleMac"), std::vector<std::string>{StyleLine(main->Handle())});

    ViewRegistry::RegisterPopup(QStringLiteral("HelpPopup"), TestPopup(QStringLiteral("Help"), QString()));
    QQuickWindow* popup = PopupWindow::Open(QStringLiteral("HelpPopup"), true);
    ASSERT_NE(popup, nullptr);
    Spin(std::chrono::milliseconds(20));
    CoreTestControl::ClearCallLog();
    popup->close();
    EXPECT_EQ(StyleCalls(), 0u);
    ASSERT_TRUE(SpinUntil([&] { return StyleCalls() > 0; }));
    for (const auto& line : CoreTestControl::Calls("Window_StyleMac")) EXPECT_EQ(line, StyleLine(main->Handle()));
}
