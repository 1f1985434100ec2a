// The QR encoder is opened at its first use (the top-up popup's code), not
// when the program starts. The functions the program calls are defined here
// as calls into the opened library.

#include "Core/SharedLibrary.h"

#include <qrencode.h>

namespace {
const HDS::Client::SharedLibrary g_qrencode("libqrencode.so.4");
} // namespace

HDS_SHARED_LIBRARY_FORWARD(g_qrencode, QRcode*, QRcode_encodeData,
                           (int size, const unsigned char* data, int version, QRecLevel level),
                           (size, data, version, level))
HDS_SHARED_LIBRARY_FORWARD(g_qrencode, void, QRcode_free, (QRcode * code), (code))
