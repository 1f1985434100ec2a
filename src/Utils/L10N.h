#pragma once
// Money and durations as Vietnamese text. Stateless; any thread. Numbers use
// "," as the group separator before it is replaced by ".".

#include <QString>

#include <cstdint>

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
};

} // namespace HDS::Client::Utils
