#pragma once
// The one compare-and-store rule of every view-model setter: store the value
// and report true only when it really differs, so the caller raises exactly
// one change notification. Texts compare by content and a null text differs
// from an empty one; NaN equals NaN; objects compare by identity.

#include <QString>

#include <cmath>
#include <memory>
#include <type_traits>
#include <utility>

namespace HDS::Client::Utils {

template <class T>
inline bool SameValue(const T& a, const T& b)
{
    if constexpr (std::is_floating_point_v<T>) return a == b || (std::isnan(a) && std::isnan(b));
    else return a == b;
}

template <>
inline bool SameValue<QString>(const QString& a, const QString& b)
{
    return a.isNull() == b.isNull() && a == b;
}

// shared_ptr and raw pointers compare by identity through operator==.

template <class T, class U>
inline bool SetIfChanged(T& field, U&& value)
{
    if (SameValue<T>(field, static_cast<const T&>(value))) return false;
    field = std::forward<U>(value);
    return true;
}

} // namespace HDS::Client::Utils
