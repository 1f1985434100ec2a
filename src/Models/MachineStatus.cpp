/*
 * Converts MachineStatus between its integer, its wire name and JSON. Both name lookups use one
 * table indexed by the enum value. FromJson and ToJson deal in integers only, while the session
 * pair prefers names and falls back to the integer for a value that has none.
 */
#include "Models/MachineStatus.h"

#include "Json/JsonWriter.h"

#include <array>

namespace HDS::Client::Models {

namespace {
// The position is the enum value, so the order must follow MachineStatus: index 2 is "booting", as
// BOOTING is 2.
constexpr std::array<std::string_view, 5> Names = {"offline", "waiting", "booting", "loading", "online"};

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}
} // namespace

std::string_view MachineStatusName(MachineStatus s)
{
    const auto v = static_cast<int32_t>(s);
    // Unnamed values do reach this point, so the range is checked before indexing: 3 gives
    // "loading", while 5 and -1 give an empty view.
    return v >= 0 && v < int32_t(Names.size()) ? Names[std::size_t(v)] : std::string_view();
}

std::optional<MachineStatus> MachineStatusFromName(std::string_view name)
{
    for (std::size_t i = 0; i < Names.size(); ++i)
        if (Names[i] == name)
            return MachineStatus(int32_t(i));
    // Reached only without an exact match: "Online" fails the first loop and gives ONLINE here.
    for (std::size_t i = 0; i < Names.size(); ++i)
        if (EqualsIgnoringAsciiCase(Names[i], name))
            return MachineStatus(int32_t(i));
    return std::nullopt;
}

void FromJson(const Json& j, MachineStatus& out)
{
    if (!j.is_number())
        ApiJson::Fail("MachineStatus", "expected a number");
    // The integer is not checked against the named values, so 7 becomes MachineStatus(7).
    out = MachineStatus(ApiJson::Int32(j, "MachineStatus"));
}

void ToJson(JsonWriter& w, MachineStatus s)
{
    w.Int(static_cast<int32_t>(s));
}

MachineStatus ReadSessionStatus(const Json& j, std::string_view what)
{
    if (j.is_string()) {
        if (auto s = MachineStatusFromName(j.get_ref<const std::string&>()))
            return *s;
        ApiJson::Fail(what, "unknown status name");
    }
    if (!j.is_number())
        ApiJson::Fail(what, "expected a status name or number");
    return MachineStatus(ApiJson::Int32(j, what));
}

void WriteSessionStatus(JsonWriter& w, MachineStatus s)
{
    const auto name = MachineStatusName(s);
    // 2 is written as "booting" but 7 as the number 7, a form ReadSessionStatus also accepts.
    if (name.empty())
        w.Int(static_cast<int32_t>(s));
    else
        w.Text(QString::fromLatin1(name.data(), qsizetype(name.size())));
}

} // namespace HDS::Client::Models
