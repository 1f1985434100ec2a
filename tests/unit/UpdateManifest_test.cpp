// The update manifest format, its reader and the file hash.

#include "Json/JsonError.h"
#include "Updater/Updater.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <xxhash.h>

#include <fstream>

using HDS::Client::JsonError;
using HDS::Client::Updater;
using namespace std::chrono;

namespace {

Updater::Timestamp At(int y, unsigned mo, unsigned d, int h, int mi, int s, int64_t ticks = 0)
{
    return Updater::Timestamp(sys_days(year{y} / month{mo} / day{d}).time_since_epoch()) + hours(h) + minutes(mi)
           + seconds(s) + Updater::Ticks(ticks);
}

std::string WriteFile(const QTemporaryDir& dir, const std::string& name, const std::string& bytes)
{
    const std::string path = dir.path().toStdString() + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

const auto& Json = Updater::UpdaterJson::Default();

} // namespace

TEST(UpdateManifest, GoldenBytes)
{
    Updater::Manifest m;
    m.version = "2.3.10";
    m.build = "260719.0100";
    m.datetime = At(2026, 7, 19, 1, 0, 5, 1'200'000);
    m.size = 15;
    Updater::FileMap files;
    files.Add("lib/libcore.so", {10, "0123456789ABCDEF"});
    files.Add("Tài liệu.txt", {5, std::nullopt});
    files.Add("HalvoraDesk", {0, "2D06800538D394C2"});
    m.package = files;
    const std::string expected = "{\n"
                                 "  \"version\": \"2.3.10\",\n"
                                 "  \"build\": \"260719.0100\",\n"
                                 "  \"datetime\": \"2026-07-19T01:00:05.12Z\",\n"
                                 "  \"size\": 15,\n"
                                 "  \"package\": {\n"
                                 "    \"lib/libcore.so\": {\n"
                                 "      \"size\": 10,\n"
                                 "      \"hash\": \"0123456789ABCDEF\"\n"
                                 "    },\n"
                                 "    \"T\\u00e0i li\\u1ec7u.txt\": {\n"
                                 "      \"size\": 5,\n"
                                 "      \"hash\": null\n"
                                 "    },\n"
                                 "    \"HalvoraDesk\": {\n"
                                 "      \"size\": 0,\n"
                                 "      \"hash\": \"2D06800538D394C2\"\n"
                                 "    }\n"
                                 "  }\n"
                                 "}";
    EXPECT_EQ(Json.Serialize(m), expected);
    // What is written reads back as the same manifest, order included.
    EXPECT_EQ(Json.Deserialize(expected), m);

    Updater::Manifest empty;
    empty.version = "2.3.10";
    empty.datetime = At(2026, 1, 2, 3, 4, 0);
    empty.package = Updater::FileMap();
    EXPECT_EQ(Json.Serialize(empty), "{\n  \"version\": \"2.3.10\",\n  \"build\": null,\n"
                                     "  \"datetime\": \"2026-01-02T03:04:00Z\",\n  \"size\": 0,\n  \"package\": {}\n}");
    Updater::Manifest nothing;
    EXPECT_EQ(Json.Serialize(nothing), "{\n  \"version\": null,\n  \"build\": null,\n"
                                       "  \"datetime\": \"0001-01-01T00:00:00Z\",\n  \"size\": 0,\n  \"package\": null\n}");
}

TEST(UpdateManifest, TimestampForms)
{
    EXPECT_EQ(Updater::UpdaterJson::FormatTimestamp(At(2024, 2, 29, 23, 59, 59, 9'999'999)), "2024-02-29T23:59:59.9999999Z");
    EXPECT_EQ(Updater::UpdaterJson::FormatTimestamp(At(2024, 2, 29, 0, 0, 0, 1)), "2024-02-29T00:00:00.0000001Z");
    EXPECT_EQ(Updater::UpdaterJson::FormatTimestamp(At(1999, 12, 31, 12, 0, 0)), "1999-12-31T12:00:00Z");

    struct Case {
        const char* text;
        std::optional<Updater::Timestamp> expected;
    };
    const Case cases[] = {
        {"2026-07-19T01:00:05.12Z", At(2026, 7, 19, 1, 0, 5, 1'200'000)},
        {"2026-07-19T01:00:05.123456789Z", At(2026, 7, 19, 1, 0, 5, 1'234'567)},
        {"2026-07-19T08:00:05+07:00", At(2026, 7, 19, 1, 0, 5)},
        {"2026-07-19T01:00:05", At(2026, 7, 19, 1, 0, 5)},
        {"2026-07-19T01:00", At(2026, 7, 19, 1, 0, 0)},
        {"2026-07-19", At(2026, 7, 19, 0, 0, 0)},
        {"2026-02-30T00:00:00Z", std::nullopt},
        {"2026-07-19T24:00:00Z", std::nullopt},
        {"2026-07-19 01:00:05Z", std::nullopt},
        {"19/07/2026", std::nullopt},
        {"2026-07-19T01:00:05.Z", std::nullopt},
        {"2026-07-19T01:00:05Zjunk", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(Updater::UpdaterJson::ParseTimestamp(c.text), c.expected) << c.text;
}

TEST(UpdateManifest, ReadingTable)
{
    const std::string good = R"({"version":"1","build":"2","datetime":"2026-07-19T01:00:05Z","size":3,)"
                             R"("package":{"a/b.txt":{"size":3,"hash":"0000000000000001"}}})";
    const auto base = Json.Deserialize(good);
    ASSERT_TRUE(base);
    EXPECT_EQ(base->version, "1");
    EXPECT_EQ(base->package->Find("a/b.txt")->hash, "0000000000000001");

    // Other member order and extra members read as the same manifest.
    EXPECT_EQ(Json.Deserialize(R"({"package":{"a/b.txt":{"hash":"0000000000000001","size":3,"x":[1,{}]}},"extra":{"y":null},)"
                               R"("size":3,"datetime":"2026-07-19T01:00:05Z","build":"2","version":"1"})"),
              base);
    // A name differing in case is another member.
    const auto upper = Json.Deserialize(R"({"Version":"1"})");
    ASSERT_TRUE(upper);
    EXPECT_FALSE(upper->version);
    EXPECT_EQ(upper->datetime, Updater::ZeroTimestamp());
    EXPECT_FALSE(upper->package);
    // The literal null is no manifest, and no error.
    EXPECT_EQ(Json.Deserialize("null"), std::nullopt);
    EXPECT_EQ(Json.Deserialize(" null \n"), std::nullopt);

    const char* invalid[] = {
        "",
        "[]",
        "\"text\"",
        R"({"version":"1",})",                                 // trailing comma
        R"({"version":"1" /* note */})",                       // comment
        "// note\n{\"version\":\"1\"}",
        R"({"size":"3"})",                                     // number as a string
        R"({"size":3.5})",                                     // fractional
        R"({"size":3.0})",
        R"({"size":1e3})",
        R"({"size":9223372036854775808})",                     // out of range
        R"({"datetime":"yesterday"})",
        R"({"datetime":null})",
        R"({"datetime":20260719})",
        R"({"version":1})",
        R"({"package":[]})",
        R"({"package":{"a":null}})",
        R"({"package":{"a":{"size":"1"}}})",
        R"({"package":{"a":{"hash":5}}})",
        R"({"package":{"../x":{"size":1}}})",                  // unsafe keys
        R"({"package":{"/abs":{"size":1}}})",
        R"({"package":{"a//b":{"size":1}}})",
        R"({"package":{"a/./b":{"size":1}}})",
        R"({"package":{"a\\b":{"size":1}}})",
        R"({"package":{"a\u0000b":{"size":1}}})",
        R"({"package":{"":{"size":1}}})",
        "{\"package\":{\"\xff\":{\"size\":1}}}",               // invalid UTF-8
    };
    for (const char* text : invalid) EXPECT_THROW(Json.Deserialize(text), JsonError) << text;

    // Deep nesting fails without exhausting the stack; 64 levels, the
    // document's own object included, are allowed.
    EXPECT_THROW(Json.Deserialize(std::string(100000, '[') + std::string(100000, ']')), JsonError);
    const auto nested = [](int depth) { return "{\"x\":" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}"; };
    EXPECT_NO_THROW(Json.Deserialize(nested(64)));
    EXPECT_THROW(Json.Deserialize(nested(65)), JsonError);
}

TEST(UpdateManifest, SafeEntryNames)
{
    for (const char* ok : {"a", "a/b", "HalvoraDesk", "lib/libcore.so", "..a", "a..", "Tài liệu/x"})
        EXPECT_TRUE(Updater::IsSafeEntryName(ok)) << ok;
    for (const char* bad : {"", "/a", "a/", "a//b", "./a", "a/.", "..", "../a", "a/../b", "a\\b", "\xc0\xaf", "\xed\xa0\x80"})
        EXPECT_FALSE(Updater::IsSafeEntryName(bad)) << bad;
    EXPECT_FALSE(Updater::IsSafeEntryName(std::string_view("a\0b", 3)));
}

TEST(UpdateManifest, XxHash3OfFiles)
{
    QTemporaryDir dir;
    int64_t size = -1;
    // The published digest of no input with seed 0.
    EXPECT_EQ(Updater::GetXxHash3(WriteFile(dir, "empty", ""), size), "2D06800538D394C2");
    EXPECT_EQ(size, 0);

    // Across several reads of the buffer, the digest is the one-shot digest.
    std::string big(200'003, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 131) ^ (i >> 7));
    EXPECT_EQ(Updater::GetXxHash3(WriteFile(dir, "big", big), size), Updater::FormatHash(XXH3_64bits(big.data(), big.size())));
    EXPECT_EQ(size, 200'003);

    // A digest whose top byte is below 0x10 keeps its leading zeros.
    std::string small;
    for (int i = 0;; ++i) {
        small = std::to_string(i);
        if (XXH3_64bits(small.data(), small.size()) < (uint64_t{1} << 60)) break;
    }
    const std::string text = Updater::GetXxHash3(WriteFile(dir, "small", small), size);
    EXPECT_EQ(text.size(), 16u);
    EXPECT_EQ(text[0], '0');
    EXPECT_EQ(Updater::FormatHash(0xAB), "00000000000000AB");

    EXPECT_THROW(Updater::GetXxHash3(dir.path().toStdString() + "/missing", size), std::system_error);
    EXPECT_THROW(Updater::GetXxHash3(dir.path().toStdString(), size), std::system_error);
}

// Update hosts: https anywhere, plain http only to this machine, never with
// credentials in the address.
TEST(UpdateHosts, HttpsOrLoopbackHttpOnly)
{
    const struct {
        const char* url;
        bool allowed;
    } cases[] = {
        {"https://updates.example.com/client", true},
        {"HTTPS://Updates.Example.com/client", true},
        {"http://127.0.0.1:8080/update", true},
        {"http://127.8.9.1/update", true},
        {"http://[::1]:9000/update", true},
        {"http://localhost/update", true},
        {"http://LocalHost:81/update", true},
        {"http://updates.example.com/client", false},
        {"http://10.0.0.1/update", false},
        {"http://localhost.example.com/update", false},
        {"http://127.0.0.1.example.com/update", false},
        {"ftp://127.0.0.1/update", false},
        {"file:///tmp/update", false},
        {"https:///update", false},
        {"https://user:secret@updates.example.com/", false},
        {"http://user@127.0.0.1/update", false},
        {"", false},
        {"updates.example.com/client", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Updater::IsAllowedUrl(QUrl(QString::fromLatin1(c.url))), c.allowed) << c.url;
}
