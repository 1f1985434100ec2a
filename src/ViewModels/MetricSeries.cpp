/*
 * Keeps the series in a fixed ring: Push overwrites the oldest slot and moves the head on, so no
 * sample is ever shifted.
 */
#include "ViewModels/MetricSeries.h"

namespace HDS::Client::ViewModels {

void MetricSeries::Push(float value)
{
    m_samples[m_head] = value;
    // After slot 49 the head returns to 0.
    m_head = (m_head + 1) % Length;
}

void MetricSeries::Zero()
{
    m_samples.fill(0.0f);
    m_head = 0;
}

QList<float> MetricSeries::Values() const
{
    QList<float> out;
    out.reserve(qsizetype(Length));
    for (std::size_t i = 0; i < Length; ++i) out.append(At(i));
    return out;
}

} // namespace HDS::Client::ViewModels
