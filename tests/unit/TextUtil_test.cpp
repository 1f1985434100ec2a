#include "Core/TextUtil.h"

#include <gtest/gtest.h>

using HDS::Client::TextUtil;

TEST(TextUtil, DecodeSecret)
{
    static_assert(TextUtil::SecretShift == 7, "the cases below are written for a shift of 7");
    const std::vector<std::pair<QString, QString>> cases = {
        {"", ""},
        {"@abc", "@abc"},               // at most 4 characters: unchanged, "@" included
        {"@1234", "1234"},              // digits only lose the mark
        {"@12-34", "12-34"},
        {"@hijk", "abcd"},
        {"@HIJK", "ABCD"},
        {"@abcXYZ", "tuvQRS"},          // wraps from the start of the alphabet to its end
        {"@Olssv-123", "Hello-123"},
        {"x@hijk", "x@hijk"},           // only a leading mark counts
        {QString::fromUtf8("@hhđi"), QString::fromUtf8("aađb")}, // non-ASCII stays
    };
    for (const auto& [in, out] : cases) {
        QString v = in;
        TextUtil::DecodeSecret(v);
        EXPECT_EQ(v, out) << in.toStdString();
    }
    QString null;
    TextUtil::DecodeSecret(null);
    EXPECT_TRUE(null.isNull());
}
