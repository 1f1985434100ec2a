// Where a chart's values land on its plot and the triangles that draw them:
// the window of slots filled from the right, ranges, empty and bad input.

#include "Views/Components/ChartGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using HDS::Client::Views::Components::ChartGeometry;
using Range = ChartGeometry::Range;

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// Gives failure messages the whole list, so a shifted or missing point can be seen in context.
std::string Text(const QList<QPointF>& points)
{
    std::string s;
    for (const QPointF& p : points) s += "(" + std::to_string(p.x()) + "," + std::to_string(p.y()) + ")";
    return s;
}

// Compares in order with a small tolerance for rounding. The size ASSERT leaves only this
// function, not the calling test, but it keeps the loop from reading past the end of the shorter
// list.
void ExpectPoints(const QList<QPointF>& got, const QList<QPointF>& want)
{
    ASSERT_EQ(got.size(), want.size()) << Text(got);
    for (qsizetype i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].x(), want[i].x(), 1e-9) << i << " " << Text(got);
        EXPECT_NEAR(got[i].y(), want[i].y(), 1e-9) << i << " " << Text(got);
    }
}

} // namespace

TEST(ChartGeometry, LinePointsFillTheWindowFromTheRight)
{
    // Five slots 10 apart on a plot 40 wide and 100 high, 20 from the top.
    const QRectF plot(0, 20, 40, 100);
    // The points are the complete expected result, oldest value first; an empty list means nothing
    // may be drawn.
    struct Case {
        const char* name;
        QList<qreal> values;
        int slotCount;
        Range range;
        QRectF plot;
        QList<QPointF> points;
    };
    // Points sit on slot edges, so five slots leave four gaps of 40 / 4 = 10, and three values
    // take x = 20, 30 and 40. The range runs from the plot's bottom to its top: 5 in 0..10 lands
    // at 120 - 0.5 * 100 = 70. Values outside the range are clamped, and NaN is drawn at the
    // minimum, so a bad value keeps its slot. With one slot there is no gap to compute, and the
    // newest value goes to the right edge.
    const Case cases[] = {
        {"empty series", {}, 5, {0, 10}, plot, {}},
        {"fewer values than slots", {0, 5, 10}, 5, {0, 10}, plot, {{20, 120}, {30, 70}, {40, 20}}},
        {"a full window", {2, 4, 6, 8, 10}, 5, {0, 10}, plot, {{0, 100}, {10, 80}, {20, 60}, {30, 40}, {40, 20}}},
        {"more values than slots: the newest", {1, 2, 3, 4, 5, 6, 7}, 5, {0, 10}, plot,
         {{0, 90}, {10, 80}, {20, 70}, {30, 60}, {40, 50}}},
        {"out of range, infinities and no number", {-5, 15, NaN, Inf, -Inf}, 5, {0, 10}, plot,
         {{0, 120}, {10, 20}, {20, 120}, {30, 20}, {40, 120}}},
        {"a range below zero", {-10, 0, 10}, 3, {-10, 10}, plot, {{0, 120}, {20, 70}, {40, 20}}},
        {"one slot: the newest at the right edge", {3, 7}, 1, {0, 10}, plot, {{40, 50}}},
        {"no slots", {1, 2}, 0, {0, 10}, plot, {}},
        {"an empty range", {1, 2}, 5, {10, 10}, plot, {}},
        {"a reversed range", {1, 2}, 5, {10, 0}, plot, {}},
        {"a range that is not a number", {1, 2}, 5, {0, NaN}, plot, {}},
        {"an infinite range", {1, 2}, 5, {0, Inf}, plot, {}},
        {"a plot of no width", {1, 2}, 5, {0, 10}, QRectF(0, 0, 0, 100), {}},
        {"a plot of no height", {1, 2}, 5, {0, 10}, QRectF(0, 0, 40, 0), {}},
    };
    for (const Case& c : cases) {
        // Names the row in failures raised inside ExpectPoints, which does not know the case.
        SCOPED_TRACE(c.name);
        ExpectPoints(ChartGeometry::LinePoints(c.values, c.slotCount, c.range, c.plot), c.points);
    }
}

TEST(ChartGeometry, ColumnsSitCentredInTheirSlotsFromTheMinimumUp)
{
    // Five slots of 10 on a plot 50 wide and 100 high.
    const QRectF plot(0, 0, 50, 100);
    struct Case {
        const char* name;
        QList<qreal> values;
        Range range;
        // A share of the slot's width, not a length in pixels; above 1 it is capped at the whole
        // slot.
        double barWidth;
        QList<QRectF> bars;
    };
    // Columns fill slots instead of sitting on their edges, so the width is divided by five, not
    // four. The last slot runs from 40 to 50; a bar of 0.6 * 10 = 6 leaves 2 on each side and
    // starts at 42. With the range 5..10, 7.5 is halfway up and gives a height of 50. Unlike a
    // line point, a value at or below the minimum, or NaN, yields no rectangle, so there can be
    // fewer bars than values.
    const Case cases[] = {
        {"one value, in the last slot", {5}, {0, 10}, 0.6, {QRectF(42, 50, 6, 50)}},
        {"nothing, below the minimum, no number", {0, -3, NaN}, {0, 10}, 0.6, {}},
        {"above the maximum: full height", {20}, {0, 10}, 0.6, {QRectF(42, 0, 6, 100)}},
        {"wider than a slot: the slot", {5}, {0, 10}, 2, {QRectF(40, 50, 10, 50)}},
        {"no width", {5}, {0, 10}, 0, {}},
        {"width not a number", {5}, {0, 10}, NaN, {}},
        {"a range from 5: the column starts there", {7.5}, {5, 10}, 0.6, {QRectF(42, 50, 6, 50)}},
        {"more values than slots: the newest", {9, 9, 1, 2, 3, 4, 5}, {0, 10}, 0.6,
         {QRectF(2, 90, 6, 10), QRectF(12, 80, 6, 20), QRectF(22, 70, 6, 30), QRectF(32, 60, 6, 40),
          QRectF(42, 50, 6, 50)}},
        {"an invalid range", {5}, {0, 0}, 0.6, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<QRectF> bars = ChartGeometry::BarRects(c.values, 5, c.range, plot, c.barWidth);
        ASSERT_EQ(bars.size(), c.bars.size());
        for (qsizetype i = 0; i < bars.size(); ++i) {
            EXPECT_NEAR(bars[i].left(), c.bars[i].left(), 1e-9) << i;
            EXPECT_NEAR(bars[i].top(), c.bars[i].top(), 1e-9) << i;
            EXPECT_NEAR(bars[i].width(), c.bars[i].width(), 1e-9) << i;
            EXPECT_NEAR(bars[i].height(), c.bars[i].height(), 1e-9) << i;
        }
    }
    // The table above always passes five slots, so a count of zero is checked here.
    EXPECT_TRUE(ChartGeometry::BarRects({5}, 0, {0, 10}, plot, 0.6).isEmpty());
}

TEST(ChartGeometry, TheSmoothCurvePassesThroughEveryPointAndStaysOnThePlot)
{
    const int steps = ChartGeometry::StepsPerSegment;
    struct Case {
        const char* name;
        QList<QPointF> points;
    };
    const Case cases[] = {
        {"a straight line", {{0, 0}, {10, 10}, {20, 20}, {30, 30}}},
        {"a peak to the top", {{0, 100}, {10, 0}, {20, 100}}},
        {"a dip to the bottom and back", {{0, 50}, {10, 50}, {20, 100}, {30, 0}, {40, 50}}},
        {"a flat line with equal points", {{0, 40}, {10, 40}, {10, 40}, {20, 40}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<QPointF> curve = ChartGeometry::Smooth(c.points, 0.5, 0, 100);
        // Each segment becomes the same number of steps plus one final end point, so n points give
        // (n - 1) * steps + 1. Input point i is therefore found at index i * steps, which the next
        // loop relies on.
        ASSERT_EQ(curve.size(), (c.points.size() - 1) * steps + 1);
        for (qsizetype i = 0; i < c.points.size(); ++i) {
            EXPECT_NEAR(curve[i * steps].x(), c.points[i].x(), 1e-9);
            EXPECT_NEAR(curve[i * steps].y(), c.points[i].y(), 1e-9);
        }
        for (qsizetype i = 0; i < curve.size(); ++i) {
            // The last two arguments of Smooth are the limits for y. The peak and dip rows touch 0
            // and 100 exactly, so a curve that overshot its points would fail here.
            EXPECT_TRUE(curve[i].y() >= 0 && curve[i].y() <= 100) << i << " " << curve[i].y();
            if (i > 0) {
                // Equal x is allowed because one row repeats a point; a step backwards would fold
                // the line over itself.
                EXPECT_GE(curve[i].x(), curve[i - 1].x()) << i;
            }
        }
    }
    // A straight line stays straight; a flat one flat.
    for (const QPointF& p : ChartGeometry::Smooth(cases[0].points, 0.5, 0, 100)) EXPECT_NEAR(p.x(), p.y(), 1e-9);
    // This row holds a segment of no length. If it led to a division by zero, the resulting NaN
    // would fail the comparison.
    for (const QPointF& p : ChartGeometry::Smooth(cases[3].points, 0.5, 0, 100)) EXPECT_NEAR(p.y(), 40, 1e-9);
    // A peak is rounded, not cut: halfway between two points the curve
    // leaves the straight segment.
    const QList<QPointF> peak = ChartGeometry::Smooth(cases[1].points, 0.5, 0, 100);
    // The first segment climbs from y = 100 to y = 0, so its straight midpoint is at 50. Smaller y
    // is higher on screen: the rounded curve must already be more than 1 above that.
    EXPECT_LT(peak[steps / 2].y(), 50 - 1);

    // Too few points, or no smoothness: as they are.
    const QList<QPointF> two{{0, 0}, {10, 10}};
    ExpectPoints(ChartGeometry::Smooth(two, 0.5, 0, 100), two);
    ExpectPoints(ChartGeometry::Smooth(cases[1].points, 0, 0, 100), cases[1].points);
    // A smoothness that is not a number counts as none, so the points come back unchanged.
    ExpectPoints(ChartGeometry::Smooth(cases[1].points, NaN, 0, 100), cases[1].points);
    EXPECT_TRUE(ChartGeometry::Smooth({}, 0.5, 0, 100).isEmpty());
}

TEST(ChartGeometry, AStrokeIsASolidCoreWithASoftEdgeOnEachSide)
{
    // A horizontal segment 1.5 wide: a core 0.5 wide, ramps to 1.25 off centre.
    const auto flat = ChartGeometry::Stroke({{0, 10}, {10, 10}}, 1.5);
    // Each line point gets four vertices across the stroke. Each segment joins them with three
    // quads, a ramp, the core and a ramp, of two triangles each: 2 * 4 = 8 vertices and 3 * 6 = 18
    // indices.
    ASSERT_EQ(flat.points.size(), 8u);
    ASSERT_EQ(flat.indices.size(), 18u);
    // The soft edge reaches half a unit to either side of the nominal edge at 1.5 / 2 = 0.75: full
    // coverage ends at 0.25 and fades to nothing at 1.25.
    const double offsets[] = {-1.25, -0.25, 0.25, 1.25};
    const float coverage[] = {0, 1, 1, 0};
    for (int end = 0; end < 2; ++end)
        for (int k = 0; k < 4; ++k) {
            const QPointF& p = flat.points[std::size_t(end * 4 + k)];
            EXPECT_NEAR(p.x(), end * 10, 1e-9);
            EXPECT_NEAR(p.y(), 10 + offsets[k], 1e-9);
            EXPECT_EQ(flat.coverage[std::size_t(end * 4 + k)], coverage[k]);
        }

    // A right angle: the corner's outer edge is mitred, sqrt(2) further out.
    const auto corner = ChartGeometry::Stroke({{0, 0}, {10, 0}, {10, 10}}, 2);
    ASSERT_EQ(corner.points.size(), 12u);
    // Vertex 7 is the last of the four at the corner, the second line point. At width 2 the faded
    // edge is 1 + 0.5 = 1.5 from the centre, and a right-angle miter stretches that by sqrt(2), to
    // about 2.12.
    EXPECT_NEAR(std::hypot(corner.points[7].x() - 10, corner.points[7].y()), 1.5 * std::sqrt(2.0), 1e-9);
    // A line that turns back sharply: the miter stays within its limit.
    const auto spike = ChartGeometry::Stroke({{0, 0}, {10, 0}, {0, 0.1}}, 2);
    ASSERT_EQ(spike.points.size(), 12u);
    // Vertices 4 to 7 belong to the turning point at (10, 0). A miter grows without bound as the
    // line folds back on itself, so its stretch is capped at MiterLimit.
    for (std::size_t k = 4; k < 8; ++k)
        EXPECT_LE(std::hypot(spike.points[k].x() - 10, spike.points[k].y()), 1.5 * ChartGeometry::MiterLimit + 1e-9);

    // Thinner than a pixel: one soft pixel, fainter.
    const auto thin = ChartGeometry::Stroke({{0, 0}, {10, 0}}, 0.5);
    ASSERT_EQ(thin.points.size(), 8u);
    // Half of 0.5 less the half-unit ramp would be negative, so the core closes up: vertices 1 and
    // 2 coincide, and the lower coverage stands in for the missing width.
    EXPECT_FLOAT_EQ(thin.coverage[1], 0.5f);
    EXPECT_NEAR(thin.points[1].y(), thin.points[2].y(), 1e-9);

    // Equal points count once; every index names a vertex.
    const auto repeated = ChartGeometry::Stroke({{0, 0}, {0, 0}, {5, 0}, {5, 0}, {5, 5}}, 1.5);
    // The five points hold three distinct ones, giving 3 * 4 = 12 vertices and two segments of 18
    // indices. A repeated point has to be merged, since a segment of no length has no direction to
    // offset along.
    EXPECT_EQ(repeated.points.size(), 12u);
    EXPECT_EQ(repeated.indices.size(), 36u);
    for (auto i : repeated.indices) EXPECT_LT(i, repeated.points.size());

    // Nothing to draw.
    struct Empty {
        const char* name;
        QList<QPointF> line;
        double width;
    };
    // One point given twice merges into a single point, which leaves no segment to draw.
    const Empty empties[] = {
        {"no points", {}, 1.5},          {"one point", {{1, 1}}, 1.5},
        {"one point twice", {{1, 1}, {1, 1}}, 1.5}, {"no width", {{0, 0}, {5, 5}}, 0},
        {"width not a number", {{0, 0}, {5, 5}}, NaN}, {"points not numbers", {{NaN, 0}, {5, NaN}}, 1.5},
    };
    for (const Empty& e : empties) {
        SCOPED_TRACE(e.name);
        const auto mesh = ChartGeometry::Stroke(e.line, e.width);
        EXPECT_TRUE(mesh.points.empty());
        EXPECT_TRUE(mesh.indices.empty());
    }

    // A very long line is cut where 16-bit indices end, not wrapped.
    QList<QPointF> longLine;
    for (int i = 0; i < ChartGeometry::MaxStrokePoints + 100; ++i) longLine.append(QPointF(i, i % 2));
    const auto cut = ChartGeometry::Stroke(longLine, 1.5);
    // The points past the limit are left out. At four vertices per point, 16-bit indices can
    // address at most 65536 / 4 = 16384 points.
    EXPECT_EQ(cut.points.size(), std::size_t(ChartGeometry::MaxStrokePoints) * 4);
    // ASSERT stops at the first bad index instead of reporting thousands.
    for (auto i : cut.indices) ASSERT_LT(i, cut.points.size());
}

TEST(ChartGeometry, TheFillRunsFromTheLineDownToTheBase)
{
    // Each point gives a pair, the point itself and the one straight below it on the base, in the
    // order a triangle strip needs: three points make six vertices and four triangles.
    const auto strip = ChartGeometry::FillStrip({{0, 30}, {10, 20}, {20, 90}}, 100);
    const std::vector<QPointF> want{{0, 30}, {0, 100}, {10, 20}, {10, 100}, {20, 90}, {20, 100}};
    EXPECT_EQ(strip, want);
    // A single point encloses no area, so at least two are needed.
    EXPECT_TRUE(ChartGeometry::FillStrip({{0, 30}}, 100).empty());
    EXPECT_TRUE(ChartGeometry::FillStrip({}, 100).empty());
}

TEST(ChartGeometry, TicksSpanTheRangeEvenly)
{
    // Both ends of the range are ticks, so the step is the span over count - 1: 50 / 4 = 12.5.
    EXPECT_EQ(ChartGeometry::Ticks({0, 50}, 5), (QList<qreal>{0, 12.5, 25, 37.5, 50}));
    EXPECT_EQ(ChartGeometry::Ticks({-10, 10}, 3), (QList<qreal>{-10, 0, 10}));
    // One tick would leave no gap to divide the span by, so the list is empty.
    EXPECT_TRUE(ChartGeometry::Ticks({0, 50}, 1).isEmpty());
    EXPECT_TRUE(ChartGeometry::Ticks({5, 5}, 5).isEmpty());
    EXPECT_TRUE(ChartGeometry::Ticks({0, NaN}, 5).isEmpty());
}
