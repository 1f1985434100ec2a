// The root and session view models: what notifies and when.

#include "Client/Client.h"
#include "Config.h"
#include "ViewModels/MainViewModel.h"
#include "ViewModels/SessionViewModel.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>

using namespace HDS::Client;
using HDS::Client::ViewModels::SessionViewModel;

TEST(SessionViewModel, NotifiesOnlyOnRealChanges)
{
    auto* vm = SessionViewModel::Instance();
    // The shared instance keeps what an earlier run set.
    vm->SetTotalCost(0);
    vm->SetRemainingTime(QString());
    QSignalSpy total(vm, &SessionViewModel::TotalCostChanged);
    QSignalSpy remaining(vm, &SessionViewModel::RemainingTimeChanged);
    vm->SetTotalCost(std::nan(""));
    vm->SetTotalCost(std::nan(""));
    vm->SetTotalCost(5);
    vm->SetTotalCost(5);
    EXPECT_EQ(total.count(), 2);
    vm->SetRemainingTime(QStringLiteral("1p"));
    vm->SetRemainingTime(QStringLiteral("1p"));
    EXPECT_EQ(remaining.count(), 1);
}

TEST(SessionViewModel, KeepAliveIsTheSettingAndIsNotSentWhileSignedOut)
{
    auto* vm = SessionViewModel::Instance();
    QSignalSpy spy(vm, &SessionViewModel::KeepAliveChanged);
    const bool start = Config::Session().KeepAlive;
    vm->SetKeepAlive(start);
    EXPECT_EQ(spy.count(), 0);
    vm->SetKeepAlive(!start);
    EXPECT_EQ(Config::Session().KeepAlive, !start);
    EXPECT_EQ(spy.count(), 1);
    vm->SetKeepAlive(start);
}

TEST(MainViewModel, SignInAndSignOutFlags)
{
    auto* vm = MainViewModel::Instance();
    QSignalSpy logged(vm, &MainViewModel::LoggedChanged);
    QSignalSpy account(vm, &MainViewModel::AccountChanged);
    QSignalSpy message(vm, &MainViewModel::LogoutMessageChanged);
    auto a = std::make_shared<Models::Account>(1, QString(), QString(), QStringLiteral("n"), Models::Account::Premium::None);
    vm->SignIn(a);
    vm->SignIn(a);
    EXPECT_EQ(logged.count(), 1);
    EXPECT_EQ(account.count(), 1);
    EXPECT_EQ(message.count(), 0);
    EXPECT_EQ(vm->AccountObject(), a.get());

    // Without an API connection the service sign-out completes at once.
    auto task = vm->SignOut(QStringLiteral("bye"));
    EXPECT_TRUE(task.isReady());
    EXPECT_FALSE(vm->Logged());
    EXPECT_EQ(vm->GetAccount(), nullptr);
    EXPECT_EQ(vm->LogoutMessage(), QStringLiteral("bye"));
    vm->SignOut(QStringLiteral("bye"));
    EXPECT_EQ(message.count(), 1);
    EXPECT_EQ(logged.count(), 2);
    vm->SignIn(a);
    EXPECT_TRUE(vm->LogoutMessage().isNull());
    vm->SignOut(QString());
}
