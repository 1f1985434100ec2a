// The components' own arithmetic: the machine-type card's fill, the dot
// grid, the smooth-scroll spring, the help links, and the drawn shapes (the
// window gradient, the progress ring's strokes, the directional pad's
// outline).

#include "Models/MachineType.h"
#include "Utils/SmoothScroll.h"
#include "Views/Components/ArcStroke.h"
#include "Views/Components/DPadOutline.h"
#include "Views/Components/DiagonalGradient.h"
#include "Views/Components/DotGrid.h"
#include "Views/Components/TypeCardModel.h"
#include "Views/Components/WindowPicture.h"
#include "Views/Popups/HelpLinks.h"

#include <QPainter>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using namespace HDS::Client;
using HDS::Client::Models::Account;
using HDS::Client::Models::MachineType;
using HDS::Client::Utils::SmoothScrollDriver;
using HDS::Client::Views::Components::ArcStroke;
using HDS::Client::Views::Components::DiagonalGradient;
using HDS::Client::Views::Components::DotGrid;
using HDS::Client::Views::Components::DPadOutline;
using HDS::Client::Views::Components::TypeCardModel;
using HDS::Client::Views::Components::WindowPicture;
using HDS::Client::Views::Popups::HelpLinks;

namespace {
struct Type {
    QString name;
    int32_t id = 1;
    int32_t cost = 0;
    std::vector<int32_t> costs;
    QString sub;
    int32_t timeout = 0;
    int premium = 0;
    QString gpu = QStringLiteral("RTX 3060");
    QString color;
};

TypeCardModel Fill(const Type& t)
{
    MachineType m(t.name, t.costs, t.sub, t.timeout, static_cast<Account::Premium>(t.premium), QStringLiteral("cpu"), t.gpu,
                  QStringLiteral("16 GB"), QStringLiteral("win"), t.cost);
    m.setId(t.id);
    m.setColor(t.color);
    return TypeCardModel(m);
}
} // namespace

TEST(TypeCard, FillFromTheMachineType)
{
    struct Case {
        Type type;
        const char *name, *cost, *unit, *tag, *base;
        int fontDelta;
        double tagOpacity;
    };
    const Case cases[] = {
        {{.name = "", .id = 7}, "CẤU HÌNH #7", "0", "đ/h", "", "", 0, 0},
        {{.name = "gói rẻ", .cost = 10000}, "GÓI RẺ", "10.000", "đ/h", "", "", 0, 0},
        {{.name = "x", .sub = "gói tháng", .timeout = 10'800'000}, "X", "03", "giới hạn\ngiờ/phiên ", "GÓI THÁNG", "", 4, 1},
        {{.name = "x", .cost = 10000, .costs = {12000}, .premium = 1}, "X", "10.000", "đ/h", "QUELLARIS", "12.000", 0, 1},
        {{.name = "x", .cost = 10000, .costs = {12000}, .premium = 2}, "X", "10.000", "đ/h", "QLLRS. PLUS", "12.000", 0, 1},
        {{.name = "x", .cost = 10000, .costs = {10000}, .premium = 1}, "X", "10.000", "đ/h", "", "", 0, 0},
        {{.name = "x", .cost = 10000, .costs = {12000}, .sub = "plan", .premium = 1}, "X", "10.000", "đ/h", "PLAN", "", 0, 1},
    };
    for (const auto& c : cases) {
        const auto m = Fill(c.type);
        EXPECT_EQ(m.name, QString::fromUtf8(c.name));
        EXPECT_EQ(m.cost, QString::fromUtf8(c.cost)) << c.name;
        EXPECT_EQ(m.unit, QString::fromUtf8(c.unit)) << c.name;
        EXPECT_EQ(m.premiumTag, QString::fromUtf8(c.tag)) << c.name;
        EXPECT_EQ(m.baseCost, QString::fromUtf8(c.base)) << c.name;
        EXPECT_EQ(m.baseCostVisible, !QString::fromUtf8(c.base).isEmpty()) << c.name;
        EXPECT_EQ(m.costFontDelta, c.fontDelta) << c.name;
        EXPECT_EQ(m.tagOpacity, c.tagOpacity) << c.name;
    }
    EXPECT_TRUE(Fill({.gpu = QStringLiteral("Radeon RX 6600")}).secondGpuIcon);
    EXPECT_FALSE(Fill({.gpu = QStringLiteral("radeon rx 6600")}).secondGpuIcon);
    EXPECT_EQ(Fill({.color = QStringLiteral("1E88E5")}).background, QColor(QStringLiteral("#1E88E5")));
    EXPECT_EQ(Fill({.color = QStringLiteral("#1E88E5")}).background, QColor(QStringLiteral("#1E88E5")));
    EXPECT_EQ(Fill({.color = QStringLiteral("nope")}).background, TypeCardModel::DefaultBackground);
}

TEST(DotGrid, DotsAlphaAndThrottle)
{
    const auto dots = DotGrid::Dots(QSizeF(100, 60), std::nullopt);
    ASSERT_EQ(dots.size(), 8u);
    EXPECT_EQ(dots.front().center, QPointF(14, 14));
    EXPECT_EQ(dots.back().center, QPointF(98, 42));
    for (const auto& d : dots) EXPECT_EQ(d.alpha, 25);

    struct Case {
        QPointF pointer;
        int alpha; // of the dot at (14, 14)
    };
    const Case cases[] = {{{14, 14}, 178}, {{54, 14}, 114}, {{94, 14}, 25}, {{200, 200}, 25}};
    for (const auto& c : cases) EXPECT_EQ(DotGrid::Dots(QSizeF(30, 30), c.pointer).front().alpha, c.alpha);

    EXPECT_EQ(DotGrid::RedrawDelayMs(0), 62);
    EXPECT_EQ(DotGrid::RedrawDelayMs(10), 52);
    EXPECT_EQ(DotGrid::RedrawDelayMs(62), 0);
    EXPECT_EQ(DotGrid::RedrawDelayMs(1000), 0);
}

TEST(SmoothScroll, SpringAndWheel)
{
    const SmoothScrollDriver::Settings s;
    SmoothScrollDriver d;
    // Nothing to scroll, or at an end in the wheel's direction: not taken.
    EXPECT_FALSE(d.OnWheel(-1, 0, 0, s));
    EXPECT_FALSE(d.OnWheel(+1, 0, 500, s));
    EXPECT_FALSE(d.OnWheel(-1, 500, 500, s));
    // Two notches down from rest add up.
    EXPECT_TRUE(d.OnWheel(-1, 100, 1000, s));
    EXPECT_TRUE(d.OnWheel(-1, 100, 1000, s));
    EXPECT_EQ(d.Target(), 300);
    // The first frame only starts the clock.
    EXPECT_EQ(d.OnFrame(10.0, 1000, s), 100.0);
    // A one-second gap advances 0.05 s only.
    double pos = 100, vel = 0;
    SmoothScrollDriver::Spring(pos, vel, 300, 6000.0 / 350, 0.05);
    const auto y = d.OnFrame(11.0, 1000, s);
    ASSERT_TRUE(y);
    EXPECT_NEAR(*y, pos, 1e-9);
    // The content shrinks: the target follows the new end.
    d.OnFrame(11.016, 150, s);
    EXPECT_EQ(d.Target(), 150);
    // It settles exactly on the target and stops.
    double t = 11.016;
    std::optional<double> last;
    for (int i = 0; i < 200 && d.Animating(); ++i) last = d.OnFrame(t += 0.016, 150, s);
    EXPECT_FALSE(d.Animating());
    EXPECT_EQ(last, 150.0);

    // Spring: critically damped toward the goal, rate 6000 / max(duration, 1).
    struct Case {
        double dt, duration;
    };
    for (const auto& c : {Case{0.016, 350}, Case{0.05, 0}, Case{0.05, -5}}) {
        double p = 0, v = 0;
        const double k = 6000.0 / std::max(c.duration, 1.0);
        SmoothScrollDriver::Spring(p, v, 100, k, c.dt);
        const double e = std::exp(-k * c.dt);
        EXPECT_NEAR(p, 100 + (-100 + k * -100 * c.dt) * e, 1e-9);
        EXPECT_NEAR(v, (0 - k * (k * -100) * c.dt) * e, 1e-6);
    }
}

TEST(HelpLinks, GetUrlByExactTag)
{
    EXPECT_EQ(HelpLinks::GetUrl(QStringLiteral("discord")), HelpLinks::Chat());
    EXPECT_EQ(HelpLinks::GetUrl(QStringLiteral("facebook")), HelpLinks::Social());
    for (const QVariant& v : {QVariant(QStringLiteral("Discord")), QVariant(QStringLiteral("discord ")), QVariant(),
                              QVariant(1)})
        EXPECT_TRUE(HelpLinks::GetUrl(v).isNull());
    EXPECT_TRUE(HelpLinks::Chat().startsWith(QStringLiteral("https://")));
    EXPECT_TRUE(HelpLinks::Social().startsWith(QStringLiteral("https://")));
}

// The window gradient runs from the top-left corner to the bottom-right one
// whatever the item's proportions: the other two corners and the centre take
// the middle colour. Drawn by whichever renderer the window has.
TEST(DiagonalGradient, RunsCornerToCornerWhateverTheProportions)
{
    struct Case {
        QColor start, end, middle;
        QImage::Format format;
    };
    const Case cases[] = {
        {QColor(0x1A, 0x1A, 0x1A), QColor(0x1E, 0x24, 0x29), QColor(0x1C, 0x1F, 0x22), QImage::Format_RGB32},
        {QColor(0, 0, 0), QColor(255, 255, 255), QColor(128, 128, 128), QImage::Format_RGB32},
        {QColor(255, 0, 0, 255), QColor(255, 0, 0, 64), QColor(255, 0, 0, 160), QImage::Format_ARGB32_Premultiplied},
    };
    for (const auto& c : cases) {
        const QImage texels = DiagonalGradient::Texels(c.start, c.end);
        EXPECT_EQ(texels.format(), c.format) << c.end.name().toStdString();
        EXPECT_EQ(texels.pixelColor(0, 0), c.start);
        EXPECT_EQ(texels.pixelColor(1, 1), c.end);
        EXPECT_EQ(texels.pixelColor(1, 0), c.middle);
        EXPECT_EQ(texels.pixelColor(0, 1), c.middle);
    }

    QQuickWindow window;
    window.setColor(Qt::black);
    window.resize(240, 80);
    auto* item = new DiagonalGradient(window.contentItem());
    item->setSize(QSizeF(240, 80));
    item->setStartColor(QColor(0, 0, 0));
    item->setEndColor(QColor(200, 100, 240));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QImage shot = window.grabWindow().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shot.size(), QSize(240, 80));
    const auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 && std::abs(a.blue() - b.blue()) <= 3;
    };
    const QColor middle(100, 50, 120);
    const struct {
        QPoint at;
        QColor expected;
    } probes[] = {{{0, 0}, QColor(0, 0, 0)},    {{239, 79}, QColor(200, 100, 240)}, {{239, 0}, middle},
                  {{0, 79}, middle},            {{120, 40}, middle},                {{60, 20}, QColor(50, 25, 60)}};
    for (const auto& p : probes)
        EXPECT_TRUE(near(shot.pixelColor(p.at), p.expected))
            << p.at.x() << "," << p.at.y() << ": " << shot.pixelColor(p.at).name().toStdString();
}

// The window picture fills its item cropped to the item's proportions and
// centred, like an Image with PreserveAspectCrop.
TEST(WindowPicture, CropsToTheAreaAroundTheCentre)
{
    const struct {
        QSizeF picture, area;
        QRectF shown;
    } cases[] = {
        {{1280, 800}, {1280, 752}, {0, 24, 1280, 752}},  // the main window's default size: 1:1
        {{1280, 800}, {1600, 1000}, {0, 0, 1280, 800}},  // larger, same proportions: scaled whole
        {{1280, 800}, {2560, 800}, {0, 200, 1280, 400}}, // wider: the middle band
        {{1280, 800}, {640, 800}, {320, 0, 640, 800}},   // narrower: the middle column
        {{1280, 800}, {0, 752}, {}},
        {{}, {1280, 752}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WindowPicture::CropOf(c.picture, c.area), c.shown)
            << c.area.width() << "x" << c.area.height();
}

// Decoded off the UI thread and drawn; once it is a texture the decoded copy
// is let go. A source that cannot be read draws nothing and is not ready; a
// window made afresh (the item moved to another) gets the picture again.
TEST(WindowPicture, DrawsTheMiddleOfThePictureAndHoldsNoDecodedCopy)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Four bands of 100 px; a 200 x 100 area shows the middle two.
    QImage bands(400, 100, QImage::Format_RGB32);
    const QColor colours[] = {Qt::green, Qt::red, Qt::blue, Qt::yellow};
    for (int i = 0; i < 4; ++i)
        for (int y = 0; y < 100; ++y)
            for (int x = i * 100; x < (i + 1) * 100; ++x) bands.setPixelColor(x, y, colours[i]);
    const QString path = dir.filePath(QStringLiteral("bands.png"));
    ASSERT_TRUE(bands.save(path));

    const auto shows = [](QQuickWindow& window, QPoint at, QColor expected) {
        const QImage shot = window.grabWindow().convertToFormat(QImage::Format_RGB32);
        const QColor c = shot.pixelColor(at);
        return std::abs(c.red() - expected.red()) + std::abs(c.green() - expected.green()) +
                   std::abs(c.blue() - expected.blue()) <= 6;
    };

    QQuickWindow window;
    window.setColor(Qt::black);
    window.resize(200, 100);
    auto* picture = new WindowPicture(window.contentItem());
    picture->setSize(QSizeF(200, 100));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // Not readable: nothing drawn, not ready, and no crash.
    picture->setSource(QUrl::fromLocalFile(dir.filePath(QStringLiteral("missing.png"))));
    QTest::qWait(50);
    EXPECT_FALSE(picture->ready());
    EXPECT_TRUE(shows(window, {50, 50}, Qt::black));

    picture->setSource(QUrl::fromLocalFile(path));
    ASSERT_TRUE(QTest::qWaitFor([&] { return picture->ready(); }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shows(window, {50, 50}, Qt::red); }));
    EXPECT_TRUE(shows(window, {150, 50}, Qt::blue));
    EXPECT_TRUE(shows(window, {1, 1}, Qt::red));
    EXPECT_TRUE(shows(window, {198, 98}, Qt::blue));
    EXPECT_FALSE(picture->holdsDecodedCopy());

    // In a wider window, the item in its middle: the middle two bands there,
    // and nothing of the picture either side of the item.
    QQuickWindow other;
    other.setColor(Qt::black);
    other.resize(300, 100);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    picture->setParentItem(other.contentItem());
    picture->setX(50);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shows(other, {100, 50}, Qt::red); }));
    EXPECT_TRUE(shows(other, {200, 50}, Qt::blue));
    EXPECT_TRUE(shows(other, {52, 50}, Qt::red));
    EXPECT_TRUE(shows(other, {247, 50}, Qt::blue));
    EXPECT_TRUE(shows(other, {25, 50}, Qt::black));
    EXPECT_TRUE(shows(other, {275, 50}, Qt::black));

    // Covering a window taller than the picture: scaled up twice, still the
    // middle two bands, edge to edge.
    other.resize(400, 200);
    picture->setX(0);
    picture->setSize(QSizeF(400, 200));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shows(other, {100, 100}, Qt::red); }));
    EXPECT_TRUE(shows(other, {300, 100}, Qt::blue));
    EXPECT_TRUE(shows(other, {2, 2}, Qt::red));
    EXPECT_TRUE(shows(other, {397, 197}, Qt::blue));
    EXPECT_TRUE(picture->ready());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !picture->holdsDecodedCopy(); }));
}

namespace {
// What a painted item draws at its size, on a transparent picture.
template <class Item>
QImage Painted(Item& item, QSize size)
{
    item.setSize(size);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    item.paint(&painter);
    return image;
}
} // namespace

// A ring's arc starts at its angle and runs clockwise (screen y down) from
// three o'clock; the ring's outer edge touches the item's bounds.
TEST(ArcStroke, ArcsRunClockwiseFromThreeOClockInsideTheBounds)
{
    ArcStroke ring;
    ring.setStrokeWidth(4);
    ring.setFillColor(QColor(255, 0, 0));
    ring.setTrackColor(QColor(0, 0, 255));
    // The pixel on the stroke's middle circle at an angle (degrees, clockwise
    // from three o'clock) of a 40 x 40 ring.
    const auto at = [](double degrees) {
        const double r = (40 - 4) / 2.0, a = degrees * M_PI / 180;
        return QPoint(int(std::floor(20 + r * std::cos(a))), int(std::floor(20 + r * std::sin(a))));
    };
    struct Case {
        double start, sweep, probe;
        bool fill; // otherwise the track
    };
    const Case cases[] = {
        {270, 90, 315, true},  {270, 90, 225, false}, {270, 90, 90, false}, {0, 90, 45, true},
        {0, 90, 135, false},   {90, 180, 180, true},  {90, 180, 0, false},  {270, 359, 200, true},
        {270, 0, 300, false},
    };
    for (const auto& c : cases) {
        ring.setStartAngle(c.start);
        ring.setSweepAngle(c.sweep);
        const QColor px = Painted(ring, QSize(40, 40)).pixelColor(at(c.probe));
        EXPECT_EQ(px, c.fill ? QColor(255, 0, 0) : QColor(0, 0, 255)) << c.start << " " << c.sweep << " at " << c.probe;
    }
    ring.setStartAngle(270);
    ring.setSweepAngle(90);
    const QImage image = Painted(ring, QSize(40, 40));
    EXPECT_GT(image.pixelColor(20, 0).alpha(), 0);     // the outer edge at the top...
    EXPECT_GT(image.pixelColor(0, 20).alpha(), 0);     // ...and at the left
    EXPECT_EQ(image.pixelColor(20, 20).alpha(), 0);    // nothing inside
    EXPECT_EQ(image.pixelColor(20, 6).alpha(), 0);     // the stroke is 4 wide
    ring.setTrackColor(Qt::transparent);
    EXPECT_EQ(Painted(ring, QSize(40, 40)).pixelColor(at(180)).alpha(), 0); // no track
}

// The directional pad's outline lies whole inside the item (its stroke's outer
// half in the margin), open at the bottom.
TEST(DPadOutline, WholeInsideTheItemAndOpenBelow)
{
    DPadOutline pad;
    const QSize size(int(DPadOutline::Width + 2 * DPadOutline::Margin), int(DPadOutline::Height + 2 * DPadOutline::Margin));
    const QImage image = Painted(pad, size);
    const int m = int(DPadOutline::Margin);
    QRect painted;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).alpha() > 0) painted |= QRect(x, y, 1, 1);
    // Both sides 4 wide about the box's edges, from the box's top (the arch
    // rises a little above it) to its bottom, not below.
    EXPECT_EQ(painted.left(), m - 2);
    EXPECT_EQ(painted.right(), m + 36 + 1);
    EXPECT_EQ(painted.bottom(), m + 24 - 1);
    EXPECT_GT(painted.top(), 0);
    EXPECT_LT(painted.top(), m - 1);
    EXPECT_EQ(image.pixelColor(m + 18, m + 12).alpha(), 0);  // hollow
    EXPECT_EQ(image.pixelColor(m + 18, m + 23).alpha(), 0);  // no bottom edge
    EXPECT_EQ(image.pixelColor(m, m + 20), QColor(0xC7, 0x44, 0xFF));
}
