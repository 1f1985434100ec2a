// The top-up popup's view model against the real client and the loopback
// service: details, promotion, the amount rules and the VietQR payload.

#include "ClientTestBase.h"
#include "EventLoopWait.h"

#include "Client/ClientJsonContext.h"
#include "Models/TopupInfo.h"
#include "Utils/VietQrPay.h"
#include "ViewModels/TopupViewModel.h"
#include "ScopedTimeZone.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QtQml/QQmlExtensionPlugin>

#include <cstdlib>
#include <ctime>
#include <limits>
#include <memory>

using namespace HDS::Client;
using namespace HDS::Test;
using HDS::Client::Utils::VietQrPay;
using HDS::Client::ViewModels::TopupViewModel;
using Status = TopupViewModel::LoadStatus;

namespace {

// The end time is in UTC; at UTC+7 it reads 23:59 on the same day, which the promotion text below
// expects.
const std::string kPromotion =
    R"({"id":3,"name":"Tet","description":"Bonus","percent":10,"start_time":"2026-12-01T00:00:00Z","end_time":"2026-12-31T16:59:00Z"})";

// Both arguments are pasted into the text as they are. The promotion must be complete JSON, so
// "null" means none, and the reference must not contain characters that need escaping.
std::string TopupJson(const std::string& promotion = kPromotion, const std::string& ref = "HDS 7")
{
    return R"({"bank_bin":"970422","bank_name":"MB Bank","account_id":"0001112223","account_name":"CONG TY HALVORA",)"
           R"("payment_ref":")" +
           ref + R"(","promotion":)" + promotion + "}";
}

// The expected code for an amount, built from the bank, account and default reference in
// TopupJson; the two must be changed together. It uses the same builder as the view model, so
// equality proves which values went in, not how they are encoded.
QString PayloadFor(qint64 amount)
{
    return VietQrPay::Build(QStringLiteral("970422"), QStringLiteral("0001112223"), QString::number(amount), QStringLiteral("HDS 7"));
}

using HDS::Test::ScopedTimeZone;

class TopupViewModelTest : public ClientTestBase {
protected:
    void SetUp() override
    {
        ClientTestBase::SetUp();
        auto d = Scaled();
        // With an hour before the first ping and between pings, none falls due during a test. The
        // durations are set before the sign-in, so the client is already using them by then.
        d.pingFirst = d.pingPeriod = std::chrono::hours(1);
        Client::Client::SetDurationsForTesting(d);
        ServeSignIn();
        ASSERT_NE(SignIn().account, nullptr);
    }

    void ServeTopup(int status, std::string body, std::chrono::milliseconds delay = {})
    {
        // Calling this again replaces the earlier answer, which the retry test relies on. The
        // captures are copies because the handler runs later.
        server.Route("GET", "/api/client/topup", [=](const TestHttpRequest&, TestHttpReply& r) {
            r.status = status;
            r.body = body;
            // Holds the reply back, giving a test time to act while the view model is still
            // loading.
            r.delay = delay;
            r.AddHeader("Content-Type", "application/json");
        });
    }

    // Opens the popup's view model and waits for the fetch to end.
    std::unique_ptr<TopupViewModel> Open()
    {
        auto vm = std::make_unique<TopupViewModel>();
        vm->Load();
        // The wait ends on failure as well as success, so callers check the status themselves.
        // This is EXPECT because ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(SpinUntil([&] { return vm->GetStatus() != Status::Loading; }));
        return vm;
    }
};

} // namespace

TEST_F(TopupViewModelTest, DetailsPromotionAndTotals)
{
    // The expiry is shown in local time, so the zone is fixed: 16:59 UTC becomes 23h59 whatever
    // the machine's own setting.
    ScopedTimeZone zone("Asia/Ho_Chi_Minh");
    ServeTopup(200, TopupJson());
    auto vm = Open();
    ASSERT_EQ(vm->GetStatus(), Status::Ready);
    EXPECT_EQ(vm->BankName(), QStringLiteral("MB Bank"));
    EXPECT_EQ(vm->PaymentRef(), QStringLiteral("HDS 7"));
    EXPECT_EQ(vm->AccountText(), QStringLiteral("0001112223 - CONG TY HALVORA"));
    EXPECT_TRUE(vm->HasBonus());
    EXPECT_EQ(vm->PromotionText(), QStringLiteral("Khuyến mãi +10% đến hết 23h59 31/12/2026"));

    // Nobody chose yet: the details bring 50.000 and its code.
    EXPECT_EQ(vm->Amount(), 50000);
    EXPECT_EQ(vm->HighlightedPreset(), 50000);
    // 50.000 plus the 10 percent bonus of 5.000.
    EXPECT_EQ(vm->TotalText(), QStringLiteral("Bạn sẽ nhận 55.000đ"));
    EXPECT_EQ(vm->Payload(), PayloadFor(50000));
    EXPECT_TRUE(vm->CodeMessage().isEmpty());

    // Editing makes the box the current choice even without focusing it first. The bonus is
    // rounded down to a whole đồng.
    EXPECT_TRUE(vm->EditCustom(QStringLiteral("55555")));
    EXPECT_EQ(vm->TotalAmount(), 61110); // 55555 + floor(5555.5)

    // The code carries bare digits; the screen groups them.
    QStringList order;
    // Connected after the edits above, so the list records only the next selection. The amount
    // must be announced before the total that is derived from it.
    QObject::connect(vm.get(), &TopupViewModel::AmountChanged, [&] { order << QStringLiteral("Amount"); });
    QObject::connect(vm.get(), &TopupViewModel::TotalAmountChanged, [&] { order << QStringLiteral("TotalAmount"); });
    vm->SelectAmount(100000);
    EXPECT_EQ(order, (QStringList{QStringLiteral("Amount"), QStringLiteral("TotalAmount")}));
    EXPECT_EQ(vm->Payload(), PayloadFor(100000));
    // Checks the encoding itself, which PayloadFor cannot: field 54 is the amount, 06 its length,
    // then the six digits 100000.
    EXPECT_TRUE(vm->Payload().contains(QStringLiteral("5406100000")));
    EXPECT_EQ(vm->AmountText(), QStringLiteral("100.000 VND"));
    EXPECT_TRUE(vm->HintText().endsWith(QStringLiteral("\nđể thanh toán 100.000 VND")));
    EXPECT_EQ(vm->HighlightedPreset(), 100000);

    // The method switch only toggles the panels.
    QSignalSpy manual(vm.get(), &TopupViewModel::IsManualPaymentChanged);
    vm->SwitchMethod(true);
    // The second call repeats the current state and must not notify, hence the count of one.
    vm->SwitchMethod(true);
    EXPECT_TRUE(vm->IsManualPayment());
    EXPECT_EQ(manual.count(), 1);
    EXPECT_EQ(vm->Payload(), PayloadFor(100000));
}

TEST_F(TopupViewModelTest, WithoutPromotionTheBlockIsHidden)
{
    // A JSON null in place of the promotion is a valid reply: the status is still Ready and the
    // total equals the amount.
    ServeTopup(200, TopupJson("null"));
    auto vm = Open();
    ASSERT_EQ(vm->GetStatus(), Status::Ready);
    EXPECT_FALSE(vm->HasBonus());
    EXPECT_TRUE(vm->PromotionText().isEmpty());
    EXPECT_EQ(vm->TotalAmount(), vm->Amount());
}

TEST_F(TopupViewModelTest, TheCustomBoxFollowsItsWholeText)
{
    ServeTopup(200, TopupJson());
    auto vm = Open();
    ASSERT_EQ(vm->GetStatus(), Status::Ready);

    // Focusing the empty box chooses it with 0: no code, the minimum instead.
    vm->FocusCustom();
    EXPECT_TRUE(vm->IsCustomAmount());
    EXPECT_EQ(vm->Amount(), 0);
    EXPECT_EQ(vm->HighlightedPreset(), 0);
    EXPECT_TRUE(vm->Payload().isEmpty());
    EXPECT_EQ(vm->CodeMessage(), QStringLiteral("Tối thiểu 10.000 (đ)"));

    // Typing 1, 2, 3: the amount follows; still below the minimum.
    for (auto [text, amount] : std::vector<std::pair<QString, qint64>>{
             {QStringLiteral("1"), 1}, {QStringLiteral("12"), 12}, {QStringLiteral("123"), 123}}) {
        // EditCustom receives the whole text of the box each time, not the key just pressed, so
        // deleting and pasting need no separate handling.
        EXPECT_TRUE(vm->EditCustom(text));
        EXPECT_EQ(vm->Amount(), amount);
        EXPECT_TRUE(vm->Payload().isEmpty());
    }

    // Typing on, deleting mid-text, pasting: the code equals the box.
    for (auto [text, amount] : std::vector<std::pair<QString, qint64>>{{QStringLiteral("123456"), 123456},
                                                                        {QStringLiteral("12456"), 12456},
                                                                        {QStringLiteral("50000"), 50000},
                                                                        {QStringLiteral("123456789"), 123456789}}) {
        // "12456" is "123456" with the 3 deleted, "50000" equals a preset, and "123456789" has
        // nine digits, the longest text accepted.
        EXPECT_TRUE(vm->EditCustom(text));
        EXPECT_EQ(vm->Amount(), amount);
        EXPECT_EQ(vm->Payload(), PayloadFor(amount));
        EXPECT_TRUE(vm->CodeMessage().isEmpty());
        // The box is the choice even when its amount equals a preset.
        EXPECT_EQ(vm->HighlightedPreset(), 0);
    }

    // A letter, a sign, a blank, a non-ASCII digit or a tenth digit: refused, nothing changes.
    for (const QString& bad : {QStringLiteral("123456789a"), QStringLiteral("-1"), QStringLiteral("1 2"),
                               QString::fromUtf8("\u0661"), QStringLiteral("1234567890")}) {
        // A refusal returns false and leaves the text and amount of the last accepted edit,
        // 123456789. U+0661 is a digit to Unicode, so a test using QChar::isDigit would let it
        // through; only 0 to 9 count.
        EXPECT_FALSE(vm->EditCustom(bad)) << bad.toStdString();
        EXPECT_EQ(vm->CustomText(), QStringLiteral("123456789"));
        EXPECT_EQ(vm->Amount(), 123456789);
    }
    // Deleting everything leaves 0 and no code.
    EXPECT_TRUE(vm->EditCustom(QString()));
    EXPECT_EQ(vm->Amount(), 0);
    EXPECT_TRUE(vm->Payload().isEmpty());
}

TEST_F(TopupViewModelTest, APresetWhileTheBoxIsActiveKeepsTheBoxDigits)
{
    ServeTopup(200, TopupJson());
    auto vm = Open();
    vm->FocusCustom();
    ASSERT_TRUE(vm->EditCustom(QStringLiteral("777777")));
    // A preset takes over the amount but leaves the typed digits alone, so focusing the box later
    // can restore 777777.
    vm->SelectAmount(20000);
    EXPECT_FALSE(vm->IsCustomAmount());
    EXPECT_EQ(vm->Amount(), 20000);
    EXPECT_EQ(vm->HighlightedPreset(), 20000);
    EXPECT_EQ(vm->CustomText(), QStringLiteral("777777"));
    EXPECT_EQ(vm->Payload(), PayloadFor(20000));
    // Back into the box: its digits are the amount again.
    vm->FocusCustom();
    EXPECT_EQ(vm->Amount(), 777777);
    EXPECT_EQ(vm->HighlightedPreset(), 0);
}

TEST_F(TopupViewModelTest, AChoiceMadeBeforeTheDetailsSurvivesThem)
{
    // The delay keeps the view model loading while the checks and the choice below are made.
    ServeTopup(200, TopupJson(), std::chrono::milliseconds(300));
    TopupViewModel vm;
    // A new view model starts at 10000; the 50000 seen in other tests is set only when the details
    // arrive and nobody has chosen.
    EXPECT_EQ(vm.Amount(), 10000);
    EXPECT_EQ(vm.HighlightedPreset(), 10000);
    vm.Load();
    EXPECT_EQ(vm.GetStatus(), Status::Loading);
    // No code until details exist: the code area shows its progress ring.
    EXPECT_TRUE(vm.Payload().isEmpty());
    // A missing code while loading is not an error, so there is no message either.
    EXPECT_TRUE(vm.CodeMessage().isEmpty());
    // Made while loading. The arriving details must add the code for 20000 and not put 50000 in
    // its place.
    vm.SelectAmount(20000);
    ASSERT_TRUE(SpinUntil([&] { return vm.GetStatus() != Status::Loading; }));
    ASSERT_EQ(vm.GetStatus(), Status::Ready);
    EXPECT_EQ(vm.Amount(), 20000);
    EXPECT_EQ(vm.HighlightedPreset(), 20000);
    EXPECT_EQ(vm.Payload(), PayloadFor(20000));

    // Focusing the box is a choice too: it keeps its (empty) amount.
    TopupViewModel focused;
    focused.Load();
    // The delayed route still applies, so the focus comes before the reply. If it did not count as
    // a choice, the amount would end up as 50000 instead of 0.
    focused.FocusCustom();
    ASSERT_TRUE(SpinUntil([&] { return focused.GetStatus() != Status::Loading; }));
    EXPECT_TRUE(focused.IsCustomAmount());
    EXPECT_EQ(focused.Amount(), 0);
    EXPECT_EQ(focused.CodeMessage(), QStringLiteral("Tối thiểu 10.000 (đ)"));
}

TEST_F(TopupViewModelTest, AFailedOrEmptyFetchOffersRetry)
{
    // The 500 reply carries perfectly good details, so its status alone must make it fail. The
    // other two succeed as requests but bring no details.
    for (auto [status, body] : std::vector<std::pair<int, std::string>>{{500, TopupJson()}, {200, ""}, {200, "null"}}) {
        ServeTopup(status, body);
        auto vm = Open();
        ASSERT_EQ(vm->GetStatus(), Status::Failed) << status << body;
        EXPECT_EQ(vm->StatusText(), QStringLiteral("Không tải được dữ liệu từ máy chủ, vui lòng thử lại."));
        EXPECT_TRUE(vm->Payload().isEmpty());
        EXPECT_TRUE(vm->BankName().isEmpty());
        // A failure leaves the starting amount, and it does not count as a choice: the retry below
        // still brings 50000.
        EXPECT_EQ(vm->Amount(), 10000);

        // "Thử lại" fills the popup.
        ServeTopup(200, TopupJson());
        vm->Retry();
        // This works only if Retry() has already gone back to Loading when it returns. Were the
        // status still Failed, the wait would end at once and the next check would fail.
        ASSERT_TRUE(SpinUntil([&] { return vm->GetStatus() != Status::Loading; }));
        EXPECT_EQ(vm->GetStatus(), Status::Ready);
        EXPECT_TRUE(vm->StatusText().isEmpty());
        EXPECT_EQ(vm->BankName(), QStringLiteral("MB Bank"));
        EXPECT_EQ(vm->Amount(), 50000);
        EXPECT_EQ(vm->Payload(), PayloadFor(50000));
    }
}

TEST_F(TopupViewModelTest, AReferenceTooLongForTheCodeShowsNoCode)
{
    // Lengths in the code have two digits, so a field holds at most 99 characters. The 96 letters
    // would fit alone, but with the four characters of their own id and length they make 100 in
    // the field around them.
    ServeTopup(200, TopupJson(kPromotion, std::string(96, 'R')));
    auto vm = Open();
    ASSERT_EQ(vm->GetStatus(), Status::Ready);
    EXPECT_EQ(vm->PaymentRef().size(), 96);
    // The reference is the obstacle, so changing the amount must neither produce a code nor clear
    // the message. The loop ends on 20000, the amount checked after it.
    for (const qint64 amount : {50000, 100000, 20000}) {
        vm->SelectAmount(amount);
        EXPECT_TRUE(vm->Payload().isEmpty()) << amount;
        EXPECT_EQ(vm->CodeMessage(), QStringLiteral("Không tạo được mã QR, vui lòng dùng Chuyển khoản."));
    }
    // The manual transfer still has everything.
    EXPECT_EQ(vm->AmountText(), QStringLiteral("20.000 VND"));
}

TEST_F(TopupViewModelTest, EveryOpeningStartsAfreshAndClosingEarlyIsHarmless)
{
    ServeTopup(200, TopupJson());
    {
        auto first = Open();
        first->SelectAmount(100000);
        first->SwitchMethod(true);
    }
    auto second = std::make_unique<TopupViewModel>();
    // Checked before Load(): neither the chosen amount nor the manual panel carries over from the
    // first one.
    EXPECT_EQ(second->Amount(), 10000);
    EXPECT_FALSE(second->IsManualPayment());
    second->Load();
    ASSERT_TRUE(SpinUntil([&] { return second->GetStatus() == Status::Ready; }));
    // One request for each opening; details are fetched again, not kept from the previous popup.
    EXPECT_EQ(server.CountRequests("/api/client/topup"), 2u);
    EXPECT_EQ(second->Amount(), 50000);
    second.reset();

    // Closed while the reply is on its way: the reply is dropped.
    ServeTopup(200, TopupJson(), std::chrono::milliseconds(200));
    auto third = std::make_unique<TopupViewModel>();
    third->Load();
    // Waits until the server has the request, so the view model is destroyed during the 200 ms in
    // which the reply is held back.
    ASSERT_TRUE(SpinUntil([&] { return server.CountRequests("/api/client/topup") == 3u; }));
    third.reset();
    // The reply arrives after the close; a later opening works as usual.
    auto fourth = Open();
    EXPECT_EQ(fourth->GetStatus(), Status::Ready);
    // Keeps the event loop running a little longer, so a late event for the closed view model
    // would still be delivered inside this test.
    Spin(std::chrono::milliseconds(100));
}

TEST(TopupTexts, PercentAndExpiry)
{
    // The decimal sign is a comma, and whole numbers show no decimals.
    for (auto [percent, text] : std::vector<std::pair<double, QString>>{{10, QStringLiteral("10")},
                                                                       {12.5, QStringLiteral("12,5")},
                                                                       {0.25, QStringLiteral("0,25")},
                                                                       {0, QStringLiteral("0")}})
        EXPECT_EQ(TopupViewModel::PercentText(percent), text) << percent;

    ScopedTimeZone zone("Asia/Ho_Chi_Minh");
    const QDateTime utc(QDate(2026, 12, 31), QTime(16, 59), Qt::UTC);
    EXPECT_EQ(TopupViewModel::ExpiryText(utc), QStringLiteral("23h59 31/12/2026"));
    // A time without a zone counts as UTC.
    EXPECT_EQ(TopupViewModel::ExpiryText(QDateTime(QDate(2026, 12, 31), QTime(16, 59))), QStringLiteral("23h59 31/12/2026"));
    // A fixed offset is honoured.
    EXPECT_EQ(TopupViewModel::ExpiryText(QDateTime(QDate(2027, 1, 1), QTime(0, 59), Qt::OffsetFromUTC, 8 * 3600)),
              QStringLiteral("23h59 31/12/2026"));
    // The empty text passes, which is what allows the custom box to be cleared.
    EXPECT_TRUE(TopupViewModel::IsDigits(QString()));
    EXPECT_FALSE(TopupViewModel::IsDigits(QStringLiteral("１"))); // a full-width digit
}

// The total as the popup shows it, for details read from the service's own
// JSON text: the Part's rounding for sane percents, and a percent far out of
// any real range saturates instead of overflowing.
TEST(TopupTotals, ReadFromTheDetailsText)
{
    constexpr qint64 Max = std::numeric_limits<qint64>::max();
    // 1.8e16 percent of 100000 is 1.8e19, past the limit of about 9.22e18. In the last row the
    // bonus stays roughly 500 million below the limit, so adding the amount of 999999999 is what
    // crosses it; clamping the bonus alone would not be enough.
    const struct {
        const char* percent; // as the JSON text carries it; "null": no promotion
        qint64 amount;
        qint64 total;
        const char* text;
    } cases[] = {
        {"10", 50000, 55000, "Bạn sẽ nhận 55.000đ"},
        {"12.7", 55555, 62610, "Bạn sẽ nhận 62.610đ"}, // 55555 + floor(7055.485)
        {"0.25", 10000, 10025, "Bạn sẽ nhận 10.025đ"},
        {"0", 200000, 200000, "Bạn sẽ nhận 200.000đ"},
        {"null", 20000, 20000, "Bạn sẽ nhận 20.000đ"},
        {"100", 999999999, 1999999998, "Bạn sẽ nhận 1.999.999.998đ"},
        // The bonus alone is past 2^63: clamped, and the sum stays there.
        {"1e300", 50000, Max, "Bạn sẽ nhận 9.223.372.036.854.775.807đ"},
        {"1.8e16", 100000, Max, "Bạn sẽ nhận 9.223.372.036.854.775.807đ"},
        // The bonus fits, the sum would not.
        {"922337204557.8148", 999999999, Max, "Bạn sẽ nhận 9.223.372.036.854.775.807đ"},
    };
    for (const auto& c : cases) {
        // The percent is inserted as text, so values such as 1e300 also go through the JSON number
        // reader. "null" replaces the whole promotion, not just its percent.
        const std::string promotion = std::string(c.percent) == "null"
                                          ? "null"
                                          : std::string(R"({"id":1,"name":"x","description":"y","percent":)") + c.percent
                                                + R"(,"start_time":"2026-12-01T00:00:00Z","end_time":"2026-12-31T16:59:00Z"})";
        const auto info = ClientJsonContext::Default().Read<std::shared_ptr<Models::TopupInfo>>(TopupJson(promotion));
        ASSERT_NE(info, nullptr) << c.percent;
        TopupViewModel vm;
        // Hands over the details directly, without sign-in, server or event loop; the status is
        // Ready as soon as the call returns.
        vm.Apply(info);
        ASSERT_EQ(vm.GetStatus(), Status::Ready);
        EXPECT_EQ(vm.HasBonus(), std::string(c.percent) != "null");
        // The nine-digit amounts go through the custom box, the smaller ones through SelectAmount.
        if (c.amount <= 200000) vm.SelectAmount(c.amount);
        else ASSERT_TRUE(vm.EditCustom(QString::number(c.amount)));
        EXPECT_EQ(vm.TotalAmount(), c.total) << c.percent << " of " << c.amount;
        EXPECT_EQ(vm.TotalText(), QString::fromUtf8(c.text)) << c.percent << " of " << c.amount;
        // The code asks for the amount to be paid. The bonus, even a clamped one, appears only in
        // the total.
        EXPECT_EQ(vm.Payload(), VietQrPay::Build(QStringLiteral("970422"), QStringLiteral("0001112223"),
                                                 QString::number(c.amount), QStringLiteral("HDS 7")));
    }
}

TEST(TopupViewModelQml, IsATypeOfTheModule)
{
    QQmlEngine engine;
    // The module is looked up in the application's resources, so the engine needs this import path
    // before the component is compiled.
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    // Uses both the Status property and the enum name from QML. An enum value missing from the
    // type would be undefined and make the strict comparison false.
    component.setData("import HALVORADESK\nTopupViewModel { property bool loading: Status === TopupViewModel.Loading }", QUrl());
    std::unique_ptr<QObject> object(component.create());
    // create() returns null when the import or the type cannot be resolved; errorString() then
    // says why.
    ASSERT_NE(object, nullptr) << component.errorString().toStdString();
    // Load() was never called, so Loading is also the status a new object starts with.
    EXPECT_TRUE(object->property("loading").toBool());
    EXPECT_EQ(object->property("Amount").toLongLong(), 10000);
    EXPECT_EQ(object->property("Presets").toList().size(), 5);
}
