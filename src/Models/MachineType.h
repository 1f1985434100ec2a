#pragma once
// A rentable machine type: its own members and, from the base, the hardware.

#include "Models/Account.h"
#include "Models/MachineSpec.h"

#include <memory>
#include <vector>

namespace HDS::Client::Models {

class MachineType : public MachineSpec {
public:
    MachineType(QString name, std::vector<int32_t> costs, QString sub, int32_t timeout, Account::Premium premium,
                QString cpu, QString gpu, QString ram, QString os, int32_t cost);

    int32_t id() const { return m_id; }
    void setId(int32_t v) { m_id = v; }
    const QString& name() const { return m_name; }
    const QString& description() const { return m_description; }
    void setDescription(QString v) { m_description = std::move(v); }
    // Prices; a null list in the reply reads as empty, so check before
    // taking the first.
    const std::vector<int32_t>& costs() const { return m_costs; }
    const QString& color() const { return m_color; }
    void setColor(QString v) { m_color = std::move(v); }
    const QString& display() const { return m_display; }
    void setDisplay(QString v) { m_display = std::move(v); }
    const QString& sub() const { return m_sub; }
    // Milliseconds.
    int32_t timeout() const { return m_timeout; }
    Account::Premium premium() const { return m_premium; }

private:
    int32_t m_id = 0;
    const QString m_name;
    QString m_description;
    const std::vector<int32_t> m_costs;
    QString m_color;
    QString m_display;
    const QString m_sub;
    const int32_t m_timeout;
    const Account::Premium m_premium;
};

using MachineTypeList = std::vector<std::shared_ptr<MachineType>>;

void FromJson(const Json& j, std::shared_ptr<MachineType>& out);

} // namespace HDS::Client::Models
