// What a user sees, on the real main window against the local service run
// in-process: every screen and popup at the default and the smallest window
// size passes the layout check (no text cut short, clipped by its box or
// covered, unless it says it may elide); the message box, the sign-in screen
// and a settings page pass the colour check read from the rendered pixels
// (button text contrast, the program's accent on checked switches and
// focused fields). HDS_SCREENSHOT_DIR saves a picture of each screen checked.

#include "ShellFixture.h"

#include "CoroTest.h"
#include "ItemSearch.h"
#include "ScreenChecks.h"

#include "App/App.h"
#include "Client/Client.h"
#include "Core/AppConfig.h"
#include "Core/Config.h"
#include "InProcessService.h"
#include "Views/HomeHost.h"
#include "Views/Popups/MenuController.h"
#include "Views/Shell/MessageBox.h"

#include <algorithm>
#include <cstring>

using namespace HDS::Client;
using namespace HDS::Client::Views;
using namespace HDS::Test;
using namespace std::chrono_literals;
using HDS::LocalService::ServiceOptions;
using Views::Popups::MenuController;

namespace {

const QColor kAccent(0xA3, 0x3B, 0x3C);

} // namespace

class ScreenFidelity : public ShellFixture {
protected:
    static inline std::unique_ptr<InProcessService> service;

    static void SetUpTestSuite()
    {
        ServiceOptions o;
        o.boot = 300ms;
        o.broadcastDelay = 3600s; // no welcome box over the screens
        o.hashIterations = 2000;
        service = std::make_unique<InProcessService>(o);
    }
    static void TearDownTestSuite() { service.reset(); }

    void SetUp() override
    {
        AppConfig::SetDataForTesting(service->ClientConfig());
        Config::Data() = {};
        Config::General().AutoConnect = false;
        MenuController::SetRememberedIndex(0);
        CoreTestControl::SetGamepadAutoReports(false);
        CoreTestControl::SetGamepads({GamepadInfo(1, GAMEPAD_DEVICE_XBOXW, "Xbox Wireless Controller")});
        ShellFixture::SetUp();
        RegisterBuiltInViews();
    }

    void TearDown() override
    {
        PopupWindow::CloseAll();
        MainViewModel::Instance()->SetRemoting(false);
        RunSync(MainViewModel::Instance()->SignOut(QString()));
        ShellFixture::TearDown();
        Config::WaitForBackgroundSaves();
        NetworkUtil::Stop();
        CoreTestControl::ResetGamepads();
        CoreTestControl::SetGamepadAutoReports(true);
        Config::Data() = {};
        AppConfig::SetDataForTesting({});
    }

    void SignInAs(const char* user)
    {
        const auto result = RunSync(Client::Client::SignIn(QString::fromLatin1(user), QStringLiteral("demo-") + QString::fromLatin1(user)));
        ASSERT_NE(result.account, nullptr) << result.message.toStdString();
        MainViewModel::Instance()->SignIn(result.account);
        ASSERT_TRUE(SpinUntil([&] { return CurrentScreen() && CurrentScreen()->objectName() == QStringLiteral("homeView"); }));
    }

    QQuickItem* Hosted() const
    {
        auto* host = Find(QStringLiteral("contentHost"));
        return host ? host->property("item").value<QQuickItem*>() : nullptr;
    }

    // The window at a size, laid out and drawn.
    void Resize(const QSize& size)
    {
        Window()->resize(size);
        ASSERT_TRUE(SpinUntil([&] { return Window()->size() == size; }));
        Spin(50ms);
    }

    // The layout faults of a window, each prefixed with where it was seen.
    static QStringList Check(const QString& where, QQuickWindow* window)
    {
        EXPECT_NE(window, nullptr) << where.toStdString();
        if (!window) return {QStringLiteral("%1: no window").arg(where)};
        Spin(400ms); // animations (card scale, carousel) settle
        QStringList faults;
        for (const QString& f : LayoutFaults(window)) faults << where + QStringLiteral(": ") + f;
        Shot(window, where.toLatin1().constData());
        return faults;
    }

    QQuickWindow* OpenPopup(const QString& name)
    {
        QQuickWindow* w = PopupWindow::Open(name, name != QStringLiteral("StatsView"));
        if (w) EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
        return w;
    }

    // A confirmation box of the program; the answer is dropped with the box.
    QQuickWindow* OpenConfirmation()
    {
        [](QString text) -> QCoro::Task<void> { co_await MessageBox::Confirm(text); }(
            QStringLiteral("Bạn chắc chắn muốn đóng phiên? Máy thuê sẽ được thu hồi và dữ liệu trên máy sẽ bị xóa."));
        QQuickWindow* box = nullptr;
        EXPECT_TRUE(SpinUntil([&] { return (box = FindTopLevel(QStringLiteral("MessageBoxWindow"))) != nullptr; }));
        if (box) EXPECT_TRUE(QTest::qWaitForWindowExposed(box));
        return box;
    }

    static void CloseBox(QQuickWindow* box)
    {
        if (!box) return;
        box->close();
        EXPECT_TRUE(SpinUntil([] { return FindTopLevel(QStringLiteral("MessageBoxWindow")) == nullptr; }));
    }
};

TEST(ScreenChecks, ContrastRatioOfKnownPairs)
{
    EXPECT_NEAR(ContrastRatio(Qt::white, Qt::black), 21.0, 0.01);
    EXPECT_NEAR(ContrastRatio(QColor(0x11, 0x11, 0x11), QColor(0xF5, 0xF5, 0xF5)), 17.32, 0.01);
    EXPECT_NEAR(ContrastRatio(QColor(0x11, 0x11, 0x11), Qt::white), 18.88, 0.01);
    EXPECT_NEAR(ContrastRatio(Qt::white, QColor(0xF5, 0xF5, 0xF5)), 1.09, 0.01);
    EXPECT_NEAR(ContrastRatio(Qt::white, kAccent), 6.5, 0.1);
    EXPECT_DOUBLE_EQ(ContrastRatio(kAccent, kAccent), 1.0);
}

TEST_F(ScreenFidelity, EveryScreenAndPopupFitsAtTheDefaultAndTheSmallestWindow)
{
    QStringList faults;
    const QSize sizes[] = {QSize(int(MainWindow::DefaultWidth), int(MainWindow::DefaultHeight)),
                           QSize(int(MainWindow::MinWidth), int(MainWindow::MinHeight))};
    for (const QSize& size : sizes) {
        const QString at = QStringLiteral("%1x%2 ").arg(size.width()).arg(size.height());
        Resize(size);
        if (HasFatalFailure()) return;

        // Signed out: the sign-in screen and its two other forms.
        ASSERT_TRUE(SpinUntil([&] { return CurrentScreen() && CurrentScreen()->objectName() == QStringLiteral("LoginView"); }));
        faults << Check(at + QStringLiteral("sign-in"), Window());
        for (const char* form : {"linkRegister", "linkForgot"}) {
            Click(Find(QString::fromLatin1(form)));
            faults << Check(at + QStringLiteral("sign-in ") + QString::fromLatin1(form), Window());
            Click(Find(std::strcmp(form, "linkRegister") == 0 ? QStringLiteral("linkBackFromRegister")
                                                                : QStringLiteral("linkBackFromForgot")));
        }

        // A user without a session: the home screen with the carousel.
        SignInAs("minhanh");
        if (HasFatalFailure()) return;
        ASSERT_TRUE(SpinUntil([&] { return Hosted() && Hosted()->objectName() == QStringLiteral("RentalView"); }));
        ASSERT_TRUE(SpinUntil([&] {
            auto* vm = Hosted()->property("viewModel").value<QObject*>();
            return vm && vm->property("CanRent").toBool();
        }, 20s));
        faults << Check(at + QStringLiteral("home-rental"), Window());

        // Every popup; the settings menu page by page.
        for (const QString& name : ViewRegistry::PopupNames()) {
            QQuickWindow* popup = OpenPopup(name);
            if (name == QStringLiteral("MenuView") && popup) {
                for (int i = 0; i < MenuController::pageNames().size(); ++i) {
                    Click(FindVisual(popup->contentItem(), QStringLiteral("menuItem%1").arg(i)));
                    faults << Check(at + QStringLiteral("menu page %1").arg(i), popup);
                }
            } else {
                faults << Check(at + name, popup);
            }
            PopupWindow::CloseAll();
        }

        // The message box.
        QQuickWindow* box = OpenConfirmation();
        faults << Check(at + QStringLiteral("message box"), box);
        CloseBox(box);

        // A user whose rented PC is ready: the session screen.
        RunSync(MainViewModel::Instance()->SignOut(QString()));
        SignInAs("thuha");
        if (HasFatalFailure()) return;
        ASSERT_TRUE(SpinUntil([&] { return Hosted() && Hosted()->objectName() == QStringLiteral("SessionView"); }, 20s));
        Spin(1500ms); // the first poll fills the figures
        faults << Check(at + QStringLiteral("home-session"), Window());
        RunSync(MainViewModel::Instance()->SignOut(QString()));
    }
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
}

TEST_F(ScreenFidelity, ButtonTextContrastAndTheAccentOnTheMessageBoxSignInAndSettings)
{
    const auto expectReadable = [](const char* where, const std::vector<ButtonContrast>& buttons, const QStringList& must) {
        QStringList seen;
        for (const auto& b : buttons) {
            seen << b.text;
            EXPECT_GE(b.ratio, 4.5) << where << ": \"" << b.text.toStdString() << "\" " << b.foreground.name().toStdString()
                                    << " on " << b.background.name().toStdString();
        }
        for (const QString& text : must) EXPECT_TRUE(seen.contains(text)) << where << ": no button " << text.toStdString();
    };

    // The confirmation box: "Có" in white on the accent, "Không" dark on light.
    QQuickWindow* box = OpenConfirmation();
    ASSERT_NE(box, nullptr);
    Spin(100ms);
    expectReadable("message box", ButtonContrasts(box, box->grabWindow()), {QStringLiteral("Có"), QStringLiteral("Không")});
    CloseBox(box);

    // The sign-in screen with the user-name box focused: its frame is the accent.
    ASSERT_TRUE(SpinUntil([&] { return CurrentScreen() && CurrentScreen()->objectName() == QStringLiteral("LoginView"); }));
    auto* field = Find(QStringLiteral("txtUsername"));
    ASSERT_NE(field, nullptr);
    Click(field);
    ASSERT_TRUE(SpinUntil([&] { return field->hasActiveFocus(); }));
    Spin(100ms);
    QImage frame = Window()->grabWindow();
    expectReadable("sign-in", ButtonContrasts(Window(), frame), {QStringLiteral("ĐĂNG NHẬP")});
    EXPECT_GT(ColourShare(field, frame, kAccent), 0.05) << "focused field frame";

    // A settings page with a switch on: the switch's track is the accent.
    Config::Video().HardwareFrame = true;
    QQuickWindow* menu = OpenPopup(QStringLiteral("MenuView"));
    ASSERT_NE(menu, nullptr);
    Click(FindVisual(menu->contentItem(), QStringLiteral("menuItem0")));
    Spin(200ms);
    frame = menu->grabWindow();
    expectReadable("settings", ButtonContrasts(menu, frame), {});
    int checked = 0;
    for (QQuickItem* s : VisibleItemsOf(menu, "QQuickSwitch")) {
        if (!s->property("checked").toBool() || !s->isEnabled()) continue;
        ++checked;
        auto* indicator = s->property("indicator").value<QQuickItem*>();
        ASSERT_NE(indicator, nullptr);
        EXPECT_GT(ColourShare(indicator, frame, kAccent), 0.3) << "checked switch " << s->objectName().toStdString();
    }
    EXPECT_GT(checked, 0);
}

TEST_F(ScreenFidelity, SessionBadgesReadTypeThenNumberThenSystem)
{
    SignInAs("thuha");
    ASSERT_TRUE(SpinUntil([&] { return Hosted() && Hosted()->objectName() == QStringLiteral("SessionView"); }, 20s));
    std::vector<QPointF> at;
    for (const char* name : {"typeBadge", "idBadge", "osBadge"}) {
        auto* badge = FindVisual(Hosted(), QString::fromLatin1(name));
        ASSERT_NE(badge, nullptr) << name;
        ASSERT_TRUE(SpinUntil([&] { return badge->width() > 8; }));
        at.push_back(badge->mapToScene(QPointF(0, 0)));
    }
    // In reading order: left to right on a line, then the next line.
    for (size_t i = 1; i < at.size(); ++i)
        EXPECT_TRUE(at[i].y() > at[i - 1].y() || (at[i].y() == at[i - 1].y() && at[i].x() > at[i - 1].x())) << i;
    EXPECT_EQ(FindVisual(Hosted(), QStringLiteral("osBadge"))->property("text").toString(), QStringLiteral("Windows 11"));
}

TEST_F(ScreenFidelity, CarouselSidesFadeTheCardsOverWhatLiesBehind)
{
    Resize(QSize(int(MainWindow::DefaultWidth), int(MainWindow::DefaultHeight)));
    if (HasFatalFailure()) return;
    SignInAs("minhanh");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(SpinUntil([&] { return Hosted() && Hosted()->objectName() == QStringLiteral("RentalView"); }));
    QQuickItem* rental = Hosted();
    auto* scroller = FindVisual(rental, QStringLiteral("cardScroller"));
    ASSERT_NE(scroller, nullptr);
    // The cells of the cards: the parents of the cards, in order.
    const auto cells = [&] {
        std::vector<QQuickItem*> found;
        for (int i = 0; auto* card = FindVisual(rental, QStringLiteral("typeCard%1").arg(i)); ++i)
            found.push_back(card->parentItem());
        return found;
    };
    const auto centreX = [&](QQuickItem* cell) { return scroller->mapFromItem(cell, QPointF(cell->width() / 2, 0)).x(); };
    // Settled: the second card is selected and centred.
    ASSERT_TRUE(SpinUntil([&] {
        const auto c = cells();
        auto* vm = rental->property("viewModel").value<QObject*>();
        return c.size() >= 4 && vm && vm->property("SelectedIndex").toInt() == 1 &&
               std::abs(centreX(c[1]) - scroller->width() / 2) < 1;
    }, 20s));
    Spin(100ms);

    const QImage shown = Window()->grabWindow().convertToFormat(QImage::Format_RGB32);
    scroller->setVisible(false);
    const QImage behind = Window()->grabWindow().convertToFormat(QImage::Format_RGB32);
    scroller->setVisible(true);
    ASSERT_EQ(shown.size(), behind.size());
    const double dpr = shown.devicePixelRatio();
    const auto pixels = [&](const QRectF& scene) {
        return QRectF(scene.topLeft() * dpr, scene.size() * dpr).toAlignedRect() & shown.rect();
    };

    // Outside the cards the carousel draws nothing: what lies behind (the
    // window's picture) shows through unchanged, with no band at the sides.
    QList<QRect> cardRects;
    for (QQuickItem* cell : cells()) cardRects << pixels(cell->mapRectToScene(QRectF(0, 0, cell->width(), cell->height())));
    const QRect area = pixels(scroller->mapRectToScene(QRectF(0, 0, scroller->width(), scroller->height())));
    int changed = 0, compared = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (std::any_of(cardRects.begin(), cardRects.end(), [&](const QRect& r) { return r.contains(x, y); })) continue;
            ++compared;
            if (shown.pixel(x, y) != behind.pixel(x, y)) ++changed;
        }
    }
    EXPECT_GT(compared, area.width() * area.height() / 4);
    EXPECT_EQ(changed, 0) << "pixels around the cards differ from what lies behind them";

    // The cards fade towards the sides: the centred card shows its own
    // colour, one in the outer quarter only a blend of it and the picture,
    // and one whose centre is beyond the edge nothing at all.
    const auto faceShare = [&](QQuickItem* cell) {
        auto* face = FindVisual(cell, QStringLiteral("cardFace"));
        return face ? ColourShare(face, shown, face->property("color").value<QColor>()) : -1.0;
    };
    const auto c = cells();
    EXPECT_GT(faceShare(c[1]), 0.3) << "the centred card";
    int outer = 0;
    for (QQuickItem* cell : c) {
        const double x = centreX(cell);
        const double edge = std::min(x, scroller->width() - x);
        if (edge > scroller->width() / 4) continue;
        if (edge <= 0) {
            const QRect r = pixels(cell->mapRectToScene(QRectF(0, 0, cell->width(), cell->height())));
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int px = r.left(); px <= r.right(); ++px) ASSERT_EQ(shown.pixel(px, y), behind.pixel(px, y));
            continue;
        }
        ++outer;
        EXPECT_LT(faceShare(cell), 0.01) << "a card in the outer quarter is drawn at full strength";
        EXPECT_GT(cell->opacity(), 0.0);
    }
    EXPECT_GT(outer, 0) << "no card in the outer quarters at this size";
    RunSync(MainViewModel::Instance()->SignOut(QString()));
}

TEST_F(ScreenFidelity, PopupWindowsDrawTheirOwnEdge)
{
    // Each edge line of the popup is drawn lighter than the line just inside
    // it, so the popup stands apart from whatever lies behind its edges.
    QQuickWindow* popup = OpenPopup(QStringLiteral("HelpPopup"));
    ASSERT_NE(popup, nullptr);
    Spin(100ms);
    const QImage frame = popup->grabWindow().convertToFormat(QImage::Format_RGB32);
    const auto meanOfLine = [&](bool row, int at) {
        double sum = 0;
        const int n = row ? frame.width() : frame.height();
        for (int i = 0; i < n; ++i) sum += qGray(row ? frame.pixel(i, at) : frame.pixel(at, i));
        return sum / n;
    };
    const int w = frame.width(), h = frame.height();
    struct Edge {
        const char* name;
        bool row;
        int edge, inside;
    };
    for (const Edge& e : {Edge{"top", true, 0, 3}, Edge{"bottom", true, h - 1, h - 4}, Edge{"left", false, 0, 3},
                          Edge{"right", false, w - 1, w - 4}})
        EXPECT_GT(meanOfLine(e.row, e.edge), meanOfLine(e.row, e.inside) + 8) << e.name << " edge";
}
