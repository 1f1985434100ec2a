/*
 * Encodes a text into a matrix of modules, draws that matrix into an image, and lets paint() put
 * the image on screen. The matrix is kept apart from the picture, so a new size, icon or pixel
 * ratio redraws without encoding again. Each of those changes ends in Rebuild(), which needs
 * m_matrix to be up to date. The static Render() takes the same two steps without an item.
 */
#include "Views/Components/QrCodeItem.h"

#include "Core/Log.h"
#include "Core/SharedLibrary.h"

#include <QFileInfo>
#include <QLinearGradient>
#include <QPainter>
#include <QQuickWindow>
#include <QSvgRenderer>

#include <qrencode.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace HDS::Client::Views {

namespace {

const QColor kGradientStart(0x12, 0x06, 0x3B);
const QColor kGradientEnd(0x09, 0x55, 0x5C);

void DrawIcon(QPainter& p, const QString& icon, const QRect& target)
{
    if (icon.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
        QSvgRenderer svg(icon);
        // An SVG is rendered straight at the target size, so it stays sharp at any pixel ratio. A
        // file that does not load leaves the plate empty.
        if (svg.isValid()) svg.render(&p, target);
        return;
    }
    const QImage image(icon);
    if (!image.isNull())
        p.drawImage(target, image.scaled(target.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

} // namespace

QrCodeItem::QrCodeItem(QQuickItem* parent) : QQuickPaintedItem(parent), m_icon(AppIcon())
{
    setAntialiasing(false);
    setMipmap(false);
}

QString QrCodeItem::AppIcon() { return QStringLiteral(":/qt/qml/HALVORADESK/Assets/icon.svg"); }

void QrCodeItem::setText(const QString& text)
{
    if (text == m_text) return;
    m_text = text;
    // The matrix is replaced before any signal goes out and before Rebuild() draws from it.
    m_matrix = Encode(m_text);
    Q_EMIT textChanged();
    // Texts of similar length often share a matrix size, and then bindings on the module count are
    // not disturbed.
    if (m_modules != m_matrix.size) {
        m_modules = m_matrix.size;
        Q_EMIT moduleCountChanged();
    }
    Rebuild();
}

void QrCodeItem::setIcon(const QString& icon)
{
    if (icon == m_icon) return;
    m_icon = icon;
    Q_EMIT iconChanged();
    Rebuild();
}

QrCodeItem::Matrix QrCodeItem::Encode(const QString& text)
{
    Matrix m;
    if (text.isEmpty()) return m;
    const QByteArray bytes = text.toUtf8();
    QRcode* encoded = nullptr;
    try {
        encoded = QRcode_encodeData(static_cast<int>(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.constData()),
                                    0, QR_ECLEVEL_M);
    } catch (const SharedLibraryError& e) {
        // The encoder is opened at its first use; without it there is no code to show.
        Log::Error("{0}", e.what());
        return m;
    }
    // The library allocated the result, so its own free function must release it; the pointer does
    // so on each way out.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(encoded, &QRcode_free);
    if (!code) return m; // too long for version 40
    m.size = code->width;
    m.dark.resize(qsizetype(m.size) * m.size);
    // Only the lowest bit of a libqrencode byte tells dark from light; the higher bits describe
    // the module's role and must be masked off.
    for (qsizetype i = 0; i < m.dark.size(); ++i) m.dark[i] = (code->data[i] & 1) ? 1 : 0;
    return m;
}

QImage QrCodeItem::Render(const QString& text, QSize pixels, qreal dpr, const QString& icon)
{
    return Draw(Encode(text), pixels, dpr, icon);
}

QImage QrCodeItem::Draw(const Matrix& matrix, QSize pixels, qreal dpr, const QString& icon)
{
    // An item without area gets a null image, which paint() skips.
    if (pixels.isEmpty()) return {};
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (matrix.size == 0) return image;

    QPainter p(&image);
    p.setPen(Qt::NoPen);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(pixels)), CornerRadius * dpr, CornerRadius * dpr);

    // Whole device pixels per module, with the quiet zone inside the square.
    const int side = std::min(pixels.width(), pixels.height());
    // Rounding down keeps the modules equal in size. With 220 pixels and 25 modules, 220 / (25 +
    // 8) gives 6, so the code is 150 pixels wide and starts at 35. The lower bound of 1 stops a
    // tiny item from getting modules of no width.
    const int module = std::max(1, side / (matrix.size + 2 * QuietZone));
    const int codeSide = module * matrix.size;
    const int x0 = (pixels.width() - codeSide) / 2;
    const int y0 = (pixels.height() - codeSide) / 2;

    // The gradient spans the whole code in image coordinates, so separately filled runs join into
    // one continuous colour change.
    QLinearGradient gradient(QPointF(x0, y0), QPointF(x0 + codeSide, y0 + codeSide));
    gradient.setColorAt(0, kGradientStart);
    gradient.setColorAt(1, kGradientEnd);
    const QBrush brush(gradient);
    // Modules lie on whole pixels, and smoothing would only blur their edges.
    p.setRenderHint(QPainter::Antialiasing, false);
    for (int row = 0; row < matrix.size; ++row) {
        const char* line = matrix.dark.constData() + qsizetype(row) * matrix.size;
        for (int col = 0; col < matrix.size;) {
            if (!line[col]) {
                ++col;
                continue;
            }
            // Neighbouring dark modules in a row are filled as one rectangle, which saves draw
            // calls.
            int end = col;
            while (end < matrix.size && line[end]) ++end;
            p.fillRect(QRect(x0 + col * module, y0 + row * module, (end - col) * module, module), brush);
            col = end;
        }
    }

    if (!icon.isEmpty()) {
        // The plate covers whole modules, an odd number of them centred on the
        // middle module, so no module is left half covered for a scanner to
        // misread. A small code has few, large modules: the plate then stays
        // within about 5 % of them, well inside what level M corrects.
        const int padding = static_cast<int>(std::lround(IconPadding * dpr));
        // For 220 pixels at ratio 1 and 25 modules of 6 pixels, wanted is 32 + 4 = 36, or 6
        // modules, made odd as 7. The cap is 25 * 0.23, cut to 5, so the plate is 5 modules or 30
        // pixels wide.
        const int wanted = static_cast<int>(std::lround(side * IconShare)) + 2 * padding;
        int plateModules = (wanted + module - 1) / module;
        if (plateModules % 2 == 0) ++plateModules;
        int most = static_cast<int>(matrix.size * MaxPlateShare);
        if (most % 2 == 0) --most;
        plateModules = std::min(plateModules, most);
        if (plateModules >= 3) {
            const int plate = plateModules * module;
            // Code sizes are odd, as is the plate, so the halving leaves no remainder and the
            // plate stays on module borders.
            const int offset = (matrix.size - plateModules) / 2 * module;
            const QRect plateRect(x0 + offset, y0 + offset, plate, plate);
            // A plate larger than wanted gets a wider margin, which keeps the icon at its intended
            // size. A capped plate keeps only the padding and the icon shrinks: in the example
            // above, to 30 - 4 = 26 pixels.
            const int inset = std::max(padding, (plate - wanted) / 2 + padding);
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setRenderHint(QPainter::SmoothPixmapTransform, true);
            p.setBrush(Qt::white);
            p.drawRoundedRect(plateRect, IconRadius * dpr, IconRadius * dpr);
            DrawIcon(p, icon, plateRect.adjusted(inset, inset, -inset, -inset));
        }
    }
    return image;
}

void QrCodeItem::Rebuild()
{
    // Before the item is in a window the ratio is taken as 1; itemChange() draws again once it
    // enters a scene.
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QSize pixels(static_cast<int>(std::lround(width() * dpr)), static_cast<int>(std::lround(height() * dpr)));
    m_picture = Draw(m_matrix, pixels, dpr, m_icon);
    update();
}

void QrCodeItem::paint(QPainter* painter)
{
    if (m_picture.isNull()) return;
    painter->drawImage(QRectF(0, 0, width(), height()), m_picture);
}

void QrCodeItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    // A mere move keeps the cached picture, which depends on the size and not on the position.
    if (newGeometry.size() != oldGeometry.size()) Rebuild();
}

void QrCodeItem::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickPaintedItem::itemChange(change, value);
    if (change == ItemDevicePixelRatioHasChanged || change == ItemSceneChange) Rebuild();
}

} // namespace HDS::Client::Views
