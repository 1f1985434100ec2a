// Hint tips reach the main window only while the notification setting `tip`
// is on; the in-stream view model's tips go the same way.

#include "ShellFixture.h"

#include "Core/Config.h"
#include "Views/HintTips.h"

using namespace HDS::Client;
using namespace HDS::Test;

class HintTips : public ShellFixture {
protected:
    void TearDown() override
    {
        Config::Notification().AllowTip = true;
        ViewModels::RemoteViewModel::Instance()->SetConnected(false);
        ShellFixture::TearDown();
    }
    QString TipAfterEvents()
    {
        Spin(std::chrono::milliseconds(5)); // tips are posted to the UI thread
        return main->Notices()->TipText();
    }
};

TEST_F(HintTips, ShownOnlyWhileTheSettingIsOn)
{
    Config::Notification().AllowTip = false;
    EXPECT_FALSE(Views::HintTips::Show(QStringLiteral("tắt")));
    EXPECT_NE(TipAfterEvents(), QStringLiteral("tắt"));
    Config::Notification().AllowTip = true;
    EXPECT_TRUE(Views::HintTips::Show(QStringLiteral("bật")));
    EXPECT_EQ(TipAfterEvents(), QStringLiteral("bật"));
    EXPECT_TRUE(main->Notices()->TipVisible());
}

TEST_F(HintTips, TheStreamToggleTipsFollowTheSetting)
{
    auto* vm = ViewModels::RemoteViewModel::Instance();
    vm->SetConnected(true);
    Config::Notification().AllowTip = false;
    vm->SetMouseLock(false);
    Config::Notification().AllowTip = true;
    Views::HintTips::Show(QStringLiteral("trước"));
    Config::Notification().AllowTip = false;
    vm->SetMouseLock(true);
    EXPECT_EQ(TipAfterEvents(), QStringLiteral("trước"));
    Config::Notification().AllowTip = true;
    vm->SetMouseLock(false);
    EXPECT_EQ(TipAfterEvents(), QStringLiteral("Đã tắt Khóa Chuột"));
}
