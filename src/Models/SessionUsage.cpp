/*
 * Reads the usage figures from JSON and derives the remaining minutes from the stored seconds.
 */
#include "Models/SessionUsage.h"

#include "Core/ClampedCast.h"
#include "Json/JsonObjectReader.h"

namespace HDS::Client::Models {

SessionUsage::SessionUsage(double totalCost, double useSeconds, std::optional<double> remaining)
    : m_totalCost(totalCost), m_useSeconds(useSeconds), m_remaining(remaining)
{
}

int32_t SessionUsage::RemainingMinutes() const
{
    // An absent value counts as 0 seconds; 120 seconds give 2 minutes. The clamp matters because a
    // double can exceed the int32_t range, where a plain cast is undefined.
    return ClampedCast<int32_t>(m_remaining.value_or(0.0) / 60.0);
}

void FromJson(const Json& j, std::shared_ptr<SessionUsage>& out)
{
    out.reset();
    if (j.is_null())
        return;
    JsonObjectReader o(j, "SessionUsage");
    out = std::make_shared<SessionUsage>(o.Double("totalCost"), o.Double("useSeconds"), o.OptDouble("remaining"));
}

} // namespace HDS::Client::Models
