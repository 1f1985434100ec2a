/*
 * Rotates ASCII letters back by SecretShift and leaves digits, signs and other bytes unchanged.
 */
#include "Core/TextUtil.h"

namespace HDS::Client {

void TextUtil::DecodeSecret(QString& text)
{
    if (text.isEmpty() || !text.startsWith(u'@') || text.size() <= 4) return;
    QByteArray bytes = text.mid(1).toUtf8();
    for (char& c : bytes) {
        // Adding 26 keeps the remainder from going negative: 'C' gives (2 - 7 + 26) % 26 = 21,
        // which is 'V'.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>('A' + (c - 'A' - SecretShift + 26) % 26);
        else if (c >= 'a' && c <= 'z') c = static_cast<char>('a' + (c - 'a' - SecretShift + 26) % 26);
    }
    text = QString::fromUtf8(bytes);
}

} // namespace HDS::Client
