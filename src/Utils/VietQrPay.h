#pragma once
// The text of a VietQR code: EMVCo merchant-presented data objects for a
// transfer to a bank account in Vietnam, closed by the CRC-16/CCITT-FALSE
// field. Stateless; any thread.

#include <QString>

#include <cstdint>
#include <optional>

namespace HDS::Client::Utils {

class VietQrPay {
public:
    // The whole payload, checksum included. An absent amount gives the point
    // of initiation "11" (static code); a present one "12", and a present but
    // empty one writes no amount field. Throws std::invalid_argument when a
    // value, or an assembled template, is longer than 99 characters.
    static QString Build(const QString& bankBin, const QString& bankAccount, const std::optional<QString>& amount,
                         const std::optional<QString>& purpose);

    // One data object: the id, the length as two digits, the value; the empty
    // text for an empty value. Lengths count UTF-16 code units.
    static QString Tlv(const QString& id, const QString& value);

    // CRC-16/CCITT-FALSE of the text's UTF-8 bytes.
    static uint16_t Crc16Ccitt(const QString& text);

    static constexpr int MaxValueLength = 99;
};

} // namespace HDS::Client::Utils
