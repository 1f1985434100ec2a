// Decoding of the event-stream text, fed whole and byte by byte.

#include "Client/SseParser.h"

#include <gtest/gtest.h>

#include <limits>

using HDS::Client::SseParser;

namespace {

// Cuts the text into pieces of n bytes, the last one shorter if need be, and joins the events of
// all calls in order. One parser takes all the pieces, so its state must carry over between them.
// n must be above zero or the loop would not end.
std::vector<SseParser::Event> FeedInPieces(const QByteArray& text, qsizetype n)
{
    SseParser parser;
    std::vector<SseParser::Event> out;
    for (qsizetype i = 0; i < text.size(); i += n)
        for (auto& e : parser.Feed(text.mid(i, n))) out.push_back(std::move(e));
    return out;
}

TEST(SseParser, SameEventsWhateverThePieces)
{
    // Mixes CRLF, CR and LF line ends in one stream. The middle part is given its length, 38
    // bytes, because it holds a NUL at which a plain C string would stop.
    const QByteArray text = QByteArray("\xEF\xBB\xBF"
                            ":comment\r\n"
                            "event: balance\r\n"
                            "data: {\"amount\":1}\r\n"
                            "id: 42\r\n"
                            "\r\n"
                            "data:first\rdata:  second\r\r"
                            "event:x\nretry: 1500\ndata\nunknown: y\n\n"
                            ) + QByteArray("id: a\0b\nretry: 1.5\nretry: 7x\ndata: z\n\n", 38) + QByteArray(
                            "event: nodata\nid: 9\n\n"
                            "data: after\n\n"
                            "data: never finished\n");
    // One byte at a time splits the byte-order mark, each CRLF and each field name; the last size
    // hands over the whole text in one call.
    for (qsizetype n : {qsizetype(1), qsizetype(2), qsizetype(3), qsizetype(7), text.size()}) {
        const auto events = FeedInPieces(text, n);
        // Two blocks give no event: the one with a type and an id but no data, and the last one,
        // which has no blank line to end it.
        ASSERT_EQ(events.size(), 5u) << n;
        EXPECT_EQ(events[0].type, QStringLiteral("balance"));
        EXPECT_EQ(events[0].data, QStringLiteral("{\"amount\":1}"));
        EXPECT_EQ(events[0].id, QStringLiteral("42"));
        EXPECT_EQ(events[1].type, QStringLiteral("message"));
        // Two data lines are joined by a line feed. Just one space after the colon is removed, so
        // the second of the two spaces before "second" stays.
        EXPECT_EQ(events[1].data, QStringLiteral("first\n second"));
        EXPECT_FALSE(events[1].id.has_value());
        EXPECT_EQ(events[2].type, QStringLiteral("x"));
        // A data field without a colon still counts as data, so the event is handed over with an
        // empty text.
        EXPECT_EQ(events[2].data, QString());
        EXPECT_EQ(events[2].retryMs, 1500);
        EXPECT_FALSE(events[3].id.has_value()) << "an id holding NUL is ignored";
        EXPECT_FALSE(events[3].retryMs.has_value()) << "retry counts only as digits";
        // The id of the event without data waits for the next event.
        EXPECT_EQ(events[4].data, QStringLiteral("after"));
        EXPECT_EQ(events[4].id, QStringLiteral("9"));
        EXPECT_EQ(events[4].type, QStringLiteral("message"));
    }
}

TEST(SseParser, CarriageReturnAtThePieceEndIsOneLineEnd)
{
    SseParser parser;
    EXPECT_TRUE(parser.Feed("data: a\r").empty());
    // The leading LF completes the CR that ended the first piece; the CRLF after it is the blank
    // line that ends the event.
    const auto events = parser.Feed("\n\r\n");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].data, QStringLiteral("a"));
}

TEST(SseParser, RetryTakesOnlyDigitsAndStopsAtTheLargestValue)
{
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    // The limit goes by value, not by the number of digits: a long run of zeros before 12 still
    // gives 12. A wrong character anywhere voids the field, even after digits that already pass
    // the limit. One space after the colon is allowed, a second is not.
    const struct {
        const char* field;
        std::optional<int64_t> retryMs;
    } cases[] = {
        {"retry: 0", 0},
        {"retry:2500", 2500},
        {"retry: 9223372036854775807", kMax},
        // One past the largest value, and far past it: the value stays at the
        // largest instead of overflowing.
        {"retry: 9223372036854775808", kMax},
        {"retry: 9223372036854775809", kMax},
        {"retry: 99999999999999999999999999999999999999", kMax},
        {"retry: 00000000000000000000000000000000000012", 12},
        {"retry:", std::nullopt},
        {"retry: -1", std::nullopt},
        {"retry: +1", std::nullopt},
        {"retry:  1", std::nullopt},
        {"retry: 1 ", std::nullopt},
        {"retry: 99999999999999999999x", std::nullopt},
    };
    for (const auto& c : cases) {
        SseParser parser;
        // The data line is there so that an event comes out to carry the retry value. A refused
        // retry must leave that event whole, just without a value.
        const auto events = parser.Feed(QByteArray(c.field) + "\ndata: x\n\n");
        ASSERT_EQ(events.size(), 1u) << c.field;
        EXPECT_EQ(events[0].retryMs, c.retryMs) << c.field;
    }
}

TEST(SseParser, DataIsUtf8)
{
    SseParser parser;
    const auto events = parser.Feed(QStringLiteral("data: Bảo trì\n\n").toUtf8());
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].data, QStringLiteral("Bảo trì"));
}

// A type that decodes to nothing (only a byte-order mark) is the default
// type, as an empty one is; found by fuzzing.
TEST(SseParser, ATypeThatDecodesToNothingIsMessage)
{
    // The mark stands right after the colon, then after the optional space, and the last type has
    // no bytes at all. It is not at the start of the stream, where a mark would be skipped for
    // another reason.
    for (const QByteArray type : {QByteArray("\xEF\xBB\xBF"), QByteArray(" \xEF\xBB\xBF"), QByteArray()}) {
        SseParser parser;
        const auto events = parser.Feed("event:" + type + "\r\ndata: x\r\n\r\n");
        // Shown as hex because the bytes of the mark would be invisible in a failure message.
        ASSERT_EQ(events.size(), 1u) << type.toHex().constData();
        EXPECT_EQ(events[0].type, QStringLiteral("message")) << type.toHex().constData();
    }
}

} // namespace

namespace {

// Lines and event data past their caps are dropped with the event they belong
// to; what follows is decoded as usual.
TEST(SseParserLimits, OverlongLinesAndDataDropTheirEventAndDecodingGoesOn)
{
    // Already 10 bytes past the line cap before any field name is put in front.
    const QByteArray big(SseParser::MaxLineBytes + 10, 'x');
    // Two of these pass the data cap by one or two bytes, so the second line is what tips the
    // event over.
    const QByteArray half(SseParser::MaxDataBytes / 2 + 1, 'y');
    struct Case {
        const char* name;
        QByteArray text;
    };
    const std::vector<Case> cases = {
        {"data line too long", "data: " + big + "\n\ndata: ok\n\n"},
        {"unknown field too long", big + "\n\ndata: ok\n\n"},
        {"long line inside an event", "event: a\ndata: 1\ndata: " + big + "\ndata: 2\n\ndata: ok\n\n"},
        {"data too long over two lines", "data: " + half + "\ndata: " + half + "\n\ndata: ok\n\n"},
        {"long comment is only skipped", ":" + big + "\ndata: ok\n\n"},
        {"no line end at all, then the stream goes on", big + big + "\r\n\r\ndata: ok\n\n"},
    };
    for (const Case& c : cases) {
        // Small pieces make the parser meet the cap in the middle of a line, over several calls;
        // the other size gives it the whole text at once.
        for (qsizetype n : {qsizetype(64 * 1024), c.text.size()}) {
            const auto events = FeedInPieces(c.text, n);
            // A single event means the damaged one is not handed over in part: the short lines "1"
            // and "2" around the long one are lost with it. A long comment belongs to no event, so
            // the data after it survives.
            ASSERT_EQ(events.size(), 1u) << c.name;
            EXPECT_EQ(events[0].data, QStringLiteral("ok")) << c.name;
        }
    }
    // Exactly at the caps: handed over.
    const QByteArray line = "data: " + QByteArray(SseParser::MaxLineBytes - 6, 'z');
    // The prefix "data: " takes 6 bytes, so the line is exactly MaxLineBytes long without its line
    // end. The piece size covers the whole text, which goes in as one call.
    const auto events = FeedInPieces(line + "\n\n", line.size() + 2);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].data.size(), SseParser::MaxLineBytes - 6);
}

} // namespace
