/*
 * Checks both directions of the signalling address: a query URL is built from a base, a session
 * id, a build and a version number, with its values percent-encoded, and a wss URL is split into
 * the host, port and path to connect to.
 */
#include "Remote/SignalUrl.h"

#include <gtest/gtest.h>

using HDS::Client::ParsecTypes::SignalUrl;

// The separators inside a session id must be escaped, or "a b&c=d" would add a parameter c of its
// own. A port in the base and a negative version pass through unchanged.
TEST(SignalUrl, BuildKessel)
{
    EXPECT_EQ(SignalUrl::BuildKessel("wss://h1", "abc", "150-101", 6), "wss://h1/?session_id=abc&role=client&version=1&build=150-101&sdk_version=6");
    EXPECT_EQ(SignalUrl::BuildKessel("wss://h1:8443", "a b&c=d", "1", -2),
              "wss://h1:8443/?session_id=a%20b%26c%3Dd&role=client&version=1&build=1&sdk_version=-2");
}

TEST(SignalUrl, PctEncodeEscapesUtf8Bytes)
{
    const std::vector<std::pair<QString, std::string>> cases = {
        {"150-101", "150-101"},
        {"AZaz09-_.~", "AZaz09-_.~"},
        {"a b", "a%20b"},
        {"/?#[]@!$&'()*+,;=%", "%2F%3F%23%5B%5D%40%21%24%26%27%28%29%2A%2B%2C%3B%3D%25"},
        {QString::fromUtf8("\xC3\xA9"), "%C3%A9"},           // U+00E9
        {QString::fromUtf8("\xE1\xBA\xB1"), "%E1%BA%B1"},    // U+1EB1
        {QString::fromUtf8("\xF0\x9F\x98\x80"), "%F0%9F%98%80"}, // outside the BMP: one code point, four bytes
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(SignalUrl::PctEncode(in), out) << in.toStdString();
}

// A missing port means 443, and a given one must lie in 1 to 65535. The path always starts with a
// slash, so "?a=b" becomes "/?a=b", and an IPv6 host loses its brackets.
TEST(SignalUrl, Split)
{
    struct Case {
        std::string url;
        bool ok;
        std::string host;
        uint16_t port;
        std::string path;
    };
    const std::vector<Case> cases = {
        {"wss://h1/?a=b", true, "h1", 443, "/?a=b"},
        {"wss://h1:8443/?a=b", true, "h1", 8443, "/?a=b"},
        {"wss://h1?a=b", true, "h1", 443, "/?a=b"},
        {"wss://h1", true, "h1", 443, "/"},
        {"wss://[::1]:9000/x", true, "::1", 9000, "/x"},
        {"wss://127.0.0.1:1/", true, "127.0.0.1", 1, "/"},
        {"wss://h1:abc/?a", false, "", 0, ""},
        {"wss://h1:0/", false, "", 0, ""},
        {"wss://h1:65536/", false, "", 0, ""},
        {"wss://h1:/", false, "", 0, ""},
        {"wss://:8443/", false, "", 0, ""},
        {"wss://u@h1/", false, "", 0, ""},
        {"ws://h1/", false, "", 0, ""},
        {"https://h1/", false, "", 0, ""},
        {"wss://h1/a b", false, "", 0, ""},
    };
    for (const auto& c : cases) {
        const auto t = SignalUrl::Split(c.url);
        ASSERT_EQ(t.has_value(), c.ok) << c.url;
        // A refused URL has no parts to compare, and reading them from an empty optional would be
        // undefined.
        if (!t) continue;
        EXPECT_EQ(t->host, c.host) << c.url;
        EXPECT_EQ(t->port, c.port) << c.url;
        EXPECT_EQ(t->path, c.path) << c.url;
    }
}
