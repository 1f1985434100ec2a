/*
 * Reads a promotion from JSON and derives the whole percentage for display from the exact one.
 */
#include "Models/TopupPromotion.h"

#include "Core/ClampedCast.h"
#include "Json/JsonObjectReader.h"

#include <cmath>

namespace HDS::Client::Models {

TopupPromotion::TopupPromotion(int32_t id, QString name, QString description, double percent, QDateTime start_time,
                               QDateTime end_time)
    : m_id(id), m_name(std::move(name)), m_description(std::move(description)), m_percent(percent),
      m_startTime(std::move(start_time)), m_endTime(std::move(end_time))
{
}

int32_t TopupPromotion::WholePercent() const
{
    // The floor comes before the cast so that rounding goes down for negative values too: 12.9
    // gives 12 and -0.5 gives -1. The clamp then covers values beyond int32_t.
    return ClampedCast<int32_t>(std::floor(m_percent));
}

void FromJson(const Json& j, std::shared_ptr<TopupPromotion>& out)
{
    out.reset();
    if (j.is_null())
        return;
    JsonObjectReader o(j, "TopupPromotion");
    o.Require({"id", "name", "description", "percent", "start_time", "end_time"});
    // Name and description share a type, as do start and end, so the order here must follow the
    // constructor.
    out = std::make_shared<TopupPromotion>(o.Int32("id"), o.Text("name"), o.Text("description"), o.Double("percent"),
                                           o.DateTime("start_time"), o.DateTime("end_time"));
}

} // namespace HDS::Client::Models
