/*
 * Turns loosely typed QVariant values into display text. Each converter looks at the stored type
 * first and falls back to a neutral result (zero, the lowest level, OFF or an empty string) when
 * the type or content does not fit, so bad input gives text and not an error. Amounts and seconds
 * are passed on to L10N for formatting.
 */
#include "Utils/Converters.h"

#include "Core/ClampedCast.h"
#include "Core/L10N.h"

#include <QDateTime>
#include <QLocale>

#include <cmath>
#include <optional>

namespace HDS::Client::Utils {

namespace {

// Bool and QString are left out on purpose of the callers' branches: a bool counts as no number,
// and text is parsed separately.
bool IsNumeric(const QVariant& v)
{
    switch (v.metaType().id()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Short: case QMetaType::UShort:
    case QMetaType::Long: case QMetaType::ULong: case QMetaType::SChar: case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool IsEnum(const QVariant& v) { return v.metaType().flags().testFlag(QMetaType::IsEnumeration); }

std::optional<double> ParseNumber(QString text)
{
    // Invariant rules: white space around, a sign, "." decimals, an exponent
    // and "," between digit groups.
    text = text.trimmed().remove(QLatin1Char(','));
    bool ok = false;
    // The C locale keeps the result independent of the user's settings: "1,234.5" gives 1234.5.
    // Commas are dropped wherever they stand, so "1,5" gives 15.
    const double d = QLocale::c().toDouble(text, &ok);
    if (!ok || std::isnan(d)) return std::nullopt;
    return d;
}

} // namespace

QString BalanceConverter::Convert(const QVariant& value)
{
    double amount = 0;
    if (IsNumeric(value)) amount = value.toDouble();
    else if (value.metaType().id() == QMetaType::QString) amount = ParseNumber(value.toString()).value_or(0);
    if (std::isnan(amount)) amount = 0;
    // Halves round away from zero: 2.5 becomes 3 and -2.5 becomes -3.
    return L10N::Balance(ClampedCast<int64_t>(std::round(amount)));
}

QString PremiumConverter::Convert(const QVariant& value, bool upper)
{
    int64_t level = 0;
    if (IsNumeric(value)) {
        const double d = value.toDouble();
        level = std::isnan(d) ? 0 : ClampedCast<int64_t>(d);
    } else if (IsEnum(value)) {
        level = value.toInt();
    } else if (value.metaType().id() == QMetaType::QString) {
        bool ok = false;
        // Stricter than ParseNumber: " 2 " gives 2, but "2.0" is no integer and ends as level 0.
        const int parsed = value.toString().trimmed().toInt(&ok);
        level = ok ? parsed : 0;
    }
    QString text = level == 1 ? QStringLiteral("Quellaris")
                 : level == 2 ? QStringLiteral("Quellaris Plus")
                              : QStringLiteral("Thường");
    return upper ? text.toUpper() : text;
}

QString BoolToOnOff::Convert(const QVariant& value)
{
    // Only a real bool can give ON; the number 1 or the text "true" gives OFF.
    return value.metaType().id() == QMetaType::Bool && value.toBool() ? QStringLiteral("ON") : QStringLiteral("OFF");
}

QString DateConverter::Convert(const QVariant& value)
{
    if (value.metaType().id() != QMetaType::QDateTime) return QString();
    const QDateTime dt = value.toDateTime();
    if (!dt.isValid()) return QString();
    // The quoted h is literal text between hours and minutes, so five past nine in the morning
    // starts with 09h05.
    return QLocale::c().toString(dt, QStringLiteral("HH'h'mm dd/MM/yyyy"));
}

QString Format::money(double amount) { return L10N::Balance(amount); }
QString Format::shortSeconds(double seconds) { return L10N::ShortSeconds(seconds); }

} // namespace HDS::Client::Utils
