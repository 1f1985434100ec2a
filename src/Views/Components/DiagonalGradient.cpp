/*
 * Draws a two-colour gradient as one scene-graph image node. The setters only record a colour,
 * mark the texture as stale and request an update; updatePaintNode later rebuilds the small
 * texture if it is marked, and fits the node to the item.
 */
#include "Views/Components/DiagonalGradient.h"

#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>

namespace HDS::Client::Views::Components {

DiagonalGradient::DiagonalGradient(QQuickItem* parent) : QQuickItem(parent)
{
    // Without this flag the scene graph does not call updatePaintNode.
    setFlag(ItemHasContents, true);
}

void DiagonalGradient::setStartColor(const QColor& color)
{
    if (m_start == color) return;
    m_start = color;
    m_colorsChanged = true;
    update();
    Q_EMIT startColorChanged();
}

void DiagonalGradient::setEndColor(const QColor& color)
{
    if (m_end == color) return;
    m_end = color;
    m_colorsChanged = true;
    update();
    Q_EMIT endColorChanged();
}

QImage DiagonalGradient::Texels(const QColor& start, const QColor& end)
{
    // One translucent end is enough to need the format with alpha.
    const bool opaque = start.alpha() == 255 && end.alpha() == 255;
    QImage image(2, 2, opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    // Half way along the diagonal at the other two corners, rounded to the
    // nearest step.
    const auto mid = [&](int a, int b) { return (a + b + 1) / 2; };
    // From 0 to 255 the middle is (0 + 255 + 1) / 2 = 128.
    const QColor middle(mid(start.red(), end.red()), mid(start.green(), end.green()), mid(start.blue(), end.blue()),
                        mid(start.alpha(), end.alpha()));
    image.setPixelColor(0, 0, start);
    image.setPixelColor(1, 0, middle);
    image.setPixelColor(0, 1, middle);
    image.setPixelColor(1, 1, end);
    return image;
}

QSGNode* DiagonalGradient::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    auto* node = static_cast<QSGImageNode*>(old);
    if (width() <= 0 || height() <= 0) {
        delete node;
        // The texture goes with the node, so the colours must be uploaded again once the item has
        // a size.
        m_colorsChanged = true;
        return nullptr;
    }
    if (!node) {
        node = window()->createImageNode();
        // Nothing here keeps a pointer to the texture, so the node has to delete it.
        node->setOwnsTexture(true);
        node->setFiltering(QSGTexture::Linear);
        m_colorsChanged = true;
    }
    if (m_colorsChanged) {
        m_colorsChanged = false;
        node->setTexture(window()->createTextureFromImage(Texels(m_start, m_end)));
    }
    // From the centre of the first texel to the centre of the last: linear
    // filtering between the four corners is the gradient itself.
    node->setSourceRect(QRectF(0.5, 0.5, 1, 1));
    // Set on each update, so a resize moves the geometry and leaves the texture alone.
    node->setRect(boundingRect());
    return node;
}

} // namespace HDS::Client::Views::Components
