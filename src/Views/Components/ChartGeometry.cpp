/*
 * Maps series values to plot coordinates and turns the resulting points into drawable shapes. For
 * a line, LinePoints gives one point per value, Smooth can refine them into a denser polyline, and
 * Stroke or FillStrip makes triangles from it; columns come straight from BarRects. The functions
 * are static and keep no state, and unusable input gives an empty result or a fallback position.
 */
#include "Views/Components/ChartGeometry.h"

#include <algorithm>
#include <cmath>

namespace HDS::Client::Views::Components {

namespace {

bool DrawsOn(const QRectF& plot) { return plot.width() > 0 && plot.height() > 0; }

double Length(const QPointF& p) { return std::hypot(p.x(), p.y()); }

// The unit normal (to the left of the direction of travel) of a segment.
QPointF Normal(const QPointF& from, const QPointF& to)
{
    // The two points must differ, or the division is by zero; Stroke ensures this by dropping
    // points that nearly coincide.
    const QPointF d = to - from;
    const double len = Length(d);
    return QPointF(-d.y() / len, d.x() / len);
}

QPointF Bezier(const QPointF& p1, const QPointF& c1, const QPointF& c2, const QPointF& p2, double t)
{
    // The weights add up to 1, and t = 0 gives p1 while t = 1 gives p2, so consecutive segments
    // meet exactly.
    const double u = 1 - t;
    return u * u * u * p1 + 3 * u * u * t * c1 + 3 * u * t * t * c2 + t * t * t * p2;
}

} // namespace

bool ChartGeometry::Range::IsValid() const { return std::isfinite(min) && std::isfinite(max) && max > min; }

double ChartGeometry::ValueY(double value, const Range& range, const QRectF& plot)
{
    // This also keeps equal ends, such as 0 and 0, from reaching the division below.
    if (!range.IsValid()) return plot.bottom();
    // An infinity is clamped like any value out of range; only a value that
    // is not a number has no place and counts as the minimum.
    const double t = std::isnan(value) ? 0.0 : std::clamp((value - range.min) / (range.max - range.min), 0.0, 1.0);
    // Screen y grows downwards, so a larger value is subtracted further: 25 in a range of 0 to
    // 100, on a plot 200 high with its bottom at 210, lands at y = 160.
    return plot.bottom() - t * plot.height();
}

double ChartGeometry::SlotX(int slot, int slotCount, const QRectF& plot)
{
    // One slot would make the divisor below zero.
    if (slotCount <= 1) return plot.right();
    return plot.left() + double(slot) * plot.width() / double(slotCount - 1);
}

QList<QPointF> ChartGeometry::LinePoints(const QList<qreal>& values, int slotCount, const Range& range, const QRectF& plot)
{
    QList<QPointF> points;
    if (values.isEmpty() || slotCount < 1 || !range.IsValid() || !DrawsOn(plot)) return points;
    const int count = int(std::min<qsizetype>(values.size(), slotCount));
    // Surplus old values are skipped at the front. With 5 slots, 8 values start at index 3 and
    // fill slots 0 to 4, while 3 values start at index 0 and fill slots 2 to 4.
    const qsizetype first = values.size() - count;
    points.reserve(count);
    for (int j = 0; j < count; ++j)
        points.append(QPointF(SlotX(slotCount - count + j, slotCount, plot), ValueY(values[first + j], range, plot)));
    return points;
}

QList<QRectF> ChartGeometry::BarRects(const QList<qreal>& values, int slotCount, const Range& range, const QRectF& plot,
                                      double barWidth)
{
    QList<QRectF> bars;
    if (values.isEmpty() || slotCount < 1 || !range.IsValid() || !DrawsOn(plot) || !(barWidth > 0)) return bars;
    const double band = plot.width() / double(slotCount);
    // A plot 100 wide with 5 slots has bands of 20; a barWidth of 0.6 makes columns 12 wide, the
    // newest centred at 90 from the plot's left edge.
    const double width = std::min(barWidth, 1.0) * band;
    const double base = ValueY(range.min, range, plot);
    const int count = int(std::min<qsizetype>(values.size(), slotCount));
    const qsizetype first = values.size() - count;
    for (int j = 0; j < count; ++j) {
        const double top = ValueY(values[first + j], range, plot);
        // Values at or below the minimum, and those that are not numbers, end here, so an index in
        // the result need not match one in values.
        if (base - top <= 0) continue;
        const double centre = plot.left() + (double(slotCount - count + j) + 0.5) * band;
        bars.append(QRectF(centre - width / 2, top, width, base - top));
    }
    return bars;
}

QList<QPointF> ChartGeometry::Smooth(const QList<QPointF>& points, double smoothness, double top, double bottom)
{
    if (points.size() < 3 || !(smoothness > 0)) return points;
    const double k = std::min(smoothness, 1.0);
    const qsizetype n = points.size();
    QList<QPointF> curve;
    curve.reserve((n - 1) * StepsPerSegment + 1);
    curve.append(points.first());
    for (qsizetype i = 0; i + 1 < n; ++i) {
        // The end points stand in for their missing neighbours. In the first segment p0 equals p1,
        // so len1 and k1 are 0 and c1 lies on the straight line towards p2.
        const QPointF& p0 = points[std::max<qsizetype>(i - 1, 0)];
        const QPointF& p1 = points[i];
        const QPointF& p2 = points[i + 1];
        const QPointF& p3 = points[std::min(i + 2, n - 1)];
        // Each control point lies on the line through the midpoints of the
        // neighbouring segments, split in the ratio of their lengths, moved
        // so that the split point falls on the segment's end.
        const QPointF mid1 = (p0 + p1) / 2, mid2 = (p1 + p2) / 2, mid3 = (p2 + p3) / 2;
        const double len1 = Length(p1 - p0), len2 = Length(p2 - p1), len3 = Length(p3 - p2);
        // Coincident points can make both lengths zero; the test avoids 0 / 0.
        const double k1 = len1 + len2 > 0 ? len1 / (len1 + len2) : 0;
        const double k2 = len2 + len3 > 0 ? len2 / (len2 + len3) : 0;
        const QPointF split1 = mid1 + (mid2 - mid1) * k1;
        const QPointF split2 = mid2 + (mid3 - mid2) * k2;
        // With k = 0 the control points fall on p1 and p2, which gives a straight segment. For
        // (0,0), (10,10), (20,0) and k = 1, split1 is (10,5) and c1 is (15,10), so the curve
        // passes the peak horizontally.
        const QPointF c1 = split1 + (mid2 - split1) * k + p1 - split1;
        const QPointF c2 = split2 + (mid2 - split2) * k + p2 - split2;
        // Starts at 1 because p1 is already in the curve, as the first point or as the end of the
        // previous segment.
        for (int s = 1; s <= StepsPerSegment; ++s) {
            QPointF p = Bezier(p1, c1, c2, p2, double(s) / StepsPerSegment);
            // A cubic can swing beyond its end points, so y is held to the limits; top must not
            // exceed bottom.
            p.setY(std::clamp(p.y(), top, bottom));
            curve.append(p);
        }
    }
    return curve;
}

ChartGeometry::StrokeMesh ChartGeometry::Stroke(const QList<QPointF>& line, double width)
{
    StrokeMesh mesh;
    if (!(width > 0) || !std::isfinite(width)) return mesh;
    std::vector<QPointF> pts;
    pts.reserve(std::size_t(line.size()));
    for (const QPointF& p : line) {
        if (!std::isfinite(p.x()) || !std::isfinite(p.y())) continue;
        // Measured from the last point kept, not the last one read, so a run of tiny steps cannot
        // leave two kept points too close for Normal.
        if (!pts.empty() && Length(p - pts.back()) < 1e-6) continue;
        pts.push_back(p);
    }
    if (pts.size() < 2) return mesh;
    // Four vertices per point make 64000 at most, within the 65535 a 16-bit index can reach.
    // Points beyond the limit are cut from the end.
    if (pts.size() > std::size_t(MaxStrokePoints)) pts.resize(std::size_t(MaxStrokePoints));

    // A solid core with a one-pixel ramp to nothing on each side: the
    // covered width adds up to the line's width; a line thinner than a
    // pixel is a fainter one-pixel line.
    const double inner = std::max(width / 2 - 0.5, 0.0);
    // Width 3 gives inner 1, outer 2 and peak 1: a core of 2 plus two ramps averaging half a
    // pixel. Width 0.5 gives inner 0 and peak 0.5, again covering 0.5 in total.
    const double outer = inner + 1;
    const float peak = float(std::min(width, 1.0));
    const std::size_t n = pts.size();
    mesh.points.reserve(n * 4);
    mesh.coverage.reserve(n * 4);
    for (std::size_t i = 0; i < n; ++i) {
        QPointF normal;
        double scale = 1;
        if (i == 0) {
            normal = Normal(pts[0], pts[1]);
        } else if (i + 1 == n) {
            normal = Normal(pts[i - 1], pts[i]);
        } else {
            const QPointF before = Normal(pts[i - 1], pts[i]);
            const QPointF after = Normal(pts[i], pts[i + 1]);
            const QPointF sum = before + after;
            const double len = Length(sum);
            // Opposite normals cancel out, and dividing by their length would give no usable
            // direction.
            if (len < 1e-9) {
                normal = before; // the line turns back on itself
            } else {
                normal = sum / len;
                const double cos = QPointF::dotProduct(normal, before);
                // The offset along the averaged normal must grow by 1 / cos to keep both segments
                // at full width: about 1.41 for a right-angle turn. Sharper turns are capped so
                // that the joint does not become a long spike.
                scale = std::min(1 / std::max(cos, 1e-9), MiterLimit);
            }
        }
        const QPointF p = pts[i];
        const QPointF o = normal * (outer * scale), c = normal * (inner * scale);
        // Each point becomes a row of four vertices across the line, in the same order as the
        // coverages below; the index loop relies on this layout.
        mesh.points.insert(mesh.points.end(), {p - o, p - c, p + c, p + o});
        mesh.coverage.insert(mesh.coverage.end(), {0.0f, peak, peak, 0.0f});
    }
    mesh.indices.reserve((n - 1) * 18);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        for (std::uint16_t band = 0; band < 3; ++band) {
            // Joins vertices a and b of this row to c and d of the next with two triangles.
            // Segment 1, band 2 uses 6, 7, 10 and 11.
            const auto a = std::uint16_t(i * 4 + band), b = std::uint16_t(a + 1);
            const auto c = std::uint16_t(a + 4), d = std::uint16_t(b + 4);
            mesh.indices.insert(mesh.indices.end(), {a, b, c, b, d, c});
        }
    }
    return mesh;
}

std::vector<QPointF> ChartGeometry::FillStrip(const QList<QPointF>& line, double baseY)
{
    std::vector<QPointF> strip;
    if (line.size() < 2) return strip;
    strip.reserve(std::size_t(line.size()) * 2);
    for (const QPointF& p : line) {
        // The order alternates between line and base, so each neighbouring pair of points spans a
        // quad of two strip triangles.
        strip.push_back(p);
        strip.push_back(QPointF(p.x(), baseY));
    }
    return strip;
}

QList<qreal> ChartGeometry::Ticks(const Range& range, int count)
{
    QList<qreal> ticks;
    if (!range.IsValid() || count < 2) return ticks;
    // Dividing by count - 1 puts both ends among the ticks: 0 to 100 with count 5 gives 0, 25, 50,
    // 75, 100.
    for (int i = 0; i < count; ++i) ticks.append(range.min + double(i) * (range.max - range.min) / double(count - 1));
    return ticks;
}

} // namespace HDS::Client::Views::Components
