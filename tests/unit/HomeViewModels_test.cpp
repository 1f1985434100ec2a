// The home screen's and the network popup's presentation tables.

#include "ViewModels/HomeViewModel.h"
#include "ViewModels/NetworkPopupViewModel.h"

#include <gtest/gtest.h>

using namespace HDS::Client;
using ViewModels::HomeViewModel;
using ViewModels::NetworkPopupViewModel;

// Reports above 10 are shown lowered by 2, so 11 shows 9 while 10 stays 10. The colour follows the
// shown value: lime up to 20, green-yellow up to 40, gold up to 80, then orange-red. The limit is
// applied to the report before the lowering: 999 shows 997, but 1000 shows 999 and not 998. The
// failed value -1 also shows 999.
TEST(HomeChip, LatencyTable)
{
    struct Case { int reported; int shown; QColor color; };
    const Case cases[] = {
        {0, 0, HomeViewModel::LimeGreen},       {10, 10, HomeViewModel::LimeGreen},
        {11, 9, HomeViewModel::LimeGreen},      {12, 10, HomeViewModel::LimeGreen},
        {22, 20, HomeViewModel::LimeGreen},     {23, 21, HomeViewModel::GreenYellow},
        {42, 40, HomeViewModel::GreenYellow},   {43, 41, HomeViewModel::Gold},
        {82, 80, HomeViewModel::Gold},          {83, 81, HomeViewModel::OrangeRed},
        {999, 997, HomeViewModel::OrangeRed},   {1000, 999, HomeViewModel::OrangeRed},
        {-1, 999, HomeViewModel::OrangeRed},
    };
    for (const auto& c : cases) {
        const auto l = HomeViewModel::LatencyFor(c.reported);
        EXPECT_EQ(l.value, c.shown) << c.reported;
        EXPECT_EQ(l.color, c.color) << c.reported;
    }
    // The table compares the colour constants only with themselves, so their actual RGB values are
    // pinned here.
    EXPECT_EQ(HomeViewModel::OrangeRed.name(), QStringLiteral("#ff4500"));
    EXPECT_EQ(HomeViewModel::GreenYellow.name(), QStringLiteral("#adff2f"));
}

TEST(HomeChip, BonusAndBroadcastTexts)
{
    // An empty percent builds top-up information without a promotion, which is a different case
    // from having no information at all.
    auto info = [](std::optional<double> percent) {
        auto promotion = percent ? std::make_shared<Models::TopupPromotion>(1, "P", "D", *percent, QDateTime(), QDateTime()) : nullptr;
        return std::make_shared<Models::TopupInfo>("970", "Bank", "1", "A", "REF", promotion);
    };
    // The percentage is cut, not rounded: 12.7 gives 12% and 9.99 gives 9%, so a bonus is never
    // shown higher than it is.
    EXPECT_EQ(HomeViewModel::BonusText(info(12.7)), QStringLiteral("12%"));
    EXPECT_EQ(HomeViewModel::BonusText(info(9.99)), QStringLiteral("9%"));
    // No promotion and no information both give a null string. isNull is stricter than isEmpty
    // here: an empty but non-null text would fail.
    EXPECT_TRUE(HomeViewModel::BonusText(info(std::nullopt)).isNull());
    EXPECT_TRUE(HomeViewModel::BonusText(nullptr).isNull());

    HomeViewModel vm;
    EXPECT_EQ(vm.TopupText(), QStringLiteral("Nạp Tiền"));

    // The title, a row of ten dashes, a blank line and the message are always joined, even when a
    // part is null, so two null parts still leave the separator. Markup in a title passes through
    // unescaped.
    EXPECT_EQ(HomeViewModel::BroadcastText({QStringLiteral("Bảo trì"), QString()}), QStringLiteral("Bảo trì\n----------\n\n"));
    EXPECT_EQ(HomeViewModel::BroadcastText({QString(), QString()}), QStringLiteral("\n----------\n\n"));
    EXPECT_EQ(HomeViewModel::BroadcastText({QStringLiteral("<b>T</b>"), QStringLiteral("M")}), QStringLiteral("<b>T</b>\n----------\n\nM"));
}

// These are the values shown before any measurement arrives. The ping is 0 but dark gray, whereas
// a reported 0 would be lime green.
TEST(HomeChip, InitialState)
{
    HomeViewModel vm;
    EXPECT_EQ(vm.PingValue(), 0);
    EXPECT_EQ(vm.PingColor(), HomeViewModel::DarkGray);
    EXPECT_EQ(vm.NatType(), QStringLiteral("NAT"));
    EXPECT_FALSE(vm.NatOpen());
    EXPECT_FALSE(vm.ConnectionEnabled());
    EXPECT_EQ(vm.GetContentKind(), HomeViewModel::ContentKind::None);
    EXPECT_TRUE(vm.TipText().isNull());
    vm.SetTip(QStringLiteral("Đang chờ"));
    EXPECT_EQ(vm.TipText(), QStringLiteral("Đang chờ"));
    // A null string takes the tip away again, bringing back the same null state as at the start.
    vm.SetTip(QString());
    EXPECT_TRUE(vm.TipText().isNull());
}

// LatencyFor changes colour at 80 and at 120: 79 is lime, 80 to 119 gold, 120 red. A report of -1
// has no number to show and becomes N/A in gray.
TEST(NetworkPopupLinks, ServerAndPingHostTables)
{
    struct Case { int value; const char* text; QColor color; };
    const Case server[] = {
        {0, "0 ms", NetworkPopupViewModel::LimeGreen}, {79, "79 ms", NetworkPopupViewModel::LimeGreen},
        {80, "80 ms", NetworkPopupViewModel::Gold},    {119, "119 ms", NetworkPopupViewModel::Gold},
        {120, "120 ms", NetworkPopupViewModel::Red},   {-1, "N/A", NetworkPopupViewModel::Gray},
    };
    for (const auto& c : server) {
        const auto l = NetworkPopupViewModel::LatencyFor(c.value);
        EXPECT_EQ(l.text, QString::fromUtf8(c.text)) << c.value;
        EXPECT_EQ(l.color, c.color) << c.value;
    }
    // The ping host's report is lowered by 2 above 10 before the same table.
    const Case host[] = {
        {82, "80 ms", NetworkPopupViewModel::Gold},    {12, "10 ms", NetworkPopupViewModel::LimeGreen},
        {11, "9 ms", NetworkPopupViewModel::LimeGreen}, {10, "10 ms", NetworkPopupViewModel::LimeGreen},
        {-1, "N/A", NetworkPopupViewModel::Gray},
    };
    for (const auto& c : host) {
        // HostEstimate has to run first, because the colour depends on the lowered number: 82
        // becomes 80 and is gold, 12 becomes 10, and 10 is kept. It passes -1 through unchanged,
        // otherwise the N/A case would be lost.
        const auto l = NetworkPopupViewModel::LatencyFor(NetworkPopupViewModel::HostEstimate(c.value));
        EXPECT_EQ(l.text, QString::fromUtf8(c.text)) << c.value;
        EXPECT_EQ(l.color, c.color) << c.value;
    }
}

// The NAT name is copied into the first line as it stands. The two calls differ in that name and
// in the last flag, which is true for the line that says the network is ready for peer-to-peer.
TEST(NetworkPopupLinks, NatLinesAndInitialTexts)
{
    const auto cone = NetworkPopupViewModel::NatLines({QStringLiteral("Cone"), false, true});
    EXPECT_EQ(cone.first, QStringLiteral("NAT: Cone"));
    EXPECT_EQ(cone.second, QStringLiteral("Mạng của bạn sẵn sàng cho kết nối ngang hàng (P2P) đến Cloud PC."));
    const auto unknown = NetworkPopupViewModel::NatLines({QStringLiteral("Unknown"), false, false});
    EXPECT_EQ(unknown.first, QStringLiteral("NAT: Unknown"));
    EXPECT_EQ(unknown.second, QStringLiteral("Mạng của bạn có thể cản trở kết nối ngang hàng (P2P) đến Cloud PC."));

    NetworkPopupViewModel vm;
    EXPECT_EQ(vm.ServerPingValue(), QStringLiteral("N/A"));
    EXPECT_EQ(vm.HostPingColor(), NetworkPopupViewModel::Gray);
    EXPECT_EQ(vm.NatTypeInfo(), QStringLiteral("Đang kiểm tra kết nối..."));
    EXPECT_EQ(vm.ConnectionInfo(), QStringLiteral("..."));
}
