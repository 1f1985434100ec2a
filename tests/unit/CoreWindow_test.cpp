/*
 * Checks the window and dialog wrappers at three levels: plain calls compared with the library's
 * log, Escape handling with key events sent to small windows, and whole windows used as a person
 * would use them. The library's message box blocks its caller, so it is answered by a timer that
 * fires inside the box's own loop. The confirm answer and the offscreen box switch are shared by
 * the process, and the tests that change them put them back. The last test builds a real main
 * window, which full screen depends on.
 */
#include "Remote/CoreDialog.h"
#include "ViewModels/MainViewModel.h"
#include "Remote/CoreWindow.h"
#include "Views/MainWindow.h"

#include "CoreTestControl.h"
#include "ItemSearch.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using HDS::Client::CoreDialog;
using HDS::Client::CoreWindow;
using HDS::Test::CoreTestControl;

namespace {

class CoreWindowTest : public testing::Test {
protected:
    // Window state is kept per handle outside the tests, so it is reset along with the log;
    // otherwise a window maximized in one test could still be so in the next.
    void SetUp() override
    {
        CoreTestControl::ClearCallLog();
        CoreTestControl::ResetWindows();
    }
};

// A window whose own control takes Escape when asked to.
class PopupWindow : public QWindow {
public:
    bool controlTakesEscape = false;

protected:
    // A Qt event starts out accepted, so the key has to be ignored explicitly to count as not
    // taken.
    void keyPressEvent(QKeyEvent* e) override
    {
        if (controlTakesEscape && e->key() == Qt::Key_Escape) e->accept();
        else e->ignore();
    }
};

// Delivers the press directly and at once, with no need for focus. The result is the accepted flag
// after the window and whatever ApplyPopup attached to it have seen the key.
bool SendKey(QWindow& w, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &press);
    return press.isAccepted();
}

} // namespace

TEST_F(CoreWindowTest, AZeroHandleSkipsTheLibrary)
{
    // Handle 0 means no window: the queries answer false, the other calls do nothing, and the log
    // stays empty.
    EXPECT_FALSE(CoreWindow::ToggleMaximizeMac(0));
    EXPECT_FALSE(CoreWindow::IsMaximizedMac(0));
    CoreWindow::StyleMac(0);
    CoreWindow::ResetInputMac(0);
    EXPECT_TRUE(CoreTestControl::CallLines().empty());
}

TEST_F(CoreWindowTest, TheMaximizedStateFollowsEachToggle)
{
    const CoreWindow::NativeHandle h = 0x5a5a;
    EXPECT_FALSE(CoreWindow::IsMaximizedMac(h));
    // The toggle returns the state it has just set: true the first time, false the second.
    EXPECT_TRUE(CoreWindow::ToggleMaximizeMac(h));
    EXPECT_TRUE(CoreWindow::IsMaximizedMac(h));
    EXPECT_FALSE(CoreWindow::IsMaximizedMac(h + 1)); // each window its own
    EXPECT_FALSE(CoreWindow::ToggleMaximizeMac(h));
    EXPECT_FALSE(CoreWindow::IsMaximizedMac(h));
    CoreWindow::StyleMac(h);
    CoreWindow::ResetInputMac(h);
    const std::string id = std::to_string(h);
    // Handles are logged in decimal, so 0x5a5a appears as 23130.
    EXPECT_EQ(CoreTestControl::CallLines(),
              (std::vector<std::string>{"Window_IsMaximized " + id, "Window_ToggleMaximize " + id,
                                        "Window_IsMaximized " + id, "Window_IsMaximized " + std::to_string(h + 1),
                                        "Window_ToggleMaximize " + id, "Window_IsMaximized " + id,
                                        "Window_StyleMac " + id, "Window_ResetInputMac " + id}));
}

TEST_F(CoreWindowTest, TheLibraryReadsTheFullscreenFlagItWasGiven)
{
    // The library keeps the pointer and not the value, so the flag must outlive the Window_Setup
    // call. Static storage guarantees that even if a check fails before Window_Close.
    static int32_t fullscreen;
    // Assigned on each run, because a static is initialized only once and would keep the 1 from an
    // earlier run.
    fullscreen = 0;
    CoreWindow::Window_Setup(0x77, 1280, 720, &fullscreen, 20);
    EXPECT_EQ(CoreTestControl::FullscreenFlag(), 0);
    fullscreen = 1;
    // The new value is seen without another call into the wrapper, which shows that the flag is
    // read through the pointer each time.
    EXPECT_EQ(CoreTestControl::FullscreenFlag(), 1);
    CoreWindow::Window_Close();
    // After the close the library no longer has a flag to read and answers -1.
    EXPECT_EQ(CoreTestControl::FullscreenFlag(), -1);
    EXPECT_EQ(CoreTestControl::CallLines(),
              (std::vector<std::string>{"Window_Setup 119 1280 720 flag 20", "Window_Close"}));
}

TEST_F(CoreWindowTest, EscapeClosesAPopupUnlessAControlTookIt)
{
    PopupWindow popup;
    CoreWindow::ApplyPopup(&popup);
    CoreWindow::ApplyPopup(&popup); // applied twice, handled once
    popup.show();

    EXPECT_FALSE(SendKey(popup, Qt::Key_A));
    EXPECT_TRUE(popup.isVisible());

    // The window itself accepts Escape now, so the key counts as taken and the popup has to stay
    // open.
    popup.controlTakesEscape = true;
    EXPECT_TRUE(SendKey(popup, Qt::Key_Escape));
    EXPECT_TRUE(popup.isVisible());

    popup.controlTakesEscape = false;
    // The window ignores the key this time, so the accepted result comes from the popup handling,
    // which also closes the window.
    EXPECT_TRUE(SendKey(popup, Qt::Key_Escape));
    EXPECT_FALSE(popup.isVisible());

    // Once unloaded, Escape is the window's own business again.
    popup.show();
    // The popup is shown again first, because the Escape above had hidden it and a later close
    // would go unnoticed.
    CoreWindow::WindowUnloaded(&popup);
    EXPECT_FALSE(SendKey(popup, Qt::Key_Escape));
    EXPECT_TRUE(popup.isVisible());
}

TEST_F(CoreWindowTest, EscapeFromANonWindowIsTakenButClosesNothing)
{
    QObject notAWindow;
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // The event is created as accepted; clearing that makes the check below prove that
    // WindowKeyDown accepted it.
    escape.ignore();
    EXPECT_TRUE(CoreWindow::WindowKeyDown(&notAWindow, &escape));
    EXPECT_TRUE(escape.isAccepted());
}

TEST_F(CoreWindowTest, WithoutAMainWindowFullscreenDoesNothing)
{
    CoreWindow::SetFullscreen(true);
    // The request is not remembered either: with no main window the state stays false.
    EXPECT_FALSE(CoreWindow::IsFullscreen());
}

TEST(CoreWindowChrome, MarginsAndThePopupStyle)
{
    constexpr CoreWindow::MARGINS m = CoreWindow::kShadowMargins;
    EXPECT_EQ(m.ToString(), QStringLiteral("MARGINS { left = 0, right = 0, top = 0, bottom = 1 }"));
    int32_t raw[4];
    // Copying the raw bytes checks the memory layout: four 32-bit integers in the order left,
    // right, top, bottom, with no padding.
    std::memcpy(raw, &m, sizeof raw);
    EXPECT_EQ(std::vector<int32_t>(raw, raw + 4), (std::vector<int32_t>{0, 0, 0, 1}));
    // The first value is replaced by the popup style, while the second passes through unchanged.
    EXPECT_EQ(CoreWindow::WindowStyleCallback(0x00CF0000u, 0x100u), std::make_pair(0x80000000u, 0x100u));
}

TEST_F(CoreWindowTest, ConfirmIsTrueOnlyForTheFirstButton)
{
    struct Case {
        int32_t answer;
        bool confirmed;
    };
    // Only answer 1 confirms. 0, 2 and -1 all count as no, so a box that was closed or failed
    // never passes for consent.
    for (const Case c : {Case{1, true}, Case{0, false}, Case{2, false}, Case{-1, false}}) {
        CoreTestControl::SetConfirmAnswer(c.answer);
        EXPECT_EQ(CoreDialog::ShowSimpleConfirm("Thoát phiên?"), c.confirmed) << c.answer;
    }
    CoreTestControl::SetConfirmAnswer(0);
    // One identical line for each of the four answers above; adding an answer means raising the 4.
    EXPECT_EQ(CoreTestControl::Calls("Core_ConfirmMessageBox"),
              std::vector<std::string>(4, "Core_ConfirmMessageBox 32 HalvoraDesk|Thoát phiên?|Có|Không"));
}

TEST_F(CoreWindowTest, MessageTextsPassWholeAndAMissingTextAsNull)
{
    // 300 letters plus a final character that takes three bytes in UTF-8 make 303 bytes, so a text
    // cut short or split inside that character would show in the log.
    const std::string longText(300, 'x');
    testing::internal::CaptureStderr(); // no display: the box goes to stderr
    CoreDialog::ShowSimpleWarning(longText + "ừ");
    // A missing text must reach the library as a null pointer, not as an empty string, and the log
    // tells the two apart.
    CoreDialog::Core_ShowMessageBox(32, std::nullopt, std::nullopt);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(CoreTestControl::CallLines(), (std::vector<std::string>{
                                                "Core_ShowMessageBox 32 HalvoraDesk|" + longText + "ừ",
                                                "Core_ShowMessageBox 32 (null)|(null)",
                                            }));
}

// The library's box call waits in the box's own loop: the box is answered
// from a timer of that loop, once it is shown and has the keyboard (keys go
// to the focused window only). Never waits for ever: after 10 s the box is
// closed unanswered.
static void AnswerOnceShown(QTimer& act, std::function<void(QQuickWindow*)> answer)
{
    act.setInterval(10);
    // The tick counter lives in the lambda, so each call counts from zero; at 10 ms a tick, 1000
    // ticks make the 10 seconds. The lambda refers to the timer, which is also the sender, so the
    // connection ends with it.
    QObject::connect(&act, &QTimer::timeout, [&act, answer = std::move(answer), ticks = 0]() mutable {
        QQuickWindow* box = HDS::Test::FindTopLevel(QStringLiteral("coreMessageBox"));
        if (++ticks > 1000 && box) box->close();
        if (!box || !box->isExposed()) return;
        // Activation may take effect later, so it is only requested here and checked again on the
        // next tick.
        if (!box->isActive()) return box->requestActivate();
        // Stopped before answering, so that events run by the answer cannot fire the timer and
        // answer a second time. A box closed by the time limit leaves the timer running.
        act.stop();
        answer(box);
    });
    act.start();
}

// The library's own box, on the offscreen platform as on a display: it
// answers by the button, key or close, shows the text as it is, and returns
// only once it has closed.
TEST_F(CoreWindowTest, TheLibrarysBoxAnswersByButtonKeyOrClose)
{
    CoreTestControl::ShowBoxesOffscreen(true);
    struct Case {
        const char* name;
        std::function<void(QQuickWindow*)> act;
        int32_t answer;
    };
    // Turns an item name into an action, so the clicks fit the same table as the keys and the
    // close.
    const auto click = [](const char* name) {
        return [name](QQuickWindow* box) {
            QQuickItem* button = HDS::Test::FindVisual(box->contentItem(), QString::fromLatin1(name));
            ASSERT_NE(button, nullptr);
            // The click goes to the window, so the button's center is converted from its own
            // coordinates to those of the scene.
            QTest::mouseClick(box, Qt::LeftButton, {},
                              button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
        };
    };
    // Enter counts as the first button; Escape and closing the window count as the second.
    const Case cases[] = {
        {"first button", click("coreFirstButton"), 1},
        {"second button", click("coreSecondButton"), 2},
        {"Enter", [](QQuickWindow* box) { QTest::keyClick(box, Qt::Key_Return); }, 1},
        {"Escape", [](QQuickWindow* box) { QTest::keyClick(box, Qt::Key_Escape); }, 2},
        {"closed", [](QQuickWindow* box) { box->close(); }, 2},
    };
    // Markup and a line break are included because the box has to hold them exactly as given.
    const QString text = QStringLiteral("<b>Thoát</b> phiên?\ndòng hai");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString shownTitle, shownText;
        bool secondVisible = false;
        // A new timer for each case leaves no connection or tick count from the previous box.
        QTimer act;
        AnswerOnceShown(act, [&](QQuickWindow* box) {
            shownTitle = box->title();
            shownText = HDS::Test::FindVisual(box->contentItem(), QStringLiteral("coreMessage"))->property("text").toString();
            secondVisible = HDS::Test::FindVisual(box->contentItem(), QStringLiteral("coreSecondButton"))->isVisible();
            c.act(box);
        });
        // This call returns only once the box has closed. The timer's action runs meanwhile and
        // fills the locals above, so they can be checked right after it.
        const int32_t answer = CoreDialog::Core_ConfirmMessageBox(32, std::string("HalvoraDesk"), text.toStdString(),
                                                                  std::string("Có"), std::string("Không"));
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(shownTitle, QStringLiteral("HalvoraDesk"));
        EXPECT_EQ(shownText, text);
        EXPECT_TRUE(secondVisible);
    }

    // A notice: one button; it returns once dismissed.
    bool secondVisible = true;
    QTimer act;
    AnswerOnceShown(act, [&](QQuickWindow* box) {
        secondVisible = HDS::Test::FindVisual(box->contentItem(), QStringLiteral("coreSecondButton"))->isVisible();
        QTest::keyClick(box, Qt::Key_Escape);
    });
    CoreDialog::ShowSimpleWarning("Đã có lỗi");
    // A stopped timer shows that the notice was dismissed by the key and not closed by the time
    // limit.
    EXPECT_FALSE(act.isActive());
    EXPECT_FALSE(secondVisible);
    CoreTestControl::ShowBoxesOffscreen(false);
    // Delivers pending deferred deletions now, so a box still waiting for one is gone before the
    // search.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(HDS::Test::FindTopLevel(QStringLiteral("coreMessageBox")), nullptr);
}

TEST_F(CoreWindowTest, TheMainWindowHasAHandleOnceInitializedAndGoesFullScreen)
{
    // No update check: the splash would go to the network.
    HDS::Client::MainViewModel::Instance()->SetNeedUpdate(false);
    HDS::Client::MainWindow main;
    // The checks below need the window itself, so the test stops here if there is none.
    ASSERT_NE(main.Window(), nullptr);
    // The handle exists once the window is initialized (in its constructor)
    // and is handed to the library with the full-screen flag.
    EXPECT_NE(main.Handle(), 0u);
    EXPECT_EQ(CoreTestControl::Calls("Window_Setup").size(), 1u);
    main.Show();
    CoreWindow::SetFullscreen(true);
    // Full screen takes effect here, unlike in the test without a main window, because
    // constructing one gave SetFullscreen something to act on.
    EXPECT_TRUE(CoreWindow::IsFullscreen());
    CoreWindow::SetFullscreen(false);
    EXPECT_FALSE(CoreWindow::IsFullscreen());
    main.Close();
}
