// The live figures: ping and decode texts and colours from the raw figures,
// what notifies, the four rolling series and their reset.

#include "ViewModels/StatusViewModel.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace HDS::Client;
using HDS::Client::ViewModels::MetricSeries;
using HDS::Client::ViewModels::StatusViewModel;

namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Inf = std::numeric_limits<float>::infinity();

// Decoder name, bitrate and encode time are the same from call to call unless a test gives others,
// so that a change seen by a test comes from the figures it set. The flags keep the defaults of
// Metrics.
CoreRemote::Metrics Figures(float network, float decode, float bitrate = 10, float encode = 3)
{
    CoreRemote::Metrics m;
    m.decoder = QStringLiteral("VAAPI");
    m.network = network;
    m.decode = decode;
    m.bitrate = bitrate;
    m.encode = encode;
    return m;
}

struct FigureRow {
    float value;
    const char* text;
    QColor color;
};

} // namespace

TEST(StatusViewModel, PingFigureTextAndColour)
{
    // The view model is one instance shared by these tests, so whatever an earlier test left in it
    // is still there.
    auto* vm = StatusViewModel::Instance();
    // Values are cut toward zero, and from 11 on the text is 2 lower: 10.99 gives 10, 11.0 gives 9
    // and 1001.9 gives 999. From 1002 the text is "999+". The colour changes at raw values of 23,
    // 43 and 73, which read as 21, 41 and 71. The long negative number is the float nearest to
    // -1e12.
    const FigureRow rows[] = {
        {10.99f, "10", StatusViewModel::GoodColor}, {11.0f, "9", StatusViewModel::GoodColor},
        {22.5f, "20", StatusViewModel::GoodColor},  {23.0f, "21", StatusViewModel::FairColor},
        {42.0f, "40", StatusViewModel::FairColor},  {43.0f, "41", StatusViewModel::PoorColor},
        {72.9f, "70", StatusViewModel::PoorColor},  {73.0f, "71", StatusViewModel::BadColor},
        {1001.9f, "999", StatusViewModel::BadColor}, {1002.0f, "999+", StatusViewModel::BadColor},
        {1e12f, "999+", StatusViewModel::BadColor}, {0.4f, "0", StatusViewModel::GoodColor},
        {-1.0f, "-1", StatusViewModel::GoodColor},  {-1e12f, "-999999995904", StatusViewModel::GoodColor},
        {NaN, "-", StatusViewModel::BadColor},      {Inf, "-", StatusViewModel::BadColor},
        {-Inf, "-", StatusViewModel::BadColor},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value);
        // Starts each row from the same state, so no row depends on the one before it.
        vm->ResetMetrics();
        vm->UpdateMetrics(Figures(row.value, 1));
        EXPECT_EQ(vm->PingValue(), QString::fromUtf8(row.text));
        EXPECT_EQ(vm->PingColor(), row.color);
    }
}

TEST(StatusViewModel, DecodeFigureTextAndColour)
{
    auto* vm = StatusViewModel::Instance();
    // Unlike the ping, decode time is shown without the 2 taken off and without an upper limit:
    // 1500 reads "1500". The colour changes at 9, 16 and 26.
    const FigureRow rows[] = {
        {8.9f, "8", StatusViewModel::GoodColor},      {9.0f, "9", StatusViewModel::FairColor},
        {15.9f, "15", StatusViewModel::FairColor},    {16.0f, "16", StatusViewModel::PoorColor},
        {25.5f, "25", StatusViewModel::PoorColor},    {26.0f, "26", StatusViewModel::BadColor},
        {999.9f, "999", StatusViewModel::BadColor},   {1500.0f, "1500", StatusViewModel::BadColor},
        {1e12f, "999999995904", StatusViewModel::BadColor}, {-1.0f, "-1", StatusViewModel::GoodColor},
        {NaN, "-", StatusViewModel::BadColor},        {-Inf, "-", StatusViewModel::BadColor},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value);
        vm->ResetMetrics();
        vm->UpdateMetrics(Figures(5, row.value));
        EXPECT_EQ(vm->DecodeValue(), QString::fromUtf8(row.text));
        EXPECT_EQ(vm->DecodeColor(), row.color);
    }
}

TEST(StatusViewModel, SeriesHoldRawSamplesCappedAndFiniteOldestFirst)
{
    auto* vm = StatusViewModel::Instance();
    vm->ResetMetrics();
    const float network[] = {30.5f, 1001.9f, 1002.0f, 1e12f, NaN, -1.0f};
    // The decode and bitrate samples are not finite here, to show that their series store 0 in
    // such a case.
    for (float n : network) vm->UpdateMetrics(Figures(n, NaN, Inf, 4.5f));
    // The length is fixed. Six samples fill places 44 to 49, and place 43 still holds the zero
    // from the reset.
    ASSERT_EQ(vm->NetworkValues.size(), 50u);
    // The series keep the raw value, so 30.5 is neither cut nor lowered by 2 as the text would be.
    // Anything above 999 is stored as 999, NaN as 0, and a negative value as it is.
    const float expected[] = {30.5f, 999.0f, 999.0f, 999.0f, 0.0f, -1.0f};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(vm->NetworkValues.At(44 + i), expected[i]) << i;
    EXPECT_EQ(vm->NetworkValues.At(43), 0.0f);
    EXPECT_EQ(vm->DecodeValues.Newest(), 0.0f);
    EXPECT_EQ(vm->BitrateValues.Newest(), 0.0f);
    EXPECT_EQ(vm->EncodeValues.Newest(), 4.5f);
    EXPECT_EQ(vm->NetworkValues.Values().size(), 50);
    EXPECT_EQ(vm->NetworkValues.Values().last(), -1.0f);
}

TEST(StatusViewModel, SameTruncatedFiguresNotifyNothingButStillShiftAndReport)
{
    auto* vm = StatusViewModel::Instance();
    vm->ResetMetrics();
    // Done before the spies are attached, because the first update after a reset changes texts and
    // colours and would be counted.
    vm->UpdateMetrics(Figures(30.2f, 12.1f));
    QSignalSpy pingText(vm, &StatusViewModel::PingValueChanged);
    QSignalSpy pingColor(vm, &StatusViewModel::PingColorChanged);
    QSignalSpy decodeText(vm, &StatusViewModel::DecodeValueChanged);
    QSignalSpy decodeColor(vm, &StatusViewModel::DecodeColorChanged);
    QSignalSpy decoder(vm, &StatusViewModel::DecoderChanged);
    int updates = 0;
    float seenNetwork = 0;
    auto c = QObject::connect(vm, &StatusViewModel::MetricsUpdated, [&](const CoreRemote::Metrics& m) {
        ++updates;
        seenNetwork = m.network;
    });
    // 30.9 and 30.0 both cut to 30, and 12.8 and 12.0 both to 12, so texts and colours stay as
    // they are while the bitrate series still moves on.
    vm->UpdateMetrics(Figures(30.9f, 12.8f, 20));
    vm->UpdateMetrics(Figures(30.0f, 12.0f, 30));
    // The view model outlives this test, while the lambda refers to local variables. It has to be
    // detached before they go out of scope.
    QObject::disconnect(c);
    EXPECT_EQ(pingText.count() + pingColor.count() + decodeText.count() + decodeColor.count() + decoder.count(), 0);
    EXPECT_EQ(updates, 2);
    // Listeners receive the raw figure, not the 28 that the text shows.
    EXPECT_EQ(seenNetwork, 30.0f);
    EXPECT_EQ(vm->BitrateValues.At(47), 10.0f);
    EXPECT_EQ(vm->BitrateValues.At(48), 20.0f);
    EXPECT_EQ(vm->BitrateValues.At(49), 30.0f);
    // A non-number stays "-" without a second notification either.
    vm->UpdateMetrics(Figures(NaN, NaN));
    vm->UpdateMetrics(Figures(Inf, NaN));
    // The first of the two updates turns the text from "28" into "-"; infinity after NaN gives the
    // same text, so nothing more is sent.
    EXPECT_EQ(pingText.count(), 1);
    EXPECT_EQ(decodeColor.count(), 1);
}

TEST(StatusViewModel, ResetShowsZeroGreyZeroesTheSeriesInPlaceAndTheNextUpdateSetsAll)
{
    auto* vm = StatusViewModel::Instance();
    vm->ResetMetrics();
    vm->UpdateMetrics(Figures(7, 3, 25, 2));
    // Kept across the reset to show that the series is zeroed where it stands: a pointer taken
    // earlier must go on showing the live values.
    const MetricSeries* held = &vm->BitrateValues;
    QSignalSpy reset(vm, &StatusViewModel::MetricsReset);
    vm->ResetMetrics();
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(vm->PingValue(), QStringLiteral("0"));
    EXPECT_EQ(vm->DecodeValue(), QStringLiteral("0"));
    EXPECT_EQ(vm->PingColor(), StatusViewModel::ResetColor);
    EXPECT_EQ(vm->DecodeColor(), StatusViewModel::ResetColor);
    for (std::size_t i = 0; i < MetricSeries::Length; ++i) EXPECT_EQ(held->At(i), 0.0f);
    // The same figures as before the reset are shown again.
    QSignalSpy pingColor(vm, &StatusViewModel::PingColorChanged);
    // If the reset left the old figures as the ones to compare with, 7 and 3 would look unchanged
    // here and the text would stay at "0".
    vm->UpdateMetrics(Figures(7, 3, 25, 2));
    EXPECT_EQ(vm->PingValue(), QStringLiteral("7"));
    EXPECT_EQ(vm->DecodeValue(), QStringLiteral("3"));
    EXPECT_EQ(pingColor.count(), 1);
    // -1 is a figure like any other, also as the first after a reset.
    vm->ResetMetrics();
    // Guards against -1 being used as a mark for "no figure yet", in which case this update would
    // be taken for no change.
    vm->UpdateMetrics(Figures(-1, -1));
    EXPECT_EQ(vm->PingValue(), QStringLiteral("-1"));
    EXPECT_EQ(vm->DecodeValue(), QStringLiteral("-1"));
    EXPECT_EQ(vm->DecodeColor(), StatusViewModel::GoodColor);
}

TEST(StatusViewModel, FlagsFollowTheFiguresAndResetLeavesThem)
{
    auto* vm = StatusViewModel::Instance();
    CoreRemote::Metrics m = Figures(5, 5);
    m.decoder = QStringLiteral("NVIDIA");
    m.h265 = true;
    m.color444 = true;
    m.hardwareFrame = true;
    vm->UpdateMetrics(m);
    vm->ResetMetrics();
    // The reset touches the figures and the series; the decoder name and the three flags keep what
    // the last update brought.
    EXPECT_EQ(vm->Decoder(), QStringLiteral("NVIDIA"));
    EXPECT_TRUE(vm->H265() && vm->C444() && vm->HardwareFrame());
    // These figures set none of the flags, so the update turns all three off again.
    vm->UpdateMetrics(Figures(5, 5));
    EXPECT_FALSE(vm->H265() || vm->C444() || vm->HardwareFrame());
}

TEST(StatusViewModel, HasZoomOnlyAwayFromStretchedAndHundred)
{
    auto* vm = StatusViewModel::Instance();
    // Remembered and put back at the end, since later tests use the same instance.
    const int start = vm->ZoomLevel();
    const std::pair<int, bool> rows[] = {{100, false}, {0, false}, {80, true}, {102, true}, {150, true}};
    for (auto [level, has] : rows) {
        vm->SetZoomLevel(level);
        EXPECT_EQ(vm->HasZoom(), has) << level;
    }
    QSignalSpy spy(vm, &StatusViewModel::ZoomLevelChanged);
    // The last row left the level at 150, so this sets the same value again and must not send a
    // signal.
    vm->SetZoomLevel(150);
    EXPECT_EQ(spy.count(), 0);
    vm->SetZoomLevel(start);
}
