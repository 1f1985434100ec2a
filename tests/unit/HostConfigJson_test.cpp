/*
 * Checks how the host configuration and the machine description are turned into JSON and back.
 * Records are written through one default context and compared byte for byte, so member order,
 * spacing and escaping are part of the contract. ForHost builds a configuration from requested
 * numbers and replaces those out of range before anything is written. On the way in, absent
 * members take defaults and unknown ones are skipped, while a wrong type or broken text raises
 * JsonError. The tests keep no state of their own between them, so they can run in any order.
 */
#include "Remote/ParsecJson.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using HDS::Client::JsonError;
using HDS::Client::Parsec;

namespace {
const Parsec::SerializationContext& Ctx() { return Parsec::SerializationContext::Default(); }

// The values are positional and follow the written member order, so the bitrate (30) comes before
// the frame rate (60). ForHost takes these two the other way round, which is easy to mix up
// because both are plain integers.
Parsec::JsonVideo HostVideo()
{
    return Parsec::JsonVideo{QStringLiteral("none"), 30, 60, 1920, 1080, false, 0, false};
}
} // namespace

TEST(HostConfigJson, WritesTheHostConfigurationCompactlyInMemberOrder)
{
    const Parsec::JsonConfig config{0, 0, std::vector<Parsec::JsonVideo>{HostVideo()}};
    const QByteArray expected =
        R"({"virtualTablet":0,"virtualMicrophone":0,"video":[{"output":"none","encoderMaxBitrate":30,"encoderFPS":60,)"
        R"("resolutionX":1920,"resolutionY":1080,"fullFPS":false,"hostOS":0,"rotated":false}]})";
    EXPECT_EQ(Ctx().Write(config), expected);
    EXPECT_EQ(Ctx().ReadConfig(expected), config);

    struct Case {
        const char* what;
        QByteArray written;
        QByteArray expected;
    };
    Parsec::JsonVideo noOutput = HostVideo();
    // An unset optional must be written as null, not left out, so the member stays in the output.
    noOutput.output.reset();
    noOutput.fullFPS = noOutput.rotated = true;
    // A missing list is written as null and an empty one as [], so the two stay distinct.
    // Backslashes and quotes are escaped, while letters outside ASCII stay as plain UTF-8.
    const std::vector<Case> cases{
        {"no video list", Ctx().Write(Parsec::JsonConfig{1, -2, std::nullopt}),
         R"({"virtualTablet":1,"virtualMicrophone":-2,"video":null})"},
        {"empty video list", Ctx().Write(Parsec::JsonConfig{0, 0, std::vector<Parsec::JsonVideo>{}}),
         R"({"virtualTablet":0,"virtualMicrophone":0,"video":[]})"},
        {"video without output", Ctx().Write(noOutput),
         R"({"output":null,"encoderMaxBitrate":30,"encoderFPS":60,"resolutionX":1920,"resolutionY":1080,)"
         R"("fullFPS":true,"hostOS":0,"rotated":true})"},
        {"output", Ctx().Write(Parsec::JsonOutput{QStringLiteral("\\\\.\\DISPLAY1"), std::nullopt, QStringLiteral("Màn \"A\"")}),
         R"({"id":"\\\\.\\DISPLAY1","name":null,"adapterName":"Màn \"A\""})"},
        {"machine without texts", Ctx().Write(Parsec::JsonMachineSpec{}), R"({"os":null,"cpu":null,"gpu":null,"ram":null})"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.written, c.expected) << c.what;
}

TEST(HostConfigJson, TheHostConfigurationKeepsValuesInRangeAndReplacesOthers)
{
    EXPECT_EQ(Ctx().Write(Parsec::JsonConfig::ForHost(2560, 1440, 120, 50, false)),
              R"({"virtualTablet":0,"virtualMicrophone":0,"video":[{"output":"none","encoderMaxBitrate":50,)"
              R"("encoderFPS":120,"resolutionX":2560,"resolutionY":1440,"fullFPS":false,"hostOS":0,"rotated":false}]})");

    struct Case {
        int32_t width, height, fps, bitrate;
        int32_t expWidth, expHeight, expFps, expBitrate;
    };
    // Sizes from 800x600, frame rates from 30 to 240 and bitrates from 20 to 70 are kept; values
    // outside give 1920x1080, 60 and 30. Width and height are judged together: 1280x599 has a
    // usable width, but the result is 1920x1080 and not 1280x1080, which keeps the proportions
    // sound.
    const std::vector<Case> cases{
        {800, 600, 30, 20, 800, 600, 30, 20},         // every lower bound kept
        {3840, 2160, 240, 70, 3840, 2160, 240, 70},   // every upper bound kept
        {799, 1080, 29, 19, 1920, 1080, 60, 30},      // a narrow size goes whole
        {1280, 599, 241, 71, 1920, 1080, 60, 30},
        {0, 0, 0, 0, 1920, 1080, 60, 30},
        {-5, 900, -60, -30, 1920, 1080, 60, 30},
    };
    for (const auto& c : cases) {
        const auto config = Parsec::JsonConfig::ForHost(c.width, c.height, c.fps, c.bitrate, true);
        // Stops here if the list is unset or does not hold exactly one entry, since front() on a
        // missing or empty list would be undefined.
        ASSERT_TRUE(config.video && config.video->size() == 1);
        const auto& v = config.video->front();
        EXPECT_EQ((std::vector<int32_t>{v.resolutionX, v.resolutionY, v.encoderFPS, v.encoderMaxBitrate}),
                  (std::vector<int32_t>{c.expWidth, c.expHeight, c.expFps, c.expBitrate}))
            << c.width << "x" << c.height << " " << c.fps << " " << c.bitrate;
        EXPECT_TRUE(v.rotated);
    }
}

TEST(HostConfigJson, ReadsTheMachineDescriptionByExactNames)
{
    struct Case {
        const char* json;
        Parsec::JsonMachineSpec expected;
    };
    // Names match by exact case, so "CPU" counts as an unknown member and is skipped like "extra".
    // An absent member and an explicit null both leave the field unset, but "" is kept as a set,
    // empty text.
    const std::vector<Case> cases{
        {R"({"os":"Windows 11","cpu":"Ryzen 9","gpu":"RTX 4090","ram":"64 GB"})",
         {QStringLiteral("Windows 11"), QStringLiteral("Ryzen 9"), QStringLiteral("RTX 4090"), QStringLiteral("64 GB")}},
        {R"({"cpu":"C"})", {std::nullopt, QStringLiteral("C")}},
        {R"({"CPU":"C"})", {}},
        {R"({"gpu":null,"extra":{"nested":[1,2]},"cpu":""})", {std::nullopt, QString(""), std::nullopt}},
        {R"({})", {}},
    };
    for (const auto& c : cases) {
        const auto spec = Parsec::JsonMachineSpec::Parse(QByteArray(c.json));
        EXPECT_EQ(spec, c.expected) << c.json;
    }
    const Parsec::JsonMachineSpec mine{QStringLiteral("Debian 12"), QStringLiteral("Xeon"), std::nullopt,
                                       QStringLiteral("16 GB")};
    EXPECT_EQ(Parsec::JsonMachineSpec::Parse(mine.Serialize().toUtf8()), mine);
}

TEST(HostConfigJson, TextThatIsNotTheRecordIsAnError)
{
    // Covers wrong value types, text that is cut off or followed by more, and valid JSON whose top
    // level is not an object. The literal null is refused too, although a null member inside the
    // object is accepted.
    for (const char* bad : {R"({"os":1})", R"({"cpu":["a"]})", "not json", "", R"(["os"])", "null",
                            R"({"os":"a")", R"({"os":"a"} trailing)"}) {
        EXPECT_THROW(Parsec::JsonMachineSpec::Parse(QByteArray(bad)), JsonError) << bad;
    }
    // Having no text at all is reported with the same exception as bad text, so a caller needs
    // only one handler.
    EXPECT_THROW(Parsec::JsonMachineSpec::Parse(std::nullopt), JsonError);

    // Numbers are not converted to fit: "0" in quotes, 1.5, and 4294967296 (2 to the power 32, too
    // large for 32 bits) are refused, and 1 does not count as a boolean. Errors inside list
    // elements fail the whole read.
    for (const char* bad : {R"({"virtualTablet":"0"})", R"({"virtualTablet":1.5})", R"({"virtualTablet":4294967296})",
                            R"({"video":{}})", R"({"video":[{"fullFPS":1}]})", R"({"video":[{"output":7}]})",
                            R"({"video":[null]})"}) {
        EXPECT_THROW(Ctx().ReadConfig(QByteArray(bad)), JsonError) << bad;
    }
    // Absent members keep their defaults.
    EXPECT_EQ(Ctx().ReadConfig(R"({"video":[{}]})"),
              (Parsec::JsonConfig{0, 0, std::vector<Parsec::JsonVideo>{Parsec::JsonVideo{}}}));
}

TEST(HostConfigJson, TheContextKnowsItsTypesAndNoOthers)
{
    const auto* video = Ctx().GetTypeInfo<Parsec::JsonVideo>();
    ASSERT_NE(video, nullptr);
    // The member list has the same order as the written JSON, so moving a member changes both this
    // test and the exact texts above.
    EXPECT_EQ(video->members, (std::vector<std::string_view>{"output", "encoderMaxBitrate", "encoderFPS", "resolutionX",
                                                             "resolutionY", "fullFPS", "hostOS", "rotated"}));
    ASSERT_NE(Ctx().GetTypeInfo<Parsec::JsonMachineSpec>(), nullptr);
    EXPECT_EQ(Ctx().GetTypeInfo<Parsec::JsonMachineSpec>()->members,
              (std::vector<std::string_view>{"os", "cpu", "gpu", "ram"}));
    EXPECT_NE(Ctx().GetTypeInfo<std::vector<Parsec::JsonVideo>>(), nullptr);
    EXPECT_EQ(Ctx().GetTypeInfo<Parsec::JsonVideo>(), video); // kept, not made again
    // An unregistered type gives a null pointer and no exception, so the result has to be checked
    // before use.
    EXPECT_EQ(Ctx().GetTypeInfo<double>(), nullptr);
    EXPECT_EQ(Ctx().GetTypeInfo<int64_t>(), nullptr);
}
