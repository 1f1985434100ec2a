// The statistics popup's two charts as drawn: each series where its values
// put it on the y axis, the columns in their slots, the axis labels, and the
// drawing following the live series as new figures scroll in.

#include "ShellFixture.h"

#include "ItemSearch.h"
#include "ViewModels/StatusViewModel.h"
#include "Views/Popups/StatsViewModel.h"

#include <QImage>
#include <QQuickItem>

#include <algorithm>
#include <cstdlib>
#include <functional>

using namespace HDS::Client;
using namespace HDS::Client::Views;
using namespace HDS::Test;
using ViewModels::StatusViewModel;

namespace {

const QColor kPing(0xFF, 0xC9, 0x3C);
const QColor kBitrate(0x00, 0x81, 0xC9);
const QColor kEncode(0x03, 0xC9, 0x88);
const QColor kDecode(0xFF, 0x73, 0x1D);

CoreRemote::Metrics Figures(float network, float bitrate, float encode, float decode)
{
    CoreRemote::Metrics m;
    m.decoder = QStringLiteral("VAAPI");
    m.network = network;
    m.bitrate = bitrate;
    m.encode = encode;
    m.decode = decode;
    m.width = 1920;
    m.height = 1080;
    m.fps = 58;
    return m;
}

int Distance(QRgb pixel, const QColor& colour)
{
    return std::max({std::abs(qRed(pixel) - colour.red()), std::abs(qGreen(pixel) - colour.green()),
                     std::abs(qBlue(pixel) - colour.blue())});
}

struct Nearest {
    double row = -1; // in the item, from its top
    int distance = 256;
};

// In the item's column at `fx` of its width, the row whose pixel comes
// nearest the colour.
Nearest NearestRow(const QImage& frame, QQuickItem* item, double fx, const QColor& colour)
{
    const QRectF area = item->mapRectToScene(item->boundingRect());
    const int x = int(area.left() + fx * area.width());
    Nearest best;
    for (int y = int(area.top()); y < int(area.bottom()); ++y) {
        const int d = Distance(frame.pixel(x, y), colour);
        if (d < best.distance) best = {y + 0.5 - area.top(), d};
    }
    return best;
}

// How many separate runs of pixels of the colour the item's row at `fy` of
// its height holds (columns cut across; their soft edges do not count).
int RunsInRow(const QImage& frame, QQuickItem* item, double fy, const QColor& colour)
{
    const QRectF area = item->mapRectToScene(item->boundingRect());
    const int y = int(area.top() + fy * area.height());
    int runs = 0;
    bool inRun = false;
    for (int x = int(area.left()); x < int(area.right()); ++x) {
        const bool hit = Distance(frame.pixel(x, y), colour) <= 24;
        if (hit && !inRun) ++runs;
        inRun = hit;
    }
    return runs;
}

// The visible axis labels of a chart, from the bottom up.
QStringList LabelsOf(QQuickItem* chart)
{
    QList<QQuickItem*> labels;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        if (item->objectName() == QStringLiteral("axisLabel") && item->isVisible()) labels << item;
        for (QQuickItem* child : item->childItems()) walk(child);
    };
    walk(chart);
    std::sort(labels.begin(), labels.end(), [](QQuickItem* a, QQuickItem* b) {
        return a->mapToScene(QPointF()).y() > b->mapToScene(QPointF()).y();
    });
    QStringList texts;
    for (QQuickItem* label : labels) texts << label->property("text").toString();
    return texts;
}

} // namespace

class StatsCharts : public ShellFixture {
protected:
    QQuickWindow* stats = nullptr;
    Popups::StatsViewModel* model = nullptr;

    void SetUp() override
    {
        ShellFixture::SetUp();
        RegisterBuiltInViews();
        StatusViewModel::Instance()->ResetMetrics();
    }

    void TearDown() override
    {
        StatusViewModel::Instance()->ResetMetrics();
        ShellFixture::TearDown();
    }

    static void Feed(int count, float network, float bitrate, float encode, float decode)
    {
        for (int i = 0; i < count; ++i) StatusViewModel::Instance()->UpdateMetrics(Figures(network, bitrate, encode, decode));
    }

    void Open()
    {
        stats = PopupWindow::Open(QStringLiteral("StatsView"), false);
        ASSERT_NE(stats, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(stats));
        model = stats->findChild<Popups::StatsViewModel*>();
        ASSERT_NE(model, nullptr);
    }

    QQuickItem* Chart(const char* name) const { return FindVisual(stats->contentItem(), QString::fromLatin1(name)); }

    // A frame drawn after the model's latest redraw.
    QImage Frame()
    {
        Spin(std::chrono::milliseconds(50));
        return stats->grabWindow();
    }

    // Where a value sits on a chart whose axis runs from 0 to max.
    static double RowOf(QQuickItem* chart, double value, double max) { return chart->height() * (1 - value / max); }
};

TEST_F(StatsCharts, EachSeriesIsDrawnAtItsValuesAndTheColumnsInTheirSlots)
{
    // The ping climbs from 10 to 40 halfway; bitrate 20; encode 5 and
    // decode 10.
    Feed(25, 10, 20, 5, 10);
    Feed(25, 40, 20, 5, 10);
    Open();
    if (HasFatalFailure()) return;
    QQuickItem* network = Chart("xNetwork");
    QQuickItem* frames = Chart("xFrames");
    ASSERT_NE(network, nullptr);
    ASSERT_NE(frames, nullptr);
    // Room above the highest value, on a round step.
    EXPECT_DOUBLE_EQ(model->NetworkAxisMax(), 50);
    EXPECT_DOUBLE_EQ(model->FrameAxisMax(), 15);
    const QImage frame = Frame();
    Shot(stats, "stats-charts");

    struct Row {
        const char* chart;
        double fx;
        QColor colour;
        double value, max;
    };
    const Row rows[] = {
        {"xNetwork", 0.80, kPing, 40, 50},  // the newer half
        {"xNetwork", 0.20, kPing, 10, 50},  // the older half, over the columns
        {"xFrames", 0.50, kEncode, 5, 15},
        {"xFrames", 0.50, kDecode, 10, 15},
        {"xFrames", 0.05, kDecode, 10, 15},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.chart << " at " << r.fx << " value " << r.value);
        QQuickItem* chart = Chart(r.chart);
        const Nearest found = NearestRow(frame, chart, r.fx, r.colour);
        EXPECT_LE(found.distance, 100);
        EXPECT_NEAR(found.row, RowOf(chart, r.value, r.max), 2.5);
    }

    // The columns: one in each of the 50 slots, up to 20 of 50.
    const double columnRow = 1 - 0.25 * 20.0 / 50.0; // a quarter up a column, clear of the ping
    EXPECT_EQ(RunsInRow(frame, network, columnRow, kBitrate), 50);
    EXPECT_EQ(RunsInRow(frame, network, 1 - 1.5 * 20.0 / 50.0, kBitrate), 0); // above the columns
    // A column's middle, and the gap between two columns.
    const QRectF area = network->mapRectToScene(network->boundingRect());
    const int y = int(area.top() + columnRow * area.height());
    const double slot = area.width() / 50;
    EXPECT_LE(Distance(frame.pixel(int(area.left() + 10.5 * slot), y), kBitrate), 24);
    EXPECT_GT(Distance(frame.pixel(int(area.left() + 11 * slot), y), kBitrate), 24);

    // The y axes, labelled from 0 to their maximum.
    EXPECT_EQ(LabelsOf(network), (QStringList{"0", "12", "25", "37", "50"}));
    EXPECT_EQ(LabelsOf(frames), (QStringList{"0", "3", "7", "11", "15"}));
}

TEST_F(StatsCharts, NewFiguresScrollInFromTheRight)
{
    Feed(50, 40, 0, 0, 0);
    Open();
    if (HasFatalFailure()) return;
    QQuickItem* network = Chart("xNetwork");
    ASSERT_NE(network, nullptr);
    // Ten figures of nothing push the ping's newest fifth down to 0; the
    // popup draws them within its redraw interval.
    Feed(10, 0, 0, 0, 0);
    const auto live = [] {
        QList<qreal> values;
        for (float v : StatusViewModel::Instance()->NetworkValues.Values()) values << v;
        return values;
    };
    ASSERT_TRUE(SpinUntil([&] { return model->NetworkValues() == live(); }));
    const QImage frame = Frame();
    const Nearest newest = NearestRow(frame, network, 0.95, kPing);
    const Nearest older = NearestRow(frame, network, 0.60, kPing);
    EXPECT_NEAR(newest.row, RowOf(network, 0, 50), 2.5);
    EXPECT_NEAR(older.row, RowOf(network, 40, 50), 2.5);
    EXPECT_LE(newest.distance, 100);
    EXPECT_LE(older.distance, 100);
    // No bitrate: no columns.
    EXPECT_EQ(RunsInRow(frame, network, 0.99, kBitrate), 0);
}
