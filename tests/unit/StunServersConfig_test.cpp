// config.ini's stun_servers: two host:port entries, else the built-in two.

#include "Core/AppConfig.h"
#include "Net/NetworkUtil.h"

#include <gtest/gtest.h>

using HDS::Client::AppConfig;
using HDS::Client::NetworkUtil;

namespace {

class StunServersConfigTest : public ::testing::Test {
protected:
    void TearDown() override { AppConfig::SetDataForTesting({}); }
    static std::pair<NetworkUtil::StunServer, NetworkUtil::StunServer> With(const QString& value)
    {
        AppConfig::SetDataForTesting({{"stun_servers", value}});
        return NetworkUtil::ConfiguredStunServers();
    }
};

TEST_F(StunServersConfigTest, TwoServersAreTakenInOrder)
{
    const auto [a, b] = With(" 127.0.0.1:3478 , stun.example.vn:19302");
    EXPECT_EQ(a.host, "127.0.0.1");
    EXPECT_EQ(a.port, 3478);
    EXPECT_EQ(b.host, "stun.example.vn");
    EXPECT_EQ(b.port, 19302);
}

TEST_F(StunServersConfigTest, AnythingElseGivesTheBuiltInServers)
{
    for (const QString& value : {QString("127.0.0.1:3478"), QString("a:1,b:2,c:3"), QString("a,b:2"), QString("a:0,b:2"),
                                 QString("a:70000,b:2"), QString(":5,b:2"), QString("a:x,b:2")}) {
        const auto [a, b] = With(value);
        EXPECT_EQ(a.host, NetworkUtil::StunServerA.host) << value.toStdString();
        EXPECT_EQ(b.port, NetworkUtil::StunServerB.port) << value.toStdString();
    }
    AppConfig::SetDataForTesting({});
    const auto [a, b] = NetworkUtil::ConfiguredStunServers();
    EXPECT_EQ(a.host, NetworkUtil::StunServerA.host);
    EXPECT_EQ(b.host, NetworkUtil::StunServerB.host);
}

} // namespace
