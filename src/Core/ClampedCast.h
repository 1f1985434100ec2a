#pragma once
// Turning an outside floating-point figure into an integer: the value is
// truncated toward zero and clamped to the target's range, and NaN gives 0,
// so no figure from the service can make the conversion undefined.

#include <cmath>
#include <limits>
#include <type_traits>

namespace HDS::Client {

template <class I>
constexpr I ClampedCast(double v)
{
    static_assert(std::is_integral_v<I>);
    if (std::isnan(v))
        return 0;
    constexpr double lo = static_cast<double>(std::numeric_limits<I>::min());
    // The largest integer of a 64-bit type is not a double; the next power
    // of two is, and everything at or above it clamps.
    constexpr double hiExclusive = static_cast<double>(std::numeric_limits<I>::max() / 2 + 1) * 2.0;
    if (v <= lo)
        return std::numeric_limits<I>::min();
    if (v >= hiExclusive)
        return std::numeric_limits<I>::max();
    return static_cast<I>(v);
}

} // namespace HDS::Client
