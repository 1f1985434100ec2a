#pragma once
// A gradient from the top-left corner to the bottom-right corner of the item,
// whatever its proportions: the colour at (x, y) is the mix of the two colours
// at (x / width + y / height) / 2. Drawn by the scene graph as a 2 x 2 texture
// stretched with linear filtering (exact for such a gradient), so nothing is
// painted again when the item resizes, and opaque colours draw without
// blending.

#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace HDS::Client::Views::Components {

class DiagonalGradient : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor startColor READ startColor WRITE setStartColor NOTIFY startColorChanged)
    Q_PROPERTY(QColor endColor READ endColor WRITE setEndColor NOTIFY endColorChanged)
public:
    explicit DiagonalGradient(QQuickItem* parent = nullptr);

    QColor startColor() const { return m_start; }
    void setStartColor(const QColor& color);
    QColor endColor() const { return m_end; }
    void setEndColor(const QColor& color);

    // The four texels (top-left, top-right, bottom-left, bottom-right) that
    // the scene graph stretches over the item.
    static QImage Texels(const QColor& start, const QColor& end);

Q_SIGNALS:
    void startColorChanged();
    void endColorChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;

private:
    QColor m_start{Qt::black};
    QColor m_end{Qt::black};
    bool m_colorsChanged = true;
};

} // namespace HDS::Client::Views::Components
