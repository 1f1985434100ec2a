#pragma once
// A chart of a few series over a common y range, drawn with scene-graph
// geometry: columns, smoothed lines with the area under them, and the y axis
// line. The axis labels are the view's own texts, placed from `ticks`. On the
// software renderer, which draws no custom geometry, the same shapes are
// painted into one picture instead.

#include "Views/Components/ChartGeometry.h"
#include "Views/Components/ChartSeries.h"

#include <QColor>
#include <QList>
#include <QQmlListProperty>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QSGNode;

namespace HDS::Client::Views::Components {

class SeriesChart : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal yMin READ yMin WRITE setYMin NOTIFY rangeChanged)
    Q_PROPERTY(qreal yMax READ yMax WRITE setYMax NOTIFY rangeChanged)
    // How many values fit along x; a longer series shows its newest ones.
    Q_PROPERTY(int slotCount READ slotCount WRITE setSlotCount NOTIFY rangeChanged)
    Q_PROPERTY(int tickCount READ tickCount WRITE setTickCount NOTIFY rangeChanged)
    // The values to label on the y axis, from the minimum up.
    Q_PROPERTY(QList<qreal> ticks READ ticks NOTIFY rangeChanged)
    // The y axis line along the left edge; transparent for none.
    Q_PROPERTY(QColor axisColor READ axisColor WRITE setAxisColor NOTIFY axisColorChanged)
    // Drawn in order, the last in front. Not the default property: the
    // axis labels and anything else placed on the chart are its children.
    Q_PROPERTY(QQmlListProperty<HDS::Client::Views::Components::ChartSeries> series READ series)
public:
    explicit SeriesChart(QQuickItem* parent = nullptr);

    qreal yMin() const { return m_range.min; }
    void setYMin(qreal v);
    qreal yMax() const { return m_range.max; }
    void setYMax(qreal v);
    int slotCount() const { return m_slotCount; }
    void setSlotCount(int count);
    int tickCount() const { return m_tickCount; }
    void setTickCount(int count);
    QList<qreal> ticks() const { return ChartGeometry::Ticks(m_range, m_tickCount); }
    QColor axisColor() const { return m_axisColor; }
    void setAxisColor(const QColor& color);
    QQmlListProperty<ChartSeries> series();
    const QList<ChartSeries*>& seriesList() const { return m_series; }

    // How many times the chart has built its drawing (tests wait on it).
    int drawsForTesting() const { return m_draws; }

Q_SIGNALS:
    void rangeChanged();
    void axisColorChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    static void appendSeries(QQmlListProperty<ChartSeries>* list, ChartSeries* series);
    static qsizetype seriesCount(QQmlListProperty<ChartSeries>* list);
    static ChartSeries* seriesAt(QQmlListProperty<ChartSeries>* list, qsizetype index);
    static void clearSeries(QQmlListProperty<ChartSeries>* list);

    QSGNode* buildSceneNodes(QSGNode* old);
    QSGNode* buildPaintedNode(QSGNode* old);

    ChartGeometry::Range m_range{0, 10};
    int m_slotCount = 50;
    int m_tickCount = 5;
    QColor m_axisColor = Qt::transparent;
    QList<ChartSeries*> m_series;
    int m_draws = 0;
};

} // namespace HDS::Client::Views::Components
