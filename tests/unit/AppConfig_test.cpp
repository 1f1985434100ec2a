/*
 * Checks settings from raw text to typed getters. The parameterised suite gives bytes to
 * AppConfig::Parse and looks up one key in the table that comes back. The fixture tests put a
 * parsed table in place with SetDataForTesting and then read it through getters such as
 * DnsCacheTtl. That table is shared static state, so a test calls Use before it reads a getter.
 */
#include "Core/AppConfig.h"
#include <QDir>
#include <climits>

#include <gtest/gtest.h>

using HDS::Client::AppConfig;

namespace {

// No value means the key must be absent, which is not the same as a key stored with an empty
// value.
struct ParseCase {
    const char* name;
    QByteArray text;
    QString key;
    std::optional<QString> value;
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class AppConfigParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(AppConfigParse, StoresTheExpectedValue)
{
    const auto& c = GetParam();
    const auto table = AppConfig::Parse(c.text);
    if (c.value) {
        // Stops here when the key is absent, because value() would then return a default string
        // that could pass for a stored empty one.
        ASSERT_TRUE(table.contains(c.key)) << c.name;
        EXPECT_EQ(table.value(c.key), *c.value) << c.name;
    } else {
        EXPECT_FALSE(table.contains(c.key)) << c.name;
    }
}

// Keys are folded to lower case, so A=2 replaces a=1 under "a". The first equals sign splits the
// line: a=b=c gives b=c. In these rows only the kind of quote that opens the value is stripped,
// however many there are: '''v' gives v, but "value' keeps its single quote.
INSTANTIATE_TEST_SUITE_P(
    Rules, AppConfigParse,
    ::testing::Values(
        ParseCase{"trimmed key and value", "  Server  =  https://x.test  \n", "server", "https://x.test"},
        ParseCase{"indented hash comment", "   # server = a\n", "# server", std::nullopt},
        ParseCase{"indented semicolon comment", "\t; server=a\n", "server", std::nullopt},
        ParseCase{"hash after equals is value", "signal = host#frag\n", "signal", "host#frag"},
        ParseCase{"unbalanced double quotes", "a=\"\"value'\"\n", "a", "value'"},
        ParseCase{"double quote then single quote stays", "a=\"value'\n", "a", "value'"},
        ParseCase{"single quotes", "a='''v'\n", "a", "v"},
        ParseCase{"inner quotes stay", "a=\"x\"y\"\n", "a", "x\"y"},
        ParseCase{"two equals", "a=b=c\n", "a", "b=c"},
        ParseCase{"later line wins", "a=1\nA=2\n", "a", "2"},
        ParseCase{"no equals skipped", "novalue\n", "novalue", std::nullopt},
        ParseCase{"empty value kept", "doh_resolvers=\n", "doh_resolvers", ""},
        ParseCase{"empty key stored", "=x\n", "", "x"},
        ParseCase{"byte-order mark", "\xEF\xBB\xBFserver=a\n", "server", "a"},
        ParseCase{"CR line ends", "a=1\rb=2\r", "b", "2"},
        ParseCase{"CRLF line ends", "a=1\r\nb=2\r\n", "a", "1"},
        ParseCase{"UTF-8 value", "a=Tiếng Việt\n", "a", QString::fromUtf8("Tiếng Việt")},
        ParseCase{"last line without newline", "a=1\nb=2", "b", "2"}),
    [](const auto& info) {
        // GoogleTest needs unique names made of letters, digits and underscores: "two equals"
        // becomes two_equals.
        std::string n = info.param.name;
        for (char& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

class AppConfigSettings : public ::testing::Test {
protected:
    void Use(const QByteArray& text) { AppConfig::SetDataForTesting(AppConfig::Parse(text)); }
};

TEST_F(AppConfigSettings, DefaultsWithoutFile)
{
    Use("");
    EXPECT_EQ(AppConfig::Server(), AppConfig::DefaultServer);
    EXPECT_EQ(AppConfig::DohResolvers().size(), 4);
    EXPECT_TRUE(AppConfig::DohResolvers()[0].endsWith("/dns-query"));
    EXPECT_TRUE(AppConfig::DohResolvers()[3].endsWith("/resolve"));
    EXPECT_EQ(AppConfig::UpdatePackage(), "halvoradesk-client");
    EXPECT_EQ(AppConfig::DnsCacheTtl(), 600);
    EXPECT_FALSE(AppConfig::NoUpdate());
    EXPECT_FALSE(AppConfig::SkipOSCheck());
    EXPECT_FALSE(AppConfig::DnsAllowOsFallback());
    auto [s, sess, peer] = AppConfig::TestMode();
    EXPECT_TRUE(s.isEmpty() && sess.isEmpty() && peer.isEmpty());
}

TEST_F(AppConfigSettings, StringArrays)
{
    // A key that is present but empty clears the default resolvers. Empty pieces are dropped
    // before trimming, so the gap in "a,,b" vanishes while the lone space survives as an empty
    // string.
    Use("doh_resolvers=\nupdate_hosts=a,,b, ,c \n");
    EXPECT_TRUE(AppConfig::DohResolvers().isEmpty());
    EXPECT_EQ(AppConfig::UpdateHosts(), (QStringList{"a", "b", "", "c"}));
}

TEST_F(AppConfigSettings, Flags)
{
    for (auto [text, expected] : std::vector<std::pair<QByteArray, bool>>{
             {"no_update=1", true}, {"no_update=TRUE", true}, {"no_update=tRuE", true}, {"no_update=yes", false},
             {"no_update=0", false}, {"no_update=", false}}) {
        Use(text);
        EXPECT_EQ(AppConfig::NoUpdate(), expected) << text.constData();
    }
    Use("skip_os_check=true");
    // The upper-case name must still find the lower-case key; the false fallback keeps a missed
    // lookup from passing.
    EXPECT_TRUE(AppConfig::GetBool("SKIP_OS_CHECK", false));
}

TEST_F(AppConfigSettings, Integers)
{
    // Text that is present but not a valid int gives 0, not the default of 600. 2147483648 is one
    // past INT_MAX and gives 0 instead of wrapping, while INT_MIN itself is accepted.
    for (auto [text, expected] : std::vector<std::pair<QByteArray, int>>{
             {"dns_cache_ttl= 30 ", 30}, {"dns_cache_ttl=+45", 45}, {"dns_cache_ttl=-5", -5}, {"dns_cache_ttl=abc", 0},
             {"dns_cache_ttl=1,000", 0}, {"dns_cache_ttl=2147483648", 0}, {"dns_cache_ttl=-2147483648", INT_MIN},
             {"dns_cache_ttl=+", 0}}) {
        Use(text);
        EXPECT_EQ(AppConfig::DnsCacheTtl(), expected) << text.constData();
    }
}

TEST_F(AppConfigSettings, TestModeTriple)
{
    Use("test_signal=s\ntest_session=a\ntest_peer=b\n");
    EXPECT_EQ(AppConfig::TestMode(), std::make_tuple(QString("s"), QString("a"), QString("b")));
}

TEST(AppConfigFile, MissingAndUnreadableFilesGiveEmptyTables)
{
    EXPECT_TRUE(AppConfig::ReadFile("/nonexistent/dir/config.ini").isEmpty());
    // A directory where the file should be cannot be read: treated as missing.
    EXPECT_TRUE(AppConfig::ReadFile(QDir::tempPath()).isEmpty());
}

} // namespace
