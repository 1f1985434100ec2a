// The top-up popup on the real main window, against the real client and the
// loopback service: what its markup shows for each state of its view model,
// and one flow by mouse and keys in which the drawn code is read back by a
// real decoder after every amount change.

#include "ShellFixture.h"

#include "App/App.h"
#include "Core/AppConfig.h"
#include "Client/Client.h"
#include "Utils/VietQrPay.h"
#include "ViewModels/TopupViewModel.h"

#include "CoroTest.h"
#include "InProcessService.h"
#include "QrDecode.h"
#include "TestHttpServer.h"
#include "SignInRoutes.h"
#include "ScopedTimeZone.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QSGRendererInterface>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <utility>

using namespace HDS::Client;
using namespace HDS::Client::Views;
using namespace HDS::Test;
using HDS::Client::Utils::VietQrPay;
using HDS::Client::ViewModels::TopupViewModel;

namespace {

const QString kBin = QStringLiteral("970436");
const QString kAccount = QStringLiteral("1039284756");
const QString kHolder = QStringLiteral("CONG TY TNHH HALVORA VIET NAM");
const QString kRef = QStringLiteral("NAPTIEN 7K3F9Q");

std::string TopupJson(const std::string& promotion, const QString& ref = kRef)
{
    return R"({"bank_bin":")" + kBin.toStdString() + R"(","bank_name":"Vietcombank","account_id":")" +
           kAccount.toStdString() + R"(","account_name":")" + kHolder.toStdString() + R"(","payment_ref":")" +
           ref.toStdString() + R"(","promotion":)" + promotion + "}";
}

const std::string kPromotion =
    R"({"id":3,"name":"Tet","description":"Bonus","percent":10,"start_time":"2026-12-01T00:00:00Z","end_time":"2026-12-31T16:59:00Z"})";

QString PayloadFor(qint64 amount)
{
    return VietQrPay::Build(kBin, kAccount, QString::number(amount), kRef);
}

using HDS::Test::ScopedTimeZone;

} // namespace

// The real main window with the program's own popups, signed in; the
// helpers read the popup's items by objectName.
class TopupShell : public ShellFixture {
protected:
    // The program's own style and fonts, so the popup is laid out (and
    // pictured) as users see it.
    static void SetUpTestSuite()
    {
        static bool done = false; // once per process (--gtest_repeat runs this again)
        if (std::exchange(done, true)) return;
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        App::ConfigureToolkit();
        for (const char* f : {":/fonts/Inter-Regular.otf", ":/fonts/Inter-SemiBold.otf", ":/fonts/MaterialIcons-Regular.ttf"})
            QFontDatabase::addApplicationFont(QString::fromLatin1(f));
        QFont font(QStringLiteral("Inter"));
        font.setPixelSize(14);
        QGuiApplication::setFont(font);
    }

    static void SignOutAndClose()
    {
        PopupWindow::CloseAll();
        RunSync(Client::Client::SignOut());
        MainViewModel::Instance()->SetLogged(false);
        MainViewModel::Instance()->SetAccount(nullptr);
    }

    // Opens the popup from the app bar's account menu, by mouse.
    QQuickWindow* OpenFromMenu()
    {
        auto* account = Find(QStringLiteral("accountMenu"));
        EXPECT_TRUE(SpinUntil([&] { return account && account->isVisible() && Find(QStringLiteral("accountName")); }));
        if (!account) return nullptr;
        Click(account);
        auto* item = Find(QStringLiteral("menuTopup"));
        EXPECT_TRUE(SpinUntil([&] { return item && item->isVisible() && item->height() > 0 && item->isEnabled(); }));
        if (!item) return nullptr;
        Click(item);
        QQuickWindow* w = nullptr;
        EXPECT_TRUE(SpinUntil([&] { return (w = PopupWindow::Find(QStringLiteral("TopupView"))) != nullptr; }));
        if (w) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
        }
        return w;
    }

    static TopupViewModel* Vm(QQuickWindow* w)
    {
        QQuickItem* view = PopupWindow::View(w);
        return view ? view->property("viewModel").value<TopupViewModel*>() : nullptr;
    }

    // An item of the popup by objectName, through the visual tree (delegates
    // and inline components are not all QObject children of the view).
    static QQuickItem* Item(QQuickWindow* w, const QString& name)
    {
        std::function<QQuickItem*(QQuickItem*)> walk = [&](QQuickItem* item) -> QQuickItem* {
            if (item->objectName() == name) return item;
            for (QQuickItem* child : item->childItems())
                if (QQuickItem* found = walk(child)) return found;
            return nullptr;
        };
        return walk(w->contentItem());
    }

    // Keys typed into the popup's focused item.
    static void Type(QQuickWindow* w, const char* keys)
    {
        for (const char* k = keys; *k; ++k) QTest::keyClick(w, *k);
    }

    static bool Shown(QQuickWindow* w, const QString& name)
    {
        QQuickItem* item = Item(w, name);
        return item && item->isVisible();
    }

    static QString Text(QQuickWindow* w, const QString& name)
    {
        QQuickItem* item = Item(w, name);
        return item ? item->property("text").toString() : QStringLiteral("<missing %1>").arg(name);
    }

    static bool Highlighted(QQuickWindow* w, qint64 preset)
    {
        return Item(w, QStringLiteral("topupPreset%1").arg(preset))->property("highlighted").toBool();
    }

    // The presets that carry the highlight.
    static std::vector<qint64> HighlightedPresets(QQuickWindow* w)
    {
        std::vector<qint64> on;
        for (const qint64 p : {10000, 20000, 50000, 100000, 200000})
            if (Highlighted(w, p)) on.push_back(p);
        return on;
    }

    // What a phone reads from the popup as it is drawn now: waits until the
    // code item holds the payload, then decodes a picture of the window.
    static std::vector<QByteArray> ScanWhenShowing(QQuickWindow* w, const QString& payload)
    {
        QQuickItem* code = Item(w, QStringLiteral("topupQrCode"));
        EXPECT_TRUE(SpinUntil([&] { return code->property("text").toString() == payload && code->isVisible(); }))
            << code->property("text").toString().toStdString();
        return DecodeQr(w->grabWindow());
    }
};

class TopupPopup : public TopupShell {
protected:
    TestHttpServer server;

    void SetUp() override
    {
        AppConfig::SetDataForTesting({{"server", QString::fromStdString(server.Url(""))}, {"no_update", "1"}});
        Client::Client::Durations d;
        d.signIn = std::chrono::milliseconds(1500);
        d.signOut = std::chrono::milliseconds(500);
        d.pingFirst = d.pingPeriod = std::chrono::hours(1);
        Client::Client::SetDurationsForTesting(d);
        HDS::Test::ServeSignIn(server);
        server.Route("DELETE", "/api/client/auth", [](const TestHttpRequest&, TestHttpReply&) {});
        ServeTopup(200, TopupJson(kPromotion));
        ShellFixture::SetUp();
        // The home screen reads the top-up details for its bonus: its
        // placeholder keeps the popup's reads the only ones counted.
        ViewRegistry::RegisterScreen(ViewRegistry::Screen::Home, QUrl());
        auto result = RunSync(Client::Client::SignIn(QStringLiteral("u"), QStringLiteral("p")));
        ASSERT_NE(result.account, nullptr) << result.message.toStdString();
        MainViewModel::Instance()->SignIn(result.account);
    }

    void TearDown() override
    {
        SignOutAndClose();
        ShellFixture::TearDown();
        Client::Client::SetDurationsForTesting({});
        AppConfig::SetDataForTesting({});
    }

    void ServeTopup(int status, std::string body, std::chrono::milliseconds delay = {})
    {
        server.Route("GET", "/api/client/topup", [=](const TestHttpRequest&, TestHttpReply& r) {
            r.status = status;
            r.body = body;
            r.delay = delay;
            r.AddHeader("Content-Type", "application/json");
        });
    }

    size_t Fetches() const { return server.CountRequests("/api/client/topup"); }

    // Opens the popup as the app bar does and waits until it is on screen.
    QQuickWindow* Open()
    {
        QQuickWindow* w = PopupWindow::Open(QStringLiteral("TopupView"), true);
        EXPECT_NE(w, nullptr);
        if (w) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
        }
        return w;
    }

};

TEST_F(TopupPopup, BeforeTheDetailsARingThenTheCodeAndTheHighlightFollowsTheState)
{
    ServeTopup(200, TopupJson(kPromotion), std::chrono::milliseconds(800));
    QQuickWindow* w = Open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->title(), QStringLiteral("Nạp Tiền"));
    EXPECT_EQ(w->modality(), Qt::WindowModal);
    auto* vm = Vm(w);
    ASSERT_NE(vm, nullptr);

    // No code before the details: the ring, "10.000" highlighted, its hint.
    EXPECT_TRUE(Shown(w, QStringLiteral("topupLoading")));
    EXPECT_FALSE(Shown(w, QStringLiteral("topupQrCode")));
    EXPECT_FALSE(Shown(w, QStringLiteral("topupPromotion")));
    EXPECT_EQ(HighlightedPresets(w), std::vector<qint64>{10000});
    EXPECT_TRUE(Text(w, QStringLiteral("topupHint")).endsWith(QStringLiteral("để thanh toán 10.000 VND")));

    ASSERT_TRUE(SpinUntil([&] { return Shown(w, QStringLiteral("topupQrCode")); }));
    EXPECT_FALSE(Shown(w, QStringLiteral("topupLoading")));
    EXPECT_EQ(HighlightedPresets(w), std::vector<qint64>{50000});
    EXPECT_TRUE(Shown(w, QStringLiteral("topupPromotion")));
    EXPECT_EQ(Text(w, QStringLiteral("topupTotal")), QStringLiteral("Bạn sẽ nhận 55.000đ"));

    // The box: focusing it makes it the choice, with its (empty) amount.
    QQuickItem* box = Item(w, QStringLiteral("topupCustom"));
    EXPECT_FALSE(box->property("active").toBool());
    Click(box);
    ASSERT_TRUE(SpinUntil([&] { return box->property("active").toBool(); }));
    EXPECT_TRUE(HighlightedPresets(w).empty());
    EXPECT_EQ(vm->Amount(), 0);
    EXPECT_FALSE(Shown(w, QStringLiteral("topupQrCode")));
    EXPECT_TRUE(Shown(w, QStringLiteral("topupCodeMessage")));
    EXPECT_EQ(Text(w, QStringLiteral("topupCodeMessage")), QStringLiteral("Tối thiểu 10.000 (đ)"));

    // Digits only, nine at most; a letter and a tenth digit are dropped.
    Type(w, "12a34567890");
    EXPECT_EQ(box->property("text").toString(), QStringLiteral("123456789"));
    EXPECT_EQ(vm->Amount(), 123456789);
    // Deleting mid-text moves the amount and the code with it.
    box->setProperty("cursorPosition", 3);
    QTest::keyClick(w, Qt::Key_Backspace);
    EXPECT_EQ(box->property("text").toString(), QStringLiteral("12456789"));
    EXPECT_EQ(vm->Amount(), 12456789);
    EXPECT_EQ(Item(w, QStringLiteral("topupQrCode"))->property("text").toString(), PayloadFor(12456789));
    EXPECT_TRUE(box->property("active").toBool());
    EXPECT_TRUE(HighlightedPresets(w).empty());

    // Pasting over the whole text: digits are taken, anything else is refused.
    QGuiApplication::clipboard()->setText(QStringLiteral("25x"));
    QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(w, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(box->property("text").toString(), QStringLiteral("12456789"));
    QGuiApplication::clipboard()->setText(QStringLiteral("250000"));
    QTest::keyClick(w, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(box->property("text").toString(), QStringLiteral("250000"));
    EXPECT_EQ(vm->Amount(), 250000);
    EXPECT_EQ(Item(w, QStringLiteral("topupQrCode"))->property("text").toString(), PayloadFor(250000));
    QGuiApplication::clipboard()->clear();

    // A preset while the box is active: the highlight moves, the box keeps its digits.
    Click(Item(w, QStringLiteral("topupPreset20000")));
    ASSERT_TRUE(SpinUntil([&] { return !box->property("active").toBool(); }));
    EXPECT_EQ(HighlightedPresets(w), std::vector<qint64>{20000});
    EXPECT_EQ(box->property("text").toString(), QStringLiteral("250000"));
    EXPECT_EQ(vm->Amount(), 20000);
    EXPECT_EQ(Text(w, QStringLiteral("topupTotal")), QStringLiteral("Bạn sẽ nhận 22.000đ"));
    // Back into the box: its digits again.
    Click(box);
    ASSERT_TRUE(SpinUntil([&] { return box->property("active").toBool(); }));
    EXPECT_EQ(vm->Amount(), 250000);
}

TEST_F(TopupPopup, TheMethodSwitchShowsOnePanel)
{
    ServeTopup(200, TopupJson("null"));
    QQuickWindow* w = Open();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(SpinUntil([&] { return Shown(w, QStringLiteral("topupQrCode")); }));
    // No promotion: no block.
    EXPECT_FALSE(Shown(w, QStringLiteral("topupPromotion")));

    const auto panels = [&] {
        return std::make_pair(Shown(w, QStringLiteral("topupQrPanel")), Shown(w, QStringLiteral("topupManualPanel")));
    };
    const auto accents = [&] {
        return std::make_pair(Item(w, QStringLiteral("topupMethodQr"))->property("highlighted").toBool(),
                              Item(w, QStringLiteral("topupMethodManual"))->property("highlighted").toBool());
    };
    EXPECT_EQ(panels(), std::make_pair(true, false));
    EXPECT_EQ(accents(), std::make_pair(true, false));

    Click(Item(w, QStringLiteral("topupPreset100000")));
    Click(Item(w, QStringLiteral("topupMethodManual")));
    ASSERT_TRUE(SpinUntil([&] { return panels() == std::make_pair(false, true); }));
    EXPECT_EQ(accents(), std::make_pair(false, true));
    EXPECT_FALSE(Shown(w, QStringLiteral("topupHint")));
    EXPECT_EQ(Text(w, QStringLiteral("topupBankNameBox")), QStringLiteral("Vietcombank"));
    EXPECT_EQ(Text(w, QStringLiteral("topupAccountBox")), kAccount + QStringLiteral(" - ") + kHolder);
    EXPECT_EQ(Text(w, QStringLiteral("topupPaymentRefBox")), kRef);
    EXPECT_EQ(Text(w, QStringLiteral("topupAmountBox")), QStringLiteral("100.000 VND"));
    // The details are read-only and never take the focus.
    for (const char* name : {"topupBankNameBox", "topupAccountBox", "topupPaymentRefBox", "topupAmountBox"}) {
        QQuickItem* field = Item(w, QString::fromLatin1(name));
        EXPECT_TRUE(field->property("readOnly").toBool()) << name;
        Click(field);
        EXPECT_FALSE(field->hasActiveFocus()) << name;
    }

    Click(Item(w, QStringLiteral("topupMethodQr")));
    ASSERT_TRUE(SpinUntil([&] { return panels() == std::make_pair(true, false); }));
    EXPECT_EQ(accents(), std::make_pair(true, false));
    // The switch changed nothing else.
    EXPECT_EQ(Item(w, QStringLiteral("topupQrCode"))->property("text").toString(), PayloadFor(100000));
}

TEST_F(TopupPopup, AFailedFetchOffersRetryAndAnUnbuildableCodeSaysWhy)
{
    ServeTopup(500, "{}");
    QQuickWindow* w = Open();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(SpinUntil([&] { return Shown(w, QStringLiteral("topupFailure")); }));
    EXPECT_FALSE(Shown(w, QStringLiteral("topupLoading")));
    EXPECT_FALSE(Shown(w, QStringLiteral("topupQrCode")));
    EXPECT_FALSE(Shown(w, QStringLiteral("topupCodeMessage")));

    // "Thử lại" fetches again; this time the reference is too long for a code.
    ServeTopup(200, TopupJson(kPromotion, QString(96, QLatin1Char('R'))));
    Click(Item(w, QStringLiteral("topupRetry")));
    ASSERT_TRUE(SpinUntil([&] { return Shown(w, QStringLiteral("topupCodeMessage")); }));
    EXPECT_EQ(Fetches(), 2u);
    EXPECT_FALSE(Shown(w, QStringLiteral("topupFailure")));
    EXPECT_FALSE(Shown(w, QStringLiteral("topupQrCode")));
    EXPECT_EQ(Text(w, QStringLiteral("topupCodeMessage")), QStringLiteral("Không tạo được mã QR, vui lòng dùng Chuyển khoản."));
    // The manual transfer has it all.
    Click(Item(w, QStringLiteral("topupMethodManual")));
    ASSERT_TRUE(SpinUntil([&] { return Shown(w, QStringLiteral("topupManualPanel")); }));
    EXPECT_EQ(Text(w, QStringLiteral("topupPaymentRefBox")), QString(96, QLatin1Char('R')));
    EXPECT_EQ(Text(w, QStringLiteral("topupAmountBox")), QStringLiteral("50.000 VND"));
}

TEST_F(TopupPopup, ClosingBeforeTheReplyIsHarmless)
{
    ServeTopup(200, TopupJson(kPromotion), std::chrono::milliseconds(200));
    QQuickWindow* w = Open();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(SpinUntil([&] { return Fetches() == 1u; }));
    Click(Item(w, QStringLiteral("popupClose")));
    ASSERT_TRUE(SpinUntil([&] { return PopupWindow::Find(QStringLiteral("TopupView")) == nullptr; }));
    // The reply lands after the close; a new popup works as usual.
    Spin(std::chrono::milliseconds(300));
    w = Open();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(SpinUntil([&] { return Shown(w, QStringLiteral("topupQrCode")); }));
    EXPECT_EQ(Fetches(), 2u);
}

// The whole road by mouse and keys, from the app bar's menu to a second
// opening; every code on screen is scanned as a phone would.
TEST_F(TopupPopup, FlowFromTheAppBarScannedAfterEveryAmount)
{
    ScopedTimeZone zone("Asia/Ho_Chi_Minh");
    QQuickWindow* w = OpenFromMenu();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(ScanWhenShowing(w, PayloadFor(50000)), std::vector<QByteArray>{PayloadFor(50000).toUtf8()});
    EXPECT_EQ(Text(w, QStringLiteral("topupPromotionText")), QStringLiteral("Khuyến mãi +10% đến hết 23h59 31/12/2026"));
    EXPECT_EQ(Text(w, QStringLiteral("topupTotal")), QStringLiteral("Bạn sẽ nhận 55.000đ"));

    Click(Item(w, QStringLiteral("topupPreset100000")));
    EXPECT_EQ(ScanWhenShowing(w, PayloadFor(100000)), std::vector<QByteArray>{PayloadFor(100000).toUtf8()});
    EXPECT_TRUE(Text(w, QStringLiteral("topupHint")).endsWith(QStringLiteral("để thanh toán 100.000 VND")));

    Click(Item(w, QStringLiteral("topupCustom")));
    Type(w, "25000");
    EXPECT_EQ(ScanWhenShowing(w, PayloadFor(25000)), std::vector<QByteArray>{PayloadFor(25000).toUtf8()});
    EXPECT_EQ(Text(w, QStringLiteral("topupTotal")), QStringLiteral("Bạn sẽ nhận 27.500đ"));

    Click(Item(w, QStringLiteral("topupMethodManual")));
    ASSERT_TRUE(SpinUntil([&] { return Shown(w, QStringLiteral("topupManualPanel")); }));
    EXPECT_FALSE(Shown(w, QStringLiteral("topupQrCode")));
    EXPECT_EQ(Text(w, QStringLiteral("topupBankNameBox")), QStringLiteral("Vietcombank"));
    EXPECT_EQ(Text(w, QStringLiteral("topupAccountBox")), kAccount + QStringLiteral(" - ") + kHolder);
    EXPECT_EQ(Text(w, QStringLiteral("topupPaymentRefBox")), kRef);
    EXPECT_EQ(Text(w, QStringLiteral("topupAmountBox")), QStringLiteral("25.000 VND"));

    Click(Item(w, QStringLiteral("popupClose")));
    ASSERT_TRUE(SpinUntil([&] { return PopupWindow::Find(QStringLiteral("TopupView")) == nullptr; }));

    // A second opening starts afresh with a new fetch.
    w = OpenFromMenu();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(ScanWhenShowing(w, PayloadFor(50000)), std::vector<QByteArray>{PayloadFor(50000).toUtf8()});
    EXPECT_EQ(Fetches(), 2u);
    EXPECT_TRUE(Shown(w, QStringLiteral("topupQrPanel")));
    EXPECT_EQ(Item(w, QStringLiteral("topupCustom"))->property("text").toString(), QString());
    EXPECT_EQ(HighlightedPresets(w), std::vector<qint64>{50000});
}

// The popup on the details the local service gives a person trying the
// program by hand (scripts/run): its bank, its reference per account and its
// running promotion. The screenshots of the popup come from here.
class TopupOnLocalService : public TopupShell {
protected:
    std::unique_ptr<InProcessService> service;

    void SetUp() override
    {
        HDS::LocalService::ServiceOptions o;
        o.hashIterations = 2000;
        o.broadcastDelay = std::chrono::hours(1);
        service = std::make_unique<InProcessService>(o);
        AppConfig::SetDataForTesting({{"server", QString::fromStdString(service->Service().ApiUrl())}, {"no_update", "1"}});
        Client::Client::Durations d;
        d.pingFirst = d.pingPeriod = std::chrono::hours(1);
        Client::Client::SetDurationsForTesting(d);
        ShellFixture::SetUp();
        auto result = RunSync(Client::Client::SignIn(QStringLiteral("minhanh"), QStringLiteral("demo-minhanh")));
        ASSERT_NE(result.account, nullptr) << result.message.toStdString();
        MainViewModel::Instance()->SignIn(result.account);
    }

    void TearDown() override
    {
        SignOutAndClose();
        ShellFixture::TearDown();
        Client::Client::SetDurationsForTesting({});
        AppConfig::SetDataForTesting({});
        service.reset();
    }
};

TEST_F(TopupOnLocalService, ItsDetailsGiveACodeThatScansAndTheTransferRows)
{
    QQuickWindow* w = OpenFromMenu();
    ASSERT_NE(w, nullptr);
    const QString payload = VietQrPay::Build(QStringLiteral("970436"), QStringLiteral("1039284756"), QStringLiteral("50000"),
                                             QStringLiteral("HDSNAP10001"));
    EXPECT_EQ(ScanWhenShowing(w, payload), std::vector<QByteArray>{payload.toUtf8()});
    EXPECT_TRUE(Text(w, QStringLiteral("topupPromotionText")).startsWith(QStringLiteral("Khuyến mãi +12,7% đến hết ")));
    EXPECT_EQ(Text(w, QStringLiteral("topupTotal")), QStringLiteral("Bạn sẽ nhận 56.350đ"));
    Shot(w, "topup-qr");

    Click(Item(w, QStringLiteral("topupMethodManual")));
    ASSERT_TRUE(SpinUntil([&] { return Shown(w, QStringLiteral("topupManualPanel")); }));
    EXPECT_EQ(Text(w, QStringLiteral("topupBankNameBox")), QStringLiteral("Vietcombank"));
    EXPECT_EQ(Text(w, QStringLiteral("topupAccountBox")), QStringLiteral("1039284756 - CONG TY TNHH HALVORA VIET NAM"));
    EXPECT_EQ(Text(w, QStringLiteral("topupPaymentRefBox")), QStringLiteral("HDSNAP10001"));
    Shot(w, "topup-manual");
}
