#include "Remote/CoreDialog.h"
#include "ViewModels/MainViewModel.h"
#include "Remote/CoreWindow.h"
#include "Views/MainWindow.h"

#include "CoreTestControl.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using HDS::Client::CoreDialog;
using HDS::Client::CoreWindow;
using HDS::Test::CoreTestControl;

namespace {

class CoreWindowTest : public testing::Test {
protected:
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
    void keyPressEvent(QKeyEvent* e) override
    {
        if (controlTakesEscape && e->key() == Qt::Key_Escape) e->accept();
        else e->ignore();
    }
};

bool SendKey(QWindow& w, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &press);
    return press.isAccepted();
}

} // namespace

TEST_F(CoreWindowTest, AZeroHandleSkipsTheLibrary)
{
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
    EXPECT_TRUE(CoreWindow::ToggleMaximizeMac(h));
    EXPECT_TRUE(CoreWindow::IsMaximizedMac(h));
    EXPECT_FALSE(CoreWindow::IsMaximizedMac(h + 1)); // each window its own
    EXPECT_FALSE(CoreWindow::ToggleMaximizeMac(h));
    EXPECT_FALSE(CoreWindow::IsMaximizedMac(h));
    CoreWindow::StyleMac(h);
    CoreWindow::ResetInputMac(h);
    const std::string id = std::to_string(h);
    EXPECT_EQ(CoreTestControl::CallLines(),
              (std::vector<std::string>{"Window_IsMaximized " + id, "Window_ToggleMaximize " + id,
                                        "Window_IsMaximized " + id, "Window_IsMaximized " + std::to_string(h + 1),
                                        "Window_ToggleMaximize " + id, "Window_IsMaximized " + id,
                                        "Window_StyleMac " + id, "Window_ResetInputMac " + id}));
}

TEST_F(CoreWindowTest, TheLibraryReadsTheFullscreenFlagItWasGiven)
{
    static int32_t fullscreen;
    fullscreen = 0;
    CoreWindow::Window_Setup(0x77, 1280, 720, &fullscreen, 20);
    EXPECT_EQ(CoreTestControl::FullscreenFlag(), 0);
    fullscreen = 1;
    EXPECT_EQ(CoreTestControl::FullscreenFlag(), 1);
    CoreWindow::Window_Close();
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

    popup.controlTakesEscape = true;
    EXPECT_TRUE(SendKey(popup, Qt::Key_Escape));
    EXPECT_TRUE(popup.isVisible());

    popup.controlTakesEscape = false;
    EXPECT_TRUE(SendKey(popup, Qt::Key_Escape));
    EXPECT_FALSE(popup.isVisible());

    // Once unloaded, Escape is the window's own business again.
    popup.show();
    CoreWindow::WindowUnloaded(&popup);
    EXPECT_FALSE(SendKey(popup, Qt::Key_Escape));
    EXPECT_TRUE(popup.isVisible());
}

TEST_F(CoreWindowTest, EscapeFromANonWindowIsTakenButClosesNothing)
{
    QObject notAWindow;
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    escape.ignore();
    EXPECT_TRUE(CoreWindow::WindowKeyDown(&notAWindow, &escape));
    EXPECT_TRUE(escape.isAccepted());
}

TEST_F(CoreWindowTest, WithoutAMainWindowFullscreenDoesNothing)
{
    CoreWindow::SetFullscreen(true);
    EXPECT_FALSE(CoreWindow::IsFullscreen());
}

TEST(CoreWindowChrome, MarginsAndThePopupStyle)
{
    constexpr CoreWindow::MARGINS m = CoreWindow::kShadowMargins;
    EXPECT_EQ(m.ToString(), QStringLiteral("MARGINS { left = 0, right = 0, top = 0, bottom = 1 }"));
    int32_t raw[4];
    std::memcpy(raw, &m, sizeof raw);
    EXPECT_EQ(std::vector<int32_t>(raw, raw + 4), (std::vector<int32_t>{0, 0, 0, 1}));
    EXPECT_EQ(CoreWindow::WindowStyleCallback(0x00CF0000u, 0x100u), std::make_pair(0x80000000u, 0x100u));
}

TEST_F(CoreWindowTest, ConfirmIsTrueOnlyForTheFirstButton)
{
    struct Case {
        int32_t answer;
        bool confirmed;
    };
    for (const Case c : {Case{1, true}, Case{0, false}, Case{2, false}, Case{-1, false}}) {
        CoreTestControl::SetConfirmAnswer(c.answer);
        EXPECT_EQ(CoreDialog::ShowSimpleConfirm("Thoát phiên?"), c.confirmed) << c.answer;
    }
    CoreTestControl::SetConfirmAnswer(0);
    EXPECT_EQ(CoreTestControl::Calls("Core_ConfirmMessageBox"),
              std::vector<std::string>(4, "Core_ConfirmMessageBox 32 HalvoraDesk|Thoát phiên?|Có|Không"));
}

TEST_F(CoreWindowTest, MessageTextsPassWholeAndAMissingTextAsNull)
{
    const std::string longText(300, 'x');
    testing::internal::CaptureStderr(); // no display: the box goes to stderr
    CoreDialog::ShowSimpleWarning(longText + "ừ");
    CoreDialog::Core_ShowMessageBox(32, std::nullopt, std::nullopt);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(CoreTestControl::CallLines(), (std::vector<std::string>{
                                                "Core_ShowMessageBox 32 HalvoraDesk|" + longText + "ừ",
                                                "Core_ShowMessageBox 32 (null)|(null)",
                                            }));
}

TEST_F(CoreWindowTest, TheMainWindowHasAHandleOnceInitializedAndGoesFullScreen)
{
    // No update check: the splash would go to the network.
    HDS::Client::MainViewModel::Instance()->SetNeedUpdate(false);
    HDS::Client::MainWindow main;
    ASSERT_NE(main.Window(), nullptr);
    // The handle exists once the window is initialized (in its constructor)
    // and is handed to the library with the full-screen flag.
    EXPECT_NE(main.Handle(), 0u);
    EXPECT_EQ(CoreTestControl::Calls("Window_Setup").size(), 1u);
    main.Show();
    CoreWindow::SetFullscreen(true);
    EXPECT_TRUE(CoreWindow::IsFullscreen());
    CoreWindow::SetFullscreen(false);
    EXPECT_FALSE(CoreWindow::IsFullscreen());
    main.Close();
}
