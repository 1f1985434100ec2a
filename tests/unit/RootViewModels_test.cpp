// The root and session view models: what notifies and when.

#include "Client/Client.h"
#include "Core/Config.h"
#include "ViewModels/MainViewModel.h"
#include "ViewModels/NetworkPageViewModel.h"
#include "ViewModels/SessionViewModel.h"
#include "ViewModels/StatusViewModel.h"
#include "Core/AppConfig.h"
#include "ManualTime.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace HDS::Client;
using HDS::Client::ViewModels::SessionViewModel;

// Checks what the root, session, status and network view models store and how often they notify,
// mostly by counting signals with QSignalSpy. The view models are process-wide instances, so most
// tests either read the current state first or put it back at the end, and a new test here has to
// do the same. The elapsed-time tests replace the system time source with a manual one and move it
// by hand, so no test waits for real time. Config and AppConfig data are shared in the same way.
TEST(SessionViewModel, NotifiesOnlyOnRealChanges)
{
    auto* vm = SessionViewModel::Instance();
    // The shared instance keeps what an earlier run set.
    vm->SetTotalCost(0);
    vm->SetRemainingTime(QString());
    QSignalSpy total(vm, &SessionViewModel::TotalCostChanged);
    QSignalSpy remaining(vm, &SessionViewModel::RemainingTimeChanged);
    // NaN is unequal to itself, so a plain comparison would notify on both calls. The expected
    // total of 2 is one signal for the first NaN and one for the first 5.
    vm->SetTotalCost(std::nan(""));
    vm->SetTotalCost(std::nan(""));
    vm->SetTotalCost(5);
    vm->SetTotalCost(5);
    EXPECT_EQ(total.count(), 2);
    vm->SetRemainingTime(QStringLiteral("1p"));
    vm->SetRemainingTime(QStringLiteral("1p"));
    EXPECT_EQ(remaining.count(), 1);
}

// The service bills and reports the seconds used in whole minutes; between
// its reports the session menu's elapsed time counts on by itself while a
// stream is shown, from the last figure and the moment it came.
class SessionElapsedTime : public ::testing::Test {
protected:
    std::shared_ptr<HDS::Test::ManualTime> time = std::make_shared<HDS::Test::ManualTime>();
    SessionViewModel* vm = SessionViewModel::Instance();

    void SetUp() override
    {
        // Remoting is off before the clock is replaced, so each test starts with no stream shown,
        // whatever ran earlier in the process.
        MainViewModel::Instance()->SetRemoting(false);
        Utils::TimeSource::SetSystemForTesting(time);
    }
    void TearDown() override
    {
        // The stream flag goes off and a plain text is set before the manual clock is taken away.
        // Either one ends the count, as the tests below show with Pending() at 0, so no tick
        // outlives the clock it was set on.
        MainViewModel::Instance()->SetRemoting(false);
        vm->SetElapsedTime(QString());
        Utils::TimeSource::SetSystemForTesting({});
    }
    // Steps add up over a test: After(1s) following After(4s) reads the text 5 s past the starting
    // point.
    QString After(std::chrono::seconds d)
    {
        time->Advance(d);
        return vm->ElapsedTime();
    }
};

TEST_F(SessionElapsedTime, TheFirstMinuteCountsSecondsThenTheServiceFiguresTakeOver)
{
    using namespace std::chrono_literals;
    // Connecting: the session's usage says nothing billed yet.
    vm->SetUsedSeconds(0);
    EXPECT_EQ(vm->ElapsedTime(), QStringLiteral("0 giây"));
    EXPECT_EQ(After(4s), QStringLiteral("0 giây")) << "no stream shown: nothing counts";
    // The stream comes up 4 s after the figure: it shows the seconds since.
    MainViewModel::Instance()->SetRemoting(true);
    // The count runs from the moment the figure came, not from the start of the stream: figure 0
    // plus the 4 s that passed before the stream was shown.
    EXPECT_EQ(vm->ElapsedTime(), QStringLiteral("4 giây"));
    EXPECT_EQ(After(1s), QStringLiteral("5 giây"));
    EXPECT_EQ(After(54s), QStringLiteral("59 giây"));
    // 4 + 1 + 54 + 1 = 60 s since the figure, where the text changes from seconds to whole
    // minutes.
    EXPECT_EQ(After(1s), QStringLiteral("1p"));
    // The service's first minute comes 2 s late: its figure is the new start.
    time->Advance(2s);
    // By now 62 s have passed on the clock. The reported 60 replaces that count and restarts it
    // from this moment, so the next minute is due 60 s from here and not 58 s.
    vm->SetUsedSeconds(60);
    EXPECT_EQ(vm->ElapsedTime(), QStringLiteral("1p"));
    // 60 + 59 = 119 s is still one whole minute; the next second makes 120 and shows two.
    EXPECT_EQ(After(59s), QStringLiteral("1p"));
    EXPECT_EQ(After(1s), QStringLiteral("2p"));
    vm->SetUsedSeconds(3600);
    // 3600 + 60 = 3660 s, one hour and one minute.
    EXPECT_EQ(After(60s), QStringLiteral("1g 1p"));

    // The stream ends: the count stops and leaves no timer behind.
    MainViewModel::Instance()->SetRemoting(false);
    // Ten more minutes pass without a stream and the last text stays as it was; it is neither
    // cleared nor advanced.
    EXPECT_EQ(After(600s), QStringLiteral("1g 1p"));
    EXPECT_EQ(time->Pending(), 0);
}

TEST_F(SessionElapsedTime, ChangesNotifyOncePerShownTextAndTheCountNeverWraps)
{
    using namespace std::chrono_literals;
    MainViewModel::Instance()->SetRemoting(true);
    vm->SetUsedSeconds(120);
    // The spy is made after the first figure, so the change to 2 minutes is not in its count.
    QSignalSpy changed(vm, &SessionViewModel::ElapsedTimeChanged);
    EXPECT_EQ(After(30s), QStringLiteral("2p"));
    EXPECT_EQ(changed.count(), 0) << "30 ticks of the same text";
    // 120 + 30 + 30 = 180 s. Sixty ticks give one signal, because only a different text notifies.
    EXPECT_EQ(After(30s), QStringLiteral("3p"));
    EXPECT_EQ(changed.count(), 1);

    // A figure at the end of the range stays there (no overflow).
    const int64_t max = std::numeric_limits<int64_t>::max();
    // Adding even one second to this figure would overflow a signed 64-bit integer, which is
    // undefined behaviour in C++. The sum has to stop at the maximum, so the text after 5 s equals
    // the text before.
    vm->SetUsedSeconds(max);
    const QString top = vm->ElapsedTime();
    EXPECT_EQ(After(5s), top);

    // A text set as such stands: no count goes on over it.
    vm->SetElapsedTime(QStringLiteral("-"));
    // The stream is still shown here, so it is the set text alone that ends the count and drops
    // the timer.
    EXPECT_EQ(After(5s), QStringLiteral("-"));
    EXPECT_EQ(time->Pending(), 0);
}

TEST(SessionViewModel, KeepAliveIsTheSettingAndIsNotSentWhileSignedOut)
{
    auto* vm = SessionViewModel::Instance();
    QSignalSpy spy(vm, &SessionViewModel::KeepAliveChanged);
    // The test works from whichever value is stored, so it holds for both, and it writes that
    // value back at the end.
    const bool start = Config::Session().KeepAlive;
    vm->SetKeepAlive(start);
    // Writing the value already stored gives no signal.
    EXPECT_EQ(spy.count(), 0);
    vm->SetKeepAlive(!start);
    EXPECT_EQ(Config::Session().KeepAlive, !start);
    EXPECT_EQ(spy.count(), 1);
    vm->SetKeepAlive(start);
}

TEST(NetworkPageViewModel, EachSwitchIsItsSettingAndOnlyAChangeWritesAndNotifies)
{
    using HDS::Client::ViewModels::NetworkPageViewModel;
    auto* vm = NetworkPageViewModel::Instance();
    ASSERT_EQ(vm, NetworkPageViewModel::Instance());
    // Pointers to members let the three switches run through the same steps. A new switch needs
    // only a new row.
    struct Row {
        bool (NetworkPageViewModel::*get)() const;
        void (NetworkPageViewModel::*set)(bool);
        void (NetworkPageViewModel::*changed)();
        bool Config::ConfigData::_Network::*field;
    };
    const Row rows[] = {
        {&NetworkPageViewModel::UseUPnP, &NetworkPageViewModel::SetUseUPnP, &NetworkPageViewModel::UseUPnPChanged,
         &Config::ConfigData::_Network::UseUPnP},
        {&NetworkPageViewModel::PreferIPv6, &NetworkPageViewModel::SetPreferIPv6,
         &NetworkPageViewModel::PreferIPv6Changed, &Config::ConfigData::_Network::PreferIPv6},
        {&NetworkPageViewModel::UseRelay, &NetworkPageViewModel::SetUseRelay, &NetworkPageViewModel::UseRelayChanged,
         &Config::ConfigData::_Network::UseRelay},
    };
    for (const auto& row : rows) {
        // This is a copy and not a reference, so it still holds the first value after the setter
        // has changed the setting.
        const bool start = Config::Network().*row.field;
        QSignalSpy spy(vm, row.changed);
        (vm->*row.set)(start);
        // The first set repeats the stored value and gives no signal; the second is a real change
        // and gives exactly one.
        EXPECT_EQ(spy.count(), 0);
        (vm->*row.set)(!start);
        EXPECT_EQ(Config::Network().*row.field, !start);
        EXPECT_EQ(spy.count(), 1);
        // A change made elsewhere is what the next read shows.
        Config::Network().*row.field = start;
        // The setting was put back directly, past the setter. The getter has to read the config
        // each time, since a cached copy would still show !start.
        EXPECT_EQ((vm->*row.get)(), start);
    }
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
    // The second sign-in with the same account changes nothing, so each signal has come once.
    EXPECT_EQ(logged.count(), 1);
    EXPECT_EQ(account.count(), 1);
    // The sign-in leaves the message null as it was, and null to null is no change.
    EXPECT_EQ(message.count(), 0);
    EXPECT_EQ(vm->AccountObject(), a.get());

    // Without an API connection the service sign-out completes at once.
    auto task = vm->SignOut(QStringLiteral("bye"));
    EXPECT_TRUE(task.isReady());
    EXPECT_FALSE(vm->Logged());
    EXPECT_EQ(vm->GetAccount(), nullptr);
    EXPECT_EQ(vm->LogoutMessage(), QStringLiteral("bye"));
    // This second sign-out finds no account and the same message, so it adds no signal. The logged
    // count of 2 is one sign-in and one sign-out.
    vm->SignOut(QStringLiteral("bye"));
    EXPECT_EQ(message.count(), 1);
    EXPECT_EQ(logged.count(), 2);
    vm->SignIn(a);
    // Signing in clears the message of the last sign-out.
    EXPECT_TRUE(vm->LogoutMessage().isNull());
    // Leaves the shared instance signed out and without a message for the tests that follow.
    vm->SignOut(QString());
}

TEST(MainViewModel, TitlePerSlotAndEveryTitleWriteNotifies)
{
    // Slots count from 0 but the shown number counts from 1, and the first slot shows none: slot 1
    // gives (2).
    EXPECT_EQ(MainViewModel::TitleFor(0), QStringLiteral("HALVORADESK"));
    EXPECT_EQ(MainViewModel::TitleFor(1), QStringLiteral("HALVORADESK (2)"));
    EXPECT_EQ(MainViewModel::TitleFor(2), QStringLiteral("HALVORADESK (3)"));
    auto* vm = MainViewModel::Instance();
    const QString base = vm->Title();
    QSignalSpy title(vm, &MainViewModel::TitleChanged);
    vm->SetTitle(QStringLiteral("x"));
    vm->SetTitle(QStringLiteral("x"));
    // The text given is appended to the base title and does not replace it. The second write
    // starts from the base again, otherwise the title would end in xx.
    EXPECT_EQ(vm->Title(), base + QStringLiteral("x"));
    // Unlike the window flags below, a title write notifies even when the text is the same.
    EXPECT_EQ(title.count(), 2);
    vm->SetTitle(QString());
    EXPECT_EQ(vm->Title(), base);
}

TEST(MainViewModel, WindowFlagsNotifyOnlyOnChange)
{
    auto* vm = MainViewModel::Instance();
    struct Flag {
        void (MainViewModel::*set)(bool);
        bool (MainViewModel::*get)() const;
        void (MainViewModel::*signal)();
    };
    const Flag flags[] = {
        {&MainViewModel::SetWindowActive, &MainViewModel::WindowActive, &MainViewModel::WindowActiveChanged},
        {&MainViewModel::SetWindowMaximized, &MainViewModel::WindowMaximized, &MainViewModel::WindowMaximizedChanged},
        {&MainViewModel::SetWindowFullscreen, &MainViewModel::WindowFullscreen, &MainViewModel::WindowFullscreenChanged},
        {&MainViewModel::SetNeedUpdate, &MainViewModel::NeedUpdate, &MainViewModel::NeedUpdateChanged},
        {&MainViewModel::SetRemoting, &MainViewModel::Remoting, &MainViewModel::RemotingChanged},
    };
    // The four sets go start, !start, !start, start. Only the second and the fourth change the
    // value, hence 2 signals, and the flag ends where it began.
    for (const auto& f : flags) {
        const bool start = (vm->*f.get)();
        QSignalSpy spy(vm, f.signal);
        (vm->*f.set)(start);
        (vm->*f.set)(!start);
        (vm->*f.set)(!start);
        (vm->*f.set)(start);
        EXPECT_EQ(spy.count(), 2);
    }
}

TEST(MainViewModel, NeedUpdateFollowsNoUpdate)
{
    AppConfig::SetDataForTesting({});
    EXPECT_TRUE(MainViewModel::InitialNeedUpdate());
    AppConfig::SetDataForTesting({{QStringLiteral("no_update"), QStringLiteral("1")}});
    EXPECT_FALSE(MainViewModel::InitialNeedUpdate());
    // The value matters and not just the key: "false" counts like an absent key.
    AppConfig::SetDataForTesting({{QStringLiteral("no_update"), QStringLiteral("false")}});
    EXPECT_TRUE(MainViewModel::InitialNeedUpdate());
    AppConfig::SetDataForTesting({});
}

TEST(MainViewModel, TestKeysCountOnlyInDebugBuildsAndAllTogether)
{
    AppConfig::SetDataForTesting({{QStringLiteral("test_signal"), QStringLiteral("s")},
                                  {QStringLiteral("test_session"), QStringLiteral("a")}});
    // Two of the three test keys are not enough, in any build.
    EXPECT_FALSE(AppConfig::TestModeEnabled());
    AppConfig::SetDataForTesting({{QStringLiteral("test_signal"), QStringLiteral("s")},
                                  {QStringLiteral("test_session"), QStringLiteral("a")},
                                  {QStringLiteral("test_peer"), QStringLiteral("p")}});
#ifdef HDS_DEBUG_BUILD
    EXPECT_TRUE(AppConfig::TestModeEnabled());
#else
    // With all three keys present, a build without HDS_DEBUG_BUILD still refuses test mode.
    EXPECT_FALSE(AppConfig::TestModeEnabled());
#endif
    AppConfig::SetDataForTesting({});
}

TEST(StatusViewModel, ZoomNotifiesZoomThenHasZoom)
{
    auto* vm = ViewModels::StatusViewModel::Instance();
    // The zoom is reset before the connections are made, so this change does not end up in the
    // recorded order.
    vm->SetZoomLevel(0);
    std::vector<std::string> order;
    auto c1 = QObject::connect(vm, &ViewModels::StatusViewModel::ZoomLevelChanged, [&] { order.push_back("ZoomLevel"); });
    auto c2 = QObject::connect(vm, &ViewModels::StatusViewModel::HasZoomChanged, [&] { order.push_back("HasZoom"); });
    vm->SetZoomLevel(150);
    vm->SetZoomLevel(150);
    EXPECT_TRUE(vm->HasZoom());
    vm->SetZoomLevel(100);
    // 100 is the unzoomed size, so HasZoom is false there just as it is at 0.
    EXPECT_FALSE(vm->HasZoom());
    // 150 was set twice but is recorded once. In each pair ZoomLevel comes first, so a handler of
    // HasZoom already finds the new level.
    EXPECT_EQ(order, (std::vector<std::string>{"ZoomLevel", "HasZoom", "ZoomLevel", "HasZoom"}));
    // The lambdas hold a reference to the local vector while the view model lives on after the
    // test. Without the disconnects a later zoom change would write into a destroyed object.
    QObject::disconnect(c1);
    QObject::disconnect(c2);
    vm->SetZoomLevel(0);
}
