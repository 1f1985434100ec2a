/*
 * Pins down how the client reads and writes JSON: which spellings each kind of member accepts,
 * which texts the parser refuses, how the writer escapes, and which types the JSON context knows.
 * The member tests are table-driven: ReadMember wraps a value in a small object, runs one of the
 * reader lambdas on it and turns the outcome into text, so that values and failures compare alike.
 * Other tests feed the writer's output back to the parser to show that the two agree. ClampedCast,
 * the conversion from floating point to integers, is checked here as well.
 */
#include "Json/ApiJson.h"
#include "Core/ClampedCast.h"
#include "Client/ClientJsonContext.h"
#include "Json/JsonObjectReader.h"
#include "Json/JsonWriter.h"
#include "Models/GameEntry.h"
#include "Models/Session.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace HDS::Client;

namespace {

// Reads member "v" of {"v": <value>} with one kind's reader and gives its
// value as text, or "FAIL" when the read throws JsonError.
using KindReader = std::function<std::string(const JsonObjectReader&)>;

// The value is pasted in as raw JSON, so a string needs its own quotes: 12 gives {"v":12} and "12"
// in quotes gives {"v":"12"}. An empty value gives {}, which is how a case asks for a missing
// member. Parsing and reading share the try block, so "FAIL" does not tell which of them refused.
// An exception of another type is not caught and fails the test.
std::string ReadMember(const std::string& value, const KindReader& read)
{
    try {
        const Json doc = ApiJson::Parse(value.empty() ? "{}" : "{\"v\":" + value + "}");
        return read(JsonObjectReader(doc, "T"));
    } catch (const JsonError&) {
        return "FAIL";
    }
}

template <class T>
std::string Opt(const std::optional<T>& v)
{
    // For a double, std::to_string prints six decimals, which is why 0.5 is expected as
    // "0.500000".
    return v ? std::to_string(*v) : "none";
}

// These readers are named objects because the cases hold pointers to them; at namespace scope they
// outlive each table that refers to them.
const KindReader I32 = [](const JsonObjectReader& o) { return std::to_string(o.Int32("v")); };
const KindReader I64 = [](const JsonObjectReader& o) { return std::to_string(o.Int64("v")); };
const KindReader Dbl = [](const JsonObjectReader& o) { return std::to_string(o.Double("v")); };
const KindReader OptI32 = [](const JsonObjectReader& o) { return Opt(o.OptInt32("v")); };
const KindReader OptDbl = [](const JsonObjectReader& o) { return Opt(o.OptDouble("v")); };
const KindReader Boolean = [](const JsonObjectReader& o) { return std::string(o.Bool("v") ? "true" : "false"); };
const KindReader Text = [](const JsonObjectReader& o) {
    const QString t = o.Text("v");
    // The quotes keep a null string apart from real text: null reads as null without quotes, while
    // an empty string would read as ''.
    return t.isNull() ? std::string("null") : "'" + t.toStdString() + "'";
};
// A semicolon follows each element, so [1,"2",3] becomes "1;2;3;" and an empty array becomes an
// empty string.
const KindReader I32Array = [](const JsonObjectReader& o) {
    std::string s;
    for (int32_t v : o.Int32Array("v"))
        s += std::to_string(v) + ";";
    return s;
};
const KindReader Date = [](const JsonObjectReader& o) {
    const QDateTime d = o.DateTime("v");
    // Converting to UTC lets one expected text stand for the instant, whatever offset the input
    // used. Milliseconds are always printed, so lost or rounded fractions show up.
    return d.isValid() ? d.toUTC().toString(Qt::ISODateWithMs).toStdString() : std::string("invalid");
};
const KindReader OptDate = [](const JsonObjectReader& o) {
    const auto d = o.OptDateTime("v");
    return d ? d->toUTC().toString(Qt::ISODateWithMs).toStdString() : std::string("none");
};

struct KindCase {
    const char* name;
    std::string value; // empty: the member is missing
    const KindReader* read;
    std::string expected;
};

} // namespace

// The rules behind the rows: a missing member gives the kind's default, or "none" for an optional,
// whereas null fails for plain numbers, booleans and dates. Numbers may also arrive as strings,
// but an integer string must be in its plain form, without blanks, plus sign or leading zeros.
// Booleans and text are not converted from other kinds.
TEST(ApiJson, MemberKinds)
{
    // Some values sit on an edge. 9007199254740993 is 2^53 + 1, which a double cannot hold, so a
    // detour through double would change its last digit. The date 2024-03-05T22:00 at -02:30 lands
    // on the next day, at 00:30 UTC, and a fraction of seven digits is cut to .123. In the
    // accented text row the literal is split before the b, because b is a hex digit and would
    // otherwise join the escape in front of it.
    const std::vector<KindCase> cases = {
        {"int from number", "12", &I32, "12"},
        {"int from string", "\"12\"", &I32, "12"},
        {"int negative string", "\"-7\"", &I32, "-7"},
        {"int string with blank", "\" 12\"", &I32, "FAIL"},
        {"int string with trailing blank", "\"12 \"", &I32, "FAIL"},
        {"int string with plus", "\"+12\"", &I32, "FAIL"},
        {"int string with leading zero", "\"012\"", &I32, "FAIL"},
        {"int non-numeric string", "\"twelve\"", &I32, "FAIL"},
        {"int empty string", "\"\"", &I32, "FAIL"},
        {"int fraction", "12.5", &I32, "FAIL"},
        {"int fraction in string", "\"12.5\"", &I32, "FAIL"},
        {"int exponent", "1e2", &I32, "FAIL"},
        {"int max", "2147483647", &I32, "2147483647"},
        {"int min", "-2147483648", &I32, "-2147483648"},
        {"int above range", "2147483648", &I32, "FAIL"},
        {"int below range as string", "\"-2147483649\"", &I32, "FAIL"},
        {"int huge unsigned", "18446744073709551615", &I32, "FAIL"},
        {"int null", "null", &I32, "FAIL"},
        {"int missing", "", &I32, "0"},
        {"int bool", "true", &I32, "FAIL"},
        {"int object", "{}", &I32, "FAIL"},
        {"int64 big", "9007199254740993", &I64, "9007199254740993"},
        {"int64 big string", "\"-9223372036854775808\"", &I64, "-9223372036854775808"},
        {"int64 above range", "9223372036854775808", &I64, "FAIL"},
        {"double number", "1.5", &Dbl, "1.500000"},
        {"double integer", "3", &Dbl, "3.000000"},
        {"double string", "\"2.25\"", &Dbl, "2.250000"},
        {"double exponent string", "\"1e3\"", &Dbl, "1000.000000"},
        {"double NaN string", "\"NaN\"", &Dbl, "FAIL"},
        {"double Infinity string", "\"Infinity\"", &Dbl, "FAIL"},
        {"double -Infinity string", "\"-Infinity\"", &Dbl, "FAIL"},
        {"double overflowing string", "\"1e400\"", &Dbl, "FAIL"},
        {"double overflowing number", "1e400", &Dbl, "FAIL"},
        {"double null", "null", &Dbl, "FAIL"},
        {"double missing", "", &Dbl, "0.000000"},
        {"optional int null", "null", &OptI32, "none"},
        {"optional int missing", "", &OptI32, "none"},
        {"optional int string", "\"5\"", &OptI32, "5"},
        {"optional int fraction", "5.5", &OptI32, "FAIL"},
        {"optional double null", "null", &OptDbl, "none"},
        {"optional double string", "\"0.5\"", &OptDbl, "0.500000"},
        {"bool true", "true", &Boolean, "true"},
        {"bool as string", "\"true\"", &Boolean, "FAIL"},
        {"bool as number", "1", &Boolean, "FAIL"},
        {"bool null", "null", &Boolean, "FAIL"},
        {"bool missing", "", &Boolean, "false"},
        {"text", "\"a\\u00e9b\"", &Text, "'a\xc3\xa9" "b'"},
        {"text null", "null", &Text, "null"},
        {"text missing", "", &Text, "null"},
        {"text number", "5", &Text, "FAIL"},
        {"int array", "[1,\"2\",3]", &I32Array, "1;2;3;"},
        {"int array null reads empty", "null", &I32Array, ""},
        {"int array bad element", "[1,2.5]", &I32Array, "FAIL"},
        {"int array not array", "{}", &I32Array, "FAIL"},
        {"date only", "\"2024-03-05\"", &Date, "2024-03-05T00:00:00.000Z"},
        {"date-time no zone is UTC", "\"2024-03-05T10:20\"", &Date, "2024-03-05T10:20:00.000Z"},
        {"date-time Z", "\"2024-03-05T10:20:30Z\"", &Date, "2024-03-05T10:20:30.000Z"},
        {"date-time fraction", "\"2024-03-05T10:20:30.1234567Z\"", &Date, "2024-03-05T10:20:30.123Z"},
        {"date-time offset", "\"2024-03-05T10:20:30+07:00\"", &Date, "2024-03-05T03:20:30.000Z"},
        {"date-time negative offset", "\"2024-03-05T22:00:00-02:30\"", &Date, "2024-03-06T00:30:00.000Z"},
        {"date-time bad month", "\"2024-13-05\"", &Date, "FAIL"},
        {"date-time Feb 30", "\"2023-02-30\"", &Date, "FAIL"},
        {"date-time hour 24", "\"2024-03-05T24:00\"", &Date, "FAIL"},
        {"date-time space separator", "\"2024-03-05 10:20\"", &Date, "FAIL"},
        {"date-time trailing junk", "\"2024-03-05T10:20Zx\"", &Date, "FAIL"},
        {"date-time empty fraction", "\"2024-03-05T10:20:30.Z\"", &Date, "FAIL"},
        {"date-time null", "null", &Date, "FAIL"},
        {"date-time number", "0", &Date, "FAIL"},
        {"optional date-time null", "null", &OptDate, "none"},
        {"optional date-time value", "\"2024-03-05T10:20:30Z\"", &OptDate, "2024-03-05T10:20:30.000Z"},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, so one run reports all the failing rows,
    // each with its name and input.
    for (const auto& c : cases)
        EXPECT_EQ(ReadMember(c.value, *c.read), c.expected) << c.name << ": " << c.value;
}

// The parser takes strict JSON only: comments, trailing commas, single quotes and NaN are errors,
// and so is a second value after the first. A bare null is a valid document. Nesting may reach 64
// levels, counted the same for arrays and objects.
TEST(ApiJson, ParseRules)
{
    struct Case {
        const char* name;
        std::string text;
        bool ok;
    };
    // nested(2) is [[]], so the depth equals the number of opening brackets.
    auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    auto nestedObjects = [](int depth) {
        std::string s;
        // The innermost {} is a level of its own, so one wrapper fewer than the depth is added: a
        // depth of 3 gives {"a":{"a":{}}}.
        for (int i = 0; i < depth - 1; ++i)
            s += "{\"a\":";
        s += "{}";
        for (int i = 0; i < depth - 1; ++i)
            s += "}";
        return s;
    };
    // The pairs at 64 and 65 fix the limit from both sides. The text of 100000 levels has to end
    // in a JsonError too, not in an exhausted stack.
    const std::vector<Case> cases = {
        {"plain object", "{\"a\":1}", true},
        {"literal null", "null", true},
        {"line comment", "{\"a\":1 // c\n}", false},
        {"block comment", "/* c */{\"a\":1}", false},
        {"trailing comma in object", "{\"a\":1,}", false},
        {"trailing comma in array", "[1,2,]", false},
        {"single quotes", "{'a':1}", false},
        {"ends early", "{\"a\":", false},
        {"empty text", "", false},
        {"two values", "{} {}", false},
        {"NaN literal", "{\"a\":NaN}", false},
        {"64 arrays deep", nested(64), true},
        {"65 arrays deep", nested(65), false},
        {"64 objects deep", nestedObjects(64), true},
        {"65 objects deep", nestedObjects(65), false},
        {"very deep", nested(100000), false},
    };
    for (const auto& c : cases) {
        bool ok = true;
        try {
            // Only whether it throws matters here; the parsed document is dropped.
            ApiJson::Parse(c.text);
        } catch (const JsonError&) {
            ok = false;
        }
        EXPECT_EQ(ok, c.ok) << c.name;
    }
}

TEST(ApiJson, SizeLimit)
{
    // The text is a well-formed string whose two quotes bring it to MaxTextBytes + 2, so its
    // length is the only ground for refusing it.
    std::string big = "\"" + std::string(ApiJson::MaxTextBytes, 'x') + "\"";
    EXPECT_THROW(ApiJson::Parse(big), JsonError);
}

TEST(ApiJson, ObjectBinding)
{
    // The later of two equal names wins; capitals do not bind; unknown members
    // of any depth are skipped.
    const Json doc = ApiJson::Parse(R"({"id":1,"Name":"x","id":2,"extra":{"deep":[[{"a":null}]]},"name":"y"})");
    JsonObjectReader o(doc, "T");
    EXPECT_EQ(o.Int32("id"), 2);
    EXPECT_EQ(o.Text("name"), "y");
    // Reading "name" as "y" would not prove that case matters, since that member also comes last.
    // Looking up a spelling that is absent does.
    EXPECT_EQ(o.Find("NAME"), nullptr);

    // Every missing required member is named.
    try {
        // "id" is present, so the error should list just the other two, joined in the order they
        // were asked for. FAIL is reached only if Require returns without throwing.
        o.Require({"id", "caption", "message"});
        FAIL() << "missing members were accepted";
    } catch (const JsonError& e) {
        EXPECT_NE(std::string(e.what()).find("caption, message"), std::string::npos) << e.what();
    }
    // An array and a string are both valid documents for the parser; it is the reader's
    // constructor that insists on an object.
    EXPECT_THROW(JsonObjectReader(ApiJson::Parse("[1]"), "T"), JsonError);
    EXPECT_THROW(JsonObjectReader(ApiJson::Parse("\"x\""), "T"), JsonError);
}

TEST(ApiJson, WriterEscapesAndIsCompact)
{
    JsonWriter w;
    w.BeginObject();
    w.Name("password");
    // The sample mixes characters that are special in HTML, a backslash, a letter outside ASCII,
    // two control characters with short escapes and one without.
    w.Text(QString::fromUtf8("a+b<c>&'\"`\\ đ\n\t\x01"));
    w.Name("none");
    // A null QString is written as null, which the reader's Text turns back into a null string.
    w.Text(QString());
    w.Name("n");
    w.Int(0);
    w.Name("f");
    w.Bool(false);
    w.Name("list");
    w.BeginArray();
    w.Int(1);
    w.Double(2.5);
    // An empty optional still takes its place in the array, as null, so the elements after it
    // would not shift.
    w.OptInt(std::nullopt);
    w.EndArray();
    w.EndObject();
    const std::string out = w.Take();
    EXPECT_EQ(out, R"({"password":"a\u002Bb\u003Cc\u003E\u0026\u0027\u0022\u0060\\ \u0111\n\t\u0001","none":null,"n":0,"f":false,"list":[1,2.5,null]})");

    // It reads back unchanged.
    const Json doc = ApiJson::Parse(out);
    EXPECT_EQ(JsonObjectReader(doc, "T").Text("password"), QString::fromUtf8("a+b<c>&'\"`\\ đ\n\t\x01"));
}

TEST(ApiJson, WriterSurrogatePairsReadBack)
{
    // This is U+1F600, which QString holds as two UTF-16 units. Less 0x10000 it leaves 0xF600,
    // whose upper ten bits 0x3D give D83D and whose lower ten bits 0x200 give DE00. The writer
    // escapes each unit separately, and the parser has to join them again.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    JsonWriter w;
    w.Text(emoji);
    EXPECT_EQ(w.Out(), "\"\\uD83D\\uDE00\"");
    EXPECT_EQ(ApiJson::Text(ApiJson::Parse(w.Out()), "v"), emoji);
}

// Fractions are cut towards zero, values out of range stop at the nearest limit, and NaN becomes
// 0. A plain cast of the last two kinds is undefined behaviour in C++. For int64_t the limit lies
// near 9.223e18, so 9.3e18 is clamped while 9.2e18 passes through unchanged.
TEST(ApiJson, ClampedCast)
{
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(ClampedCast<int32_t>(12.9), 12);
    EXPECT_EQ(ClampedCast<int32_t>(-12.9), -12);
    EXPECT_EQ(ClampedCast<int32_t>(1e12), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(ClampedCast<int32_t>(-1e12), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(ClampedCast<int32_t>(inf), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(ClampedCast<int32_t>(std::nan("")), 0);
    EXPECT_EQ(ClampedCast<int64_t>(9.3e18), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(ClampedCast<int64_t>(-inf), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(ClampedCast<int64_t>(9.2e18), int64_t(9.2e18));
}

TEST(ClientJsonContext, KnowsItsTypesOnly)
{
    const auto& ctx = ClientJsonContext::Default();
    // Comparing addresses shows that Default hands out one shared instance, not a copy for each
    // call.
    EXPECT_EQ(&ctx, &ClientJsonContext::Default());
    // ASSERT stops the test here, because the next line dereferences the result.
    ASSERT_NE(ctx.GetTypeInfo(typeid(Models::Session)), nullptr);
    EXPECT_EQ(ctx.GetTypeInfo(typeid(Models::Session))->name, "Session");
    EXPECT_EQ(ctx.GetTypeInfo(typeid(Models::GameEntryList))->name, "IListGameEntry");
    // MachineSpec is one of the models, yet the context does not list it. An unlisted type gives a
    // null pointer and no exception, so callers have to check for it.
    EXPECT_EQ(ctx.GetTypeInfo(typeid(Models::MachineSpec)), nullptr);
    EXPECT_EQ(ctx.GetTypeInfo(typeid(float)), nullptr);
}

TEST(ClientJsonContext, ReadFailsWholeAndNullGivesNothing)
{
    const auto& ctx = ClientJsonContext::Default();
    // A JSON null is a valid answer that carries no object, so it yields an empty pointer or
    // optional. Text of the wrong shape or cut off midway throws, so no half-filled object is
    // handed back.
    EXPECT_EQ(ctx.Read<std::shared_ptr<Models::Session>>("null"), nullptr);
    EXPECT_FALSE(ctx.Read<std::optional<Models::GameEntryList>>("null").has_value());
    EXPECT_THROW(ctx.Read<std::shared_ptr<Models::Session>>("[]"), JsonError);
    EXPECT_THROW(ctx.Read<std::shared_ptr<Models::Session>>("{\"id\":1,"), JsonError);
}
