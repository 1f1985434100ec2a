#pragma once
// One series of a SeriesChart: its values (oldest first) and how they are
// drawn, a smoothed line with an optional fill under it, or columns.

#include <QColor>
#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace HDS::Client::Views::Components {

class ChartSeries : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Kind kind READ kind WRITE setKind NOTIFY changed)
    Q_PROPERTY(QList<qreal> values READ values WRITE setValues NOTIFY changed)
    // The line's stroke, or the columns' fill.
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    // Between a line and the axis' minimum; transparent for none.
    Q_PROPERTY(QColor fillColor READ fillColor WRITE setFillColor NOTIFY changed)
    Q_PROPERTY(qreal lineWidth READ lineWidth WRITE setLineWidth NOTIFY changed)
    // 0 for straight segments, up to 1 for the roundest curve.
    Q_PROPERTY(qreal smoothness READ smoothness WRITE setSmoothness NOTIFY changed)
    // A column's share of its slot.
    Q_PROPERTY(qreal barWidth READ barWidth WRITE setBarWidth NOTIFY changed)
public:
    enum Kind { Line, Bars };
    Q_ENUM(Kind)

    explicit ChartSeries(QObject* parent = nullptr) : QObject(parent) {}

    Kind kind() const { return m_kind; }
    void setKind(Kind kind);
    const QList<qreal>& values() const { return m_values; }
    void setValues(const QList<qreal>& values);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    QColor fillColor() const { return m_fillColor; }
    void setFillColor(const QColor& color);
    qreal lineWidth() const { return m_lineWidth; }
    void setLineWidth(qreal width);
    qreal smoothness() const { return m_smoothness; }
    void setSmoothness(qreal smoothness);
    qreal barWidth() const { return m_barWidth; }
    void setBarWidth(qreal width);

Q_SIGNALS:
    void changed();

private:
    template <class T> void assign(T& field, const T& value);

    Kind m_kind = Line;
    QList<qreal> m_values;
    QColor m_color = Qt::white;
    QColor m_fillColor = Qt::transparent;
    qreal m_lineWidth = 1.5;
    qreal m_smoothness = 0.5;
    qreal m_barWidth = 0.6;
};

} // namespace HDS::Client::Views::Components
