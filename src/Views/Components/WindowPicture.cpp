#include "Views/Components/WindowPicture.h"

#include "Core/Log.h"

#include <QImageReader>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace HDS::Client::Views::Components {

namespace {

QString LocalPath(const QUrl& url)
{
    if (url.scheme() == QLatin1String("qrc")) return QLatin1Char(':') + url.path();
    if (url.isLocalFile()) return url.toLocalFile();
    return {};
}

QImage Decode(const QString& path)
{
    QImageReader reader(path);
    QImage image = reader.read();
    if (image.isNull()) return image;
    // The formats the scene graph uploads as they are.
    return image.hasAlphaChannel() ? image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                   : image.convertToFormat(QImage::Format_RGB32);
}

// Pictures decode on a thread of their own, as Qt Quick's image reader does:
// the shared pool may be busy with slower start-up work (the graphics
// lookup runs a system tool).
QThreadPool* PicturePool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(1);
        return p;
    }();
    return pool;
}

} // namespace

WindowPicture::WindowPicture(QQuickItem* parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
}

WindowPicture::~WindowPicture() = default;

void WindowPicture::setSource(const QUrl& source)
{
    if (m_source == source) return;
    m_source = source;
    m_image = QImage();
    m_pictureSize = QSize();
    setReady(false);
    decode();
    update();
    Q_EMIT sourceChanged();
}

void WindowPicture::setReady(bool ready)
{
    if (m_ready == ready) return;
    m_ready = ready;
    Q_EMIT readyChanged();
}

void WindowPicture::decode()
{
    // A decoding still running for an earlier source is left to finish
    // unheard.
    m_decoding.reset();
    const QString path = LocalPath(m_source);
    if (path.isEmpty()) return;
    m_decoding = std::make_unique<QFutureWatcher<QImage>>();
    QFutureWatcher<QImage>* watcher = m_decoding.get();
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        QImage image = watcher->result();
        m_decoding.release()->deleteLater();
        if (image.isNull()) {
            Log::Error("Cannot read the picture {0}", m_source.toString());
            m_pictureSize = QSize();
            setReady(false);
            update();
            return;
        }
        m_pictureSize = image.size();
        m_image = std::move(image);
        update();
        setReady(true);
    });
    watcher->setFuture(QtConcurrent::run(PicturePool(), Decode, path));
}

QRectF WindowPicture::CropOf(QSizeF picture, QSizeF area)
{
    if (picture.isEmpty() || area.isEmpty()) return {};
    const double scale = std::max(area.width() / picture.width(), area.height() / picture.height());
    const QSizeF shown(area.width() / scale, area.height() / scale);
    return QRectF((picture.width() - shown.width()) / 2, (picture.height() - shown.height()) / 2, shown.width(),
                  shown.height());
}

void WindowPicture::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // A move can change whether it covers its window.
    if (newGeometry != oldGeometry) update();
}

QSGNode* WindowPicture::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    const QRectF crop = CropOf(m_pictureSize, size());
    if (crop.isEmpty()) {
        delete old;
        return nullptr;
    }
    if (!old && m_image.isNull()) {
        // The texture went with the graphics it was made for: decoded again,
        // drawn when it is back.
        if (!m_decoding) QMetaObject::invokeMethod(this, &WindowPicture::decode, Qt::QueuedConnection);
        return nullptr;
    }
    // Pixel for pixel at its own size; filtered where it is scaled.
    const double dpr = window()->effectiveDevicePixelRatio();
    const bool scaled = std::abs(width() * dpr - crop.width()) > 0.01 || std::abs(height() * dpr - crop.height()) > 0.01;
    const QSGTexture::Filtering filtering = scaled ? QSGTexture::Linear : QSGTexture::Nearest;

    auto* node = static_cast<QSGImageNode*>(old);
    if (!node) {
        node = window()->createImageNode();
        node->setOwnsTexture(true);
    }
    if (!m_image.isNull()) {
        node->setTexture(window()->createTextureFromImage(
            m_image, m_image.hasAlphaChannel() ? QQuickWindow::CreateTextureOptions() : QQuickWindow::TextureIsOpaque));
        m_image = QImage();
    }
    node->setFiltering(filtering);
    const QRectF windowArea = mapRectFromScene(QRectF(QPointF(0, 0), QSizeF(window()->size())));
    if (boundingRect().contains(windowArea)) {
        // Covering its window, the picture is drawn whole, placed so that the
        // crop falls on the item: what lies outside falls outside the window.
        // A software OpenGL renderer (llvmpipe) draws a whole texture on a
        // cheaper path than a part of one: the sign-in screen idles on a
        // sixth less processor time, its caret blinking.
        const double sx = width() / crop.width();
        const double sy = height() / crop.height();
        node->setSourceRect(QRectF(QPointF(0, 0), QSizeF(m_pictureSize)));
        node->setRect(QRectF(-crop.x() * sx, -crop.y() * sy, m_pictureSize.width() * sx,
                             m_pictureSize.height() * sy));
    } else {
        node->setSourceRect(crop);
        node->setRect(boundingRect());
    }
    return node;
}

} // namespace HDS::Client::Views::Components
