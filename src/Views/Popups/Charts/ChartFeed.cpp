// The statistics charts' library (see Views/Popups/ChartsModule.h).

#include "Views/Popups/ChartsModule.h"

#include <QBarSet>
#include <QXYSeries>

#include <type_traits>

using namespace HDS::Client::Views::Popups;

// C linkage exports the name unmangled, so it must stay spelled exactly as ReplacePointsName; the
// static_assert below compares types and would not notice a renamed function.
extern "C" Q_DECL_EXPORT void hds_charts_replace_points(QObject* series, const QList<QPointF>& points)
{
    if (auto* xy = qobject_cast<QXYSeries*>(series)) xy->replace(points);
}

extern "C" Q_DECL_EXPORT void hds_charts_replace_values(QObject* set, const QList<qreal>& values)
{
    auto* bars = qobject_cast<QBarSet*>(set);
    if (!bars) return;
    // QBarSet's append adds behind the values already there, so the old ones are removed first.
    if (bars->count() > 0) bars->remove(0, bars->count());
    bars->append(values);
}

// The exported functions have the types the program looks up.
static_assert(std::is_same_v<decltype(&hds_charts_replace_points), ChartsModule::ReplacePointsFunction>);
static_assert(std::is_same_v<decltype(&hds_charts_replace_values), ChartsModule::ReplaceValuesFunction>);
