#pragma once
// Reading members of outside JSON (request bodies, signalling envelopes)
// without undefined behaviour: only checked access, never operator[] on a
// document that may lack the member.

#include <nlohmann/json.hpp>

#include <climits>
#include <cstdint>
#include <optional>
#include <string>

namespace HDS::LocalService {

// The member as text; nothing when the value is not an object, or the member
// is absent or not text.
inline std::optional<std::string> JsonText(const nlohmann::json& object, const char* name)
{
    if (!object.is_object()) return std::nullopt;
    const auto it = object.find(name);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// A whole number that fits 32 bits; nothing for any other value (a
// fraction, text, or a number past the range, which get<int32_t>() would
// silently cut down to another number).
inline std::optional<int32_t> JsonInt32(const nlohmann::json& value)
{
    if (!value.is_number_integer()) return std::nullopt;
    if (value.is_number_unsigned())
        return value.get<uint64_t>() <= uint64_t(INT32_MAX) ? std::optional<int32_t>(static_cast<int32_t>(value.get<uint64_t>()))
                                                           : std::nullopt;
    const int64_t v = value.get<int64_t>();
    return v >= INT32_MIN && v <= INT32_MAX ? std::optional<int32_t>(static_cast<int32_t>(v)) : std::nullopt;
}

// A whole number that fits 64 bits; nothing for any other value (get<int64_t>()
// would cast a fraction down, and a number like 1e300 past the range without
// a defined result).
inline std::optional<int64_t> JsonInt64(const nlohmann::json& value)
{
    if (!value.is_number_integer()) return std::nullopt;
    if (value.is_number_unsigned())
        return value.get<uint64_t>() <= uint64_t(INT64_MAX) ? std::optional<int64_t>(static_cast<int64_t>(value.get<uint64_t>()))
                                                           : std::nullopt;
    return value.get<int64_t>();
}

} // namespace HDS::LocalService
