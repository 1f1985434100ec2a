/*
 * Reads the connection data of a session: the two identifiers go in at construction, the address
 * fields through setters.
 */
#include "Models/SessionConnection.h"

#include "Json/JsonObjectReader.h"

namespace HDS::Client::Models {

SessionConnection::SessionConnection(QString peer, QString session) : m_peer(std::move(peer)), m_session(std::move(session))
{
}

void FromJson(const Json& j, std::shared_ptr<SessionConnection>& out)
{
    out.reset();
    if (j.is_null())
        return;
    JsonObjectReader o(j, "SessionConnection");
    // Only the identifiers are required; the address fields may be absent from the object.
    o.Require({"peer", "session"});
    auto c = std::make_shared<SessionConnection>(o.Text("peer"), o.Text("session"));
    c->setPublicIP(o.Text("publicIP"));
    c->setTunnelPort(o.OptInt32("tunnelPort"));
    c->setGateway(o.Text("gateway"));
    out = std::move(c);
}

} // namespace HDS::Client::Models
