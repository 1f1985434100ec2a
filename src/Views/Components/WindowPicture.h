#pragma once
// A still picture that fills the item, cropped to its proportions and
// centred (as an Image with PreserveAspectCrop). Decoded off the UI thread;
// once it is a texture the decoded copy is let go, so a window-sized picture
// is held once (by the graphics) instead of twice, as an Image's pixmap
// cache would. Drawn pixel for pixel at its own size and filtered only when
// scaled. Nothing is drawn outside the item. When its texture goes with the window's graphics (or the item
// moves to another window) the picture is decoded again.

#include <QFutureWatcher>
#include <QImage>
#include <QQuickItem>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace HDS::Client::Views::Components {

class WindowPicture : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
public:
    explicit WindowPicture(QQuickItem* parent = nullptr);
    ~WindowPicture() override;

    QUrl source() const { return m_source; }
    void setSource(const QUrl& source);
    // The picture is decoded and drawn (or about to be).
    bool ready() const { return m_ready; }
    // The decoded copy still held, waiting for the graphics to take it.
    bool holdsDecodedCopy() const { return !m_image.isNull(); }

    // The part of a picture of that size shown in an area of that size.
    static QRectF CropOf(QSizeF picture, QSizeF area);

Q_SIGNALS:
    void sourceChanged();
    void readyChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    void decode();
    void setReady(bool ready);

    QUrl m_source;
    bool m_ready = false;
    QImage m_image;
    QSize m_pictureSize;
    std::unique_ptr<QFutureWatcher<QImage>> m_decoding;
};

} // namespace HDS::Client::Views::Components
