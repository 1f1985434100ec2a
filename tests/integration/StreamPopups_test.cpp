// The statistics popup's texts and colours, and the gateway chooser against
// the service client on the loopback server: lists, failures, choices.

#include "ClientTestBase.h"

#include "Core/Config.h"
#include "CoreTestControl.h"
#include "EventLoopWait.h"
#include "ViewModels/StatusViewModel.h"
#include "ViewModels/MainViewModel.h"
#include "Views/Popups/GatewayViewModel.h"
#include "Views/Popups/StatsViewModel.h"

#include <QSignalSpy>

#include <limits>

using namespace HDS::Client;
using namespace HDS::Client::Views::Popups;
using namespace HDS::Test;
using ViewModels::StatusViewModel;

namespace {
// Fed in as a figure that is not a number: the popup shows it as "-" in the bad colour.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// Builds one sample for UpdateMetrics. The loss is a fraction, not a percentage: 0.0125 is later
// read back as "1.2". The codec and colour flags are left at the struct's defaults, so a test that
// needs H.265 or YUV444 sets them on the result.
CoreRemote::Metrics Figures(float network, float encode, float decode, float loss = 0)
{
    CoreRemote::Metrics m;
    m.decoder = QStringLiteral("VAAPI");
    m.network = network;
    m.encode = encode;
    m.decode = decode;
    m.lossRate = loss;
    m.width = 1920;
    m.height = 1080;
    m.fps = 58;
    m.bitrate = 25.55f;
    return m;
}
} // namespace

TEST(StatsViewModel, OneDecimalTexts)
{
    // Below 100 the text is cut after one decimal, not rounded: 1.26 gives 1.2, and 99.99 stays
    // 99.9 instead of turning into 100.0. The 123.46 row is rounded, to 123.5. When -0.05 is cut
    // to zero its minus sign goes too, while -0.1 keeps it. The digits of the 1e12 row are the
    // nearest value a float can hold.
    const std::pair<float, const char*> rows[] = {
        {1.26f, "1.2"},  {0.0f, "0.0"},   {99.99f, "99.9"}, {100.0f, "100.0"}, {123.46f, "123.5"},
        {-0.05f, "0.0"}, {-0.1f, "-0.1"}, {1e12f, "999999995904.0"}, {NaN, "-"},
    };
    for (const auto& [x, text] : rows) EXPECT_EQ(StatsViewModel::ToStringNumber(x), QString::fromUtf8(text)) << x;
}

TEST(StatsViewModel, FiguresTextsAndColours)
{
    StatsViewModel vm;
    // Before the first sample the texts are dashes, but the loss and the frame rate start as zero
    // and the specs stay empty.
    EXPECT_EQ(vm.Network(), QStringLiteral("-"));
    EXPECT_EQ(vm.Latency(), QStringLiteral("-"));
    EXPECT_EQ(vm.LossText(), QStringLiteral("0"));
    EXPECT_EQ(vm.FrameRate(), 0);
    EXPECT_EQ(vm.Video(), QStringLiteral("-"));
    EXPECT_TRUE(vm.Specs().isEmpty());

    struct Row {
        float network, encode, decode;
        const char* net;
        QColor netColor;
        const char* latency;
        QColor latencyColor;
    };
    // Above 10 the network text is 2 less than the figure fed in: 10 stays 10.0, 10.5 becomes 8.5
    // and 42 becomes 40.0. The latency is encode plus decode, 12 + 9 = 21.0. The colour limits
    // belong to the better side: a latency of 20 is still good and 30 still fair, a network text
    // of 80 still poor and 81 bad. One NaN part is enough to blank the latency, since NaN + 1 is
    // NaN.
    const Row rows[] = {
        {10, 1, 1, "10.0", StatusViewModel::GoodColor, "2.0", StatusViewModel::GoodColor},
        {10.5f, 12, 9, "8.5", StatusViewModel::GoodColor, "21.0", StatusViewModel::FairColor},
        {42, 10, 10, "40.0", StatusViewModel::FairColor, "20.0", StatusViewModel::GoodColor},
        {82, 20, 10, "80.0", StatusViewModel::PoorColor, "30.0", StatusViewModel::FairColor},
        {83, 30, 10, "81.0", StatusViewModel::BadColor, "40.0", StatusViewModel::PoorColor},
        {NaN, NaN, 1, "-", StatusViewModel::BadColor, "-", StatusViewModel::BadColor},
    };
    // One view model takes the rows in turn, so each row must also replace the texts and colours
    // of the row before it.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.network);
        vm.UpdateMetrics(Figures(row.network, row.encode, row.decode));
        EXPECT_EQ(vm.Network(), QString::fromUtf8(row.net));
        EXPECT_EQ(vm.NetworkColor(), row.netColor);
        EXPECT_EQ(vm.Latency(), QString::fromUtf8(row.latency));
        EXPECT_EQ(vm.LatencyColor(), row.latencyColor);
    }
    // The loss is 1.25 percent, cut to 1.2, just as the bitrate 25.55 is cut to 25.5.
    auto m = Figures(5, 1, 1, 0.0125f);
    m.h265 = true;
    m.color444 = true;
    // 60 differs from the 58 in Figures, so the two checks below tell which rate FrameRate() and
    // Specs() each read.
    Config::Video().FrameRate = 60;
    vm.UpdateMetrics(m);
    EXPECT_EQ(vm.LossText(), QStringLiteral("1.2"));
    EXPECT_EQ(vm.Bitrate(), QStringLiteral("25.5"));
    EXPECT_EQ(vm.FrameRate(), 58);
    EXPECT_EQ(vm.Video(), QStringLiteral("[VAAPI] H.265 YUV444"));
    EXPECT_EQ(vm.Specs(), QStringLiteral("1920×1080 @60fps")); // the asked rate, not the measured one
    m.h265 = m.color444 = false;
    vm.UpdateMetrics(m);
    EXPECT_EQ(vm.Video(), QStringLiteral("[VAAPI] H.264 YUV420"));
    // The same figures again notify nothing.
    QSignalSpy net(&vm, &StatsViewModel::NetworkChanged);
    QSignalSpy video(&vm, &StatsViewModel::VideoChanged);
    vm.UpdateMetrics(m);
    EXPECT_EQ(net.count() + video.count(), 0);
}

TEST(StatsViewModel, FollowsTheLiveFiguresAndRedrawsAtMostTwiceASecond)
{
    StatsViewModel vm;
    auto* status = StatusViewModel::Instance();
    // The redraw count is compared with this starting value, because construction may already have
    // drawn.
    const int start = vm.Redraws();
    // The popup is never handed this object: it follows the shared instance by itself, so feeding
    // the instance is enough.
    status->ResetMetrics(); // drawn at once
    EXPECT_EQ(vm.Redraws(), start + 1);
    // The five samples arrive without the event loop running in between. The text is up to date at
    // once (30 - 2 = 28.0); only the drawing is put off.
    for (int i = 0; i < 5; ++i) status->UpdateMetrics(Figures(30, 2, 2));
    EXPECT_EQ(vm.Network(), QStringLiteral("28.0"));
    EXPECT_EQ(vm.Redraws(), start + 1); // within half a second of the last drawing: they wait
    EXPECT_TRUE(SpinUntil([&] { return vm.Redraws() == start + 2; }));
    // Longer than the half-second limit, so a second pending drawing would show up here. The five
    // samples must have merged into one.
    Spin(std::chrono::milliseconds(600));
    EXPECT_EQ(vm.Redraws(), start + 2);
    // A new stream zeroes the series: the popup draws them again.
    status->ResetMetrics();
    EXPECT_TRUE(SpinUntil([&] { return vm.Redraws() == start + 3; }));
}

class GatewayChooser : public ClientTestBase {
protected:
    void SetUp() override
    {
        // The base fixture comes first, then the sign-in route, then the sign-in that asks it. A
        // fatal failure here makes GoogleTest skip the test body. MainViewModel is shared by the
        // whole process, so the stream state is set explicitly.
        ClientTestBase::SetUp();
        ServeSignIn();
        ASSERT_NE(SignIn().account, nullptr);
        MainViewModel::Instance()->SetRemoting(false);
    }
    void Serve(int status, std::string body)
    {
        // The handler runs after Serve has returned, so it captures the status and body by copy.
        server.Route("GET", "/api/public/host-gateways", [=](const TestHttpRequest&, TestHttpReply& r) {
            r.status = status;
            r.body = body;
        });
    }
    static const char* ThreeProviders()
    {
        // Four gateways of three providers. The spelling of "isp" varies (fpt, Fpt, VNPT) while
        // the tests choose in lower case, so a case-sensitive match would lose entries.
        return R"([{"id":1,"name":"FPT Hà Nội 01","gateway":"gw-hn-01","isp":"fpt"},
                  {"id":2,"name":"VNPT TP.HCM 01","gateway":"gw-hcm-01","isp":"VNPT"},
                  {"id":3,"name":"FPT TP.HCM 03","gateway":"gw-hcm-03","isp":"Fpt"},
                  {"id":4,"name":"Viettel TP.HCM 02","gateway":"gw-hcm-02","isp":"viettel"}])";
    }
    static void Load(GatewayViewModel& vm)
    {
        vm.load(nullptr);
        // Loaded() turns true after a failed or empty reply as well, so callers still have to
        // check HasGatewayList().
        ASSERT_TRUE(SpinUntil([&] { return vm.Loaded(); }));
    }
};

TEST_F(GatewayChooser, ProvidersFillTheirListsIgnoringCase)
{
    Serve(200, ThreeProviders());
    GatewayViewModel vm;
    EXPECT_FALSE(vm.HasGatewayList());
    EXPECT_FALSE(vm.CanApply());
    EXPECT_EQ(vm.CurrentText(), QStringLiteral("Đang sử dụng: N/A"));
    Load(vm);
    // Nothing reported by a host in this process: no gateway in use.
    EXPECT_TRUE(vm.CurrentGateway().isNull());
    struct Row {
        const char* isp;
        QStringList names;
    };
    // The last provider has no gateway in the reply. Its list is empty yet still counts as
    // present, and only CanApply() turns false.
    const Row rows[] = {
        {"vnpt", {"VNPT TP.HCM 01"}},
        {"fpt", {"FPT Hà Nội 01", "FPT TP.HCM 03"}},
        {"viettel", {"Viettel TP.HCM 02"}},
        {"mobifone", {}},
    };
    for (const auto& row : rows) {
        vm.selectISP(QString::fromUtf8(row.isp));
        EXPECT_EQ(vm.SelectedISP(), QString::fromUtf8(row.isp));
        EXPECT_TRUE(vm.HasGatewayList());
        EXPECT_EQ(vm.GatewayList(), row.names);
        // Choosing a provider preselects its first gateway; value(0) yields an empty string for
        // the empty list.
        EXPECT_EQ(vm.SelectedGateway(), row.names.value(0));
        EXPECT_EQ(vm.CanApply(), !row.names.isEmpty());
    }
    // Outside a stream nothing is sent.
    vm.selectISP(QStringLiteral("fpt"));
    vm.SetSelectedGateway(QStringLiteral("FPT TP.HCM 03"));
    // Cleared right before applyChange(), so the log holds only what that call sends.
    CoreTestControl::ClearCallLog();
    vm.applyChange();
    EXPECT_TRUE(CoreTestControl::Calls("Sdk_SendMessageText").empty());
    EXPECT_TRUE(vm.CurrentGateway().isNull());
}

TEST_F(GatewayChooser, EmptyAndFailingListsLeaveOnlyCancel)
{
    // An empty array, a JSON null and a server error must all end the same way: loading finishes,
    // but no provider gets a list, not even one chosen afterwards.
    for (auto [status, body] : std::vector<std::pair<int, std::string>>{{200, "[]"}, {200, "null"}, {500, "oops"}}) {
        SCOPED_TRACE(body);
        Serve(status, body);
        GatewayViewModel vm;
        // A provider chosen before the list arrives stays chosen.
        vm.selectISP(QStringLiteral("fpt"));
        Load(vm);
        EXPECT_EQ(vm.SelectedISP(), QStringLiteral("fpt"));
        EXPECT_FALSE(vm.HasGatewayList());
        vm.selectISP(QStringLiteral("vnpt"));
        EXPECT_FALSE(vm.HasGatewayList());
        EXPECT_FALSE(vm.CanApply());
    }
}

TEST_F(GatewayChooser, AProviderChosenBeforeTheListFillsOnceChosenAgain)
{
    Serve(200, ThreeProviders());
    GatewayViewModel vm;
    // The choice comes before there is data to filter. The arriving reply does not fill the list
    // for it; only a choice made after the reply does.
    vm.selectISP(QStringLiteral("vnpt"));
    Load(vm);
    EXPECT_FALSE(vm.HasGatewayList());
    // Moving to another provider and back makes the second vnpt a real change, not a repeat of the
    // current choice.
    vm.selectISP(QStringLiteral("fpt"));
    vm.selectISP(QStringLiteral("vnpt"));
    EXPECT_EQ(vm.GatewayList(), QStringList{QStringLiteral("VNPT TP.HCM 01")});
}
