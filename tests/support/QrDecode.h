#pragma once
// Reads QR codes back from a picture with a real decoder (zbar), as a phone's
// banking app would: every code found, as its raw bytes.

#include <QByteArray>
#include <QColor>
#include <QImage>

#include <vector>

namespace HDS::Test {

// Transparent pixels count as `behind` (the dark popup under the code).
std::vector<QByteArray> DecodeQr(const QImage& picture, const QColor& behind = QColor(0x20, 0x20, 0x20));

} // namespace HDS::Test
