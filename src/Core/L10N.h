#pragma once
// Money and durations as Vietnamese text. Stateless; any thread. Numbers use
// "," as the group separator before it is replaced by ".".

#include <QString>

#include <chrono>
#include <cstdint>
#include <ratio>

namespace HDS::Client::Utils {

class L10N {
public:
    // 1234567 gives 1.234.567; a floating-point amount is truncated toward zero.
    static QString Balance(int64_t amount);
    static QString Balance(double amount);
    // The amount, a blank and the unit; every "," of the whole text becomes ".".
    static QString Balance(int64_t amount, const QString& unit);
    static QString Balance(double amount, const QString& unit);
    // "45 giây", "2 phút", "1 giờ", "1 giờ 1 phút".
    static QString Seconds(int64_t seconds);
    static QString Seconds(double seconds);
    // "45 giây", "2p", "1g", "1g 1p".
    static QString ShortSeconds(int64_t seconds);
    static QString ShortSeconds(double seconds);

    // A span in 100-nanosecond units.
    using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10'000'000>>;
    static constexpr int64_t MaxSpanMilliseconds = 922'337'203'685'477;
    // "1 tháng", "4 tuần", "6 ngày", "1 giờ", "59 phút": months of 30 days,
    // then weeks, days above 1, hours above 1, else minutes.
    static QString GetTimeSpan(Ticks span);
    // The same for a count of milliseconds; a count beyond what a span holds
    // throws std::out_of_range.
    static QString GetTimeSpan(int64_t milliseconds);
};

} // namespace HDS::Client::Utils
