/*
 * Turns reply text into a JSON document and single JSON values into Qt and C++ types, and throws
 * JsonError at the first value that doesn't fit. Parse checks the size, then lets LimitedSax build
 * the document under the depth limit. The value readers take one element of that document plus a
 * name used only in error text, and end in Fail on a mismatch. Numbers may also arrive as strings,
 * which must pass the JSON number grammar before std::from_chars converts them. The functions keep
 * no state between calls.
 */
#include "Json/ApiJson.h"

#include "Json/LimitedSax.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace HDS::Client {

namespace {

std::string Str(std::string_view s) { return std::string(s); }

// JSON's number grammar: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
bool IsJsonNumber(std::string_view s, bool* integral)
{
    // The index only moves forward and digit() checks the bounds itself, so text that is empty or
    // ends early, such as "-" or "1.", fails without reading past the end.
    std::size_t i = 0;
    const std::size_t n = s.size();
    auto digit = [&](std::size_t k) { return k < n && s[k] >= '0' && s[k] <= '9'; };
    *integral = true;
    if (i < n && s[i] == '-')
        ++i;
    if (!digit(i))
        return false;
    // A leading zero stands alone: for "01" the zero is taken, no later part matches the 1, and
    // the final length test refuses the text.
    if (s[i] == '0')
        ++i;
    else
        while (digit(i))
            ++i;
    if (i < n && s[i] == '.') {
        *integral = false;
        ++i;
        if (!digit(i))
            return false;
        while (digit(i))
            ++i;
    }
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        *integral = false;
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-'))
            ++i;
        if (!digit(i))
            return false;
        while (digit(i))
            ++i;
    }
    // Anything left over fails, including trailing blanks. The integral flag means something only
    // when this returns true: "1e3" is a number but not integral.
    return i == n;
}

template <class I>
I ReadInteger(const Json& v, std::string_view what)
{
    constexpr auto lo = std::numeric_limits<I>::min();
    constexpr auto hi = std::numeric_limits<I>::max();
    // The library's is_number_integer is also true for unsigned values, so these are excluded here
    // and get their own comparison below. The parser stores non-negative integers as unsigned and
    // negative ones as signed.
    if (v.is_number_integer() && !v.is_number_unsigned()) {
        const auto x = v.get<Json::number_integer_t>();
        if (x < lo || x > hi)
            ApiJson::Fail(what, "integer out of range");
        return static_cast<I>(x);
    }
    if (v.is_number_unsigned()) {
        const auto x = v.get<Json::number_unsigned_t>();
        // The upper limit is compared as unsigned, so 2147483648 fails for int32_t and a value
        // above the int64_t maximum can't turn negative.
        if (x > static_cast<std::uint64_t>(hi))
            ApiJson::Fail(what, "integer out of range");
        return static_cast<I>(x);
    }
    if (v.is_number_float())
        ApiJson::Fail(what, "expected an integer, got a fraction");
    if (v.is_string()) {
        const auto& s = v.get_ref<const std::string&>();
        bool integral = false;
        if (!IsJsonNumber(s, &integral))
            ApiJson::Fail(what, "string is not a number");
        if (!integral)
            ApiJson::Fail(what, "expected an integer, got a fraction");
        I x{};
        // The grammar has already been checked, so what can still fail here is the range, as with
        // "2147483648" for int32_t.
        const auto r = std::from_chars(s.data(), s.data() + s.size(), x);
        if (r.ec != std::errc() || r.ptr != s.data() + s.size())
            ApiJson::Fail(what, "integer out of range");
        return x;
    }
    ApiJson::Fail(what, "expected an integer");
}

// Reads exactly count digits, with no sign or blank allowed. On failure it clears ok and never
// sets it back to true, so a caller can make several calls and test the flag once.
int Digits(std::string_view s, std::size_t at, std::size_t count, bool* ok)
{
    int v = 0;
    for (std::size_t k = at; k < at + count; ++k) {
        if (k >= s.size() || s[k] < '0' || s[k] > '9') {
            *ok = false;
            return 0;
        }
        v = v * 10 + (s[k] - '0');
    }
    return v;
}

} // namespace

void ApiJson::Fail(std::string_view what, std::string_view problem)
{
    throw JsonError(Str(what) + ": " + Str(problem));
}

Json ApiJson::Parse(std::string_view text)
{
    if (text.size() > MaxTextBytes)
        throw JsonError("reply of " + std::to_string(text.size()) + " bytes exceeds the limit of " + std::to_string(MaxTextBytes));
    Json root;
    bool tooDeep = false;
    std::string error;
    if (!LimitedSax<Json>::Parse(text, root, MaxDepth, tooDeep, error)) {
        // When the depth limit stops the parser, no parse error is reported and the error text
        // stays empty, so this case is told apart first.
        if (tooDeep)
            throw JsonError("nesting deeper than " + std::to_string(MaxDepth) + " levels");
        throw JsonError(error.empty() ? std::string("malformed JSON") : error);
    }
    return root;
}

QString ApiJson::Text(const Json& v, std::string_view what)
{
    // Null gives a null QString, which JsonWriter::Text writes as null again.
    if (v.is_null())
        return {};
    if (!v.is_string())
        Fail(what, "expected a string");
    const auto& s = v.get_ref<const std::string&>();
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

bool ApiJson::Bool(const Json& v, std::string_view what)
{
    if (!v.is_boolean())
        Fail(what, "expected true or false");
    return v.get<bool>();
}

int32_t ApiJson::Int32(const Json& v, std::string_view what) { return ReadInteger<int32_t>(v, what); }
int64_t ApiJson::Int64(const Json& v, std::string_view what) { return ReadInteger<int64_t>(v, what); }

double ApiJson::Double(const Json& v, std::string_view what)
{
    if (v.is_number())
        return v.get<double>();
    if (v.is_string()) {
        if (auto d = ParseNumberText(v.get_ref<const std::string&>()))
            return *d;
        Fail(what, "string is not a finite number");
    }
    Fail(what, "expected a number");
}

// Only null gives no value. A value of the wrong kind or out of range still fails, as in Int32.
std::optional<int32_t> ApiJson::OptInt32(const Json& v, std::string_view what)
{
    if (v.is_null())
        return std::nullopt;
    return Int32(v, what);
}

std::optional<double> ApiJson::OptDouble(const Json& v, std::string_view what)
{
    if (v.is_null())
        return std::nullopt;
    return Double(v, what);
}

QDateTime ApiJson::DateTime(const Json& v, std::string_view what)
{
    if (!v.is_string())
        Fail(what, "expected a date-time string");
    auto dt = ParseDateTime(v.get_ref<const std::string&>());
    if (!dt)
        Fail(what, "not an ISO 8601 date-time");
    return *dt;
}

std::optional<QDateTime> ApiJson::OptDateTime(const Json& v, std::string_view what)
{
    if (v.is_null())
        return std::nullopt;
    return DateTime(v, what);
}

std::vector<int32_t> ApiJson::Int32Array(const Json& v, std::string_view what)
{
    std::vector<int32_t> out;
    if (v.is_null())
        return out;
    if (!v.is_array())
        Fail(what, "expected an array");
    out.reserve(v.size());
    // One bad element, null included, fails the whole array. The error names the array, not the
    // position.
    for (const auto& e : v)
        out.push_back(Int32(e, what));
    return out;
}

std::optional<double> ApiJson::ParseNumberText(std::string_view s)
{
    bool integral = false;
    if (!IsJsonNumber(s, &integral))
        return std::nullopt;
    double d = 0;
    // std::from_chars ignores the locale, so the decimal point is a dot on every system.
    const auto r = std::from_chars(s.data(), s.data() + s.size(), d);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(d))
        return std::nullopt;
    return d;
}

// Works through fixed positions: the date in 0 to 9, "T" at 10, hours and minutes in 11 to 15,
// then optional seconds, fraction and zone from 16 on. Each length test comes before the reads
// that rely on it.
std::optional<QDateTime> ApiJson::ParseDateTime(std::string_view s)
{
    bool ok = true;
    // yyyy-MM-dd
    if (s.size() < 10 || s[4] != '-' || s[7] != '-')
        return std::nullopt;
    const int year = Digits(s, 0, 4, &ok), month = Digits(s, 5, 2, &ok), day = Digits(s, 8, 2, &ok);
    if (!ok)
        return std::nullopt;
    // QDate knows the calendar, so 2023-02-29 is refused here although all its digits are fine.
    const QDate date(year, month, day);
    if (!date.isValid() || year < 1)
        return std::nullopt;
    if (s.size() == 10)
        return QDateTime(date, QTime(0, 0), Qt::UTC);
    // The length is at least 11 here, so reading position 10 is fine, and the size test guards
    // position 13.
    if (s[10] != 'T' || s.size() < 16 || s[13] != ':')
        return std::nullopt;
    const int hour = Digits(s, 11, 2, &ok), minute = Digits(s, 14, 2, &ok);
    int second = 0, msec = 0;
    std::size_t i = 16;
    if (i < s.size() && s[i] == ':') {
        second = Digits(s, i + 1, 2, &ok);
        i += 3;
        if (ok && i < s.size() && s[i] == '.') {
            ++i;
            const std::size_t start = i;
            // Digits after the third add nothing because the scale has dropped to 0: ".1234" gives
            // 100 + 20 + 3 = 123. The fraction is cut, not rounded, so ".9999" stays 999 and never
            // carries into the seconds.
            int scale = 100;
            while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
                msec += (s[i] - '0') * scale;
                scale /= 10;
                ++i;
            }
            if (i == start)
                return std::nullopt;
        }
    }
    // This must come before s[i] is read below. With "T10:20:5" the seconds fail, yet i has moved
    // 3 on and lies past the end of the text.
    if (!ok || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    const QTime time(hour, minute, second, msec);
    if (i == s.size())
        return QDateTime(date, time, Qt::UTC);
    if (s[i] == 'Z' && i + 1 == s.size())
        return QDateTime(date, time, Qt::UTC);
    // The zone must fill exactly the last six characters, which also keeps the reads at i + 3 and
    // i + 4 inside the text.
    if ((s[i] == '+' || s[i] == '-') && i + 6 == s.size() && s[i + 3] == ':') {
        const int oh = Digits(s, i + 1, 2, &ok), om = Digits(s, i + 4, 2, &ok);
        if (!ok || oh > 14 || om > 59)
            return std::nullopt;
        // The offset is in seconds east of UTC: "+05:30" gives 5 * 3600 + 30 * 60 = 19800, and
        // "-05:30" gives -19800. The clock time stays as written.
        const int offset = (oh * 3600 + om * 60) * (s[i] == '-' ? -1 : 1);
        return QDateTime(date, time, Qt::OffsetFromUTC, offset);
    }
    return std::nullopt;
}

std::string ApiJson::FormatDateTime(const QDateTime& dt)
{
    return dt.toString(Qt::ISODateWithMs).toStdString();
}

} // namespace HDS::Client
