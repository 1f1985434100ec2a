#pragma once
// The value converters of the views: money, tier, on/off and date texts.
// Each takes an untyped value as QML hands it over and never fails: a value
// of an unexpected kind falls back to 0, "OFF" or the empty text. Every
// numeric value counts (a QML integer balance is not 0). Format exposes them
// to QML.

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace HDS::Client::Utils {

struct BalanceConverter {
    // Rounded to a whole number (halves away from zero), "1.234.567".
    static QString Convert(const QVariant& value);
};

struct PremiumConverter {
    // 1 "Quellaris", 2 "Quellaris Plus", else "Thường"; upper-cased when asked.
    static QString Convert(const QVariant& value, bool upper = false);
};

struct BoolToOnOff {
    static QString Convert(const QVariant& value);
};

struct DateConverter {
    // "09h05 25/12/2024", the date and time as they stand (no zone change).
    static QString Convert(const QVariant& value);
};

class Format : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE static QString balance(const QVariant& value) { return BalanceConverter::Convert(value); }
    Q_INVOKABLE static QString premium(const QVariant& value, bool upper = false)
    {
        return PremiumConverter::Convert(value, upper);
    }
    Q_INVOKABLE static QString onOff(const QVariant& value) { return BoolToOnOff::Convert(value); }
    Q_INVOKABLE static QString date(const QVariant& value) { return DateConverter::Convert(value); }
    // L10N's texts for QML.
    Q_INVOKABLE static QString money(double amount);
    Q_INVOKABLE static QString shortSeconds(double seconds);
};

} // namespace HDS::Client::Utils
