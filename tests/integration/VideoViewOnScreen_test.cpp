// The stand-in's video view inside a real window of this process: it draws a
// moving test pattern with the live figures of the simulated stream. On an X
// display the picture is checked; HDS_VIDEOVIEW_HOLD_MS keeps it on screen
// for that long (tools/screenshot-videoview takes a screenshot meanwhile).

#include "Remote/CoreViewport.h"
#include "Remote/NativeCore.h"

#include "CoreTestControl.h"
#include "EventWait.h"

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdlib>

using HDS::Client::CoreViewport;
using HDS::Test::CoreTestControl;
using HDS::Test::ProcessEventsUntil;

namespace {

constexpr int kStatusPollMs = 500; // how often the figures are read, as the status loop does

// Brings the simulated host to a running stream through the entry points.
void ConnectSimulatedHost()
{
    ParsecCredentials creds{};
    ASSERT_EQ(HDS_NATIVE(Sdk_NewAttempt)("screen-1", &creds, nullptr, 0, 1, 0, 1, 1, 1), 0);
    HDS_NATIVE(Sdk_ClientBeginP2P)("screen-1", "u", "p", "f", "k");
    HDS_NATIVE(Sdk_AddCandidate)("screen-1", "198.51.100.7", 40000, 0, 1, 1);
    ParsecClientEvent event{};
    bool connected = false;
    for (int i = 0; i < 10 && !connected; ++i)
        while (HDS_NATIVE(Sdk_PollEvents)(&event))
            connected = connected || (event.type == CLIENT_EVENT_CONNECTION && event.connection.state == CLIENT_P2P_COMPLETE);
    ASSERT_TRUE(connected);
}

int DistinctColours(const QImage& image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7) colours.insert(image.pixel(x, y));
    return colours.size();
}

} // namespace

TEST(VideoViewOnScreen, DrawsAMovingPatternInsideItsParent)
{
    CoreTestControl::ResetHost();
    ConnectSimulatedHost();
    QTimer statusLoop;
    QObject::connect(&statusLoop, &QTimer::timeout, [] {
        ParsecStats stats{};
        HDS_NATIVE(Sdk_GetStatus)(&stats);
    });
    statusLoop.start(kStatusPollMs);

    QWindow parent;
    parent.setTitle(QStringLiteral("HalvoraDesk video view"));
    parent.setGeometry(100, 100, 960, 540);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent, 5000));

    ASSERT_NE(CoreViewport::Create(reinterpret_cast<void*>(parent.winId())), nullptr);
    CoreViewport::StartSession();
    CoreViewport::SetKeyboardGrab(true);
    CoreViewport::SetScale(100);

    const bool onScreen = QGuiApplication::platformName() == QLatin1String("xcb");
    if (onScreen) {
        ASSERT_TRUE(ProcessEventsUntil([] { return CoreTestControl::ViewFramesDrawn() >= 10; }))
            << "frames drawn: " << CoreTestControl::ViewFramesDrawn();
        QScreen* screen = parent.screen();
        const QImage first = screen->grabWindow(parent.winId()).toImage();
        const int framesBefore = CoreTestControl::ViewFramesDrawn();
        ASSERT_TRUE(ProcessEventsUntil([&] { return CoreTestControl::ViewFramesDrawn() >= framesBefore + 3; }));
        const QImage second = screen->grabWindow(parent.winId()).toImage();
        EXPECT_GE(DistinctColours(first), 8); // bars, square, text on a dark band
        EXPECT_NE(first, second);
    }
    if (const char* hold = std::getenv("HDS_VIDEOVIEW_HOLD_MS")) QTest::qWait(std::atoi(hold));

    CoreViewport::StopSession();
    CoreViewport::Destroy();
    EXPECT_FALSE(CoreTestControl::ViewHasWindow());
    HDS_NATIVE(Sdk_Disconnect)();
}
