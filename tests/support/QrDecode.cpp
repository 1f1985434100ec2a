/*
 * Flattens the picture onto an opaque background, reduces it to 8-bit grey and lets zbar search it
 * for QR codes. The grey pixels are repacked because the two libraries lay out lines differently.
 * The results are copied out before the scanner and the image are destroyed.
 */
#include "QrDecode.h"

#include <QPainter>

#include <zbar.h>

#include <memory>

namespace HDS::Test {

std::vector<QByteArray> DecodeQr(const QImage& picture, const QColor& behind)
{
    QImage flat(picture.size(), QImage::Format_RGB32);
    flat.fill(behind);
    {
        QPainter p(&flat);
        p.drawImage(0, 0, picture);
    }
    const QImage grey = flat.convertToFormat(QImage::Format_Grayscale8);
    QByteArray pixels;
    // QImage pads its lines to a multiple of four bytes, while zbar expects none: a picture 101
    // pixels wide has lines of 104 bytes, of which 101 are copied.
    for (int y = 0; y < grey.height(); ++y)
        pixels.append(reinterpret_cast<const char*>(grey.constScanLine(y)), grey.width());

    std::unique_ptr<zbar::zbar_image_scanner_t, decltype(&zbar::zbar_image_scanner_destroy)> scanner(
        zbar::zbar_image_scanner_create(), &zbar::zbar_image_scanner_destroy);
    // Turns every symbology off, so that the next call leaves QR codes alone enabled.
    zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 0);
    zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_ENABLE, 1);
    // The bytes as they are, not re-encoded by zbar's guess of a character set.
    zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_BINARY, 1);
    std::unique_ptr<zbar::zbar_image_t, decltype(&zbar::zbar_image_destroy)> image(zbar::zbar_image_create(),
                                                                                  &zbar::zbar_image_destroy);
    zbar::zbar_image_set_format(image.get(), zbar_fourcc('Y', '8', '0', '0'));
    zbar::zbar_image_set_size(image.get(), static_cast<unsigned>(grey.width()), static_cast<unsigned>(grey.height()));
    // Without a cleanup handler the buffer stays ours; `pixels` is declared before `image` and so
    // outlives it.
    zbar::zbar_image_set_data(image.get(), pixels.constData(), static_cast<unsigned long>(pixels.size()), nullptr);
    std::vector<QByteArray> found;
    if (zbar::zbar_scan_image(scanner.get(), image.get()) <= 0) return found;
    for (auto* s = zbar::zbar_image_first_symbol(image.get()); s; s = zbar::zbar_symbol_next(s))
        found.emplace_back(zbar::zbar_symbol_get_data(s), static_cast<qsizetype>(zbar::zbar_symbol_get_data_length(s)));
    return found;
}

} // namespace HDS::Test
