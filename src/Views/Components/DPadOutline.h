#pragma once
// One direction of the gamepad test's directional pad, painted: an open
// outline 36 x 24 with rounded top corners and no bottom edge, 4 px wide,
// its top-left corner at (Margin, Margin) of the item so that the stroke's
// outer half is not cut off. A small picture painted once per colour.

#include <QColor>
#include <QPainterPath>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace HDS::Client::Views::Components {

class DPadOutline : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor outline READ outline WRITE setOutline NOTIFY outlineChanged)
    Q_PROPERTY(qreal margin READ margin CONSTANT)
public:
    static constexpr qreal Width = 36, Height = 24, StrokeWidth = 4, Margin = 4;

    explicit DPadOutline(QQuickItem* parent = nullptr);

    QColor outline() const { return m_outline; }
    void setOutline(const QColor& color);
    static qreal margin() { return Margin; }

    // The outline's middle line in the 36 x 24 box.
    static QPainterPath Path();

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void outlineChanged();

private:
    QColor m_outline{0xC7, 0x44, 0xFF};
};

} // namespace HDS::Client::Views::Components
