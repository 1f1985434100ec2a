// One stream through the real root view, by mouse and keys: connecting,
// the stream with its figures in the app bar, full screen with the overlay
// and its modes, zoom keys, the statistics with moving charts, and a gateway
// change that the host answers by dropping the stream (status 18).

#include "ShellFixture.h"
#include "ItemSearch.h"

#include "Core/AppConfig.h"
#include "Client/Client.h"
#include "Core/Config.h"
#include "CoroTest.h"
#include "Eventually.h"
#include "ParsecTestSetup.h"
#include "Remote/CoreViewport.h"
#include "SignalServer.h"
#include "TestCa.h"
#include "TestHttpServer.h"
#include "UiStallMeter.h"
#include "ViewModels/SessionViewModel.h"
#include "ViewModels/StatusViewModel.h"
#include "Views/Popups/StatsViewModel.h"
#include "Views/RemoteView.h"
#include "SignInRoutes.h"

#include <QElapsedTimer>
#include <QScreen>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>

using namespace HDS::Client;
using namespace HDS::Client::Views;
using namespace HDS::Test;
using namespace std::chrono_literals;

namespace {

// The stand-in's video window inside the remote view's host window.
QWindow* VideoWindow()
{
    for (QWindow* w : QGuiApplication::allWindows())
        if (w->parent() && w->parent()->objectName() == QStringLiteral("videoHost")) return w;
    return nullptr;
}

// Under Xvfb (QT_QPA_PLATFORM=xcb) with HDS_SCREENSHOT_DIR set: the main
// window's area of the screen, with the video window and the small windows
// above it, as a person sees it.
void ScreenShot(QWindow* main, const char* name)
{
    const QByteArray dir = qgetenv("HDS_SCREENSHOT_DIR");
    if (dir.isEmpty() || QGuiApplication::platformName() != QStringLiteral("xcb")) return;
    Spin(std::chrono::milliseconds(400));
    QScreen* screen = main->screen();
    const QRect area = main->geometry();
    screen->grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .scaled(area.width() * 2 / 3, area.height() * 2 / 3, Qt::KeepAspectRatio, Qt::SmoothTransformation)
        .save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + QString::fromLatin1(name) + QStringLiteral(".png"));
}

int CountCalls(const std::string& prefix)
{
    int n = 0;
    for (const auto& line : CoreTestControl::CallLines())
        if (line.rfind(prefix, 0) == 0) ++n;
    return n;
}

} // namespace

class StreamFlow : public ShellFixture {
protected:
    static void SetUpTestSuite() { TestCa::Shared().TrustThroughEnvironment(); }
    TestCa::Issued cert = TestCa::Shared().Issue({"localhost"}, {"127.0.0.1"});
    SignalServer srv{cert};
    TestHttpServer api;

    void SetUp() override
    {
        ShellFixture::SetUp();
        CoreRemote::ResetForTesting();
        Parsec::Init();
        ResetParsecSession();
        AppConfig::SetDataForTesting({{"doh_resolvers", ""}, {"server", QString::fromStdString(api.Url(""))}});
        CoreRemote::SetTimingForTesting({60ms, 4ms});
        ScriptOffers(srv, ApproveOffer);
        Config::Notification().AllowSound = false;
        Config::Display().OverlayMode = 1;
        Config::Display().ZoomLevel = 100;
        HDS::Test::ServeSignIn(api);
        api.Route("GET", "/api/public/host-gateways", [](const TestHttpRequest&, TestHttpReply& r) {
            r.AddHeader("Content-Type", "application/json");
            r.body = R"([{"id":1,"name":"FPT Hà Nội 01","gateway":"gw-hn-01","isp":"fpt"},
                         {"id":2,"name":"VNPT TP.HCM 01","gateway":"gw-hcm-01","isp":"vnpt"},
                         {"id":4,"name":"Viettel TP.HCM 02","gateway":"gw-hcm-02","isp":"viettel"}])";
        });
        ASSERT_NE(RunSync(Client::Client::SignIn(QStringLiteral("u"), QStringLiteral("p"))).account, nullptr);
        auto* vm = MainViewModel::Instance();
        vm->SetLogged(true);
        ViewModels::SessionViewModel::Instance()->SetName(QStringLiteral("Máy RTX 01"));
        ViewModels::SessionViewModel::Instance()->SetRemainingTime(QStringLiteral("1 giờ 20 phút"));
    }
    void TearDown() override
    {
        RemoteView::Instance()->Disconnect();
        CoreRemote::ResetForTesting();
        Parsec::SetAttemptTimingForTesting({});
        RunSync(Client::Client::SignOut());
        AppConfig::SetDataForTesting({});
        Config::Notification().AllowSound = true;
        Config::Display().ZoomLevel = 0;
        // The stream's zoom stays in the viewport's pushed options; the next
        // test starts from the defaults.
        CoreViewport::LoadRendererConfig(CoreViewport::Vsync(), CoreViewport::Force10Bit(), 0, CoreViewport::ColorSpace());
        MainViewModel::Instance()->SetLogged(false);
        Spin(20ms);
        ShellFixture::TearDown();
    }
    void Keys(Qt::Key key)
    {
        QWindow* video = VideoWindow();
        ASSERT_NE(video, nullptr);
        QTest::keyClick(video, key, Qt::ControlModifier | Qt::AltModifier);
    }
};

TEST_F(StreamFlow, ConnectStreamOverlayZoomStatisticsAndGatewayChange)
{
    ParsecStats figures{};
    std::strcpy(figures.decoderName, "FFmpeg");
    figures.resolutionX = 1920;
    figures.resolutionY = 1080;
    figures.fps = 59.6f;
    figures.encode = 3.5f;
    figures.decode = 4.2f;
    figures.network = 30.5f;
    figures.bitrate = 24;
    figures.loss30s = 0.004f;
    CoreTestControl::SetFigures(&figures);
    // Slow enough for the screenshot of the connecting screen when one is taken.
    CoreTestControl::SetConnectionDelay(qEnvironmentVariableIsEmpty("HDS_SCREENSHOT_DIR") ? 30 : 150);

    // Connect as the session screen does, through the shell's hook.
    auto task = MainViewModel::Remote().Connect(QString::fromStdString(SignalHostOf(srv)), QStringLiteral("sess-1"),
                                                QStringLiteral("peer-1"), std::nullopt);
    ASSERT_TRUE(SpinUntil([&] { return Find(QStringLiteral("connectingScreen"))->isVisible(); }));
    EXPECT_EQ(Find(QStringLiteral("hintText"))->property("text").toString(),
              QStringLiteral("Đang kết nối đến Cloud PC ..."));
    {
        // The ring left of the hint, its place collapsed by the negative
        // margin: the row is the spacing and the text, centred in the view.
        auto* ring = Find(QStringLiteral("connectingRing"));
        auto* hint = Find(QStringLiteral("hintText"));
        auto* view = Find(QStringLiteral("remoteView"));
        ASSERT_TRUE(ring && hint && view);
        // The row places the text at its first frame.
        ASSERT_TRUE(SpinUntil([&] { return hint->x() > 0; }));
        ASSERT_TRUE(Find(QStringLiteral("connectingScreen"))->isVisible());
        const auto scene = [](QQuickItem* i) { return i->mapRectToScene(QRectF(0, 0, i->width(), i->height())); };
        const QRectF r = scene(ring), t = scene(hint), v = scene(view);
        EXPECT_DOUBLE_EQ(r.width(), 12);
        EXPECT_DOUBLE_EQ(t.left() - r.right(), 9);
        EXPECT_DOUBLE_EQ(r.center().y(), t.center().y() + 1);
        EXPECT_NEAR(t.left() - 8 + (8 + t.width()) / 2, v.center().x(), 0.5);
    }
    ScreenShot(Window(), "stream-connecting");
    ASSERT_TRUE(SpinUntil([&] { return task.isReady(); }));
    ASSERT_TRUE(MainViewModel::Instance()->Remoting());
    EXPECT_FALSE(Find(QStringLiteral("screenLoader"))->isVisible());

    // The app bar's figures.
    auto* status = ViewModels::StatusViewModel::Instance();
    ASSERT_TRUE(SpinUntil([&] { return status->PingValue() == QStringLiteral("28"); }));
    EXPECT_EQ(status->DecodeValue(), QStringLiteral("4"));
    EXPECT_EQ(status->Decoder(), QStringLiteral("FFMPEG"));
    EXPECT_TRUE(SpinUntil([&] { return main->Notices()->TipText() == QStringLiteral("Nhấn CTRL ALT X để cài đặt và tối ưu trải nghiệm"); }));
    ScreenShot(Window(), "stream-windowed");

    // Ctrl+Alt+F: full screen, the app bar goes, the overlay comes.
    ASSERT_TRUE(SpinUntil([&] { return Find(QStringLiteral("appbarPing")) != nullptr; }));
    EXPECT_EQ(Find(QStringLiteral("appbarPing"))->property("text").toString(), QStringLiteral("28 ms"));
    Keys(Qt::Key_F);
    ASSERT_TRUE(SpinUntil([] { return MainViewModel::Instance()->WindowFullscreen(); }));
    // The hidden app bar's figures stand still: the main window has nothing
    // to draw again under the video at each status read.
    EXPECT_EQ(Find(QStringLiteral("appbarPing"))->property("text").toString(), QString());
    EXPECT_FALSE(Find(QStringLiteral("appbar"))->isVisible());
    QQuickWindow* overlay = nullptr;
    ASSERT_TRUE(SpinUntil([&] { return (overlay = FindTopLevel(QStringLiteral("xOverlay"))) != nullptr; }));
    EXPECT_EQ(overlay->transientParent(), Window());
    EXPECT_TRUE(Find(QStringLiteral("xMachine"), overlay)->isVisible());
    EXPECT_EQ(Find(QStringLiteral("overlayPing"), overlay)->property("text").toString(), QStringLiteral("28"));
    ScreenShot(Window(), "stream-overlay");

    // Ctrl+Alt+O through the modes: compact, hidden, normal again.
    Keys(Qt::Key_O);
    ASSERT_TRUE(SpinUntil([] { return Config::Display().OverlayMode == 2; }));
    EXPECT_FALSE(Find(QStringLiteral("xMachine"), overlay)->isVisible());
    EXPECT_FALSE(Find(QStringLiteral("xButton"), overlay)->isVisible());
    EXPECT_TRUE(Find(QStringLiteral("xTimer"), overlay)->isVisible());
    EXPECT_DOUBLE_EQ(Find(QStringLiteral("xContent"), overlay)->opacity(), 0.5);
    ScreenShot(Window(), "stream-overlay-compact");
    Keys(Qt::Key_O);
    ASSERT_TRUE(SpinUntil([] { return FindTopLevel(QStringLiteral("xOverlay")) == nullptr; }));
    Keys(Qt::Key_O);
    ASSERT_TRUE(SpinUntil([&] { return (overlay = FindTopLevel(QStringLiteral("xOverlay"))) != nullptr; }));
    EXPECT_TRUE(Find(QStringLiteral("xButton"), overlay)->isVisible());

    // The overlay's menu button opens its own popup window.
    Click(Find(QStringLiteral("xButton"), overlay));
    EXPECT_TRUE(SpinUntil([] { return FindTopLevel(QStringLiteral("overlayMenu")) != nullptr; }));
    ScreenShot(Window(), "stream-overlay-menu");
    if (QWindow* menu = FindTopLevel(QStringLiteral("overlayMenu"))) QTest::keyClick(menu, Qt::Key_Escape);
    EXPECT_TRUE(SpinUntil([] { return FindTopLevel(QStringLiteral("overlayMenu")) == nullptr; }));

    // Zoom keys.
    Keys(Qt::Key_Plus);
    ASSERT_TRUE(SpinUntil([] { return Config::Display().ZoomLevel == 102; }));
    Keys(Qt::Key_Minus);
    Keys(Qt::Key_Minus);
    ASSERT_TRUE(SpinUntil([] { return Config::Display().ZoomLevel == 98; }));
    Keys(Qt::Key_0);
    ASSERT_TRUE(SpinUntil([] { return Config::Display().ZoomLevel == 100; }));

    // Back to the window; the statistics from the app bar, with moving charts.
    Keys(Qt::Key_F);
    ASSERT_TRUE(SpinUntil([] { return !MainViewModel::Instance()->WindowFullscreen(); }));
    EXPECT_TRUE(Find(QStringLiteral("appbarPing"))->property("text").toString().endsWith(QStringLiteral(" ms")));
    ASSERT_TRUE(SpinUntil([&] { return Find(QStringLiteral("appbar"))->isVisible(); }));
    CoreTestControl::SetFigures(nullptr); // the host's own waves
    Click(Find(QStringLiteral("statsButton")));
    QQuickWindow* stats = nullptr;
    ASSERT_TRUE(SpinUntil([&] { return (stats = PopupWindow::Find(QStringLiteral("StatsView"))) != nullptr; }));
    auto* model = stats->findChild<Popups::StatsViewModel*>();
    ASSERT_NE(model, nullptr);
    const int drawn = model->Redraws();
    const QString network = model->Network();
    EXPECT_TRUE(SpinUntil([&] { return model->Redraws() >= drawn + 2 && model->Network() != network; }));
    EXPECT_NE(Find(QStringLiteral("xVideo"), stats)->property("text").toString(), QStringLiteral("-"));
    ScreenShot(Window(), "stream-statistics");
    stats->close();

    // The gateway chooser from the session menu: another provider's line.
    CoreTestControl::SetGatewayDropDelay(100);
    Click(Find(QStringLiteral("sessionMenu")));
    ASSERT_TRUE(SpinUntil([&] { return Find(QStringLiteral("menuGateway")) && Find(QStringLiteral("menuGateway"))->isVisible(); }));
    // The menu is a window of its own, above the video window.
    auto* menuWindow = Find(QStringLiteral("menuGateway"))->window();
    EXPECT_NE(menuWindow, Window());
    EXPECT_EQ(menuWindow->transientParent(), Window());
    ScreenShot(Window(), "stream-session-menu");
    Click(Find(QStringLiteral("menuGateway")));
    QQuickWindow* gateway = nullptr;
    ASSERT_TRUE(SpinUntil([&] { return (gateway = PopupWindow::Find(QStringLiteral("GatewayView"))) != nullptr; }));
    ASSERT_TRUE(SpinUntil([&] {
        return Find(QStringLiteral("currentGateway"), gateway)->property("text").toString() ==
               QStringLiteral("Đang sử dụng: Viettel TP.HCM 02");
    }));
    auto* apply = Find(QStringLiteral("applyButton"), gateway);
    EXPECT_FALSE(apply->isEnabled());
    EXPECT_FALSE(Find(QStringLiteral("gatewayCombo"), gateway)->isEnabled());
    auto* fpt = FindVisual(gateway->contentItem(), QStringLiteral("isp_fpt"));
    ASSERT_NE(fpt, nullptr);
    EXPECT_TRUE(fpt->isEnabled());
    EXPECT_FALSE(fpt->property("checked").toBool());
    Click(fpt);
    EXPECT_TRUE(fpt->property("checked").toBool());
    EXPECT_FALSE(fpt->isEnabled());
    EXPECT_TRUE(Find(QStringLiteral("gatewayCombo"), gateway)->isEnabled());
    ASSERT_TRUE(apply->isEnabled());
    ScreenShot(Window(), "stream-gateway");
    CoreTestControl::ClearCallLog();
    Click(apply);
    EXPECT_TRUE(SpinUntil([] { return PopupWindow::Find(QStringLiteral("GatewayView")) == nullptr; }));
    EXPECT_EQ(CountCalls("Sdk_SendMessageText 1044 gw-hn-01"), 1);

    // The host changes its line: the stream drops with the route message.
    QQuickWindow* box = nullptr;
    ASSERT_TRUE(SpinUntil([&] { return (box = FindTopLevel(QStringLiteral("MessageBoxWindow"))) != nullptr; }));
    EXPECT_EQ(Find(QStringLiteral("message"), box)->property("text").toString(),
              QStringLiteral("Bạn vừa đổi đường truyền mạng, vui lòng chờ 5-10 giây trước khi kết nối lại."));
    EXPECT_FALSE(MainViewModel::Instance()->Remoting());
    box->close();
    EXPECT_TRUE(SpinUntil([] { return FindTopLevel(QStringLiteral("MessageBoxWindow")) == nullptr; }));
}

// The measuring run (HDS_MEASURE=1 for a one-minute stream, or
// HDS_MEASURE_SECONDS=N; best under Xvfb with QT_QPA_PLATFORM=xcb): the UI
// thread's longest stall (a 2 ms timer's lateness) at the stream's start, at
// the statistics popup's and the overlay's first showing, then over the
// stream in full screen with the overlay and the statistics open. It prints
// each window's longest frame too (beforeFrameBegin to afterFrameEnd, on the
// render thread with the threaded render loop).
TEST_F(StreamFlow, MeasuringRun)
{
    int seconds = qEnvironmentVariableIntValue("HDS_MEASURE_SECONDS");
    if (seconds <= 0 && !qEnvironmentVariableIsEmpty("HDS_MEASURE")) seconds = 60;
    if (seconds <= 0) GTEST_SKIP() << "set HDS_MEASURE=1 or HDS_MEASURE_SECONDS";
    const auto print = [](const char* what, const UiStallMeter& m) {
        std::printf("%-34s longest UI-thread stall %6.2f ms (ending %5.0f ms in), stalls over 8 ms %zu\n", what,
                    m.Longest(), m.LongestEndMs(), m.CountOver(8));
    };
    // What the sign-in makes (the overlay, made and shown once out of sight)
    // settles first.
    Spin(std::chrono::milliseconds(1000));
    UiStallMeter stalls;
    auto task = MainViewModel::Remote().Connect(QString::fromStdString(SignalHostOf(srv)), QStringLiteral("sess-1"),
                                                QStringLiteral("peer-1"), std::nullopt);
    ASSERT_TRUE(SpinUntil([&] { return task.isReady(); }));
    Spin(std::chrono::milliseconds(700));
    print("stream started (to 700 ms after)", stalls);
    stalls.Restart();
    QQuickWindow* stats = PopupWindow::Open(QStringLiteral("StatsView"), false);
    ASSERT_NE(stats, nullptr);
    Spin(std::chrono::milliseconds(700));
    print("statistics popup opened", stalls);
    stalls.Restart();
    main->SetFullscreen(true);
    QQuickWindow* overlay = nullptr;
    ASSERT_TRUE(SpinUntil([&] { return (overlay = FindTopLevel(QStringLiteral("xOverlay"))) != nullptr; }));
    ASSERT_TRUE(SpinUntil([&] { return overlay->isVisible(); }));
    Spin(std::chrono::milliseconds(700));
    print("full screen, the overlay shown", stalls);

    // Written on the render threads, read here once they are disconnected.
    struct Frames {
        QElapsedTimer clock;
        std::atomic<qint64> longestNs = 0;
        std::atomic<int> count = 0;
    };
    std::map<QString, Frames> frames;
    std::vector<QMetaObject::Connection> connections;
    for (QQuickWindow* w : {Window(), stats, overlay}) {
        Frames& f = frames[w->objectName()];
        connections.push_back(
            QObject::connect(w, &QQuickWindow::beforeFrameBegin, w, [&f] { f.clock.start(); }, Qt::DirectConnection));
        connections.push_back(QObject::connect(
            w, &QQuickWindow::afterFrameEnd, w,
            [&f] {
                if (!f.clock.isValid()) return;
                f.longestNs = std::max(f.longestNs.load(), f.clock.nsecsElapsed());
                ++f.count;
            },
            Qt::DirectConnection));
    }
    // The full-screen switch settles first: the windows' new sizes are a
    // one-time cost, not the stream's.
    Spin(std::chrono::seconds(1));
    stalls.Restart();
    Spin(std::chrono::seconds(seconds));
    stalls.Stop();
    for (const auto& c : connections) QObject::disconnect(c);
    Spin(std::chrono::milliseconds(50)); // frames already under way end
    for (const auto& [name, f] : frames)
        std::printf("window %s: %d frames, longest %.2f ms\n", qPrintable(name), f.count.load(), f.longestNs / 1e6);
    std::printf("over the %d s stream: longest UI-thread stall %.2f ms (%.0f ms in); median %.2f ms, p99 %.2f ms, "
                "p99.9 %.2f ms; stalls over 8 ms %zu\n",
                seconds, stalls.Longest(), stalls.LongestEndMs(), stalls.Percentile(0.5), stalls.Percentile(0.99),
                stalls.Percentile(0.999), stalls.CountOver(8));
    main->SetFullscreen(false);
    stats->close();
}
