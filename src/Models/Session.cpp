/*
 * Assembles a Session from JSON, including its nested machine type, connection and usage objects.
 * Those three go through the constructor because their members are constant, and the state fields
 * follow through setters. The finished session reaches the caller only at the end.
 */
#include "Models/Session.h"

#include "Json/JsonObjectReader.h"

namespace HDS::Client::Models {

Session::Session(int32_t id, QString name, std::shared_ptr<MachineType> type, std::shared_ptr<SessionConnection> connection,
                 std::shared_ptr<SessionUsage> usage)
    : m_id(id), m_name(std::move(name)), m_type(std::move(type)), m_connection(std::move(connection)), m_usage(std::move(usage))
{
}

void FromJson(const Json& j, std::shared_ptr<Session>& out)
{
    out.reset();
    if (j.is_null())
        return;
    JsonObjectReader o(j, "Session");
    // The connection is left out here because a session may come without one; its pointer is then
    // null.
    o.Require({"id", "name", "type", "usage"});
    auto s = std::make_shared<Session>(o.Int32("id"), o.Text("name"), o.Get<std::shared_ptr<MachineType>>("type"),
                                       o.Get<std::shared_ptr<SessionConnection>>("connection"),
                                       o.Get<std::shared_ptr<SessionUsage>>("usage"));
    s->setClosed(o.Bool("closed"));
    s->setClosedAt(o.OptDateTime("closedAt"));
    s->setClosedReason(o.Text("closedReason"));
    s->setInsufBalance(o.Bool("insufBalance"));
    s->setStayAwake(o.Bool("stayAwake"));
    s->setConnectable(o.Bool("connectable"));
    // Without a status the session keeps its initial OFFLINE. Otherwise a name or an integer will
    // do: "online" and 4 both give ONLINE. The path tells ReadSessionStatus what to name in a
    // failure.
    if (const Json* status = o.Find("status"))
        s->setStatus(ReadSessionStatus(*status, o.Path("status")));
    s->setConnected(o.Bool("connected"));
    s->setElapsed(o.Int64("elapsed"));
    s->setExpiresIn(o.Int64("expiresIn"));
    s->setUpdatedAt(o.Int64("updatedAt"));
    s->setCancelAfter(o.OptInt32("cancelAfter"));
    // Until this line the caller's pointer is null, so a throwing read exposes no partly filled
    // session.
    out = std::move(s);
}

} // namespace HDS::Client::Models
