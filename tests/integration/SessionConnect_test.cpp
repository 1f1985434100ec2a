// The session screen's connect on the stand-in streaming library and the WSS
// signalling fixture, through the plain remote-view hook it installs when no
// remote view has installed one: the stream starts, the home steps aside
// (Remoting), and the hook's disconnect ends the stream.

#include "ClientTestBase.h"
#include "CoreTestControl.h"
#include "EventLoopWait.h"
#include "ParsecTestSetup.h"
#include "SignalServer.h"
#include "TestCa.h"

#include "Remote/CoreRemote.h"
#include "Remote/Parsec.h"
#include "ViewModels/MainViewModel.h"
#include "ViewModels/SessionScreenViewModel.h"

#include <gtest/gtest.h>

using namespace HDS::Client;
using namespace HDS::Test;
using namespace std::chrono_literals;
using ViewModels::SessionScreenViewModel;

namespace {

// The session route serves this text and the tests parse it for Init, so the server and the view
// model describe the same session.
const std::string kSession =
    R"({"id":9,"name":"PC 9","type":{"id":1,"name":"Pro","costs":[9000],"cpu":"i7","gpu":"RTX","ram":"32GB","cost":9000},)"
    R"("usage":{"totalCost":0,"useSeconds":0},"status":4,"connectable":true,"updatedAt":1,)"
    R"("connection":{"peer":"peer-1","session":"sess-1"}})";

// The hook, the Remoting flag and the streaming state are process-wide, so SetUp and TearDown both
// reset them and neither test depends on what ran before it.
class SessionConnectTest : public ClientTestBase {
protected:
    static void SetUpTestSuite() { TestCa::Shared().TrustThroughEnvironment(); }

    // Declared before signal, which is built from it: members are initialised in declaration
    // order. It covers both the host name and the loopback address.
    TestCa::Issued cert = TestCa::Shared().Issue({"localhost"}, {"127.0.0.1"});
    SignalServer signal{cert};

    void SetUp() override
    {
        ClientTestBase::SetUp();
        CoreRemote::ResetForTesting();
        Parsec::Init();
        ResetParsecSession();
        ScriptOffers(signal, ApproveOffer);
        AppConfig::SetDataForTesting({{"server", QString::fromStdString(server.Url(""))},
                                      {"signal", QString::fromStdString(SignalHostOf(signal))},
                                      {"doh_resolvers", ""}});
        ServeSignIn();
        server.Route("GET", "/api/client/session", [](const TestHttpRequest&, TestHttpReply& r) {
            r.AddHeader("Content-Type", "application/json");
            r.body = kSession;
        });
        server.Route("POST", "/api/client/session/config", [](const TestHttpRequest&, TestHttpReply& r) { r.body = "{}"; });
        // A failed sign-in ends SetUp here and the test body is skipped, but TearDown still runs.
        ASSERT_TRUE(SignIn().account);
        MainViewModel::SetRemoteHook({});
        MainViewModel::Instance()->SetRemoting(false);
    }

    void TearDown() override
    {
        // The hook may hold a lambda that refers to a local of the finished test body, so it is
        // dropped before the rest of the teardown.
        MainViewModel::SetRemoteHook({});
        MainViewModel::Instance()->SetRemoting(false);
        CoreRemote::ResetForTesting();
        Parsec::SetAttemptTimingForTesting({});
        ClientTestBase::TearDown();
    }
};

TEST_F(SessionConnectTest, ConnectStartsTheStreamThroughThePlainHook)
{
    SessionScreenViewModel vm;
    std::shared_ptr<Models::Session> session;
    Models::FromJson(Json::parse(kSession), session);
    vm.Init(session);
    RunSync(vm.Connect());
    // SetUp left the hook empty, so a Connect found here was installed during vm.Connect().
    ASSERT_TRUE(MainViewModel::Remote().Connect) << "the plain hook was installed";
    EXPECT_TRUE(MainViewModel::Instance()->Remoting());
    EXPECT_TRUE(CoreRemote::IsConnected());
    EXPECT_TRUE(MainViewModel::Remote().Connected());

    // Remoting must be false as soon as this returns, while the stream may take some turns of the
    // event loop to end, hence the wait.
    MainViewModel::Remote().Disconnect();
    EXPECT_FALSE(MainViewModel::Instance()->Remoting());
    EXPECT_TRUE(SpinUntil([] { return !CoreRemote::IsConnected(); }));
}

TEST_F(SessionConnectTest, AnInstalledHookIsKept)
{
    int calls = 0;
    MainViewModel::RemoteHook hook;
    // The co_return makes this a coroutine that finishes without starting a stream; it only counts
    // the call.
    hook.Connect = [&calls](QString, QString, QString, std::optional<CoreRemote::TurnServer>) -> QCoro::Task<void> {
        ++calls;
        co_return;
    };
    MainViewModel::SetRemoteHook(hook);
    SessionScreenViewModel vm;
    std::shared_ptr<Models::Session> session;
    Models::FromJson(Json::parse(kSession), session);
    vm.Init(session);
    RunSync(vm.Connect());
    // One call shows that Connect used the installed hook, and the missing connection that the
    // plain one did not run in its place or beside it.
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(CoreRemote::IsConnected());
}

} // namespace
