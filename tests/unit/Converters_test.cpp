// The value converters of the views, as QML hands them values, and the
// compare-and-store rule of the view models.

#include "Models/Account.h"
#include "Utils/Converters.h"
#include "Utils/PropertyHelpers.h"

#include <QDateTime>
#include <QVariant>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace HDS::Client;
using namespace HDS::Client::Utils;

TEST(Converters, Balance)
{
    // Amounts are rounded to whole numbers with halves away from zero, so 2.5 gives 3 and -2.5
    // gives -3, then grouped by dots. In text the comma groups and the dot is decimal: "1,234.5"
    // is 1234.5 and becomes "1.235". A bool is no amount and gives "0", as do NaN and unreadable
    // text.
    const std::vector<std::pair<QVariant, const char*>> cases = {
        {1234567.0, "1.234.567"}, {1000.0, "1.000"}, {999.0, "999"}, {-1500.0, "-1.500"}, {0.0, "0"},
        {1999.99, "2.000"}, {2.5, "3"}, {-2.5, "-3"},
        // Integers as QML and the models hand them over are amounts too.
        {1234567, "1.234.567"}, {qint64(50000), "50.000"}, {qint64(-1500), "-1.500"}, {uint(7), "7"},
        {QStringLiteral("1,234.5"), "1.235"}, {QStringLiteral(" 12e3 "), "12.000"},
        {QStringLiteral("abc"), "0"}, {QVariant(), "0"}, {true, "0"}, {std::nan(""), "0"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(BalanceConverter::Convert(value), QString::fromUtf8(text)) << value.toString().toStdString();
}

TEST(Converters, PremiumOnOffDate)
{
    // Numbers of any of these types, the enum and padded text are accepted; whatever is not 1 or 2
    // falls back to the ordinary label.
    const std::vector<std::pair<QVariant, const char*>> premium = {
        {1, "Quellaris"}, {2, "Quellaris Plus"}, {0, "Thường"}, {3, "Thường"}, {-1, "Thường"},
        {qint64(2), "Quellaris Plus"}, {2.0, "Quellaris Plus"}, {QStringLiteral(" 2 "), "Quellaris Plus"},
        {QVariant::fromValue(Models::Account::Premium::Quellaris), "Quellaris"}, {QStringLiteral("x"), "Thường"},
        {QVariant(), "Thường"},
    };
    for (const auto& [value, text] : premium) EXPECT_EQ(PremiumConverter::Convert(value), QString::fromUtf8(text));
    EXPECT_EQ(PremiumConverter::Convert(2, true), QStringLiteral("QUELLARIS PLUS"));
    // The upper-case form has to cover the Vietnamese letters too.
    EXPECT_EQ(PremiumConverter::Convert(0, true), QStringLiteral("THƯỜNG"));

    EXPECT_EQ(BoolToOnOff::Convert(true), QStringLiteral("ON"));
    EXPECT_EQ(BoolToOnOff::Convert(false), QStringLiteral("OFF"));
    EXPECT_EQ(BoolToOnOff::Convert(QVariant()), QStringLiteral("OFF"));
    // Only a real bool counts, although QVariant itself would convert this text to true.
    EXPECT_EQ(BoolToOnOff::Convert(QStringLiteral("true")), QStringLiteral("OFF"));

    EXPECT_EQ(DateConverter::Convert(QDateTime(QDate(2024, 12, 25), QTime(9, 5))), QStringLiteral("09h05 25/12/2024"));
    // Text is not parsed as a date, even in ISO form; the result is empty.
    EXPECT_EQ(DateConverter::Convert(QStringLiteral("2024-12-25")), QString());
}

TEST(PropertyHelpers, SetIfChangedRules)
{
    QString text;
    EXPECT_FALSE(SetIfChanged(text, QString()));
    // Qt's == treats a null and an empty QString as equal, so the helper needs more than that
    // comparison.
    EXPECT_TRUE(SetIfChanged(text, QStringLiteral(""))); // empty is not null
    EXPECT_FALSE(SetIfChanged(text, QStringLiteral("")));
    EXPECT_TRUE(SetIfChanged(text, QString()));

    double d = std::nan("");
    // NaN is unequal to itself, so a plain comparison would report a change on every store.
    EXPECT_FALSE(SetIfChanged(d, std::nan("")));
    EXPECT_TRUE(SetIfChanged(d, 1.0));
    EXPECT_FALSE(SetIfChanged(d, 1.0));

    auto a = std::make_shared<int>(1), b = std::make_shared<int>(1);
    std::shared_ptr<int> p = a;
    EXPECT_FALSE(SetIfChanged(p, a));
    EXPECT_TRUE(SetIfChanged(p, b)); // equal value, other object
}
