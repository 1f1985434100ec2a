#include "Views/Components/DPadOutline.h"

#include <QPainter>
#include <QPen>

namespace HDS::Client::Views::Components {

DPadOutline::DPadOutline(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    // Drawn without smoothing, as the pad's other markers are.
    setAntialiasing(false);
    setImplicitSize(Width + 2 * Margin, Height + 2 * Margin);
}

void DPadOutline::setOutline(const QColor& color)
{
    if (m_outline == color) return;
    m_outline = color;
    update();
    Q_EMIT outlineChanged();
}

QPainterPath DPadOutline::Path()
{
    // Up the left side, a quarter-round shoulder, a shallow arch over the
    // top, the other shoulder, down the right side: the unit outline
    // M0,1 0,0.2 q0,-0.1 0.2,-0.2 q0.3,-0.1 0.6,0 q0.2,0.1 0.2,0.2 L1,1
    // stretched to 36 x 24.
    QPainterPath path(QPointF(0, 24));
    path.lineTo(0, 4.8);
    path.quadTo(0, 2.4, 7.2, 0);
    path.quadTo(18, -2.4, 28.8, 0);
    path.quadTo(36, 2.4, 36, 4.8);
    path.lineTo(36, 24);
    return path;
}

void DPadOutline::paint(QPainter* painter)
{
    painter->translate(Margin, Margin);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(m_outline, StrokeWidth, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
    painter->drawPath(Path());
}

} // namespace HDS::Client::Views::Components
