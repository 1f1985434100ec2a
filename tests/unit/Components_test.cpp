// The components' own arithmetic: the machine-type card's fill, the dot
// grid, the smooth-scroll spring and the help links.

#include "Models/MachineType.h"
#include "Utils/SmoothScroll.h"
#include "Views/Components/DotGrid.h"
#include "Views/Components/TypeCardModel.h"
#include "Views/Popups/HelpLinks.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace HDS::Client;
using HDS::Client::Models::Account;
using HDS::Client::Models::MachineType;
using HDS::Client::Utils::SmoothScrollDriver;
using HDS::Client::Views::Components::DotGrid;
using HDS::Client::Views::Components::TypeCardModel;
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
