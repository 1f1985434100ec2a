/*
 * Looks up members of one JSON object and hands each value found to the ApiJson reader of the same
 * name, with a path such as "Account.name" for the error text. Find is the single lookup that
 * Require and the typed readers share. The reader keeps a reference to the object and a view of
 * the type name, so both must outlive it.
 */
#include "Json/JsonObjectReader.h"

namespace HDS::Client {

JsonObjectReader::JsonObjectReader(const Json& v, std::string_view typeName) : m_obj(v), m_type(typeName)
{
    if (!v.is_object())
        ApiJson::Fail(typeName, "expected an object");
}

void JsonObjectReader::Require(std::initializer_list<std::string_view> names) const
{
    std::string missing;
    // A member that is present but null counts as found, so Require checks presence only.
    for (auto n : names) {
        if (Find(n))
            continue;
        if (!missing.empty())
            missing += ", ";
        missing += n;
    }
    if (!missing.empty())
        ApiJson::Fail(m_type, "missing required member(s) " + missing);
}

// The pointer leads into the document itself and is valid only as long as that element is.
const Json* JsonObjectReader::Find(std::string_view name) const
{
    auto it = m_obj.find(name);
    return it == m_obj.end() ? nullptr : &*it;
}

std::string JsonObjectReader::Path(std::string_view name) const
{
    std::string p(m_type);
    p += '.';
    p += name;
    return p;
}

// The empty value stands in for a missing member only. A null member still goes to the ApiJson
// reader, so null fails for Bool but gives an empty text for Text.
#define HDS_MEMBER(Type, Method, Empty)                           \
    Type JsonObjectReader::Method(std::string_view name) const     \
    {                                                              \
        const Json* v = Find(name);                                \
        return v ? ApiJson::Method(*v, Path(name)) : Type(Empty);  \
    }

// The blank third argument makes Type(), a default-constructed value.
HDS_MEMBER(QString, Text, )
HDS_MEMBER(bool, Bool, false)
HDS_MEMBER(int32_t, Int32, 0)
HDS_MEMBER(int64_t, Int64, 0)
HDS_MEMBER(double, Double, 0.0)
HDS_MEMBER(std::optional<int32_t>, OptInt32, std::nullopt)
HDS_MEMBER(std::optional<double>, OptDouble, std::nullopt)
HDS_MEMBER(QDateTime, DateTime, )
HDS_MEMBER(std::optional<QDateTime>, OptDateTime, std::nullopt)
HDS_MEMBER(std::vector<int32_t>, Int32Array, )

#undef HDS_MEMBER

} // namespace HDS::Client
