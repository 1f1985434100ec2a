/*
 * Stores the hardware texts and the cost, and joins three of the texts into one line.
 */
#include "Models/MachineSpec.h"

namespace HDS::Client::Models {

MachineSpec::MachineSpec(QString cpu, QString gpu, QString ram, QString os, int32_t cost)
    : m_cpu(std::move(cpu)), m_gpu(std::move(gpu)), m_ram(std::move(ram)), m_os(std::move(os)), m_cost(cost)
{
}

QString MachineSpec::SpecLine() const
{
    // A single arg call fills all three places in one pass, so a "%2" inside the cpu text is not
    // replaced.
    return QStringLiteral("%1 | %2 | %3").arg(m_cpu, m_gpu, m_ram);
}

} // namespace HDS::Client::Models
