// Money and duration texts.

#include "Utils/L10N.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using HDS::Client::Utils::L10N;

TEST(L10N, Balance)
{
    const std::vector<std::pair<int64_t, QString>> cases = {
        {1234567, "1.234.567"}, {1000, "1.000"}, {999, "999"}, {-1500, "-1.500"}, {0, "0"}, {10000, "10.000"},
        {std::numeric_limits<int64_t>::min(), "-9.223.372.036.854.775.808"},
    };
    for (const auto& [amount, text] : cases) EXPECT_EQ(L10N::Balance(amount), text) << amount;
    EXPECT_EQ(L10N::Balance(1999.99), QStringLiteral("1.999"));
    EXPECT_EQ(L10N::Balance(std::nan("")), QStringLiteral("0"));
    EXPECT_EQ(L10N::Balance(int64_t(50000), QStringLiteral("đ/h")), QStringLiteral("50.000 đ/h"));
    EXPECT_EQ(L10N::Balance(int64_t(5), QStringLiteral("a,b")), QStringLiteral("5 a.b"));
}

TEST(L10N, Durations)
{
    struct Case {
        int64_t s;
        const char* long_;
        const char* short_;
    };
    const std::vector<Case> cases = {
        {-30, "-30 giây", "-30 giây"}, {0, "0 giây", "0 giây"},   {59, "59 giây", "59 giây"},
        {60, "1 phút", "1p"},          {3599, "59 phút", "59p"}, {3600, "1 giờ", "1g"},
        {3659, "1 giờ", "1g"},         {3660, "1 giờ 1 phút", "1g 1p"}, {90000, "25 giờ", "25g"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(L10N::Seconds(c.s), QString::fromUtf8(c.long_)) << c.s;
        EXPECT_EQ(L10N::ShortSeconds(c.s), QString::fromUtf8(c.short_)) << c.s;
    }
    EXPECT_EQ(L10N::ShortSeconds(899.9), QStringLiteral("14p"));
}
