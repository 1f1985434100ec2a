// Hosts written as addresses: which texts are addresses, what they stand
// for, and which of them are this machine's loopback.

#include "Net/IpAddress.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

using HDS::Client::IpAddress;

TEST(IpAddress, ReadsTheWaysAHostIsWrittenAsAnAddress)
{
    struct Case {
        const char* text;
        const char* address; // as written back; null: not an address
    };
    // In the short forms the last number fills all remaining bytes: in 10.1.258, 258 is 1 * 256 +
    // 2, giving 10.1.1.2. For the same reason 1.16777216 fails, as 2 to the power 24 does not fit
    // in three bytes. A leading 0 means octal, so 0177 is 127 and 08 is not a number.
    const Case cases[] = {
        {"192.0.2.7", "192.0.2.7"},
        {" 10.0.0.5\t", "10.0.0.5"},
        // The classic short and radix forms.
        {"127.1", "127.0.0.1"},
        {"10.1.258", "10.1.1.2"},
        {"2130706433", "127.0.0.1"},
        {"0x7f.1", "127.0.0.1"},
        {"0177.0.0.01", "127.0.0.1"},
        {"255.255.255.255", "255.255.255.255"},
        {"256.0.0.1", nullptr},
        {"1.2.3.256", nullptr},
        {"1.16777216", nullptr},
        {"4294967296", nullptr},
        {"08.0.0.1", nullptr},
        {"1.2.3.4.", nullptr},
        {"1..2.3", nullptr},
        {"1.2.3.4:80", nullptr},
        {"-1.2.3.4", nullptr},
        {"１.2.3.4", nullptr},
        {"", nullptr},
        {"  ", nullptr},
        {"localhost", nullptr},
        {"signal.test", nullptr},
        // IPv6, with an IPv4 tail, a scope, any case.
        {"::1", "::1"},
        {"2001:DB8:0:0:0:0:0:5", "2001:db8::5"},
        {"::ffff:192.0.2.1", "::ffff:192.0.2.1"},
        {"::ffff:01.2.3.4", nullptr},
        {"2001:db8::1%1", "2001:db8::1%1"},
        {"1:2:3:4:5:6:7:8:9", nullptr},
        {"1::2::3", nullptr},
        {"12345::1", nullptr},
        {"[::1]", nullptr},
    };
    for (const Case& c : cases) {
        const std::optional<IpAddress> a = IpAddress::Parse(QString::fromUtf8(c.text));
        if (!c.address) {
            // The streamed message is evaluated only when the check fails, that is, when a holds a
            // value, so the dereference never meets an empty optional.
            EXPECT_FALSE(a.has_value()) << c.text << " read as " << a->ToString().toStdString();
            // The constructor accepts the same texts as Parse but reports a bad one by throwing,
            // where Parse returns an empty optional.
            EXPECT_THROW(IpAddress{std::string_view(c.text)}, std::invalid_argument) << c.text;
            continue;
        }
        ASSERT_TRUE(a.has_value()) << c.text;
        EXPECT_EQ(a->ToString().toStdString(), c.address) << c.text;
        EXPECT_EQ(IpAddress(c.text), *a) << c.text;
    }
}

TEST(IpAddress, KnowsLoopbackAndIPv4WhateverTheSpelling)
{
    struct Case {
        const char* text;
        bool v4;
        bool loopback;
        std::optional<uint32_t> asV4;
    };
    const Case cases[] = {
        {"127.0.0.1", true, true, 0x7f000001u},
        {"127.255.0.9", true, true, 0x7fff0009u},
        {"128.0.0.1", true, false, 0x80000001u},
        {"0.0.0.0", true, false, 0u},
        {"::1", false, true, std::nullopt},
        {"::ffff:127.0.0.2", false, true, 0x7f000002u},
        {"::ffff:192.0.2.1", false, false, 0xc0000201u},
        // IPv4-compatible form: neither loopback nor IPv4.
        {"::127.0.0.1", false, false, std::nullopt},
        {"::", false, false, 0u},
        {"2001:db8::1", false, false, std::nullopt},
    };
    for (const Case& c : cases) {
        const IpAddress a(c.text);
        EXPECT_EQ(a.IsV4(), c.v4) << c.text;
        EXPECT_EQ(a.IsV6(), !c.v4) << c.text;
        EXPECT_EQ(a.IsLoopback(), c.loopback) << c.text;
        EXPECT_EQ(a.ToV4(), c.asV4) << c.text;
    }
    EXPECT_EQ(IpAddress::LocalHost(), IpAddress("127.0.0.1"));
    // Equality looks at the kind of address as well: the mapped form stands for the same IPv4 host
    // and is loopback too, yet it is not equal.
    EXPECT_FALSE(IpAddress("127.0.0.1") == IpAddress("::ffff:127.0.0.1"));
}
