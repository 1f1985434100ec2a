/*
 * Paints a ring from five properties. Every setter goes through Set, which stores the value,
 * schedules a repaint and signals the change, and paint then draws the track first so that the arc
 * lies over it.
 */
#include "Views/Components/ArcStroke.h"

#include <QPainter>
#include <QPen>

namespace HDS::Client::Views::Components {

ArcStroke::ArcStroke(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

template <typename T, typename Signal>
void ArcStroke::Set(T& member, const T& value, Signal changed)
{
    // An equal value stops here, so a binding that writes the same value again causes neither a
    // repaint nor a signal.
    if (member == value) return;
    member = value;
    update();
    Q_EMIT(this->*changed)();
}

void ArcStroke::setTrackColor(const QColor& color) { Set(m_track, color, &ArcStroke::trackColorChanged); }
void ArcStroke::setFillColor(const QColor& color) { Set(m_fill, color, &ArcStroke::fillColorChanged); }
void ArcStroke::setStrokeWidth(qreal width) { Set(m_strokeWidth, width, &ArcStroke::strokeWidthChanged); }
void ArcStroke::setStartAngle(qreal degrees) { Set(m_start, degrees, &ArcStroke::startAngleChanged); }
void ArcStroke::setSweepAngle(qreal degrees) { Set(m_sweep, degrees, &ArcStroke::sweepAngleChanged); }

void ArcStroke::paint(QPainter* painter)
{
    // A pen is centred on its path, so the circle is inset by half the stroke: width 4 in a 100 x
    // 100 item gives a circle 96 across.
    const qreal half = m_strokeWidth / 2;
    const QRectF circle = boundingRect().adjusted(half, half, -half, -half);
    if (circle.width() <= 0 || circle.height() <= 0) return;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setBrush(Qt::NoBrush);
    if (m_track.alpha() > 0) {
        painter->setPen(QPen(m_track, m_strokeWidth));
        painter->drawEllipse(circle);
    }
    // Start 270 and sweep 90 become -4320 and -1440 sixteenths, an arc from the top clockwise to
    // three o'clock.
    if (m_fill.alpha() > 0 && m_sweep != 0) {
        QPen pen(m_fill, m_strokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter->setPen(pen);
        // QPainter counts sixteenths of a degree, counter-clockwise.
        painter->drawArc(circle, qRound(-m_start * 16), qRound(-m_sweep * 16));
    }
}

} // namespace HDS::Client::Views::Components
