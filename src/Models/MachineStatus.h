#pragma once
// State of a rented machine as the service reports it. Values outside the
// named ones are kept as they came; screens treat them as "initialising".

#include "Json/ApiJson.h"
#include "Json/JsonWriter.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace HDS::Client::Models {

enum class MachineStatus : int32_t {
    OFFLINE = 0,
    WAITING = 1,
    BOOTING = 2,
    LOADING = 3,
    ONLINE = 4,
};

// The wire name of a named value ("offline" ... "online"), empty for others.
std::string_view MachineStatusName(MachineStatus s);
// Exact match first, then ignoring ASCII case.
std::optional<MachineStatus> MachineStatusFromName(std::string_view name);

// The context's own form: the integer value only.
void FromJson(const Json& j, MachineStatus& out);
void ToJson(JsonWriter& w, MachineStatus s);

// The form of Session.status: a name or an integer; an unknown name fails.
MachineStatus ReadSessionStatus(const Json& j, std::string_view what);
// Writes the name, or the integer for a value that has none.
void WriteSessionStatus(JsonWriter& w, MachineStatus s);

} // namespace HDS::Client::Models
