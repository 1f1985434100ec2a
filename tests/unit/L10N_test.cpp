// Money and duration texts.

#include "Core/L10N.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using HDS::Client::Utils::L10N;

// Amounts are grouped in threes with dots. The smallest int64 is the edge case among the inputs,
// because its absolute value does not fit in an int64 and a plain negation would overflow.
TEST(L10N, Balance)
{
    const std::vector<std::pair<int64_t, QString>> cases = {
        {1234567, "1.234.567"}, {1000, "1.000"}, {999, "999"}, {-1500, "-1.500"}, {0, "0"}, {10000, "10.000"},
        {std::numeric_limits<int64_t>::min(), "-9.223.372.036.854.775.808"},
    };
    for (const auto& [amount, text] : cases) EXPECT_EQ(L10N::Balance(amount), text) << amount;
    // Fractions are cut off, not rounded, so 1999.99 does not become 2.000. NaN has no integer
    // form and reads as zero.
    EXPECT_EQ(L10N::Balance(1999.99), QStringLiteral("1.999"));
    EXPECT_EQ(L10N::Balance(std::nan("")), QStringLiteral("0"));
    EXPECT_EQ(L10N::Balance(int64_t(50000), QStringLiteral("đ/h")), QStringLiteral("50.000 đ/h"));
    // A comma in the unit text comes out as a dot, just like the group separators.
    EXPECT_EQ(L10N::Balance(int64_t(5), QStringLiteral("a,b")), QStringLiteral("5 a.b"));
}

TEST(L10N, Durations)
{
    struct Case {
        int64_t s;
        const char* long_;
        const char* short_;
    };
    // Smaller remainders are dropped: 3659 is an hour and 59 seconds and shows one hour. Hours do
    // not roll over into days.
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

TEST(L10N, RelativeTime)
{
    using Ticks = L10N::Ticks;
    constexpr double day = 864'000'000'000.0, minute = 600'000'000.0;
    // The limits differ: exactly 60 minutes and exactly one day still use the smaller unit, while
    // 7 and 30 days already use the larger one.
    const std::vector<std::pair<double, const char*>> cases = {
        {45 * day, "1 tháng"},   {30 * day, "1 tháng"},     {29.9 * day, "4 tuần"},  {7 * day, "1 tuần"},
        {6.5 * day, "6 ngày"},   {1.5 * day, "1 ngày"},     {1 * day, "24 giờ"},     {90 * minute, "1 giờ"},
        {60 * minute, "60 phút"}, {59.9 * minute, "59 phút"}, {0, "0 phút"},         {-5.5 * minute, "-5 phút"},
    };
    for (const auto& [ticks, text] : cases)
        EXPECT_EQ(L10N::GetTimeSpan(Ticks(static_cast<int64_t>(ticks))), QString::fromUtf8(text)) << ticks;
    // A plain int64 counts milliseconds. At 10,000 ticks each, 922,337,203,685,477 is the last
    // value whose ticks fit in an int64.
    EXPECT_EQ(L10N::GetTimeSpan(int64_t(90 * 60 * 1000)), QStringLiteral("1 giờ"));
    EXPECT_NO_THROW(L10N::GetTimeSpan(int64_t(922'337'203'685'477)));
    EXPECT_THROW(L10N::GetTimeSpan(int64_t(922'337'203'685'478)), std::out_of_range);
    EXPECT_THROW(L10N::GetTimeSpan(int64_t(-922'337'203'685'478)), std::out_of_range);
}
