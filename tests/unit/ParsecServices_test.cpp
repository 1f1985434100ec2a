// The session driver's services and the remote facade's pure parts: decoder
// list, video choices, payload buffers, figures, peer-code encoding.

#include "CoreTestControl.h"
#include "Remote/CoreRemote.h"
#include "Remote/Parsec.h"
#include "Remote/ParsecBuffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

using HDS::Client::CoreRemote;
using HDS::Client::Parsec;
using HDS::Client::Models::Decoder;
using HDS::Test::CoreTestControl;

namespace {

// The zeroing from d{} matters: strncpy copies at most size - 1 bytes and adds no terminator to a
// name that long, so the last byte stays NUL only because it began as one.
ParsecDecoder Entry(int32_t index, const char* name, bool h265 = false, bool c444 = false, bool c10 = false)
{
    ParsecDecoder d{};
    d.index = index;
    std::strncpy(d.name, name, sizeof d.name - 1);
    d.h265 = h265;
    d.color444 = c444;
    d.color10Bit = c10;
    return d;
}

// The part of a Decoder that the list tests compare. The defaulted equality lets whole vectors be
// checked in one go, and the capability flags are left out because they are checked on their own.
struct Shown {
    QString name;
    QString code;
    int32_t index;
    bool preferred;
    bool operator==(const Shown&) const = default;
};

// Keeps the order of the list, so a comparison of the result also fails when the right entries
// come in the wrong order.
std::vector<Shown> Show(const std::vector<Decoder>& list)
{
    std::vector<Shown> out;
    for (const auto& d : list) out.push_back({d.name, d.code, d.index, d.preferred});
    return out;
}

TEST(ParsecDecoders, ListAsTheSettingsShowIt)
{
    struct Case {
        const char* what;
        std::vector<ParsecDecoder> entries;
        std::vector<Shown> expected;
    };
    // The index stays the library's own number, not the place in the list: VideoToolbox 0 and
    // Software 1 are shown as CPU with index 1 first, then the GPU with index 0. Only an exact
    // "Software" in last place is moved to the front. In these rows the mark falls on the second
    // shown entry, except when there is just one or when the second is software; then the first
    // takes it.
    const std::vector<Case> cases = {
        {"hardware then software", {Entry(0, "VideoToolbox"), Entry(1, "Software")},
         {{"CPU", "software", 1, false}, {"GPU - VIDEOTOOLBOX", "videotoolbox", 0, true}}},
        {"ffmpeg has no prefix", {Entry(3, "ffmpeg"), Entry(4, "Software")},
         {{"CPU", "software", 4, false}, {"FFMPEG", "ffmpeg", 3, true}}},
        {"a single hardware decoder", {Entry(0, "NVDEC")}, {{"GPU - NVDEC", "nvdec", 0, true}}},
        {"two hardware decoders mark the second", {Entry(0, "NVDEC"), Entry(1, "QSV")},
         {{"GPU - NVDEC", "nvdec", 0, false}, {"GPU - QSV", "qsv", 1, true}}},
        {"software not last stays in place", {Entry(0, "Software"), Entry(1, "VAAPI")},
         {{"CPU", "software", 0, false}, {"GPU - VAAPI", "vaapi", 1, true}}},
        {"only software", {Entry(0, "Software")}, {{"CPU", "software", 0, true}}},
        {"a lower-case software is not moved", {Entry(0, "A"), Entry(1, "software")},
         {{"GPU - A", "a", 0, true}, {"CPU", "software", 1, false}}},
        {"none", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Show(Parsec::Helper::MakeDecoderList(c.entries)), c.expected);
    }
    // The 4:4:4 flag is off between two that are on, so mixing it up with either neighbour would
    // fail.
    const auto flags = Parsec::Helper::MakeDecoderList({Entry(2, "VideoToolbox", true, false, true)});
    EXPECT_TRUE(flags[0].h265);
    EXPECT_FALSE(flags[0].color444);
    EXPECT_TRUE(flags[0].color10Bit);
}

TEST(ParsecDecoders, LibraryListAndVideoChoices)
{
    // The choices below must be made with no connection open, since the test ends by checking that
    // no video call was logged.
    Parsec::Disconnect();
    CoreTestControl::ClearCallLog();
    // The stand-in offers VideoToolbox (H.265, 4:4:4), FFmpeg (H.265) and Software.
    const auto& list = CoreRemote::GetDecoders();
    // The library's order is VideoToolbox 0, FFmpeg 1, Software 2. Software moves to the front
    // with its index 2, and the mark goes to VideoToolbox, now second, not to FFmpeg.
    EXPECT_EQ(Show(list), (std::vector<Shown>{{"CPU", "software", 2, false},
                                              {"GPU - VIDEOTOOLBOX", "videotoolbox", 0, true},
                                              {"FFMPEG", "ffmpeg", 1, false}}));
    // Built once per process: later calls give the same list without asking the library.
    CoreTestControl::ClearCallLog();
    // Equal addresses show that the same object is returned, and the empty log shows that it was
    // not refilled in place. The log was cleared just before, so an enumeration by the first call
    // does not count.
    EXPECT_EQ(&CoreRemote::GetDecoders(), &list);
    EXPECT_TRUE(CoreTestControl::Calls("Sdk_EnumDecoders").empty());

    // What a decoder cannot do is not asked of it; nothing reaches the
    // library while no connection is open.
    EXPECT_EQ(CoreRemote::SetConfig("ffmpeg", true, true, true), 0);
    // All options were asked for, but FFmpeg has H.265 without 4:4:4, so one wish is kept and the
    // other dropped.
    EXPECT_EQ(Parsec::DecoderIndex(), 1);
    EXPECT_TRUE(Parsec::DecoderH265());
    EXPECT_FALSE(Parsec::Decoder444());
    EXPECT_TRUE(Parsec::Hardware());
    CoreRemote::SetConfig("software", true, true, false);
    // Software has neither ability, so the H.265 wish is turned off although it was passed as
    // true.
    EXPECT_EQ(Parsec::DecoderIndex(), 2);
    EXPECT_FALSE(Parsec::DecoderH265());
    // An unknown code takes the preferred decoder.
    CoreRemote::SetConfig("nvdec", true, true, false);
    // "nvdec" is not in this list, so index 0, the marked VideoToolbox, is used. The wishes are
    // then checked against that decoder, which does have 4:4:4.
    EXPECT_EQ(Parsec::DecoderIndex(), 0);
    EXPECT_TRUE(Parsec::Decoder444());
    // Covers each SetConfig call since the log was last cleared, not just the latest one.
    EXPECT_TRUE(CoreTestControl::Calls("Sdk_SetVideo").empty());
    // The choices are shared by the whole process, so they are put back to plain values for the
    // tests that follow.
    CoreRemote::SetConfig("videotoolbox", false, false, false);
}

// The choices are written on the UI thread and read by an attempt that starts
// elsewhere: a reader sees one whole set of choices, never a mix of two.
TEST(ParsecDecoders, VideoChoicesAreReadAsOneSet)
{
    Parsec::Disconnect();
    // Index 2 is used directly below, so the list must have at least three entries.
    ASSERT_GE(CoreRemote::GetDecoders().size(), 3u); // VideoToolbox 0 (H.265, 4:4:4) ... Software 2
    // Must come before the reader starts. Index 0 with its options off, as the test above leaves
    // it, matches neither of the two sets and would be counted as mixed.
    Parsec::SetConfig(0, true, true, true);
    std::atomic<bool> done{false};
    // The reader adds to these while the main loop checks the number of reads, so they have to be
    // atomic.
    std::atomic<int64_t> reads{0}, mixed{0};
    std::thread reader([&] {
        while (!done) {
            const auto r = Parsec::MakeRequest("h", "s", "p", std::nullopt, true, {});
            // The two sets differ in all four values, so any blend matches neither; index 2 with
            // H.265 on, for instance, counts as mixed.
            const bool first = r.DecoderIndex == 0 && r.DecoderH265 && r.Decoder444 && r.Hardware;
            const bool second = r.DecoderIndex == 2 && !r.DecoderH265 && !r.Decoder444 && !r.Hardware;
            if (!first && !second) ++mixed;
            ++reads;
        }
    });
    // Runs until both limits are met: 200,000 rounds and 1,000 reads. With the round count alone,
    // a reader that is slow to start could let the test pass having seen almost nothing.
    for (int i = 0; i < 200'000 || reads < 1000; ++i) {
        Parsec::SetConfig(2, false, false, false);
        Parsec::SetConfig(0, true, true, true);
    }
    // Has to be set before the join, or the reader would loop forever and the join would never
    // return.
    done = true;
    reader.join();
    EXPECT_EQ(mixed.load(), 0) << "of " << reads.load() << " reads";
    Parsec::SetConfig(0, false, false, false);
}

TEST(ParsecBuffers, EachPayloadIsReleasedOnce)
{
    CoreTestControl::ResetHost();
    CoreTestControl::ClearCallLog();
    // Three kinds of payload: text with a non-ASCII letter, an empty text and no buffer at all.
    // The returned keys are what fetches them later.
    const int32_t withText = CoreTestControl::QueueUserData(5000, "héllo");
    const int32_t empty = CoreTestControl::QueueUserData(5000, "");
    const int32_t none = CoreTestControl::QueueUserData(5000, nullptr);
    ParsecClientEvent e;
    // Only drains the queue; the event contents are not needed because the keys are already known.
    while (Parsec::PollEvents(e)) {
    }
    EXPECT_EQ(CoreTestControl::OutstandingBufferCount(), 3);

    EXPECT_EQ(Parsec::GetString(withText), QString("héllo"));
    EXPECT_EQ(Parsec::GetString(empty), QString(""));
    // A null payload gives no value, which callers can tell apart from the empty text above.
    EXPECT_EQ(Parsec::GetString(none), std::nullopt);
    EXPECT_EQ(CoreTestControl::OutstandingBufferCount(), 0);
    // The null buffer is handed back too.
    EXPECT_EQ(CoreTestControl::Calls("Sdk_FreeBuffer").size(), 3u);
    // The null payload was fetched last, so its release is the last line in the log.
    EXPECT_EQ(CoreTestControl::Calls("Sdk_FreeBuffer").back(), "Sdk_FreeBuffer 0");

    // A handle frees once, also when moved and disposed again.
    const int32_t key = CoreTestControl::QueueUserData(5000, "x");
    while (Parsec::PollEvents(e)) {
    }
    CoreTestControl::ClearCallLog();
    {
        // The handles live in an inner scope so that whatever their destruction does has happened
        // before the releases are counted.
        Parsec::ParsecBuffer a = Parsec::GetBuffer(key);
        EXPECT_EQ(a.Size, 1);
        EXPECT_EQ(a.Text(), "x");
        Parsec::ParsecBuffer b = std::move(a);
        b.Dispose();
        // Dispose clears the pointer and the size, and the second Dispose must then release
        // nothing.
        EXPECT_EQ(b.Ptr, nullptr);
        EXPECT_EQ(b.Size, 0);
        b.Dispose();
    }
    EXPECT_EQ(CoreTestControl::Calls("Sdk_FreeBuffer").size(), 1u);
    EXPECT_EQ(CoreTestControl::OutstandingBufferCount(), 0);
}

TEST(CoreRemoteFigures, ShortDecoderNames)
{
    // Matching depends on case: "intel" and "nvidia" fall through to CPU, as do unknown and empty
    // names. A lone "V" gives VULKAN, while VAAPI and VideoToolbox have names of their own.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"Intel QSV", "INTEL"}, {"NVDEC", "NVIDIA"},   {"AMF", "AMD"},     {"FFmpeg", "FFMPEG"},
        {"VAAPI", "VAAPI"},     {"VideoToolbox", "VTBOX"}, {"Vulkan", "VULKAN"}, {"VULKAN", "VULKAN"},
        {"V", "VULKAN"},        {"intel", "CPU"},      {"nvidia", "CPU"},  {"Software", "CPU"},
        {"", "CPU"},
    };
    for (const auto& [name, expected] : cases) {
        char field[32] = {};
        std::strncpy(field, name, sizeof field - 1);
        EXPECT_EQ(CoreRemote::ShortDecoderName(field, sizeof field), expected) << name;
    }
    // A field without its NUL is read no further than the field.
    char full[2] = {'V', 'i'};
    EXPECT_EQ(CoreRemote::ShortDecoderName(full, 1), "VULKAN");
}

TEST(CoreRemoteFigures, MetricsFromStats)
{
    ParsecStats s{};
    std::strcpy(s.decoderName, "NVDEC");
    s.resolutionX = 2560;
    s.resolutionY = 1440;
    // A fraction whose nearest whole number is 59, while 60 is expected below: the rate is rounded
    // up. The second fill, with exactly 60.0, shows that a whole rate is not raised to 61.
    s.fps = 59.2f;
    s.encode = 3.5f;
    s.decode = 1.25f;
    s.network = 12.0f;
    s.bitrate = 30.5f;
    s.loss30s = 0.1f;
    s.h265 = 1;
    s.color10Bit = 1;
    s.hardwareFrame = 1;
    CoreRemote::Metrics m;
    CoreRemote::FillMetrics(m, s);
    EXPECT_EQ(m, (CoreRemote::Metrics{"NVIDIA", 2560, 1440, true, false, true, 3.5f, 1.25f, 12.0f, 30.5f, 0.1f, 60}));
    s.fps = 60.0f;
    CoreRemote::FillMetrics(m, s);
    EXPECT_EQ(m.fps, 60);
}

TEST(CoreRemoteRecords, TurnServerKeepsItsPasswordOutOfPrint)
{
    // The password is missing from the printed form but still counts in comparisons, so two
    // servers that print alike can differ. Raw puts the port last, after the user name and
    // password.
    const CoreRemote::TurnServer t{"relay.example", 3478, "user", "s3cret"};
    EXPECT_EQ(t.ToString(), "TurnServer { host = relay.example, port = 3478, username = user }");
    EXPECT_EQ(t.Raw(), (Parsec::RelayServer{"relay.example", "user", "s3cret", 3478}));
    EXPECT_NE(t, (CoreRemote::TurnServer{"relay.example", 3478, "user", "other"}));
}

TEST(ParsecPeerCode, RoundTripAndBadInput)
{
    // 64 digits, 32 bytes, in mixed case. Decoding gives lower case, so the expected key is
    // lowered too.
    const QString hex = "00112233445566778899aabbccddeeff00112233445566778899AABBCCDDEEFF";
    // The empty text has to come back as an empty text and not as a failure; the last one checks
    // that non-ASCII letters survive.
    for (const QString& text : {QString(""), QString("peer"), QString("mã-ngang-hàng")}) {
        const QString encoded = Parsec::EncodePeer(hex, text);
        const auto decoded = Parsec::DecodePeer(encoded);
        ASSERT_TRUE(decoded.has_value()) << text.toStdString();
        EXPECT_EQ(decoded->first, hex.toLower());
        EXPECT_EQ(decoded->second, text);
    }
    // Extra hex digits beyond the 64 are not part of the key.
    EXPECT_EQ(Parsec::DecodePeer(Parsec::EncodePeer(hex + "ab", "t"))->first, hex.toLower());
    // One digit short of a key, then a full-length key with a non-hex letter at position 5:
    // encoding throws for both, whereas decoding reports failure through an empty optional.
    EXPECT_THROW(Parsec::EncodePeer(hex.left(63), "t"), std::invalid_argument);
    EXPECT_THROW(Parsec::EncodePeer(QString(hex).replace(5, 1, "g"), "t"), std::invalid_argument);
    // Not Base64, or fewer than 32 bytes, is a failure rather than a made-up result.
    EXPECT_FALSE(Parsec::DecodePeer("not base64 !!").has_value());
    EXPECT_FALSE(Parsec::DecodePeer("").has_value());
    // Valid Base64, but one byte short of a key.
    EXPECT_FALSE(Parsec::DecodePeer(QByteArray(31, 'x').toBase64()).has_value());
    // Each byte is combined with the same value: 1 ^ 3 = 2 and 2 ^ 3 = 1.
    EXPECT_EQ(Parsec::TransformXOR("\x01\x02", 0x03), QByteArray("\x02\x01"));
}

} // namespace
