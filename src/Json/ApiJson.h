#pragma once
// The service API's JSON rules: strict parsing of outside text with depth and
// size limits, and the reading of each kind of member value. Every reader
// throws JsonError on a value that breaks the rules; none of them crashes on
// outside input.

#include "Json/JsonError.h"

#include <QDateTime>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace HDS::Client {

using Json = nlohmann::json;

class ApiJson {
public:
    // Nesting of objects and arrays allowed in a reply; one more level fails.
    static constexpr int MaxDepth = 64;
    // Largest reply text accepted; a bigger one fails before it is parsed.
    static constexpr std::size_t MaxTextBytes = 32u * 1024u * 1024u;

    // Strict JSON (no comments, no trailing commas) within the limits above.
    // A name that occurs twice in one object keeps its later value.
    static Json Parse(std::string_view text);

    // Member values. `what` names the member in the error text.
    static QString Text(const Json& v, std::string_view what);
    static bool Bool(const Json& v, std::string_view what);
    static int32_t Int32(const Json& v, std::string_view what);
    static int64_t Int64(const Json& v, std::string_view what);
    static double Double(const Json& v, std::string_view what);
    static std::optional<int32_t> OptInt32(const Json& v, std::string_view what);
    static std::optional<double> OptDouble(const Json& v, std::string_view what);
    static QDateTime DateTime(const Json& v, std::string_view what);
    static std::optional<QDateTime> OptDateTime(const Json& v, std::string_view what);
    // Null reads as an empty array.
    static std::vector<int32_t> Int32Array(const Json& v, std::string_view what);

    // An ISO 8601 extended date, or date "T" hh:mm[:ss[.fff...]] with an
    // optional "Z" or +hh:mm / -hh:mm. A value without a zone is taken as UTC,
    // as every screen that shows one does. Milliseconds are kept.
    static std::optional<QDateTime> ParseDateTime(std::string_view text);
    // The inverse form, with milliseconds and the value's zone.
    static std::string FormatDateTime(const QDateTime& dt);

    // A string that is wholly one JSON number: the number, else nothing.
    // Non-finite results (an exponent beyond the range) are refused.
    static std::optional<double> ParseNumberText(std::string_view text);

    [[noreturn]] static void Fail(std::string_view what, std::string_view problem);
};

// Lists of models: a null list reads as an empty one. A null element is left
// out, so nobody holding the list meets a missing object.
template <class E>
void FromJson(const Json& j, std::vector<std::shared_ptr<E>>& out);

// A whole reply that may be the literal null: null gives no value.
template <class T>
void FromJson(const Json& j, std::optional<T>& out);

} // namespace HDS::Client

#include <nlohmann/json.hpp>

namespace HDS::Client {

template <class E>
void FromJson(const Json& j, std::vector<std::shared_ptr<E>>& out)
{
    out.clear();
    if (j.is_null())
        return;
    if (!j.is_array())
        ApiJson::Fail("list", "expected an array");
    out.reserve(j.size());
    for (const auto& e : j) {
        std::shared_ptr<E> item;
        FromJson(e, item);
        if (item)
            out.push_back(std::move(item));
    }
}

template <class T>
void FromJson(const Json& j, std::optional<T>& out)
{
    out.reset();
    if (j.is_null())
        return;
    T v{};
    FromJson(j, v);
    out = std::move(v);
}

} // namespace HDS::Client
