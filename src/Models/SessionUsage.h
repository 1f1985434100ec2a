#pragma once
// Usage figures of a session so far. Immutable once read.

#include "Json/ApiJson.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace HDS::Client::Models {

class SessionUsage {
public:
    SessionUsage(double totalCost, double useSeconds, std::optional<double> remaining);
    SessionUsage(const SessionUsage&) = delete;
    SessionUsage& operator=(const SessionUsage&) = delete;

    double totalCost() const { return m_totalCost; }
    double useSeconds() const { return m_useSeconds; }
    // Seconds of rental time left; readers take 0 when absent.
    const std::optional<double>& remaining() const { return m_remaining; }

    // The remaining time in whole minutes (0 when absent), clamped to int.
    int32_t RemainingMinutes() const;

private:
    const double m_totalCost;
    const double m_useSeconds;
    const std::optional<double> m_remaining;
};

void FromJson(const Json& j, std::shared_ptr<SessionUsage>& out);

} // namespace HDS::Client::Models
