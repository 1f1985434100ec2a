// The offer manifest's JSON both ways and the form of offer ids.

#include "Json/JsonError.h"
#include "RemoteCopy/OfferId.h"
#include "RemoteCopy/Session.h"

#include <gtest/gtest.h>

using namespace HDS::RemoteCopy;

// Checks that an offer manifest turns into one exact JSON text and back, that reading accepts
// absent, null and unknown members but throws on wrong types, and that offer ids have a single
// strict form. The tests share no state and can run in any order.
TEST(RemoteCopySession, ManifestJsonRoundTrip)
{
    Session s;
    s.Host = "https://relay.example";
    s.Id = "0123abcd-0000-4000-8000-00000000abcd/8dc0a1b2c3d4e5f";
    s.FileList = {{"a.txt", 3, 638000000000000000}, {QString::fromUtf8("thư mục/ảnh.jpg"), 0, 0}};
    s.FileCount = 2;
    s.TotalSize = 3;
    s.HasFileList = true;
    s.FromDir = "/home/u/Desktop";
    const std::string json = s.ToJson();
    EXPECT_EQ(json, "{\"host\":\"https://relay.example\",\"id\":\"0123abcd-0000-4000-8000-00000000abcd/8dc0a1b2c3d4e5f\","
                    "\"totalSize\":3,\"fileCount\":2,\"fileList\":[{\"path\":\"a.txt\",\"size\":3,\"date\":638000000000000000},"
                    "{\"path\":\"th\\u01B0 m\\u1EE5c/\\u1EA3nh.jpg\",\"size\":0,\"date\":0}],"
                    "\"fromDir\":\"/home/u/Desktop\"}");
    EXPECT_EQ(Session::FromJson(json), s);
}

TEST(RemoteCopySession, AbsentNullAndUnknownMembers)
{
    const Session s = Session::FromJson(R"({"host":null,"fileList":[{"path":"x"}],"extra":{"a":1},"Id":"other"})");
    EXPECT_TRUE(s.Host.isNull());
    EXPECT_TRUE(s.Id.isNull()) << "names match exactly";
    EXPECT_EQ(s.TotalSize, 0);
    EXPECT_EQ(s.FileCount, 0);
    ASSERT_TRUE(s.HasFileList);
    EXPECT_EQ(s.FileList, (std::vector<Session::File>{{"x", 0, 0}}));
    // A null list reads like an absent one; only a real array, even one with bare entries, sets
    // HasFileList.
    EXPECT_FALSE(Session::FromJson(R"({"fileList":null})").HasFileList);

    // The last value is 2^32, one more than 32 bits can hold, so it must throw and not wrap to 0.
    for (const char* bad : {"", "[]", "{\"fileList\":{}}", "{\"fileList\":[null]}", "{\"totalSize\":\"1\"}", "{\"fileList\":[{\"size\":1.5}]}",
                            "{\"fileCount\":4294967296}"})
        EXPECT_THROW(Session::FromJson(bad), HDS::Client::JsonError) << bad;
}

TEST(RemoteCopySession, OfferIdForm)
{
    const int64_t ticks = OfferId::TicksFromMSecs(1'700'000'000'000);
    const QString id = OfferId::Make(ticks);
    // 36 is the length of a GUID without braces: 32 hex digits and 4 hyphens.
    ASSERT_EQ(id.size(), 36 + 1 + QString::number(ticks, 16).size());
    EXPECT_EQ(id.mid(36), "/" + QString::number(ticks, 16));
    EXPECT_EQ(id, id.toLower());
    EXPECT_TRUE(OfferId::IsValid(id));
    EXPECT_NE(OfferId::Make(ticks), id) << "a fresh GUID each time";
    EXPECT_EQ(OfferId::TicksFromMSecs(0), OfferId::UnixEpochTicks);

    // The less obvious rows are a leading zero (0ff), a trailing newline, which a regex ending in
    // $ may let through, and 17 hex digits, one more than 64 bits need.
    for (const char* bad : {"", "0123abcd-0000-4000-8000-00000000abcd", "0123abcd-0000-4000-8000-00000000abcd/",
                            "0123abcd-0000-4000-8000-00000000abcd/0ff", "0123abcd-0000-4000-8000-00000000abcd/1/2",
                            "0123abcd-0000-4000-8000-00000000abcd/1\n", "{0123abcd-0000-4000-8000-00000000abcd}/1",
                            "0123abcd-0000-4000-8000-00000000abcd/12345678901234567"})
        EXPECT_FALSE(OfferId::IsValid(bad)) << bad;
}
