// The overlay's rules: open only while shown (a stream in full screen) and
// not hidden; compact in mode 2; the mode is read again only when announced.

#include "Core/Config.h"
#include "ViewModels/OverlayViewModel.h"
#include "ViewModels/RemoteViewModel.h"

#include <gtest/gtest.h>

using namespace HDS::Client;
using HDS::Client::ViewModels::OverlayViewModel;
using HDS::Client::ViewModels::RemoteViewModel;

TEST(OverlayViewModel, ModeTimesStreamTimesFullScreen)
{
    const int saved = Config::Display().OverlayMode;
    for (int mode : {0, 1, 2, 7}) {
        for (bool remoting : {false, true}) {
            for (bool fullscreen : {false, true}) {
                SCOPED_TRACE(testing::Message() << mode << " " << remoting << " " << fullscreen);
                RemoteViewModel::Instance()->SetOverlayMode(mode);
                OverlayViewModel vm;
                vm.SetViewVisible(remoting && fullscreen);
                EXPECT_EQ(vm.PopupOpen(), mode != 0 && remoting && fullscreen);
                EXPECT_EQ(vm.Compact(), mode == 2);
                EXPECT_EQ(vm.Opacity(), mode == 2 ? 0.5 : 1.0);
            }
        }
    }
    Config::Display().OverlayMode = saved;
}

TEST(OverlayViewModel, FollowsAnnouncedModesAndVisibilityOnly)
{
    const int saved = Config::Display().OverlayMode;
    auto* remote = RemoteViewModel::Instance();
    remote->SetOverlayMode(0);
    OverlayViewModel vm;
    vm.SetViewVisible(true);
    EXPECT_FALSE(vm.PopupOpen());
    remote->SetOverlayMode(1); // announced: opens at once
    EXPECT_TRUE(vm.PopupOpen());
    remote->SetOverlayMode(2);
    EXPECT_TRUE(vm.Compact());
    remote->SetOverlayMode(1);
    EXPECT_FALSE(vm.Compact());
    EXPECT_EQ(vm.Opacity(), 1.0);
    // Written without the announcement: nothing until the visibility changes.
    Config::Display().OverlayMode = 0;
    EXPECT_TRUE(vm.PopupOpen());
    vm.SetViewVisible(false);
    vm.SetViewVisible(true);
    EXPECT_FALSE(vm.PopupOpen());
    // The hot key's cycle announces each step.
    remote->ToggleOverlay();
    EXPECT_TRUE(vm.PopupOpen());
    remote->ToggleOverlay();
    EXPECT_TRUE(vm.Compact());
    remote->ToggleOverlay();
    EXPECT_FALSE(vm.PopupOpen());
    Config::Display().OverlayMode = saved;
}
