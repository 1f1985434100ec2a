// The VietQR payload: known payloads and checksums, and the length limits.

#include "Utils/VietQrPay.h"

#include <gtest/gtest.h>

#include <stdexcept>

using HDS::Client::Utils::VietQrPay;

namespace {

const QString kBin = QStringLiteral("123456");
const QString kAccount = QStringLiteral("0001112223");
const QString kHead = QStringLiteral("00020101021238540010A00000072701240006123456011000011122230208QRIBFTTA");

// The message of the error Build or Tlv throws, or "" when none.
template <class F>
std::string ErrorOf(F f)
{
    try {
        f();
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return {};
}

} // namespace

TEST(VietQrPay, KnownPayloads)
{
    struct Case {
        std::optional<QString> amount;
        std::optional<QString> purpose;
        QString payload;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("50000"), QStringLiteral("ABC123"),
         QStringLiteral("00020101021238540010A00000072701240006123456011000011122230208QRIBFTTA53037045405500005802VN62100806ABC12363"
                        "04CA0F")},
        {std::nullopt, std::nullopt,
         QStringLiteral("00020101021138540010A00000072701240006123456011000011122230208QRIBFTTA53037045802VN63049795")},
        // A present but empty amount still says "12", with no amount field.
        {QString(), std::nullopt, kHead + QStringLiteral("53037045802VN6304A430")},
        {QStringLiteral("123"), QStringLiteral("ABC123"), kHead + QStringLiteral("530370454031235802VN62100806ABC1236304B7C5")},
        {QStringLiteral("100000"), QStringLiteral("ABC123"), kHead + QStringLiteral("530370454061000005802VN62100806ABC12363042059")},
        // A checksum with a leading zero keeps four digits.
        {QStringLiteral("18000"), QStringLiteral("ABC123"), kHead + QStringLiteral("53037045405180005802VN62100806ABC12363040D75")},
        // Precomposed Vietnamese: length 8 in characters, checksum over 12 UTF-8 bytes.
        {QStringLiteral("50000"), QString::fromUtf8("N\u1EA1p ti\u1EC1n"),
         kHead + QString::fromUtf8("53037045405500005802VN62120808N\u1EA1p ti\u1EC1n63040ED3")},
        // An empty content is left out like an absent one.
        {std::nullopt, QString(), QStringLiteral("00020101021138540010A00000072701240006123456011000011122230208QRIBFTTA53037045802VN63049795")},
    };
    for (const auto& c : cases) {
        const QString built = VietQrPay::Build(kBin, kAccount, c.amount, c.purpose);
        EXPECT_EQ(built, c.payload) << c.amount.value_or(QStringLiteral("<none>")).toStdString();
        // The payload's own checksum field checks out.
        EXPECT_EQ(QStringLiteral("%1").arg(VietQrPay::Crc16Ccitt(built.chopped(4)), 4, 16, QLatin1Char('0')).toUpper(),
                  built.right(4));
    }
}

TEST(VietQrPay, ChecksumIsCcittFalse)
{
    EXPECT_EQ(VietQrPay::Crc16Ccitt(QStringLiteral("123456789")), 0x29B1);
    EXPECT_EQ(VietQrPay::Crc16Ccitt(QString()), 0xFFFF);
    // Over the UTF-8 bytes: U+1EA1 is E1 BA A1.
    EXPECT_EQ(VietQrPay::Crc16Ccitt(QString::fromUtf8("\u1EA1")), 0x0F90);
}

TEST(VietQrPay, FieldLengths)
{
    EXPECT_EQ(VietQrPay::Tlv(QStringLiteral("08"), QString()), QString());
    EXPECT_EQ(VietQrPay::Tlv(QStringLiteral("08"), QStringLiteral("A")), QStringLiteral("0801A"));
    EXPECT_EQ(VietQrPay::Tlv(QStringLiteral("08"), QStringLiteral("123456789")), QStringLiteral("0809123456789"));
    EXPECT_EQ(VietQrPay::Tlv(QStringLiteral("08"), QString(10, QLatin1Char('x'))), QStringLiteral("0810") + QString(10, QLatin1Char('x')));
    const QString ninetyNine(99, QLatin1Char('x'));
    EXPECT_EQ(VietQrPay::Tlv(QStringLiteral("08"), ninetyNine), QStringLiteral("0899") + ninetyNine);
    EXPECT_EQ(ErrorOf([] { VietQrPay::Tlv(QStringLiteral("08"), QString(100, QLatin1Char('x'))); }),
              "VietQR field 08 exceeds 99 chars (100)");
}

TEST(VietQrPay, TemplatesThatGrowTooLongThrow)
{
    const QString amount = QStringLiteral("50000");
    // With a six-digit BIN, field 38 holds 44 characters besides the account.
    EXPECT_EQ(ErrorOf([&] { VietQrPay::Build(kBin, QString(55, QLatin1Char('1')), amount, QStringLiteral("R")); }), "");
    EXPECT_EQ(ErrorOf([&] { VietQrPay::Build(kBin, QString(56, QLatin1Char('1')), amount, QStringLiteral("R")); }),
              "VietQR field 38 exceeds 99 chars (100)");
    // Field 62 adds four characters around the content.
    EXPECT_EQ(ErrorOf([&] { VietQrPay::Build(kBin, kAccount, amount, QString(95, QLatin1Char('c'))); }), "");
    EXPECT_EQ(ErrorOf([&] { VietQrPay::Build(kBin, kAccount, amount, QString(96, QLatin1Char('c'))); }),
              "VietQR field 62 exceeds 99 chars (100)");
    // A too-long plain value names its own field.
    EXPECT_EQ(ErrorOf([&] { VietQrPay::Build(kBin, kAccount, QString(100, QLatin1Char('9')), std::nullopt); }),
              "VietQR field 54 exceeds 99 chars (100)");
}
