// The shell's own look on the real main window: the program's icon on its
// windows, the background picture (drawn once, nothing repainted while the
// pointer moves), the window gradient of popups running corner to corner, a
// disabled accent button's plain border, the toast's bar stopping with a
// user's close, the app bar's drag and double click, and the network popup
// showing the figure the home screen already knows.

#include "ShellFixture.h"
#include "ItemSearch.h"

#include "ScreenChecks.h"

#include "App/App.h"
#include "Core/AppConfig.h"
#include "Net/NetworkUtil.h"
#include "Net/PingCallback.h"
#include "ViewModels/NetworkPopupViewModel.h"
#include "Views/Components/WindowPicture.h"
#include "Views/Shell/MessageBox.h"

#include <QSignalSpy>
#include <QStyleHints>

#include <algorithm>
#include <atomic>
#include <vector>

using namespace HDS::Client;
using namespace HDS::Client::Views;
using namespace HDS::Test;
using namespace std::chrono_literals;

namespace {

QQuickItem* FindAnywhere(const QString& name)
{
    for (QWindow* w : QGuiApplication::topLevelWindows()) {
        auto* q = qobject_cast<QQuickWindow*>(w);
        if (!q) continue;
        if (auto* found = q->contentItem()->findChild<QQuickItem*>(name)) return found;
        if (auto* found = q->findChild<QQuickItem*>(name)) return found;
    }
    return nullptr;
}

} // namespace

class ShellLook : public ShellFixture {};

TEST_F(ShellLook, WindowsCarryTheProgramsIconAndTheBackgroundIsAStillPicture)
{
    // The main window and a message box show the app bar's icon.
    const QIcon icon = Window()->icon();
    ASSERT_FALSE(icon.isNull());
    const QImage small = icon.pixmap(32, 32).toImage();
    ASSERT_FALSE(small.isNull());
    EXPECT_GT(qAlpha(small.pixel(16, 16)), 200);
    EXPECT_EQ(qAlpha(small.pixel(0, 0)), 0); // rounded corner
    [](void) -> QCoro::Task<void> { co_await MessageBox::Show(QStringLiteral("x")); }();
    QQuickWindow* box = nullptr;
    ASSERT_TRUE(SpinUntil([&] { return (box = FindTopLevel(QStringLiteral("MessageBoxWindow"))) != nullptr; }));
    EXPECT_EQ(box->icon().cacheKey(), icon.cacheKey());
    box->close();

    // "MainBackground", in place of the dot grid: the picture with its 30 %
    // over the window colour already in it, opaque and drawn at full
    // opacity, so a frame copies it rather than blending it. Once it is
    // drawn the program holds no decoded copy of it besides the texture.
    auto* background = Find(QStringLiteral("mainBackground"));
    ASSERT_NE(background, nullptr);
    EXPECT_TRUE(SpinUntil([&] { return background->property("ready").toBool(); }));
    EXPECT_TRUE(SpinUntil([&] { return !static_cast<Components::WindowPicture*>(background)->holdsDecodedCopy(); }));
    EXPECT_TRUE(VisibleItemsOf(Window(), "HDS::Client::Views::Components::DotGrid").isEmpty());
    const QImage picture(QStringLiteral(":/qt/qml/HALVORADESK/Assets/img/background.jpg"));
    ASSERT_FALSE(picture.isNull());
    EXPECT_FALSE(picture.hasAlphaChannel());
    for (QQuickItem* i = background; i; i = i->parentItem()) EXPECT_DOUBLE_EQ(i->opacity(), 1.0);
    // Where nothing covers it the window shows the picture's own colours,
    // cropped to fill: dimmed once more, or stretched, the brightest spots of
    // its glows would come out darker (by 40 and more) or moved. Spots halfway
    // between the dots of its grid (one every 28 px), where the picture is
    // smooth; a scaled picture is read between its pixels, a few levels off.
    Spin(100ms);
    const QImage frame = Window()->grabWindow().convertToFormat(QImage::Format_RGB32);
    const double s = std::max(Window()->width() / double(picture.width()), Window()->height() / double(picture.height()));
    const double dx = (Window()->width() - picture.width() * s) / 2, dy = (Window()->height() - picture.height() * s) / 2;
    const double dpr = frame.devicePixelRatio();
    const QRectF free(QPointF(0, 40), QPointF(Window()->width(), Window()->height()));
    struct Spot {
        QPoint in;
        QColor colour;
        int lift;
    };
    std::vector<Spot> spots;
    for (int y = 0; y < picture.height(); y += 28)
        for (int x = 0; x < picture.width(); x += 28) {
            const QPointF at(x * s + dx, y * s + dy);
            if (!free.contains(at)) continue;
            const QColor c = picture.pixelColor(x, y);
            spots.push_back({QPoint(int(at.x() * dpr), int(at.y() * dpr)), c, c.red() + c.green() + c.blue()});
        }
    ASSERT_GE(spots.size(), 8u);
    std::partial_sort(spots.begin(), spots.begin() + 8, spots.end(), [](const Spot& a, const Spot& b) { return a.lift > b.lift; });
    for (size_t i = 0; i < 8; ++i) {
        const QColor shown = frame.pixelColor(spots[i].in);
        const int off = std::abs(shown.red() - spots[i].colour.red()) + std::abs(shown.green() - spots[i].colour.green()) +
                        std::abs(shown.blue() - spots[i].colour.blue());
        EXPECT_LE(off, 15) << "at " << spots[i].in.x() << "," << spots[i].in.y() << ": " << shown.name().toStdString()
                          << " for " << spots[i].colour.name().toStdString();
    }

    // The pointer moving over the empty window repaints nothing. The focused
    // sign-in field's caret would draw a frame every half second: it stays
    // still while frames are counted.
    QStyleHints* hints = QGuiApplication::styleHints();
    const int flash = hints->cursorFlashTime();
    hints->setCursorFlashTime(0);
    Spin(500ms);
    int frames = 0;
    const auto c = QObject::connect(Window(), &QQuickWindow::afterRendering, [&] { ++frames; });
    for (int i = 0; i < 20; ++i) {
        QTest::mouseMove(Window(), QPoint(20 + i * 3, 400 + i));
        Spin(20ms);
    }
    QObject::disconnect(c);
    hints->setCursorFlashTime(flash);
    EXPECT_EQ(frames, 0);
}

TEST_F(ShellLook, PopupsAndMenusRunTheirGradientCornerToCorner)
{
    ViewRegistry::RegisterPopup(QStringLiteral("TestPopup"), TestPopup(QStringLiteral("Test"), QStringLiteral("T")));
    QQuickWindow* popup = PopupWindow::Open(QStringLiteral("TestPopup"), true);
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
    Spin(100ms);
    const QImage frame = popup->grabWindow().convertToFormat(QImage::Format_RGB32);
    const double w = frame.width() / frame.devicePixelRatio(), h = frame.height() / frame.devicePixelRatio();
    const auto at = [&](double fx, double fy) {
        return QColor(frame.pixel(int(fx * w * frame.devicePixelRatio()), int(fy * h * frame.devicePixelRatio())));
    };
    // Points on one line parallel to the other diagonal share the colour;
    // along the main diagonal the colour goes from the start to the end.
    EXPECT_LE(std::abs(at(0.75, 0.5).blue() - at(0.5, 0.75).blue()), 1);
    EXPECT_LE(std::abs(at(0.95, 0.3).blue() - at(0.3, 0.95).blue()), 1);
    EXPECT_GT(at(0.95, 0.95).blue(), at(0.1, 0.3).blue() + 5);
    PopupWindow::CloseAll();
}

TEST_F(ShellLook, ADisabledAccentButtonKeepsThePlainBorder)
{
    const QUrl url = WriteQml(QStringLiteral("AccentPair.qml"), QStringLiteral(R"(
import QtQuick
import HALVORADESK
Item {
    objectName: "accentPair"
    Row {
        anchors.centerIn: parent
        AccentButton { objectName: "onButton"; text: "Có" }
        AccentButton { objectName: "offButton"; text: "Có"; enabled: false }
    }
}
)"));
    ViewRegistry::RegisterScreen(ViewRegistry::Screen::Login, url);
    ASSERT_TRUE(SpinUntil([&] { return CurrentScreen() && CurrentScreen()->objectName() == QStringLiteral("accentPair"); }));
    const auto border = [&](const char* name) {
        auto* b = Find(QString::fromLatin1(name))->property("background").value<QQuickItem*>();
        return b->property("border").value<QObject*>()->property("color").value<QColor>();
    };
    EXPECT_EQ(border("onButton"), QColor(0xC4, 0x5C, 0x5D));
    EXPECT_EQ(border("offButton"), QColor::fromRgba(0x18FFFFFF));
}

TEST_F(ShellLook, AToastClosedByTheUserStopsItsBar)
{
    MainViewModel::Instance()->SetRemoting(true);
    main->Noti_PushToast(QStringLiteral("Nạp tiền"), QStringLiteral("Phiên của bạn sắp hết thời gian."), 5000);
    QQuickItem* toast = nullptr;
    ASSERT_TRUE(SpinUntil([&] { return (toast = FindAnywhere(QStringLiteral("toast"))) && toast->isVisible(); }));
    EXPECT_TRUE(toast->property("barRunning").toBool());
    auto* close = FindAnywhere(QStringLiteral("toastClose"));
    ASSERT_NE(close, nullptr);
    Click(close);
    EXPECT_TRUE(SpinUntil([&] { return !main->Notices()->ToastVisible(); }));
    EXPECT_FALSE(toast->property("barRunning").toBool());
    // A later toast runs its bar again.
    main->Noti_PushToast(QStringLiteral("A"), QStringLiteral("B"), 5000);
    EXPECT_TRUE(SpinUntil([&] { return toast->property("barRunning").toBool(); }));
    MainViewModel::Instance()->SetRemoting(false);
}

TEST_F(ShellLook, TheBarMovesTheWindowOnlyPastTheDragThresholdAndADoubleClickMaximizes)
{
    auto* area = Find(QStringLiteral("dragArea"));
    ASSERT_NE(area, nullptr);
    QSignalSpy moves(area, SIGNAL(moveRequested()));
    QSignalSpy maximizes(area, SIGNAL(maximizeRequested()));
    const QPoint start = area->mapToScene(QPointF(area->width() / 3, area->height() / 2)).toPoint();

    // A press and release, and a press that moves less than the threshold.
    QTest::mouseClick(Window(), Qt::LeftButton, {}, start);
    QTest::mousePress(Window(), Qt::LeftButton, {}, start);
    QTest::mouseMove(Window(), start + QPoint(2, 0));
    QTest::mouseRelease(Window(), Qt::LeftButton, {}, start + QPoint(2, 0));
    Spin(50ms);
    EXPECT_EQ(moves.count(), 0);

    // A double click maximizes once and starts no move.
    QTest::mouseDClick(Window(), Qt::LeftButton, {}, start + QPoint(40, 0));
    EXPECT_TRUE(SpinUntil([&] { return maximizes.count() == 1; }));
    EXPECT_EQ(moves.count(), 0);
    Window()->showNormal();
    Spin(50ms);

    // A drag past the threshold asks for one move.
    const int threshold = QGuiApplication::styleHints()->startDragDistance();
    QTest::mousePress(Window(), Qt::LeftButton, {}, start, 600);
    for (int dx = 4; dx <= threshold * 3; dx += 4) QTest::mouseMove(Window(), start + QPoint(dx, 1));
    QTest::mouseRelease(Window(), Qt::LeftButton, {}, start + QPoint(threshold * 3, 1));
    EXPECT_TRUE(SpinUntil([&] { return moves.count() == 1; }));
    EXPECT_EQ(maximizes.count(), 1);
}

TEST_F(ShellLook, TheNetworkPopupShowsTheFigureTheHomeScreenAlreadyHas)
{
    AppConfig::SetDataForTesting({{"server", QStringLiteral("http://127.0.0.1:9/")}, {"ping_host", QStringLiteral("127.0.0.1")}});
    NetworkUtil::Timing t;
    t.pingTimeout = 300ms;
    t.pingInterval = 60s; // no second cycle while the test runs
    NetworkUtil::SetTimingForTesting(t);
    // The home screen's watch of the host has had its first answer.
    std::atomic<int> first{-2};
    const auto home = PingCallback::Keyed(&first, &first, [&first](int rtt) { first = rtt; });
    NetworkUtil::SubscribePing(QStringLiteral("127.0.0.1"), home);
    ASSERT_TRUE(SpinUntil([&] { return first.load() != -2; }, 5s));

    ViewModels::NetworkPopupViewModel vm;
    vm.load();
    const QString expected = ViewModels::NetworkPopupViewModel::LatencyFor(first.load()).text;
    EXPECT_EQ(vm.ServerPingValue(), expected);
    EXPECT_EQ(vm.HostPingValue(), ViewModels::NetworkPopupViewModel::LatencyFor(
                                      ViewModels::NetworkPopupViewModel::HostEstimate(first.load())).text);
    vm.unload();
    NetworkUtil::UnsubscribePing(QStringLiteral("127.0.0.1"), home);
    NetworkUtil::Stop();
    NetworkUtil::SetTimingForTesting({});
    AppConfig::SetDataForTesting({});
}
