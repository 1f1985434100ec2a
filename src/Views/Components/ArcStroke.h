#pragma once
// The strokes of a progress ring, painted: a full circle (the track) and an
// arc over it with round caps, each as wide as strokeWidth, the circle's
// outer edge touching the item's bounds. Angles in degrees, clockwise from
// three o'clock, as the screen's y axis runs down. A small picture, painted
// again only when an angle or a colour changes.

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace HDS::Client::Views::Components {

class ArcStroke : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor trackColor READ trackColor WRITE setTrackColor NOTIFY trackColorChanged)
    Q_PROPERTY(QColor fillColor READ fillColor WRITE setFillColor NOTIFY fillColorChanged)
    Q_PROPERTY(qreal strokeWidth READ strokeWidth WRITE setStrokeWidth NOTIFY strokeWidthChanged)
    Q_PROPERTY(qreal startAngle READ startAngle WRITE setStartAngle NOTIFY startAngleChanged)
    Q_PROPERTY(qreal sweepAngle READ sweepAngle WRITE setSweepAngle NOTIFY sweepAngleChanged)
public:
    explicit ArcStroke(QQuickItem* parent = nullptr);

    QColor trackColor() const { return m_track; }
    void setTrackColor(const QColor& color);
    QColor fillColor() const { return m_fill; }
    void setFillColor(const QColor& color);
    qreal strokeWidth() const { return m_strokeWidth; }
    void setStrokeWidth(qreal width);
    qreal startAngle() const { return m_start; }
    void setStartAngle(qreal degrees);
    qreal sweepAngle() const { return m_sweep; }
    void setSweepAngle(qreal degrees);

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void trackColorChanged();
    void fillColorChanged();
    void strokeWidthChanged();
    void startAngleChanged();
    void sweepAngleChanged();

private:
    template <typename T, typename Signal>
    void Set(T& member, const T& value, Signal changed);

    QColor m_track{Qt::transparent};
    QColor m_fill{Qt::white};
    qreal m_strokeWidth = 4;
    qreal m_start = 270;
    qreal m_sweep = 0;
};

} // namespace HDS::Client::Views::Components
