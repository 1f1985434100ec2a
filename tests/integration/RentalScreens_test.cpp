// The rental and session screens on the offscreen platform against the real
// client and the loopback service: the carousel's selection, centring,
// wheel, resize and rent button; the session screen's states. Any Qt warning
// (a QML warning included) fails the test.

#include "ClientTestBase.h"
#include "ItemSearch.h"
#include "EventLoopWait.h"
#include "QueueReset.h"

#include "App/App.h"
#include "Core/Config.h"
#include "ViewModels/HomeViewModel.h"
#include "ViewModels/MainViewModel.h"
#include "ViewModels/NetworkPageViewModel.h"
#include "ViewModels/RentalViewModel.h"
#include "ViewModels/SessionScreenViewModel.h"
#include "Views/SessionView.h"

#include <QMutex>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <memory>

using namespace HDS::Client;
using namespace HDS::Test;
using namespace std::chrono_literals;
using ViewModels::RentalViewModel;
using ViewModels::SessionScreenViewModel;

namespace {

// Joins the object by hand, so name and color must not hold quotes or backslashes. An empty color
// leaves the member out altogether, which is how the tests get a type without a colour of its own.
// Session() below embeds the same object.
std::string Type(int id, const std::string& name, const std::string& color = "")
{
    return R"({"id":)" + std::to_string(id) + R"(,"name":")" + name +
           R"(","costs":[9000],"cpu":"i5","gpu":"RTX 3060","ram":"16GB","cost":9000)" +
           (color.empty() ? "" : R"(,"color":")" + color + R"(")") + "}";
}

// Ids count from one while the cards count from zero: a count of 3 gives ids 1, 2, 3 for
// typeCard0, typeCard1, typeCard2. A count of 0 gives an empty types array, still valid JSON.
std::string RentalJson(int count)
{
    std::string types;
    for (int i = 0; i < count; ++i) types += (i ? "," : "") + Type(i + 1, "Type " + std::to_string(i + 1));
    return R"({"premium":0,"types":[)" + types + "]}";
}

// A loaded machine compiles the screen slowly the first time.
constexpr std::chrono::milliseconds kSettle{20'000};

// Global because a Qt message handler is a plain function with no context pointer. Qt may call it
// from another thread, such as the render thread, so g_mutex guards the list.
QStringList g_warnings;
QMutex g_mutex;
// The handler that was in place before SetUp. Record passes each message on to it, and TearDown
// puts it back.
QtMessageHandler g_previous = nullptr;

// Debug and info messages are only passed on; warnings and worse are also kept for TearDown to
// judge. The lock ends before the previous handler is called, so a slow handler, or one that logs
// itself, cannot block on this mutex.
void Record(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg) {
        QMutexLocker lock(&g_mutex);
        g_warnings << text;
    }
    if (g_previous) g_previous(type, context, text);
}

// SetUp signs in and shows an empty window, Load puts one QML screen into it, the helpers drive it
// with real window events, and TearDown destroys it and then fails the test on any recorded
// warning. Conditions that depend on the event loop are waited for with SpinUntil rather than read
// at once.
class ScreensTest : public ClientTestBase {
protected:
    // The program's controls style, before any engine exists.
    static void SetUpTestSuite() { App::ConfigureToolkit(); }

    // Declared before window and screen so that it is destroyed after them: objects made from QML
    // must not outlive their engine.
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    // The loaded view's root item. The window's content item is only its visual parent, so this
    // pointer is what deletes it.
    std::unique_ptr<QQuickItem> screen;

    void SetUp() override
    {
        ClientTestBase::SetUp();
        {
            // Drops what an earlier test recorded, so a failure names only this test's warnings.
            QMutexLocker lock(&g_mutex);
            g_warnings.clear();
        }
        // Installed before a component is loaded, because QML reports binding and type errors
        // while the view is being created.
        g_previous = qInstallMessageHandler(Record);
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        ServeSignIn();
        ASSERT_TRUE(SignIn().account);
        Config::General().AutoConnect = true;
        Config::Network().UseRelay = false;
        MainViewModel::SetRemoteHook({});
        window = std::make_unique<QQuickWindow>();
        window->resize(1000, 640);
        window->setColor(QColor(0x1A, 0x1A, 0x1A));
        window->show();
        // An unexposed window renders no frames, and the carousel's animation and the pictures
        // depend on frames.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // The order matters: the screen goes first, then the window, then the queue is reset, and the
    // loop runs briefly so deferred work finishes. Only then is the handler removed, so warnings
    // raised while the screen is torn down count too.
    void TearDown() override
    {
        screen.reset();
        window.reset();
        ResetRentalQueue();
        Spin(20ms);
        qInstallMessageHandler(g_previous);
        Config::Network().UseRelay = false;
        {
            QMutexLocker lock(&g_mutex);
            EXPECT_TRUE(g_warnings.isEmpty()) << g_warnings.join(QLatin1Char('\n')).toStdString();
        }
        ClientTestBase::TearDown();
    }

    // Gives the same answer to each request on the route. The handler holds its own copy of the
    // body. Serving the same method and path again changes the answer for later requests, which
    // the retry test relies on.
    void Serve(const std::string& method, const std::string& path, int status, std::string body)
    {
        server.Route(method, path, [status, body](const TestHttpRequest&, TestHttpReply& r) {
            r.status = status;
            r.AddHeader("Content-Type", "application/json");
            r.body = body;
        });
    }

    // May be called repeatedly: the new screen is created first and then replaces the old one. The
    // properties are set before the view's bindings first run, so a required session is there from
    // the start. A failed ASSERT here leaves only this helper, not the calling test.
    void Load(const char* file, const QVariantMap& properties = {})
    {
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/HALVORADESK/Views/") + QLatin1String(file)));
        QObject* object = component.createWithInitialProperties(properties);
        ASSERT_NE(object, nullptr) << component.errorString().toStdString();
        // The cast gives null when the root object is not an item, which the next check reports.
        screen.reset(qobject_cast<QQuickItem*>(object));
        ASSERT_NE(screen, nullptr);
        screen->setParentItem(window->contentItem());
        // A one-time size, not a binding: a test that resizes the window must set the screen's
        // width as well.
        screen->setWidth(window->width());
        screen->setHeight(window->height());
    }

    // Null when no such item exists, which the empty-list test uses. Click checks for it; Wheel
    // and CardCentreOffset need their items to be there already.
    QQuickItem* Find(const QString& name) const { return FindVisual(screen.get(), name); }

    // Presses at the item's centre in window coordinates: a 40 by 40 item at (100, 200) is clicked
    // at (120, 220). The event goes to the window, so an item lying on top would get it, as with a
    // real mouse.
    void Click(QQuickItem* item)
    {
        ASSERT_NE(item, nullptr);
        const QPoint p = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, p);
    }

    // dy is an angle in eighths of a degree, 120 being one notch. In the carousel +120 goes to the
    // previous card, and -120 or 0 to the next. The event is sent rather than posted, so the
    // selection can be checked straight after the call.
    void Wheel(int dy)
    {
        auto* scroller = Find(QStringLiteral("cardScroller"));
        const QPointF p = scroller->mapToScene(QPointF(scroller->width() / 2, scroller->height() / 2));
        QWheelEvent e(p, window->mapToGlobal(p.toPoint()), QPoint(), QPoint(0, dy), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(window.get(), &e);
    }

    // Saves a picture of the window when HDS_SCREENSHOT_DIR names a folder.
    void Shot(const char* name)
    {
        const QByteArray dir = qgetenv("HDS_SCREENSHOT_DIR");
        if (dir.isEmpty()) return;
        Spin(400ms); // let animations settle
        window->grabWindow().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + QString::fromLatin1(name) +
                                  QStringLiteral(".png"));
    }

    // Read from the screen on each call, since Load may have replaced it. Only meaningful while
    // RentalView is loaded.
    RentalViewModel* Rental() const { return screen->property("viewModel").value<RentalViewModel*>(); }

    // Signed distance in pixels from the scroller's middle to the card's. In a scroller 1000 wide,
    // a card 200 wide starting at 430 has its centre at 530, so the result is 30; starting at 400
    // gives 0.
    double CardCentreOffset(int index) const
    {
        auto* card = Find(QStringLiteral("typeCard%1").arg(index));
        auto* scroller = Find(QStringLiteral("cardScroller"));
        return card->mapToItem(scroller, QPointF(card->width() / 2, 0)).x() - scroller->width() / 2;
    }

    // The selection has arrived, the animation has given CanRent back and the card is centred to
    // within a pixel. The offset comes last because it looks the card up, and while the list is
    // still loading there may be no card to find.
    bool Settled(int index) const
    {
        return Rental()->SelectedIndex() == index && Rental()->CanRent() && std::abs(CardCentreOffset(index)) < 1.0;
    }
};

TEST_F(ScreensTest, CarouselSelectsCentresAndMovesTheRentButton)
{
    Serve("GET", "/api/client/rental", 200, RentalJson(3));
    Load("RentalView.qml");
    // With three types the carousel opens on the second card.
    ASSERT_TRUE(SpinUntil([&] { return Settled(1); }, kSettle));
    auto* rent = Find(QStringLiteral("rentButton"));
    ASSERT_NE(rent, nullptr);
    EXPECT_TRUE(rent->isVisible());
    auto* card1 = Find(QStringLiteral("typeCard1"));
    EXPECT_TRUE(card1->property("selected").toBool());
    // There is one rent button, moved from card to card, so its parent must be the slot of the
    // selected card.
    EXPECT_EQ(rent->parentItem(), card1->property("buttonSlot").value<QQuickItem*>());
    Shot("rental");

    // A dot selects with the animation; the rent button hides while it runs.
    Click(Find(QStringLiteral("dot2")));
    EXPECT_EQ(Rental()->SelectedIndex(), 2);
    EXPECT_FALSE(Rental()->CanRent());
    // A newer selection during the animation: only its end re-enables renting.
    Spin(60ms);
    // Back from card 2 to card 1 while the move to 2 is still running. The end of that older
    // animation must not turn renting on again.
    Wheel(120);
    EXPECT_EQ(Rental()->SelectedIndex(), 1);
    EXPECT_FALSE(Rental()->CanRent());
    ASSERT_TRUE(SpinUntil([&] { return Settled(1); }, kSettle));

    // Wheel steps: one card each, none past the ends.
    Wheel(120);
    ASSERT_TRUE(SpinUntil([&] { return Settled(0); }, kSettle));
    // Already at the first card, so this must change nothing. The short wait gives a wrong move
    // time to show.
    Wheel(120);
    Spin(50ms);
    EXPECT_TRUE(Settled(0));
    Wheel(0); // no vertical movement: the next card
    ASSERT_TRUE(SpinUntil([&] { return Settled(1); }, kSettle));

    // A click on another card selects it.
    Click(Find(QStringLiteral("typeCard2")));
    ASSERT_TRUE(SpinUntil([&] { return Settled(2); }, kSettle));

    // A resize re-centres without the animation and leaves CanRent alone.
    window->resize(800, 640);
    screen->setWidth(800);
    // Waits for the position alone, so that CanRent is checked by itself on the next line.
    ASSERT_TRUE(SpinUntil([&] { return std::abs(CardCentreOffset(2)) < 1.0; }));
    EXPECT_TRUE(Rental()->CanRent());
    // A zero width can occur during layout. It must neither lose the selection nor raise a QML
    // warning, which TearDown would report.
    screen->setWidth(0);
    Spin(30ms);
    EXPECT_EQ(Rental()->SelectedIndex(), 2);
}

TEST_F(ScreensTest, AResizeDuringTheAnimationGivesTheRentButtonBack)
{
    Serve("GET", "/api/client/rental", 200, RentalJson(3));
    Load("RentalView.qml");
    ASSERT_TRUE(SpinUntil([&] { return Settled(1); }, kSettle));
    // The resize cuts the animation short and re-centres without one: the
    // cut animation is still the latest, so renting comes back.
    Click(Find(QStringLiteral("dot2")));
    EXPECT_FALSE(Rental()->CanRent());
    // Long enough for the animation to get under way, short enough that the resize still falls
    // inside it.
    Spin(30ms);
    window->resize(800, 640);
    screen->setWidth(800);
    // Settled includes CanRent, so this times out if the cut animation never reports its end.
    ASSERT_TRUE(SpinUntil([&] { return Settled(2); }, kSettle));
    EXPECT_TRUE(Find(QStringLiteral("rentButton"))->isVisible());
}

TEST_F(ScreensTest, CarouselFirstSelectionAndEmptyList)
{
    // Pairs of type count and first selected index. One or two types open on the first card, four
    // on the second. Five also open on the second in the measuring run, so the rule is not the
    // middle card.
    const std::pair<int, int> cases[] = {{1, 0}, {2, 0}, {4, 1}};
    for (const auto& [count, selected] : cases) {
        Serve("GET", "/api/client/rental", 200, RentalJson(count));
        Load("RentalView.qml");
        ASSERT_TRUE(SpinUntil([&] { return Settled(selected); }, kSettle)) << count;
        // Destroyed before the route changes, so the old screen cannot pick up the next list.
        screen.reset();
    }
    Serve("GET", "/api/client/rental", 200, RentalJson(0));
    Load("RentalView.qml");
    // Settled cannot be used here, as it needs a card to measure.
    ASSERT_TRUE(SpinUntil([&] { return Rental()->IsReady(); }));
    // Absence can only be checked after giving cards a chance to appear.
    Spin(200ms);
    EXPECT_EQ(Find(QStringLiteral("typeCard0")), nullptr);
    EXPECT_FALSE(Rental()->CanRent());
    EXPECT_FALSE(Find(QStringLiteral("rentArea"))->isVisible());
}

TEST_F(ScreensTest, RentalReadFailureOffersRetry)
{
    Serve("GET", "/api/client/rental", 500, "{}");
    Load("RentalView.qml");
    // The panel exists from the start and is only hidden, so this pointer stays good through the
    // retry.
    auto* failure = Find(QStringLiteral("rentalFailure"));
    ASSERT_TRUE(SpinUntil([&] { return failure->isVisible(); }));
    Serve("GET", "/api/client/rental", 200, RentalJson(3));
    Click(Find(QStringLiteral("retryButton")));
    ASSERT_TRUE(SpinUntil([&] { return Settled(1); }, kSettle));
    EXPECT_FALSE(failure->isVisible());
}

TEST_F(ScreensTest, QueueShowsClockPositionAndCancel)
{
    Serve("GET", "/api/client/rental", 200, RentalJson(3));
    Serve("POST", "/api/client/queue/join", 200, R"({"token":"q1"})");
    // The same waiting answer to each poll keeps the queue open until the test cancels it. The
    // token from the join is part of the poll and cancel paths.
    Serve("POST", "/api/client/queue/poll/q1", 200, R"({"status":"waiting","waiters":12,"position":5})");
    Serve("POST", "/api/client/queue/cancel/q1", 200, "{}");
    Load("RentalView.qml");
    ASSERT_TRUE(SpinUntil([&] { return Settled(1); }, kSettle));
    Click(Find(QStringLiteral("rentButton")));
    auto* position = Find(QStringLiteral("queuePosition"));
    // Position over waiters, from position 5 and waiters 12.
    ASSERT_TRUE(SpinUntil([&] { return position->property("text").toString() == QStringLiteral("5/12"); }));
    EXPECT_TRUE(Find(QStringLiteral("queueStatus"))->isVisible());
    EXPECT_FALSE(Find(QStringLiteral("rentButton"))->isVisible());
    Shot("rental-queued");
    // Clicks on dots change nothing while queued.
    Click(Find(QStringLiteral("dot0")));
    EXPECT_EQ(Rental()->SelectedIndex(), 1);
    Click(Find(QStringLiteral("cancelQueueButton")));
    // Waits for both flags, as the queue is fully left only when neither is set.
    ASSERT_TRUE(SpinUntil([&] { return !Rental()->InQueue() && !Rental()->Preparing(); }));
    EXPECT_FALSE(Find(QStringLiteral("queueStatus"))->isVisible());
}

// extra goes in just before the closing brace and so must begin with its own comma. The usage has
// no remaining time, which the screen shows as a dash.
std::string Session(int status, bool connectable, const std::string& extra = "", const std::string& color = "")
{
    return R"({"id":77,"name":"PC 77","type":)" + Type(2, "Pro", color) +
           R"(,"usage":{"totalCost":5000,"useSeconds":600},"status":)" + std::to_string(status) +
           R"(,"connectable":)" + (connectable ? "true" : "false") + R"(,"updatedAt":1)" + extra + "}";
}

// Parses through the client's own model code, so the view gets the type of object it would get
// from a real read.
QVariantMap SessionProperty(const std::string& json)
{
    std::shared_ptr<Models::Session> s;
    Models::FromJson(Json::parse(json), s);
    return {{QStringLiteral("session"), QVariant::fromValue(s)}};
}

TEST_F(ScreensTest, SessionScreenStates)
{
    // A session that was already shown last gets no connect countdown. All the screens here use id
    // 77, so the id is cleared to make the session look new.
    Views::SessionView::ViewModel::LastSessionId.store(0);
    const std::string booting = Session(1, false, R"(,"cancelAfter":45)");
    Serve("GET", "/api/client/session", 200, booting);
    Load("SessionView.qml", SessionProperty(booting));
    // Checked without running the event loop: the state must come from the initial property, not
    // from the first poll.
    EXPECT_TRUE(Find(QStringLiteral("bootSteps"))->isVisible());
    EXPECT_FALSE(Find(QStringLiteral("usageFigures"))->isVisible());
    EXPECT_FALSE(Find(QStringLiteral("closedState"))->isVisible());
    auto* close = Find(QStringLiteral("closeSessionButton"));
    // cancelAfter is 45, so closing is blocked and the label carries the number.
    EXPECT_FALSE(close->isEnabled());
    EXPECT_EQ(close->property("text").toString(), QStringLiteral("Đóng Phiên (45)"));
    EXPECT_FALSE(Find(QStringLiteral("connectButton"))->isEnabled());
    EXPECT_EQ(Find(QStringLiteral("typeBadge"))->property("color").value<QColor>(), QColor::fromRgba(0x11FFFFFF));
    Shot("session-booting");

    // Connectable, with the relay on: usage figures, the countdown and "[Relay]".
    const std::string online = Session(4, true, "", "#3355AA");
    Serve("GET", "/api/client/session", 200, online);
    ViewModels::NetworkPageViewModel::Instance()->SetUseRelay(true);
    Views::SessionView::ViewModel::LastSessionId.store(0);
    Load("SessionView.qml", SessionProperty(online));
    auto* connect = Find(QStringLiteral("connectButton"));
    EXPECT_TRUE(Find(QStringLiteral("usageFigures"))->isVisible());
    EXPECT_FALSE(Find(QStringLiteral("bootSteps"))->isVisible());
    EXPECT_TRUE(connect->isEnabled());
    EXPECT_EQ(Find(QStringLiteral("closeSessionButton"))->property("text").toString(), QStringLiteral("Đóng Phiên"));
    EXPECT_TRUE(Find(QStringLiteral("closeSessionButton"))->isEnabled());
    EXPECT_EQ(Find(QStringLiteral("usageRemaining"))->property("text").toString(), QStringLiteral("-"));
    EXPECT_EQ(Find(QStringLiteral("typeBadge"))->property("color").value<QColor>(), QColor(QStringLiteral("#3355AA")));
    // Only the start is compared, since the number after the bracket falls as time passes.
    ASSERT_TRUE(SpinUntil([&] {
        return connect->property("text").toString().startsWith(QStringLiteral("Kết Nối [Relay] ("));
    }));
    Click(Find(QStringLiteral("optionsButton")));
    Shot("session-connectable");
    QTest::keyClick(window.get(), Qt::Key_Escape);
    ViewModels::NetworkPageViewModel::Instance()->SetUseRelay(false);
    Config::General().AutoConnect = false; // the countdown ends at the next poll
    ASSERT_TRUE(SpinUntil([&] { return connect->property("text").toString() == QStringLiteral("Kết Nối"); }));
    Config::General().AutoConnect = true;

    // Closed: the closed panel, no connect group, "Thoát".
    const std::string closed = Session(4, false, R"(,"closed":true,"closedReason":"expired")");
    // The route still answers with the connectable session, but the closed one passed in decides
    // what is shown.
    Load("SessionView.qml", SessionProperty(closed));
    EXPECT_TRUE(Find(QStringLiteral("closedState"))->isVisible());
    EXPECT_FALSE(Find(QStringLiteral("bootSteps"))->isVisible());
    EXPECT_FALSE(Find(QStringLiteral("usageFigures"))->isVisible());
    EXPECT_FALSE(Find(QStringLiteral("connectGroup"))->isVisible());
    EXPECT_EQ(Find(QStringLiteral("closeSessionButton"))->property("text").toString(), QStringLiteral("Thoát"));
    // Without closedAt in the JSON no time is added to the reason.
    EXPECT_EQ(Find(QStringLiteral("closedReason"))->property("text").toString(), QStringLiteral("Phiên đã hết hạn"));
    Shot("session-closed");
}

} // namespace

namespace {

// A measuring run, not a check: HDS_MEASURE=1 prints the longest frame (the
// UI thread's gap between two frames' starts, and the render work of one
// frame) while the queue clock and poll tick and the carousel animates.
TEST_F(ScreensTest, MeasureFramesWhileQueued)
{
    // Unset and empty both skip; any other value runs the measurement.
    if (qEnvironmentVariableIsEmpty("HDS_MEASURE")) GTEST_SKIP() << "set HDS_MEASURE=1 to measure";
    Serve("GET", "/api/client/rental", 200, RentalJson(5));
    Serve("POST", "/api/client/queue/join", 200, R"({"token":"m1"})");
    Serve("POST", "/api/client/queue/poll/m1", 200, R"({"status":"waiting","waiters":12,"position":5})");
    Serve("POST", "/api/client/queue/cancel/m1", 200, "{}");
    Load("RentalView.qml");
    ASSERT_TRUE(SpinUntil([&] { return Settled(1); }, kSettle));

    std::vector<double> work;
    std::vector<double> gaps;
    // The same figures for the time the queue's clock runs alone (after the
    // queue view came up, before the cancel).
    std::vector<double> queuedWork, queuedGaps;
    // Chooses which pair of lists the two callbacks fill.
    bool queued = false;
    std::chrono::steady_clock::time_point syncStart, lastFrame;
    // Connected directly, so the time is taken at the moment of the signal and not when an event
    // loop gets to it.
    QObject::connect(window.get(), &QQuickWindow::beforeSynchronizing, window.get(),
                     [&] { syncStart = std::chrono::steady_clock::now(); }, Qt::DirectConnection);
    // Work runs from the start of synchronizing to the end of rendering, before the frame is
    // presented: a start at 10.0 ms and an end at 14.5 ms record 4.5.
    QObject::connect(window.get(), &QQuickWindow::afterRendering, window.get(), [&] {
        const auto now = std::chrono::steady_clock::now();
        // A frame that began before the meter was connected is not counted.
        if (syncStart != std::chrono::steady_clock::time_point{})
            (queued ? queuedWork : work).push_back(std::chrono::duration<double, std::milli>(now - syncStart).count());
    }, Qt::DirectConnection);
    // The UI thread's own latency: a 1 ms timer's lateness.
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    // In spite of its name this holds the time of the last probe tick. Setting it now keeps the
    // first gap from being counted from the clock's epoch.
    lastFrame = std::chrono::steady_clock::now();
    // Each gap includes the timer's own 1 ms, so about 1 is ideal, and a UI thread blocked for 12
    // ms shows up as roughly 12.
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const auto now = std::chrono::steady_clock::now();
        (queued ? queuedGaps : gaps).push_back(std::chrono::duration<double, std::milli>(now - lastFrame).count());
        lastFrame = now;
    });
    probe.start(1);
    Click(Find(QStringLiteral("rentButton")));
    ASSERT_TRUE(SpinUntil([&] { return Rental()->InQueue(); }));
    Spin(500ms); // the queue view comes up
    // Animations while the clock runs: wheel through the cards is ignored
    // while queued, so animate before and after.
    queued = true;
    Spin(3000ms);
    queued = false;
    Click(Find(QStringLiteral("cancelQueueButton")));
    ASSERT_TRUE(SpinUntil([&] { return !Rental()->InQueue() && !Rental()->Preparing(); }));
    // Next, back, next, back: from card 1 to 2, 1, 2 and 1 again, with time after each step for
    // the animation to run.
    for (int i = 0; i < 4; ++i) {
        Wheel(i % 2 ? 120 : -120);
        Spin(350ms);
    }
    probe.stop();
    // An empty list gives 0, because max_element then returns the end, which must not be read.
    const auto max = [](const std::vector<double>& v) { return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()); };
    std::printf("frames: %zu, longest render work %.2f ms; UI thread: longest gap between 1 ms ticks %.2f ms\n",
                work.size(), max(work), max(gaps));
    // Takes a copy, so sorting leaves the caller's list in order. A list shorter than four keeps
    // its length and is not padded with zeros. Each number is cut to five characters: 12.345678
    // becomes 12.34.
    const auto top = [](std::vector<double> v) {
        std::sort(v.begin(), v.end(), std::greater<>());
        v.resize(std::min<size_t>(v.size(), 4));
        std::string out;
        for (double x : v) out += " " + std::to_string(x).substr(0, 5);
        return out;
    };
    std::printf("longest four: render work%s ms; UI gaps%s ms\n", top(work).c_str(), top(gaps).c_str());
    std::printf("queued, the clock ticking (3 s): %zu frames, longest render work %.2f ms; longest UI gap %.2f ms\n",
                queuedWork.size(), max(queuedWork), max(queuedGaps));
}

} // namespace
