/*
 * Hover events store the pointer position in one file-wide variable and then ask for a draw. A
 * single-shot timer limits how often that leads to update(). paint() keeps no list of dots: it
 * computes them afresh from the item's current size and the stored pointer.
 */
#include "Views/Components/DotGrid.h"

#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace HDS::Client::Views::Components {

namespace {
std::optional<QPointF> g_pointer;
}

DotGrid::DotGrid(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAcceptHoverEvents(true);
    setAntialiasing(false);
}

std::optional<QPointF> DotGrid::Pointer() { return g_pointer; }

std::vector<DotGrid::Dot> DotGrid::Dots(QSizeF size, std::optional<QPointF> pointer)
{
    std::vector<Dot> dots;
    for (float y = 14; y < size.height(); y += float(DotSpacing)) {
        for (float x = 14; x < size.width(); x += float(DotSpacing)) {
            double alpha = 0.1;
            if (pointer) {
                const float d = std::hypot(x - float(pointer->x()), y - float(pointer->y()));
                // Opacity falls linearly with distance: 40 px away gives (1 - 0.5) * 0.5 + 0.2 =
                // 0.45, stored as 114. Just inside the radius it is still about 0.2, twice the
                // resting 0.1.
                if (d < HighlightRadius) alpha = (1 - d / HighlightRadius) * 0.5 + 0.2;
            }
            dots.push_back({QPointF(x, y), static_cast<int>(alpha * 255)});
        }
    }
    return dots;
}

int DotGrid::RedrawDelayMs(qint64 sinceLastDrawMs)
{
    // 20 ms after the last draw this gives 42; after 100 ms the difference is negative and becomes
    // 0.
    return static_cast<int>(std::max<qint64>(0, FrameIntervalMs - sinceLastDrawMs));
}

void DotGrid::paint(QPainter* painter)
{
    painter->setPen(Qt::NoPen);
    QColor c(0xC4, 0x5C, 0x5D);
    for (const Dot& dot : Dots(size(), g_pointer)) {
        c.setAlpha(dot.alpha);
        painter->setBrush(c);
        painter->drawEllipse(dot.center, DotRadius, DotRadius);
    }
}

void DotGrid::SetPointer(std::optional<QPointF> pointer)
{
    g_pointer = pointer;
    scheduleDraw();
}

void DotGrid::hoverMoveEvent(QHoverEvent* event)
{
    SetPointer(event->position());
    event->ignore(); // items below still see the pointer
}

void DotGrid::hoverLeaveEvent(QHoverEvent* event)
{
    SetPointer(std::nullopt);
    event->ignore();
}

void DotGrid::scheduleDraw()
{
    // Moves that arrive while a timer is pending only change g_pointer, and the pending draw then
    // uses the newest position.
    if (m_drawScheduled) return;
    m_drawScheduled = true;
    const int delay = m_lastDraw.isValid() ? RedrawDelayMs(m_lastDraw.elapsed()) : 0;
    // Passing this as the context object drops the timer if the item is destroyed first.
    QTimer::singleShot(delay, this, [this] {
        m_drawScheduled = false;
        m_lastDraw.start();
        ++m_repaints;
        update();
    });
}

} // namespace HDS::Client::Views::Components
