#pragma once
// The dot-grid backdrop: dots every 28 px that brighten around the mouse
// pointer. The pointer position is shared by every grid; a grid repaints at
// most once per 62 ms however fast the pointer moves, and the first move
// after a pause repaints at once.

#include <QElapsedTimer>
#include <QPointF>
#include <QQuickPaintedItem>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

namespace HDS::Client::Views::Components {

class DotGrid : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
public:
    static constexpr double DotSpacing = 28;
    static constexpr double DotRadius = 1.5;
    static constexpr double HighlightRadius = 80;
    static constexpr int FrameIntervalMs = 62;

    struct Dot {
        QPointF center;
        int alpha; // 0 to 255
    };

    explicit DotGrid(QQuickItem* parent = nullptr);

    // The dots of an area of that size, with the pointer where it is.
    static std::vector<Dot> Dots(QSizeF size, std::optional<QPointF> pointer);
    // How long a repaint waits after the last one.
    static int RedrawDelayMs(qint64 sinceLastDrawMs);
    // The pointer shared by every grid; none once it has left.
    static std::optional<QPointF> Pointer();

    void paint(QPainter* painter) override;
    // Pointer tracking and the throttled repaint.
    void SetPointer(std::optional<QPointF> pointer);
    int RepaintsForTesting() const { return m_repaints; }

protected:
    void hoverMoveEvent(QHoverEvent* event) override;
    void hoverLeaveEvent(QHoverEvent* event) override;

private:
    void scheduleDraw();

    QElapsedTimer m_lastDraw;
    bool m_drawScheduled = false;
    int m_repaints = 0;
};

} // namespace HDS::Client::Views::Components
