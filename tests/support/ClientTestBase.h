#pragma once
// A loopback service for the service client's tests: config.ini points the
// client at it, every duration of the client is scaled down, and each test
// ends signed out with the real clock and durations back.

#include "Core/AppConfig.h"
#include "Client/Client.h"
#include "CoroTest.h"
#include "TestHttpServer.h"
#include "SignInRoutes.h"

#include <gtest/gtest.h>

namespace HDS::Test {

class ClientTestBase : public ::testing::Test {
protected:
    TestHttpServer server;

    static Client::Client::Durations Scaled()
    {
        using std::chrono::milliseconds;
        Client::Client::Durations d;
        d.signIn = milliseconds(1500);
        d.signOut = milliseconds(300);
        d.ping = milliseconds(300);
        d.pingFirst = milliseconds(40);
        d.pingPeriod = milliseconds(80);
        d.closeSession = milliseconds(600);
        d.sessionAction = milliseconds(300);
        d.accountRequest = milliseconds(600);
        d.sseInitialRetry = milliseconds(30);
        d.sseMaxRetry = milliseconds(50);
        return d;
    }

    void SetUp() override
    {
        Client::AppConfig::SetDataForTesting({{"server", QString::fromStdString(server.Url(""))}});
        Client::Client::SetDurationsForTesting(Scaled());
    }

    void TearDown() override
    {
        RunSync(Client::Client::SignOut());
        Client::Client::SetClockForTesting({});
        Client::Client::SetDurationsForTesting({});
        Client::AppConfig::SetDataForTesting({});
    }

    // The sign-in route answering 200 with an account and a session cookie,
    // and an event stream that stays open.
    void ServeSignIn(const std::string& name = "tester")
    {
        HDS::Test::ServeSignIn(server, name);
    }

    Client::Client::SignInResult SignIn(const QString& user = QStringLiteral("u"), const QString& password = QStringLiteral("p"))
    {
        return RunSync(Client::Client::SignIn(user, password));
    }
};

} // namespace HDS::Test
