#pragma once
// A rolling series of the last 50 samples of one live figure, oldest first.
// A fresh series holds 50 zeros; each push drops the oldest sample, so the
// length never changes and no memory is allocated while a stream runs.

#include <QList>

#include <array>
#include <cstddef>

namespace HDS::Client::ViewModels {

class MetricSeries {
public:
    static constexpr std::size_t Length = 50;

    // Drops the oldest sample and appends the value.
    void Push(float value);
    // Back to 50 zeros, in place: whoever holds this series sees the reset.
    void Zero();
    // Sample i, 0 the oldest.
    float At(std::size_t i) const { return m_samples[(m_head + i) % Length]; }
    float Newest() const { return At(Length - 1); }
    std::size_t size() const { return Length; }
    // A copy, oldest first.
    QList<float> Values() const;

private:
    std::array<float, Length> m_samples{};
    // Position of the oldest sample.
    std::size_t m_head = 0;
};

} // namespace HDS::Client::ViewModels
