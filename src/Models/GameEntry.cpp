#include "Models/GameEntry.h"

#include "Json/JsonObjectReader.h"

namespace HDS::Client::Models {

GameEntry::GameEntry(int32_t id, QString name, QString platform, QString viethoa)
    : m_id(id), m_name(std::move(name)), m_platform(std::move(platform)), m_viethoa(std::move(viethoa))
{
}

void FromJson(const Json& j, std::shared_ptr<GameEntry>& out)
{
    out.reset();
    if (j.is_null())
        return;
    JsonObjectReader o(j, "GameEntry");
    o.Require({"id", "name"});
    // "HasPlatform" and "HasVietHoat" in a reply are ignored: both are computed.
    out = std::make_shared<GameEntry>(o.Int32("id"), o.Text("name"), o.Text("platform"), o.Text("viethoa"));
}

} // namespace HDS::Client::Models
