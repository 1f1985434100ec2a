/*
 * Stores a series' settings, with each setter passing through assign, which announces any real
 * change by the one shared signal; a listener is not told which property it was.
 */
#include "Views/Components/ChartSeries.h"

namespace HDS::Client::Views::Components {

template <class T> void ChartSeries::assign(T& field, const T& value)
{
    if (field == value) return;
    // Stored before the signal, so that handlers read the new value.
    field = value;
    Q_EMIT changed();
}

void ChartSeries::setKind(Kind kind) { assign(m_kind, kind); }
void ChartSeries::setValues(const QList<qreal>& values) { assign(m_values, values); }
void ChartSeries::setColor(const QColor& color) { assign(m_color, color); }
void ChartSeries::setFillColor(const QColor& color) { assign(m_fillColor, color); }
void ChartSeries::setLineWidth(qreal width) { assign(m_lineWidth, width); }
void ChartSeries::setSmoothness(qreal smoothness) { assign(m_smoothness, smoothness); }
void ChartSeries::setBarWidth(qreal width) { assign(m_barWidth, width); }

} // namespace HDS::Client::Views::Components
