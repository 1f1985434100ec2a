/*
 * Checks the viewport wrapper both ways: setters, session calls and window creation against the
 * library's call log and view state, and hot keys and clipboard changes raised from the view's
 * side against the handlers they must reach on the UI thread. The library callbacks only queue
 * work, so tests run the event loop until the expected count arrives. Options, subscribers and the
 * clipboard handler can be set before a view exists, so tests reset the options they compare and
 * take their own handlers off again. The fixture clears the log before a test and destroys the
 * view after it.
 */
#include "Remote/CoreViewport.h"

#include "CoreTestControl.h"
#include "EventWait.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QTest>
#include <QThread>
#include <QWindow>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

using HDS::Client::AppCommand;
using HDS::Client::CoreViewport;
using HDS::Test::CoreTestControl;
using HDS::Test::ProcessEventsUntil;

namespace {

// Records what reaches OnAppCommand and on which thread.
struct CommandLog {
    // The subscription captures this and the destructor removes it, so a log must not be moved or
    // copied while subscribed.
    CommandLog()
    {
        id = CoreViewport::AddOnAppCommand([this](AppCommand c) {
            commands.push_back(c);
            if (QThread::currentThread() != QCoreApplication::instance()->thread()) offUiThread = true;
        });
    }
    ~CommandLog() { CoreViewport::RemoveOnAppCommand(id); }
    // The subscription the destructor will remove. A test that subscribes again has to store the
    // new id here.
    int id;
    std::vector<AppCommand> commands;
    bool offUiThread = false;
};

class CoreViewportTest : public testing::Test {
protected:
    void SetUp() override { CoreTestControl::ClearCallLog(); }
    // Runs after a failed ASSERT too, so no view is carried into the next test.
    void TearDown() override { CoreViewport::Destroy(); }
};

} // namespace

TEST_F(CoreViewportTest, EverySetterPushesItsWholeGroupWithTheLastValues)
{
    // The options start at false and 0.
    CoreViewport::SetMouseLock(false);
    CoreViewport::SetKeyboardGrab(false);
    CoreViewport::SetVsync(false);
    CoreViewport::SetForce10Bit(false);
    CoreViewport::SetScale(0);
    CoreViewport::SetColor(0);
    CoreViewport::SetSwapCtrlCmd(false);
    // Drops the lines of the resets above; the expected list begins with PushViewConfig.
    CoreTestControl::ClearCallLog();
    CoreViewport::PushViewConfig();
    CoreViewport::SetColor(2);
    CoreViewport::SetKeyboardGrab(true);
    CoreViewport::SetMouseLock(true);
    CoreViewport::SetMouseLock(false);
    CoreViewport::SetVsync(true);
    CoreViewport::SetScale(104);
    CoreViewport::SetForce10Bit(true);
    CoreViewport::SetColor(0);
    CoreViewport::SetSwapCtrlCmd(true);
    CoreViewport::PushRendererConfig();
    // Eleven calls give eleven lines. View_SetConfig carries mouse lock and then keyboard grab, so
    // grabbing the keyboard alone gives 0 1. Renderer_SetConfig carries vsync, 10 bit, scale and
    // color: color 2 gives 0 0 0 2, and vsync then gives 1 0 0 2 with the color kept. The Ctrl/Cmd
    // swap has a call of its own and leaves both groups alone.
    EXPECT_EQ(CoreTestControl::CallLines(), (std::vector<std::string>{
                                                "View_SetConfig 0 0",
                                                "Renderer_SetConfig 0 0 0 2",
                                                "View_SetConfig 0 1",
                                                "View_SetConfig 1 1",
                                                "View_SetConfig 0 1",
                                                "Renderer_SetConfig 1 0 0 2",
                                                "Renderer_SetConfig 1 0 104 2",
                                                "Renderer_SetConfig 1 1 104 2",
                                                "Renderer_SetConfig 1 1 104 0",
                                                "View_SetCtrlCmdSwap 1",
                                                "Renderer_SetConfig 1 1 104 0",
                                            }));
}

TEST_F(CoreViewportTest, SessionAndInputCallsReachTheView)
{
    CoreViewport::Create(nullptr);
    CoreViewport::StartSession();
    EXPECT_TRUE(CoreTestControl::ViewSessionRunning());
    CoreViewport::DetachInput();
    CoreViewport::StopSession();
    EXPECT_FALSE(CoreTestControl::ViewSessionRunning());
    // Destroyed here and not left to TearDown, so that View_Destroy is part of the log compared
    // below.
    CoreViewport::Destroy();
    EXPECT_FALSE(CoreTestControl::ViewExists());
    // A null parent is logged as 0, and both callbacks are still handed over.
    EXPECT_EQ(CoreTestControl::CallLines(), (std::vector<std::string>{"View_Create 0 fn fn", "View_StartSession",
                                                                      "View_DetachInput", "View_StopSession",
                                                                      "View_Destroy"}));
}

TEST_F(CoreViewportTest, HotKeysFromTheLibraryThreadArriveOnTheUiThreadInOrder)
{
    struct Case {
        int32_t code;
        AppCommand command;
    };
    // The last two codes belong to no command and still arrive, as None, so an unknown code keeps
    // its place in the order and is not dropped.
    const std::vector<Case> cases{
        {88, AppCommand::OpenMenu},         {35, AppCommand::SendSecureAttention}, {73, AppCommand::ToggleMouseLock},
        {75, AppCommand::ToggleKeyGrab},    {57005, AppCommand::DetachInput},      {70, AppCommand::ToggleFullscreen},
        {79, AppCommand::ToggleOverlay},    {187, AppCommand::ZoomIn},             {189, AppCommand::ZoomOut},
        {48, AppCommand::ResetZoom},        {65, AppCommand::None},                {0, AppCommand::None},
    };
    CommandLog log;
    CoreViewport::Create(nullptr);

    std::vector<AppCommand> expected;
    for (const auto& c : cases) {
        // The press succeeds only while a view holds the callback; after Destroy the same call
        // returns false.
        ASSERT_TRUE(CoreTestControl::PressHotKey(c.code)) << c.code;
        expected.push_back(c.command);
    }
    // The callback has returned, and nothing ran yet: it only queued work.
    EXPECT_TRUE(log.commands.empty());
    ASSERT_TRUE(ProcessEventsUntil([&] { return log.commands.size() >= expected.size(); }));
    EXPECT_EQ(log.commands, expected);
    EXPECT_FALSE(log.offUiThread);
}

TEST_F(CoreViewportTest, EachSubscriberOnceAndNoneAfterRemoval)
{
    CoreViewport::Create(nullptr);
    CommandLog first;
    // Removing and adding again (as each stream start does) keeps one subscription.
    CoreViewport::RemoveOnAppCommand(first.id);
    // Storing the new id lets the destructor of first remove this subscription, whose lambda
    // refers to first.
    first.id = CoreViewport::AddOnAppCommand([&](AppCommand c) { first.commands.push_back(c); });
    {
        // Lives for the first key press only. Leaving the block unsubscribes it, so the second
        // press has one receiver left.
        CommandLog second;
        CoreTestControl::PressHotKey(88);
        ASSERT_TRUE(ProcessEventsUntil([&] { return second.commands.size() == 1; }));
    }
    CoreTestControl::PressHotKey(70);
    ASSERT_TRUE(ProcessEventsUntil([&] { return first.commands.size() == 2; }));
    // Each press appears once; a doubled subscription would have shown OpenMenu twice.
    EXPECT_EQ(first.commands, (std::vector<AppCommand>{AppCommand::OpenMenu, AppCommand::ToggleFullscreen}));

    // A destroyed view holds no callback any more.
    CoreViewport::Destroy();
    EXPECT_FALSE(CoreTestControl::PressHotKey(88));
}

TEST_F(CoreViewportTest, ClipboardChangeRunsTheHandlerOnTheUiThread)
{
    // Atomic because the handler would run beside the waiting loop if it ever came on another
    // thread, which is the case this test looks for.
    std::atomic<int> runs{0};
    std::atomic<bool> offUiThread{false};
    CoreViewport::SetClipboardHandler([&] {
        ++runs;
        if (QThread::currentThread() != QCoreApplication::instance()->thread()) offUiThread = true;
    });
    CoreViewport::Create(nullptr);
    ASSERT_TRUE(CoreTestControl::ChangeClipboard());
    // The library's callback has returned by now, so a handler run directly by it would already
    // have counted.
    EXPECT_EQ(runs, 0);
    ASSERT_TRUE(ProcessEventsUntil([&] { return runs == 1; }));
    EXPECT_FALSE(offUiThread);
    // The handler refers to locals of this test and has to be replaced before they go.
    CoreViewport::SetClipboardHandler({});
}

TEST_F(CoreViewportTest, TheViewIsAChildWindowOfItsParentAndGoesWithDestroy)
{
    QWindow parent;
    parent.resize(640, 360);
    parent.show();
    // Calling winId makes Qt create the native window if there is none yet, which the view needs
    // as its parent.
    void* handle = CoreViewport::Create(reinterpret_cast<void*>(parent.winId()));
    EXPECT_NE(handle, nullptr);
    EXPECT_TRUE(CoreTestControl::ViewHasWindow());

    // A second view replaces the first; no parent means nothing to draw in.
    EXPECT_EQ(CoreViewport::Create(nullptr), nullptr);
    EXPECT_FALSE(CoreTestControl::ViewHasWindow());
    // Without a parent the view exists but has no window, so the null handle alone does not mean
    // that creation failed.
    EXPECT_TRUE(CoreTestControl::ViewExists());

    // A view with a window is made again, since the check after Destroy would otherwise hold
    // already.
    CoreViewport::Create(reinterpret_cast<void*>(parent.winId()));
    CoreViewport::Destroy();
    EXPECT_FALSE(CoreTestControl::ViewHasWindow());
}

TEST_F(CoreViewportTest, KeysPressedOnTheViewBecomeCommandsAndClipboardChangesAreReported)
{
    QWindow parent;
    parent.resize(640, 360);
    parent.show();
    ASSERT_NE(CoreViewport::Create(reinterpret_cast<void*>(parent.winId())), nullptr);
    QWindow* view = nullptr;
    // Create returns a native handle, not a QWindow, so the view is found as the window whose
    // parent is the one made here.
    for (QWindow* w : QGuiApplication::allWindows())
        if (w->parent() == &parent) view = w;
    ASSERT_NE(view, nullptr);

    CommandLog log;
    // Neither of the first two presses may leave a trace, not even a None, so the exact list below
    // holds only the two real hot keys.
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier | Qt::AltModifier); // not a hot key
    QTest::keyClick(view, Qt::Key_X);                                        // without Ctrl+Alt
    QTest::keyClick(view, Qt::Key_X, Qt::ControlModifier | Qt::AltModifier);
    QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_TRUE(ProcessEventsUntil([&] { return log.commands.size() >= 2; }));
    EXPECT_EQ(log.commands, (std::vector<AppCommand>{AppCommand::OpenMenu, AppCommand::SendSecureAttention}));
    EXPECT_FALSE(log.offUiThread);

    int clipboardRuns = 0;
    CoreViewport::SetClipboardHandler([&] { ++clipboardRuns; });
    // Changes the real clipboard, where the earlier test asked the library to announce a change.
    // At least one run is required, not exactly one.
    QGuiApplication::clipboard()->setText(QStringLiteral("copied"));
    EXPECT_TRUE(ProcessEventsUntil([&] { return clipboardRuns >= 1; }));
    CoreViewport::SetClipboardHandler({});
}

TEST(CoreViewportRenderers, OneDirectX11EntryMarkedPreferred)
{
    const auto& renderers = CoreViewport::GetRenderers();
    ASSERT_EQ(renderers.size(), 1u);
    EXPECT_EQ(renderers[0].name(), QStringLiteral("DirectX 11"));
    EXPECT_EQ(renderers[0].code(), QStringLiteral("d3d11"));
    EXPECT_TRUE(renderers[0].preferred());
    // Each call returns the same list object, so a reference to it can be kept.
    EXPECT_EQ(&CoreViewport::GetRenderers(), &renderers);
}
