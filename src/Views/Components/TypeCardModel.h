#pragma once
// What a machine-type card shows, filled from a machine type: name, price or
// session-time limit, tier tag and undiscounted price, description, hardware
// lines, graphics icon and colour. A card never shows sample texts: a type
// with cost 0 and no plan shows "0" "đ/h". QML binds TypeCard to it.

#include "Models/MachineType.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace HDS::Client::Views::Components {

class TypeCardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the rental screen for each machine type")
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(QString description MEMBER description CONSTANT)
    Q_PROPERTY(QString cost MEMBER cost CONSTANT)
    Q_PROPERTY(QString unit MEMBER unit CONSTANT)
    Q_PROPERTY(int costFontDelta MEMBER costFontDelta CONSTANT)
    Q_PROPERTY(QString baseCost MEMBER baseCost CONSTANT)
    Q_PROPERTY(bool baseCostVisible MEMBER baseCostVisible CONSTANT)
    Q_PROPERTY(QString premiumTag MEMBER premiumTag CONSTANT)
    Q_PROPERTY(double tagOpacity MEMBER tagOpacity CONSTANT)
    Q_PROPERTY(QString cpu MEMBER cpu CONSTANT)
    Q_PROPERTY(QString gpu MEMBER gpu CONSTANT)
    Q_PROPERTY(QString ram MEMBER ram CONSTANT)
    Q_PROPERTY(bool secondGpuIcon MEMBER secondGpuIcon CONSTANT)
    Q_PROPERTY(QColor background MEMBER background CONSTANT)
public:
    static inline const QColor DefaultBackground{0x33, 0x33, 0x33};

    explicit TypeCardModel(const Models::MachineType& type, QObject* parent = nullptr);

    QString name;
    QString description;
    QString cost = QStringLiteral("0");
    QString unit = QStringLiteral("đ/h");
    // +4 on the figure and -4 on the unit while a session-time limit shows.
    int costFontDelta = 0;
    QString baseCost;
    bool baseCostVisible = false;
    QString premiumTag;
    double tagOpacity = 1.0;
    QString cpu;
    QString gpu;
    QString ram;
    // "RX" (exact case) in the graphics text picks the second graphics icon.
    bool secondGpuIcon = false;
    QColor background = DefaultBackground;
};

} // namespace HDS::Client::Views::Components
