#pragma once
// The service's hardware description of a machine type (not the description
// of the machine this program runs on). It is read only as part of a
// MachineType.

#include <QString>

#include <cstdint>

namespace HDS::Client::Models {

class MachineSpec {
public:
    MachineSpec(QString cpu, QString gpu, QString ram, QString os, int32_t cost);
    MachineSpec(const MachineSpec&) = delete;
    MachineSpec& operator=(const MachineSpec&) = delete;
    virtual ~MachineSpec() = default;

    const QString& cpu() const { return m_cpu; }
    const QString& gpu() const { return m_gpu; }
    const QString& ram() const { return m_ram; }
    const QString& os() const { return m_os; }
    // Price per hour in đồng.
    int32_t cost() const { return m_cost; }
    int32_t resmax() const { return m_resmax; }
    void setResmax(int32_t v) { m_resmax = v; }

    // "cpu | gpu | ram", as the session screen shows the hardware.
    QString SpecLine() const;

private:
    const QString m_cpu;
    const QString m_gpu;
    const QString m_ram;
    const QString m_os;
    const int32_t m_cost;
    int32_t m_resmax = 0;
};

} // namespace HDS::Client::Models
