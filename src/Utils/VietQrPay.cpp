/*
 * Builds the payload from nested fields, each made of an id, a two-digit length and a value; a
 * template is a field whose value is itself a run of such fields. Build works from the innermost
 * field outwards and then appends a checksum over all the text before it. Tlv checks the length at
 * every level.
 */
#include "Utils/VietQrPay.h"

#include <array>
#include <stdexcept>

namespace HDS::Client::Utils {

namespace {

constexpr uint16_t kPolynomial = 0x1021;

// Each entry is the result of pushing one byte through eight shifts, so the checksum needs one
// lookup per byte. Entry 1 starts as 0x0100, reaches 0x8000 after seven shifts, and the eighth
// gives 0x11021, stored as 0x1021.
constexpr std::array<uint16_t, 256> MakeCrcTable()
{
    std::array<uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned value = i << 8;
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 0x8000) ? ((value << 1) ^ kPolynomial) : (value << 1);
        table[i] = static_cast<uint16_t>(value & 0xFFFF);
    }
    return table;
}

// Built once, at compile time.
constexpr std::array<uint16_t, 256> kCrcTable = MakeCrcTable();

} // namespace

QString VietQrPay::Tlv(const QString& id, const QString& value)
{
    // This is how optional parts vanish: without a purpose the inner field is empty, and so field
    // 62 around it is dropped too.
    if (value.isEmpty()) return {};
    if (value.size() > MaxValueLength)
        throw std::invalid_argument("VietQR field " + id.toStdString() + " exceeds 99 chars (" + std::to_string(value.size()) +
                                    ")");
    // The length is padded to two digits: id 58 with "VN" gives "5802VN".
    return id + QStringLiteral("%1").arg(value.size(), 2, 10, QLatin1Char('0')) + value;
}

uint16_t VietQrPay::Crc16Ccitt(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    uint16_t crc = 0xFFFF;
    for (const char c : bytes) {
        const auto b = static_cast<uint8_t>(c);
        crc = static_cast<uint16_t>((crc << 8) ^ kCrcTable[((crc >> 8) ^ b) & 0xFF]);
    }
    return crc;
}

QString VietQrPay::Build(const QString& bankBin, const QString& bankAccount, const std::optional<QString>& amount,
                         const std::optional<QString>& purpose)
{
    const QString beneficiary = Tlv(QStringLiteral("00"), bankBin) + Tlv(QStringLiteral("01"), bankAccount);
    const QString merchant = Tlv(QStringLiteral("00"), QStringLiteral("A000000727")) + Tlv(QStringLiteral("01"), beneficiary) +
                             Tlv(QStringLiteral("02"), QStringLiteral("QRIBFTTA"));
    const QString body = Tlv(QStringLiteral("00"), QStringLiteral("01")) +
                         Tlv(QStringLiteral("01"), amount ? QStringLiteral("12") : QStringLiteral("11")) +
                         Tlv(QStringLiteral("38"), merchant) + Tlv(QStringLiteral("53"), QStringLiteral("704")) +
                         Tlv(QStringLiteral("54"), amount.value_or(QString())) + Tlv(QStringLiteral("58"), QStringLiteral("VN")) +
                         Tlv(QStringLiteral("62"), Tlv(QStringLiteral("08"), purpose.value_or(QString()))) +
                         QStringLiteral("6304");
    // The body already ends in "6304", so the checksum covers its own id and length. Padding keeps
    // it at the four characters announced: 0xAB is written "00AB". Only the checksum is
    // upper-cased, not the body.
    return body + QStringLiteral("%1").arg(Crc16Ccitt(body), 4, 16, QLatin1Char('0')).toUpper();
}

} // namespace HDS::Client::Utils
