#pragma once
// Reads the members of one JSON object of a known type by the API's binding
// rules: names match case-sensitively, unknown members are ignored, a missing
// member takes the empty value of its kind, and a missing required member
// fails the read naming every member that is missing.

#include "Json/ApiJson.h"

#include <initializer_list>

namespace HDS::Client {

class JsonObjectReader {
public:
    // `v` must be an object; anything else fails the read.
    JsonObjectReader(const Json& v, std::string_view typeName);

    void Require(std::initializer_list<std::string_view> names) const;
    // The member's value, or nullptr when the object lacks it.
    const Json* Find(std::string_view name) const;

    QString Text(std::string_view name) const;
    bool Bool(std::string_view name) const;
    int32_t Int32(std::string_view name) const;
    int64_t Int64(std::string_view name) const;
    double Double(std::string_view name) const;
    std::optional<int32_t> OptInt32(std::string_view name) const;
    std::optional<double> OptDouble(std::string_view name) const;
    QDateTime DateTime(std::string_view name) const;
    std::optional<QDateTime> OptDateTime(std::string_view name) const;
    std::vector<int32_t> Int32Array(std::string_view name) const;

    // A nested object or list read through its own FromJson; a missing
    // member leaves the empty value.
    template <class H>
    H Get(std::string_view name) const
    {
        H out{};
        if (const Json* v = Find(name))
            FromJson(*v, out);
        return out;
    }

    std::string Path(std::string_view name) const;

private:
    const Json& m_obj;
    std::string_view m_type;
};

} // namespace HDS::Client
