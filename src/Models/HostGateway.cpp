/*
 * Builds a HostGateway from a JSON object and hands it back in a shared pointer, which stays null
 * when the JSON is null.
 */
#include "Models/HostGateway.h"

#include "Json/JsonObjectReader.h"

namespace HDS::Client::Models {

HostGateway::HostGateway(int32_t id, QString name, QString gateway, QString isp)
    : m_id(id), m_name(std::move(name)), m_gateway(std::move(gateway)), m_isp(std::move(isp))
{
}

void FromJson(const Json& j, std::shared_ptr<HostGateway>& out)
{
    // Cleared first, so a read that throws leaves null instead of the previous gateway.
    out.reset();
    if (j.is_null())
        return;
    JsonObjectReader o(j, "HostGateway");
    o.Require({"name", "gateway", "isp"});
    out = std::make_shared<HostGateway>(o.Int32("id"), o.Text("name"), o.Text("gateway"), o.Text("isp"));
}

} // namespace HDS::Client::Models
