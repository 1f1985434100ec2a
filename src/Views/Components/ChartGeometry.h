#pragma once
// Where a chart's values land on its plot, and the triangles that draw them:
// the scene-graph chart (SeriesChart) and its painted form on the software
// renderer both draw from these, so what is tested here is what is shown.
//
// A chart shows a window of `slotCount` positions along x; a series fills it
// from the right, newest value at the right edge, so a series that grows by
// one value a tick scrolls left. Values outside the y range are drawn at its
// nearest end (an infinity too), and a value that is not a number is drawn
// as the range's minimum, as a missing figure counts nothing.

#include <QList>
#include <QPointF>
#include <QRectF>

#include <cstdint>
#include <vector>

namespace HDS::Client::Views::Components {

class ChartGeometry {
public:
    struct Range {
        double min = 0;
        double max = 0;
        // A range that maps: both ends finite and max above min.
        bool IsValid() const;
    };

    // A band of triangles whose vertices each carry a coverage (0 to 1): a
    // line's anti-aliased stroke.
    struct StrokeMesh {
        std::vector<QPointF> points;
        std::vector<float> coverage;
        std::vector<std::uint16_t> indices; // three per triangle
    };

    // Tessellation of each smoothed segment.
    static constexpr int StepsPerSegment = 8;
    // The widest a miter joint may get, in half line widths.
    static constexpr double MiterLimit = 4;
    // The most points a stroke takes: its indices are 16-bit.
    static constexpr int MaxStrokePoints = 16000;

    // The y coordinate of a value on the plot, clamped to the plot.
    static double ValueY(double value, const Range& range, const QRectF& plot);
    // The x coordinate of a slot's point (slot 0 at the left edge, the last
    // at the right edge; a single slot sits at the right edge).
    static double SlotX(int slot, int slotCount, const QRectF& plot);

    // The newest `slotCount` values as points, one per slot from the right.
    // Empty for an empty series, no slots, an invalid range or an empty plot.
    static QList<QPointF> LinePoints(const QList<qreal>& values, int slotCount, const Range& range, const QRectF& plot);
    // The newest `slotCount` values as columns: slot i is the i-th of
    // `slotCount` equal bands, the column centred in it, `barWidth` of the band wide, from
    // the range's minimum up to the value. Columns of no height are left out.
    static QList<QRectF> BarRects(const QList<qreal>& values, int slotCount, const Range& range, const QRectF& plot,
                                  double barWidth);

    // A smooth curve through the points (each segment a cubic whose control
    // points follow the neighbouring points, `smoothness` 0 straight to 1
    // round), tessellated, its y kept within [top, bottom]. Fewer than three
    // points, or no smoothness, come back as they are.
    static QList<QPointF> Smooth(const QList<QPointF>& points, double smoothness, double top, double bottom);

    // The triangles of a polyline drawn `width` wide with a one-pixel soft
    // edge on each side. Consecutive equal points count once; fewer than two
    // distinct points, or no width, give no triangles.
    static StrokeMesh Stroke(const QList<QPointF>& line, double width);

    // A triangle strip filling between the polyline and the horizontal line
    // at baseY.
    static std::vector<QPointF> FillStrip(const QList<QPointF>& line, double baseY);

    // `count` evenly spaced values from the range's minimum to its maximum
    // (the axis labels); none for an invalid range or a count below two.
    static QList<qreal> Ticks(const Range& range, int count);
};

} // namespace HDS::Client::Views::Components
