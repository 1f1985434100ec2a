/*
 * Turns amounts and durations into Vietnamese text. The floating-point overloads convert with
 * ClampedCast and hand over to the int64_t ones, so each format is written once. Grouped does the
 * digit grouping for the Balance overloads, Duration serves the long and the short form of a count
 * of seconds, and GetTimeSpan names a span by one unit and drops the rest.
 */
#include "Core/L10N.h"

#include "Core/ClampedCast.h"

#include <stdexcept>

namespace HDS::Client::Utils {

namespace {

// "#,##0" with "," between groups of three digits.
QString Grouped(int64_t amount)
{
    // The magnitude as unsigned, so that the smallest value has one too.
    const bool negative = amount < 0;
    // Negated as unsigned because negating the smallest int64_t would overflow; here it gives
    // 9223372036854775808.
    const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(amount) : static_cast<uint64_t>(amount);
    const QString digits = QString::number(magnitude);
    QString out;
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        // A comma goes in where a multiple of three digits is left: for 1234567, before i = 1 and
        // i = 4.
        if (i > 0 && (n - i) % 3 == 0) out += QLatin1Char(',');
        out += digits[i];
    }
    return negative ? QLatin1Char('-') + out : out;
}

template <bool Short>
QString Duration(int64_t s)
{
    // A negative count also ends here and stays in seconds. Further down, division drops the
    // remainder: 119 gives 1 phút, 3661 gives 1 giờ 1 phút.
    if (s < 60) return QString::number(s) + QStringLiteral(" giây");
    if (s < 3600) return QString::number(s / 60) + (Short ? QStringLiteral("p") : QStringLiteral(" phút"));
    const int64_t h = s / 3600;
    const int64_t m = (s % 3600) / 60;
    const QString hours = QString::number(h) + (Short ? QStringLiteral("g") : QStringLiteral(" giờ"));
    if (m == 0) return hours;
    return hours + QLatin1Char(' ') + QString::number(m) + (Short ? QStringLiteral("p") : QStringLiteral(" phút"));
}

} // namespace

QString L10N::Balance(int64_t amount) { return Grouped(amount).replace(QLatin1Char(','), QLatin1Char('.')); }
QString L10N::Balance(double amount) { return Balance(ClampedCast<int64_t>(amount)); }

QString L10N::Balance(int64_t amount, const QString& unit)
{
    return QString(Grouped(amount) + QLatin1Char(' ') + unit).replace(QLatin1Char(','), QLatin1Char('.'));
}

QString L10N::Balance(double amount, const QString& unit) { return Balance(ClampedCast<int64_t>(amount), unit); }

QString L10N::Seconds(int64_t seconds) { return Duration<false>(seconds); }
QString L10N::Seconds(double seconds) { return Seconds(ClampedCast<int64_t>(seconds)); }
QString L10N::ShortSeconds(int64_t seconds) { return Duration<true>(seconds); }
QString L10N::ShortSeconds(double seconds) { return ShortSeconds(ClampedCast<int64_t>(seconds)); }

QString L10N::GetTimeSpan(Ticks span)
{
    const double ticks = static_cast<double>(span.count());
    const double days = ticks / 864'000'000'000.0;
    const double hours = ticks / 36'000'000'000.0;
    const double minutes = ticks / 600'000'000.0;
    const auto whole = [](double v) { return QString::number(ClampedCast<int64_t>(v)); };
    if (days >= 30) return whole(days / 30) + QStringLiteral(" tháng");
    if (days >= 7) return whole(days / 7) + QStringLiteral(" tuần");
    // Strictly above 1, unlike the two tests before: exactly one day gives "24 giờ" and exactly
    // one hour "60 phút". A negative span passes no test and comes out in minutes.
    if (days > 1) return whole(days) + QStringLiteral(" ngày");
    if (hours > 1) return whole(hours) + QStringLiteral(" giờ");
    return whole(minutes) + QStringLiteral(" phút");
}

QString L10N::GetTimeSpan(int64_t milliseconds)
{
    // Tested before the multiplication, which would overflow: the limit times 10'000 is
    // 9223372036854770000, and one millisecond more no longer fits int64_t.
    if (milliseconds > MaxSpanMilliseconds || milliseconds < -MaxSpanMilliseconds)
        throw std::out_of_range("milliseconds");
    return GetTimeSpan(Ticks(milliseconds * 10'000));
}

} // namespace HDS::Client::Utils
