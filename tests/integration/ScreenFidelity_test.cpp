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
    expectReadable("sign-in", ButtonContrasts(Window(), frame), {});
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
