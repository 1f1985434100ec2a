// The queue entry outlives the screen that shows it: signing out, closing the
// window and closing the rental screen during the join's minimum time all
// leave the entry at the service, without a message box. The real root view
// and client against the local service in-process.

#include "CoroTest.h"
#include "ItemSearch.h"
#include "EventLoopWait.h"
#include "InProcessService.h"
#include "ManualTime.h"
#include "ParsecTestSetup.h"
#include "QueueReset.h"
#include "ShellFixture.h"

#include "Core/AppConfig.h"
#include "Client/Client.h"
#include "Core/Config.h"
#include "Remote/CoreRemote.h"
#include "Remote/Parsec.h"
#include "ViewModels/RentalQueue.h"
#include "ViewModels/RentalViewModel.h"

using namespace HDS::Client;
using namespace HDS::Test;
using namespace std::chrono_literals;
using HDS::LocalService::LocalService;
using HDS::LocalService::ServiceOptions;
using ViewModels::RentalQueue;
using ViewModels::RentalViewModel;

namespace {

constexpr auto kLong = 20'000ms;

// The service's own word on an entry: polling a token it no longer holds is
// answered 404.
bool ServiceHolds(LocalService& service, int32_t account, const QString& token)
{
    return service.State().Poll(account, token.toStdString()).status != 404;
}

class QueueLifetime : public ShellFixture {
protected:
    static inline std::unique_ptr<InProcessService> service;

    static void SetUpTestSuite()
    {
        ServiceOptions o;
        o.queue = 10min; // the entry stays queued for the whole test
        o.boot = 500ms;
        o.billingTick = 60s;
        o.broadcastDelay = 10min; // no welcome box
        o.hashIterations = 2000;
        service = std::make_unique<InProcessService>(o);
        service->TrustItsCa();
    }
    static void TearDownTestSuite() { service.reset(); }

    void SetUp() override
    {
        CoreRemote::ResetForTesting();
        Parsec::Init();
        ResetParsecSession();
        QHash<QString, QString> config = service->ClientConfig();
        config.insert("ping_host", "127.0.0.1");
        AppConfig::SetDataForTesting(config);
        Config::General().AutoConnect = false;
        ShellFixture::SetUp();
        Views::RegisterBuiltInViews();
    }

    void TearDown() override
    {
        Views::PopupWindow::CloseAll();
        ResetRentalQueue();
        if (MainViewModel::Instance()->Logged()) RunSync(MainViewModel::Instance()->SignOut(QString()));
        ShellFixture::TearDown();
        CoreRemote::ResetForTesting();
        Parsec::SetAttemptTimingForTesting({});
        AppConfig::SetDataForTesting({});
        Config::General().AutoConnect = true;
    }

    int32_t SignIn()
    {
        const auto in = RunSync(Client::Client::SignIn(QStringLiteral("minhanh"), QStringLiteral("demo-minhanh")));
        EXPECT_NE(in.account, nullptr) << in.message.toStdString();
        if (!in.account) return 0;
        MainViewModel::Instance()->SignIn(in.account);
        return in.account->id();
    }

    QQuickItem* Hosted() const
    {
        auto* host = Find(QStringLiteral("contentHost"));
        return host ? host->property("item").value<QQuickItem*>() : nullptr;
    }
    RentalViewModel* Rental() const
    {
        auto* hosted = Hosted();
        return hosted && hosted->objectName() == QStringLiteral("RentalView")
                   ? hosted->property("viewModel").value<RentalViewModel*>()
                   : nullptr;
    }
    static bool AnyBox()
    {
        for (QWindow* w : QGuiApplication::topLevelWindows())
            if (w->objectName() == QStringLiteral("MessageBoxWindow") && w->isVisible()) return true;
        return !CoreTestControl::Calls("Core_ShowMessageBox").empty();
    }

    // Signs in, presses the rent button and waits until the service holds
    // the entry and the screen polls it; returns the entry's token.
    QString Queue(int32_t account)
    {
        EXPECT_TRUE(SpinUntil([&] { return Rental() && FindVisual(Hosted(), QStringLiteral("rentButton")) &&
                                           FindVisual(Hosted(), QStringLiteral("rentButton"))->isVisible(); },
                              kLong));
        if (!Rental()) return {};
        Click(FindVisual(Hosted(), QStringLiteral("rentButton")));
        EXPECT_TRUE(SpinUntil([&] { return Rental() && Rental()->InQueue() && !Rental()->QueuePosition().isEmpty(); },
                              kLong));
        const QString token = RentalQueue::Instance()->Token();
        EXPECT_FALSE(token.isEmpty());
        EXPECT_TRUE(ServiceHolds(service->Service(), account, token));
        return token;
    }
};

TEST_F(QueueLifetime, SigningOutWhileQueuedLeavesTheEntryWithoutABox)
{
    const int32_t account = SignIn();
    const QString token = Queue(account);
    ASSERT_FALSE(token.isEmpty());
    RunSync(MainViewModel::Instance()->SignOut(QString()));
    EXPECT_FALSE(MainViewModel::Instance()->Logged());
    EXPECT_FALSE(ServiceHolds(service->Service(), account, token));
    EXPECT_TRUE(RentalQueue::Instance()->Token().isEmpty());
    Spin(1500ms); // longer than a poll's pause: a poll after the sign-out would speak now
    EXPECT_FALSE(AnyBox());
}

TEST_F(QueueLifetime, ClosingTheWindowWhileQueuedLeavesTheEntryWithoutABox)
{
    const int32_t account = SignIn();
    const QString token = Queue(account);
    ASSERT_FALSE(token.isEmpty());
    main->Close();
    ASSERT_TRUE(SpinUntil([] { return !MainViewModel::Instance()->Logged(); }, kLong));
    ASSERT_TRUE(SpinUntil([] { return !CoreTestControl::Calls("Window_Close").empty(); }, kLong));
    EXPECT_FALSE(ServiceHolds(service->Service(), account, token));
    Spin(1500ms);
    EXPECT_FALSE(AnyBox());
}

TEST_F(QueueLifetime, ClosingTheScreenDuringTheJoinsMinimumTimeLeavesTheEntry)
{
    const int32_t account = SignIn();
    // The screen's own clock stands still: the minimum time never passes
    // before the screen goes.
    auto time = std::make_shared<ManualTime>();
    RentalViewModel::Options o;
    o.time = time;
    QStringList boxes;
    o.warn = [&boxes](QString text) -> QCoro::Task<void> {
        boxes.append(text);
        co_return;
    };
    auto vm = std::make_unique<RentalViewModel>(o);
    vm->load();
    bool reloaded = false;
    [](RentalViewModel* v, bool& done) -> QCoro::Task<void> {
        co_await v->Reload();
        done = true;
    }(vm.get(), reloaded);
    ASSERT_TRUE(SpinUntil([&] {
        time->Advance(100ms);
        return reloaded;
    }, kLong));
    ASSERT_FALSE(vm->TypesList().empty());
    vm->SetSelectedIndex(0);
    vm->JoinQueueCommand()->execute();
    ASSERT_TRUE(SpinUntil([] { return !RentalQueue::Instance()->Token().isEmpty(); }, kLong));
    const QString token = RentalQueue::Instance()->Token();
    EXPECT_TRUE(vm->Preparing()); // still inside the minimum time
    EXPECT_TRUE(ServiceHolds(service->Service(), account, token));
    vm.reset();
    ASSERT_TRUE(SpinUntil([&] { return !ServiceHolds(service->Service(), account, token); }, kLong));
    time->Advance(5000ms);
    Spin(50ms);
    EXPECT_TRUE(boxes.isEmpty());
}

} // namespace
