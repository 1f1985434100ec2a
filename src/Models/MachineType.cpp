/*
 * Reads a machine type in two steps. The constructor takes the members that stay fixed, among them
 * the hardware it passes on to the MachineSpec base; setters then fill in the rest. The caller's
 * pointer is set only after the last of them.
 */
#include "Models/MachineType.h"

#include "Json/JsonObjectReader.h"

namespace HDS::Client::Models {

MachineType::MachineType(QString name, std::vector<int32_t> costs, QString sub, int32_t timeout, Account::Premium premium,
                         QString cpu, QString gpu, QString ram, QString os, int32_t cost)
    : MachineSpec(std::move(cpu), std::move(gpu), std::move(ram), std::move(os), cost), m_name(std::move(name)),
      m_costs(std::move(costs)), m_sub(std::move(sub)), m_timeout(timeout), m_premium(premium)
{
}

void FromJson(const Json& j, std::shared_ptr<MachineType>& out)
{
    out.reset();
    if (j.is_null())
        return;
    JsonObjectReader o(j, "MachineType");
    o.Require({"name", "costs", "cpu", "gpu", "ram", "cost"});
    // Premium is not a required name: when Find gives nothing, the type counts as Premium::None.
    const Json* premium = o.Find("premium");
    auto t = std::make_shared<MachineType>(o.Text("name"), o.Int32Array("costs"), o.Text("sub"), o.Int32("timeout"),
                                           premium ? ReadPremium(*premium, o.Path("premium")) : Account::Premium::None,
                                           o.Text("cpu"), o.Text("gpu"), o.Text("ram"), o.Text("os"), o.Int32("cost"));
    t->setId(o.Int32("id"));
    t->setDescription(o.Text("description"));
    t->setColor(o.Text("color"));
    t->setDisplay(o.Text("display"));
    t->setResmax(o.Int32("resmax"));
    // Handed over last, so if a read for one of the setters throws, the caller has null and not a
    // half-filled type.
    out = std::move(t);
}

} // namespace HDS::Client::Models
