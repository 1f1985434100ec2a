/*
 * Turns the series list into scene-graph nodes whenever Qt asks for a new paint node. Setters,
 * list changes and signals from the series only call update(); the drawing itself is built later
 * in updatePaintNode(). That method picks one of two paths by graphics API: separate geometry
 * nodes per shape, or one image painted with QPainter and shown as a texture. Both take their
 * shapes from ChartGeometry with the same range, slot count and plot rectangle, so a change to one
 * path usually needs its twin in the other.
 */
#include "Views/Components/SeriesChart.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QSGFlatColorMaterial>
#include <QSGGeometryNode>
#include <QSGImageNode>
#include <QSGNode>
#include <QSGRectangleNode>
#include <QSGRendererInterface>
#include <QSGTexture>
#include <QSGVertexColorMaterial>

#include <algorithm>
#include <cmath>

namespace HDS::Client::Views::Components {

namespace {

// The axis line's width, in item units.
constexpr double AxisWidth = 1;

// The node takes ownership of both geometry and material, so deleting it frees all three and
// callers must not share or delete the geometry they pass in.
QSGGeometryNode* FlatNode(QSGGeometry* geometry, const QColor& color)
{
    auto* node = new QSGGeometryNode;
    node->setGeometry(geometry);
    node->setFlag(QSGNode::OwnsGeometry);
    auto* material = new QSGFlatColorMaterial;
    material->setColor(color);
    node->setMaterial(material);
    node->setFlag(QSGNode::OwnsMaterial);
    return node;
}

QSGGeometryNode* BarsNode(const QList<QRectF>& bars, const QColor& color)
{
    // Each bar is two triangles that share a diagonal and repeat its two corners, so 3 bars take
    // 18 vertices. The loop below must write exactly six per bar.
    auto* geometry = new QSGGeometry(QSGGeometry::defaultAttributes_Point2D(), int(bars.size() * 6));
    geometry->setDrawingMode(QSGGeometry::DrawTriangles);
    QSGGeometry::Point2D* v = geometry->vertexDataAsPoint2D();
    for (const QRectF& r : bars) {
        const auto l = float(r.left()), t = float(r.top()), rt = float(r.right()), b = float(r.bottom());
        (v++)->set(l, t);
        (v++)->set(rt, t);
        (v++)->set(l, b);
        (v++)->set(rt, t);
        (v++)->set(rt, b);
        (v++)->set(l, b);
    }
    return FlatNode(geometry, color);
}

QSGGeometryNode* FillNode(const std::vector<QPointF>& strip, const QColor& color)
{
    // The points are copied in the order given, because in a triangle strip each point forms a
    // triangle with the two before it.
    auto* geometry = new QSGGeometry(QSGGeometry::defaultAttributes_Point2D(), int(strip.size()));
    geometry->setDrawingMode(QSGGeometry::DrawTriangleStrip);
    QSGGeometry::Point2D* v = geometry->vertexDataAsPoint2D();
    for (const QPointF& p : strip) (v++)->set(float(p.x()), float(p.y()));
    return FlatNode(geometry, color);
}

QSGGeometryNode* StrokeNode(const ChartGeometry::StrokeMesh& mesh, const QColor& color)
{
    // Indices are 16 bits wide, so a mesh can address no vertex past 65535.
    auto* geometry = new QSGGeometry(QSGGeometry::defaultAttributes_ColoredPoint2D(), int(mesh.points.size()),
                                     int(mesh.indices.size()), QSGGeometry::UnsignedShortType);
    geometry->setDrawingMode(QSGGeometry::DrawTriangles);
    QSGGeometry::ColoredPoint2D* v = geometry->vertexDataAsColoredPoint2D();
    // The vertex colour material takes premultiplied colours.
    const float r = float(color.redF()), g = float(color.greenF()), b = float(color.blueF()), a = float(color.alphaF());
    for (std::size_t i = 0; i < mesh.points.size(); ++i) {
        // Coverage scales the opacity at each vertex, and the renderer blends between vertices,
        // which is how the stroke gets soft edges without multisampling.
        const float alpha = a * mesh.coverage[i];
        // With alpha 0.5 a full channel becomes 127.5, rounded to 128. Passing 1 yields the alpha
        // byte itself, so no colour byte can exceed it.
        auto byte = [alpha](float c) { return uchar(std::lround(c * alpha * 255.0f)); };
        v[i].set(float(mesh.points[i].x()), float(mesh.points[i].y()), byte(r), byte(g), byte(b), byte(1.0f));
    }
    std::copy(mesh.indices.begin(), mesh.indices.end(), geometry->indexDataAsUShort());
    auto* node = new QSGGeometryNode;
    node->setGeometry(geometry);
    node->setFlag(QSGNode::OwnsGeometry);
    node->setMaterial(new QSGVertexColorMaterial);
    node->setFlag(QSGNode::OwnsMaterial);
    return node;
}

// An invalid or fully transparent colour means the shape is left out, and no node is built for it.
bool Shows(const QColor& color) { return color.isValid() && color.alpha() > 0; }

} // namespace

// Without this flag the scene graph would not call updatePaintNode() for the item.
SeriesChart::SeriesChart(QQuickItem* parent) : QQuickItem(parent) { setFlag(ItemHasContents); }

void SeriesChart::setYMin(qreal v)
{
    if (m_range.min == v) return;
    m_range.min = v;
    Q_EMIT rangeChanged();
    update();
}

void SeriesChart::setYMax(qreal v)
{
    if (m_range.max == v) return;
    m_range.max = v;
    Q_EMIT rangeChanged();
    update();
}

void SeriesChart::setSlotCount(int count)
{
    if (m_slotCount == count) return;
    m_slotCount = count;
    Q_EMIT rangeChanged();
    update();
}

void SeriesChart::setTickCount(int count)
{
    if (m_tickCount == count) return;
    m_tickCount = count;
    // No update() here: the tick count feeds only ticks(), and nothing drawn by this item depends
    // on it.
    Q_EMIT rangeChanged();
}

void SeriesChart::setAxisColor(const QColor& color)
{
    if (m_axisColor == color) return;
    m_axisColor = color;
    Q_EMIT axisColorChanged();
    update();
}

QQmlListProperty<ChartSeries> SeriesChart::series()
{
    // The list works directly on m_series, and the chart passed as its object is what the static
    // callbacks cast back to.
    return QQmlListProperty<ChartSeries>(this, &m_series, &SeriesChart::appendSeries, &SeriesChart::seriesCount,
                                         &SeriesChart::seriesAt, &SeriesChart::clearSeries);
}

void SeriesChart::appendSeries(QQmlListProperty<ChartSeries>* list, ChartSeries* series)
{
    auto* chart = static_cast<SeriesChart*>(list->object);
    if (!series) return;
    chart->m_series.append(series);
    connect(series, &ChartSeries::changed, chart, &QQuickItem::update);
    // The chart does not own its series, so a dying one must leave the list before the next draw
    // would read it. At this point the pointer is only compared, not dereferenced. All entries go,
    // as the same series may have been appended twice.
    connect(series, &QObject::destroyed, chart, [chart, series] {
        chart->m_series.removeAll(series);
        chart->update();
    });
    chart->update();
}

qsizetype SeriesChart::seriesCount(QQmlListProperty<ChartSeries>* list)
{
    return static_cast<SeriesChart*>(list->object)->m_series.size();
}

ChartSeries* SeriesChart::seriesAt(QQmlListProperty<ChartSeries>* list, qsizetype index)
{
    // An index out of range gives a null pointer instead of an assertion.
    return static_cast<SeriesChart*>(list->object)->m_series.value(index);
}

void SeriesChart::clearSeries(QQmlListProperty<ChartSeries>* list)
{
    auto* chart = static_cast<SeriesChart*>(list->object);
    // Both connections made on appending are cut, so a series no longer listed cannot trigger
    // redraws. The series objects themselves are not deleted.
    for (ChartSeries* s : std::as_const(chart->m_series)) disconnect(s, nullptr, chart, nullptr);
    chart->m_series.clear();
    chart->update();
}

void SeriesChart::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) update();
}

QSGNode* SeriesChart::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    // The old node belongs to this method once it is passed in, so it must be deleted before null
    // is returned.
    if (width() <= 0 || height() <= 0) {
        delete old;
        return nullptr;
    }
    ++m_draws;
    // The software renderer (and any other without the RHI) draws no custom
    // geometry.
    const bool rhi = QSGRendererInterface::isApiRhiBased(window()->rendererInterface()->graphicsApi());
    // The two builders return different node types and each takes the old node as its own type, so
    // this relies on the window keeping its kind of renderer while the node lives.
    return rhi ? buildSceneNodes(old) : buildPaintedNode(old);
}

QSGNode* SeriesChart::buildSceneNodes(QSGNode* old)
{
    // The root is reused, but its children are built anew on each draw, so there is no matching of
    // old nodes to changed series. A child is detached before it is deleted.
    QSGNode* root = old ? old : new QSGNode;
    while (QSGNode* child = root->firstChild()) {
        root->removeChildNode(child);
        delete child;
    }
    const QRectF plot = boundingRect();
    if (Shows(m_axisColor)) {
        QSGRectangleNode* axis = window()->createRectangleNode();
        axis->setRect(QRectF(plot.left(), plot.top(), AxisWidth, plot.height()));
        axis->setColor(m_axisColor);
        root->appendChildNode(axis);
    }
    for (const ChartSeries* s : std::as_const(m_series)) {
        if (s->kind() == ChartSeries::Bars) {
            const QList<QRectF> bars = ChartGeometry::BarRects(s->values(), m_slotCount, m_range, plot, s->barWidth());
            if (!bars.isEmpty() && Shows(s->color())) root->appendChildNode(BarsNode(bars, s->color()));
            continue;
        }
        const QList<QPointF> curve = ChartGeometry::Smooth(ChartGeometry::LinePoints(s->values(), m_slotCount, m_range, plot),
                                                           s->smoothness(), plot.top(), plot.bottom());
        // Later siblings are drawn on top, so the fill is appended before the stroke to keep the
        // line visible over its own area.
        if (Shows(s->fillColor())) {
            const std::vector<QPointF> strip = ChartGeometry::FillStrip(curve, plot.bottom());
            if (!strip.empty()) root->appendChildNode(FillNode(strip, s->fillColor()));
        }
        if (Shows(s->color())) {
            const ChartGeometry::StrokeMesh mesh = ChartGeometry::Stroke(curve, s->lineWidth());
            if (!mesh.indices.empty()) root->appendChildNode(StrokeNode(mesh, s->color()));
        }
    }
    return root;
}

QSGNode* SeriesChart::buildPaintedNode(QSGNode* old)
{
    auto* node = static_cast<QSGImageNode*>(old);
    if (!node) {
        node = window()->createImageNode();
        // The node then deletes its previous texture when a new one is set, so repeated draws do
        // not pile up textures.
        node->setOwnsTexture(true);
    }
    const qreal ratio = window()->effectiveDevicePixelRatio();
    const QRectF plot = boundingRect();
    // The image is in device pixels: a 200 by 100 item at ratio 1.5 gets 300 by 150. A sliver that
    // rounds to zero still gets one pixel, since an empty image can neither be painted on nor
    // become a texture.
    QImage image((plot.size() * ratio).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    // With the ratio set, the painter below works in item units, and the shapes need no scaling.
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        // The painter lives in its own scope so that it has finished with the image before the
        // texture is made from it.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        if (Shows(m_axisColor)) painter.fillRect(QRectF(plot.left(), plot.top(), AxisWidth, plot.height()), m_axisColor);
        for (const ChartSeries* s : std::as_const(m_series)) {
            if (s->kind() == ChartSeries::Bars) {
                if (!Shows(s->color())) continue;
                for (const QRectF& r : ChartGeometry::BarRects(s->values(), m_slotCount, m_range, plot, s->barWidth()))
                    painter.fillRect(r, s->color());
                continue;
            }
            const QList<QPointF> curve = ChartGeometry::Smooth(
                ChartGeometry::LinePoints(s->values(), m_slotCount, m_range, plot), s->smoothness(), plot.top(), plot.bottom());
            // One point or none spans no line and no area.
            if (curve.size() < 2) continue;
            if (Shows(s->fillColor())) {
                QPolygonF area(curve);
                // The outline runs along the curve, then down at its right end and back along the
                // bottom to its left end; the reverse order would make the sides cross.
                area << QPointF(curve.last().x(), plot.bottom()) << QPointF(curve.first().x(), plot.bottom());
                // The previous line series left its stroke pen set, which would otherwise outline
                // this area.
                painter.setPen(Qt::NoPen);
                painter.setBrush(s->fillColor());
                painter.drawPolygon(area);
            }
            if (Shows(s->color()) && s->lineWidth() > 0) {
                painter.setPen(QPen(s->color(), s->lineWidth(), Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
                painter.setBrush(Qt::NoBrush);
                painter.drawPolyline(QPolygonF(curve));
            }
        }
    }
    node->setTexture(window()->createTextureFromImage(image));
    node->setRect(plot);
    // The source rectangle is counted in texture pixels, unlike the target rectangle in item
    // units, so it uses the image's full device size.
    node->setSourceRect(QRectF(QPointF(0, 0), QSizeF(image.size())));
    return node;
}

} // namespace HDS::Client::Views::Components
