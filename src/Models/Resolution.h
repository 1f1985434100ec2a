#pragma once
// One stream resolution the user can choose, and the fixed table of the ten
// the program offers. A value type; QML reads its members as properties.

#include <QList>
#include <QMetaType>
#include <QString>

#include <cstdint>
#include <vector>

namespace HDS::Client::Models {

class Resolution {
    Q_GADGET
    Q_PROPERTY(int Width READ Width CONSTANT)
    Q_PROPERTY(int Height READ Height CONSTANT)
    Q_PROPERTY(QString Label READ Label CONSTANT)
    Q_PROPERTY(QString Aspect READ Aspect CONSTANT)
    Q_PROPERTY(QList<int> FrameRates READ FrameRates CONSTANT)
    Q_PROPERTY(bool HasLabel READ HasLabel CONSTANT)
    Q_PROPERTY(QString Text READ ToString CONSTANT)
public:
    Resolution() = default;
    // A null label is a size without a class badge.
    Resolution(int32_t width, int32_t height, QString label, QString aspect, QList<int> frameRates);

    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }
    const QString& Label() const { return m_label; }
    const QString& Aspect() const { return m_aspect; }
    const QList<int>& FrameRates() const { return m_frameRates; }
    bool HasLabel() const { return !m_label.isEmpty(); }
    // "1920 x 1080".
    Q_INVOKABLE QString ToString() const;

    bool operator==(const Resolution&) const = default;

    // The ten presets, largest first; the order of every list that shows them.
    static const std::vector<Resolution>& Presets();

private:
    int32_t m_width = 0;
    int32_t m_height = 0;
    QString m_label;
    QString m_aspect;
    QList<int> m_frameRates;
};

} // namespace HDS::Client::Models

Q_DECLARE_METATYPE(HDS::Client::Models::Resolution)
