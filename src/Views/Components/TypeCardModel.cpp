/*
 * Copies one machine type into display fields once, at construction, and picks what the price and
 * tag areas show. Fields that no branch sets keep their defaults from the class.
 */
#include "Views/Components/TypeCardModel.h"

#include "Core/L10N.h"

namespace HDS::Client::Views::Components {

TypeCardModel::TypeCardModel(const Models::MachineType& t, QObject* parent) : QObject(parent)
{
    name = t.name().isEmpty() ? QStringLiteral("CẤU HÌNH #%1").arg(t.id()) : t.name().toUpper();
    description = t.description();
    // A positive price wins; a time limit is shown only without one.
    if (t.cost() > 0) {
        cost = Utils::L10N::Balance(int64_t(t.cost()));
    } else if (!t.sub().isEmpty() && t.timeout() > 0) {
        costFontDelta = 4;
        // Milliseconds become whole hours padded to two digits: 7,200,000 gives "02", and a
        // started hour is dropped.
        cost = QStringLiteral("%1").arg(t.timeout() / 3'600'000, 2, 10, QLatin1Char('0'));
        unit = QStringLiteral("giới hạn\ngiờ/phiên ");
    }
    cpu = t.cpu();
    gpu = t.gpu();
    ram = t.ram();
    secondGpuIcon = t.gpu().contains(QStringLiteral("RX"), Qt::CaseSensitive);
    if (!t.color().isEmpty()) {
        const QString text = t.color().startsWith(QLatin1Char('#')) ? t.color() : QLatin1Char('#') + t.color();
        // An unreadable colour leaves the default background in place.
        if (const QColor c = QColor::fromString(text); c.isValid()) background = c;
    }
    const int premium = static_cast<int>(t.premium());
    // The first listed price appears as the base price only when it differs from the current one.
    if (t.sub().isEmpty() && (premium == 1 || premium == 2) && !t.costs().empty() && t.costs().front() != t.cost()) {
        premiumTag = premium == 1 ? QStringLiteral("QUELLARIS") : QStringLiteral("QLLRS. PLUS");
        baseCost = Utils::L10N::Balance(int64_t(t.costs().front()));
        baseCostVisible = true;
        return;
    }
    if (!t.sub().isEmpty()) premiumTag = t.sub().toUpper();
    else tagOpacity = 0;
}

} // namespace HDS::Client::Views::Components
