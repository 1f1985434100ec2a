#pragma once
// A QR code drawn from a text: the UTF-8 bytes in 8-bit mode, error
// correction M, the smallest version that holds them. White rounded square,
// a quiet zone of four modules, modules painted with a dark gradient from
// top-left to bottom-right and snapped to whole device pixels, and an icon
// on a small white plate in the centre (level M survives it; the icon must
// not look like the alignment pattern it hides, a ring inside a square). An
// empty text, or one too long for any version, draws nothing.

#include <QImage>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace HDS::Client::Views {

class QrCodeItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    // The picture in the centre: an SVG or raster file or resource; empty for none.
    Q_PROPERTY(QString icon READ icon WRITE setIcon NOTIFY iconChanged)
    // Modules per side without the quiet zone; 0 when nothing is drawn.
    Q_PROPERTY(int moduleCount READ moduleCount NOTIFY moduleCountChanged)
public:
    static constexpr int QuietZone = 4;           // modules of white around the code
    static constexpr qreal CornerRadius = 12;     // of the white square
    static constexpr qreal IconShare = 32.0 / 220; // icon side per side of the square
    static constexpr qreal IconPadding = 2;
    static constexpr qreal IconRadius = 4;
    static constexpr qreal MaxPlateShare = 0.23;   // plate side per code side, at most

    explicit QrCodeItem(QQuickItem* parent = nullptr);

    const QString& text() const { return m_text; }
    void setText(const QString& text);
    const QString& icon() const { return m_icon; }
    void setIcon(const QString& icon);
    int moduleCount() const { return m_modules; }

    // The application's own icon, the default of `icon`.
    static QString AppIcon();

    // The picture as drawn: `pixels` device pixels at `dpr` device pixels per
    // item unit. Transparent when the text cannot be drawn.
    static QImage Render(const QString& text, QSize pixels, qreal dpr, const QString& icon);

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void textChanged();
    void iconChanged();
    void moduleCountChanged();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    struct Matrix {
        int size = 0;     // modules per side
        QByteArray dark;  // size * size, row by row; non-zero is dark
    };
    static Matrix Encode(const QString& text);
    static QImage Draw(const Matrix& matrix, QSize pixels, qreal dpr, const QString& icon);
    // Redraws the cached picture on the UI thread; paint() only copies it.
    void Rebuild();

    QString m_text;
    QString m_icon;
    Matrix m_matrix;
    int m_modules = 0;
    QImage m_picture;
};

} // namespace HDS::Client::Views
