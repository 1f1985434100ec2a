/*
 * Reads host text into an address and answers questions about it. Parse is the way in for text: it
 * tidies white space, refuses non-ASCII, tries ParseV6 first when there is a colon, then ParseV4;
 * the text constructor calls it and throws where Parse yields nothing. Both parsers read their
 * numbers through NumberAt, which moves the position forward only on success. ToV4 folds the IPv6
 * spellings of an IPv4 address into one number, and IsLoopback builds on it.
 */
#include "Net/IpAddress.h"

#include <net/if.h>

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <string>

namespace HDS::Client {

namespace {

namespace ip = boost::asio::ip;

bool IsAsciiSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigitIn(char c, int base)
{
    if (c >= '0' && c <= '9') return c - '0' < base;
    if (base != 16) return false;
    return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// Expects a character that IsDigitIn has accepted; any other gives a meaningless number.
int DigitValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

// A number from `pos` in `base` (0: 0x for hexadecimal, 0b for binary, a
// leading 0 for octal, else decimal; 16 takes an optional 0x): white space before it and an
// optional '+' are passed over. Leaves `pos` after its digits.
std::optional<uint64_t> NumberAt(std::string_view s, size_t& pos, int base)
{
    size_t p = pos;
    while (p < s.size() && IsAsciiSpace(s[p])) ++p;
    if (p < s.size() && s[p] == '+') ++p;
    if (p < s.size() && s[p] >= '0' && s[p] <= '9') {
        if (s[p] == '0' && p + 1 < s.size() && (s[p + 1] == 'x' || s[p + 1] == 'X') && (base == 0 || base == 16)) {
            base = 16;
            p += 2;
        } else if (s[p] == '0' && p + 1 < s.size() && (s[p + 1] == 'b' || s[p + 1] == 'B') && base == 0) {
            base = 2;
            p += 2;
        } else if (base == 0) {
            base = s[p] == '0' ? 8 : 10;
        }
    }
    if (base == 0) return std::nullopt;
    const size_t first = p;
    uint64_t value = 0;
    while (p < s.size() && IsDigitIn(s[p], base)) {
        const uint64_t digit = static_cast<uint64_t>(DigitValue(s[p]));
        // Tested before multiplying, since unsigned overflow would wrap silently into a wrong but
        // plausible value.
        if (value > (std::numeric_limits<uint64_t>::max() - digit) / static_cast<uint64_t>(base)) return std::nullopt;
        value = value * static_cast<uint64_t>(base) + digit;
        ++p;
    }
    // No digit at all, as in "0x" alone, is a failure and leaves `pos` where it was.
    if (p == first) return std::nullopt;
    pos = p;
    return value;
}

// One to four parts; the last one fills the bits that the others leave.
// Within an IPv6 address (`strict`) a part has no leading zero.
std::optional<uint32_t> ParseV4(std::string_view s, bool strict = false)
{
    uint32_t address = 0;
    size_t pos = 0;
    // For "127.1" the first round stores 0x7f; the second is at the end with one dot passed, so it
    // shifts by 24 and adds 1, giving 0x7f000001. A lone number takes all 32 bits unshifted.
    for (int dots = 0; dots < 4; ++dots) {
        if (strict && pos < s.size() && s[pos] == '0' && pos + 1 < s.size() && s[pos + 1] != '.') return std::nullopt;
        const std::optional<uint64_t> part = NumberAt(s, pos, 0);
        if (!part || *part > std::numeric_limits<uint32_t>::max()) return std::nullopt;
        const auto x = static_cast<uint32_t>(*part);
        const bool atEnd = pos == s.size();
        if ((!atEnd && s[pos] == '.') || dots == 3) {
            if (x & ~0xffu) return std::nullopt;
            address <<= 8;
        } else if (dots == 2) {
            if (x & ~0xffffu) return std::nullopt;
            address <<= 16;
        } else if (dots == 1) {
            if (x & ~0xffffffu) return std::nullopt;
            address <<= 24;
        }
        address |= x;
        if (dots == 3 || atEnd) return atEnd ? std::optional<uint32_t>(address) : std::nullopt;
        // Catches a stray character after a part: "08" is read as octal, stops before the 8 and
        // fails here.
        if (s[pos] != '.') return std::nullopt;
        ++pos;
    }
    return std::nullopt;
}

// Eight groups of up to four hexadecimal digits, "::" for a run of zero
// groups, the last 32 bits optionally as IPv4; then an optional "%scope".
std::optional<ip::address_v6> ParseV6(std::string_view text)
{
    const size_t percent = text.rfind('%');
    const std::string_view s = text.substr(0, percent);
    ip::address_v6::bytes_type bytes{};
    int colons = 0;
    int dots = 0;
    for (const char c : s) {
        colons += c == ':';
        dots += c == '.';
    }
    // IPv4 within IPv6 is written in full.
    if (dots != 0 && dots != 3) return std::nullopt;
    const auto at = [&](size_t i) { return i < s.size() ? s[i] : '\0'; };
    bool done = s == "::";
    if (!done) {
        // How many zero groups "::" stands for. "fe80::1" has 2 colons and 2 groups, so 8 - 2 = 6;
        // a "::" at either end has a group on one side only, so "::1" gives 9 - 2 = 7.
        int zeroWords;
        if ((at(0) == ':' && at(1) == ':') || (s.size() >= 2 && s[s.size() - 2] == ':' && s[s.size() - 1] == ':'))
            zeroWords = 9 - colons;
        else if (colons < 2 || colons > 7)
            return std::nullopt;
        else
            zeroWords = 8 - colons;
        // A dotted tail fills two groups but looks like one between colons: "::ffff:a.b.c.d" gives
        // 9 - 3 - 1 = 5.
        if (dots) --zeroWords;

        size_t p = 0;
        int pos = 0;
        while (pos < 15) {
            if (at(p) == ':') {
                // An empty group: the one "::".
                if (zeroWords < 1) return std::nullopt;
                // At the very start the colon must be a double one, so ":1:2:3" is refused.
                // Elsewhere the group before it has already consumed the first colon.
                if (pos == 0 || pos == colons * 2) {
                    if (at(p) == '\0' || at(p + 1) != ':') return std::nullopt;
                    ++p;
                }
                pos += zeroWords * 2;
                // A second "::" finds no zero groups left and is refused by the check above.
                zeroWords = 0;
                ++p;
                continue;
            }
            size_t end = p;
            const std::optional<uint64_t> group = NumberAt(s, end, 16);
            if (!group || end > p + 4) return std::nullopt;
            // The hexadecimal reading of the first decimal part is thrown away and the text from
            // `p` is read again as IPv4, allowed only after 12 bytes.
            if (at(end) == '.') {
                if (pos != 12) return std::nullopt;
                const std::optional<uint32_t> v4 = ParseV4(s.substr(p), true);
                if (!v4) return std::nullopt;
                bytes[12] = static_cast<unsigned char>(*v4 >> 24);
                bytes[13] = static_cast<unsigned char>(*v4 >> 16);
                bytes[14] = static_cast<unsigned char>(*v4 >> 8);
                bytes[15] = static_cast<unsigned char>(*v4);
                done = true;
                break;
            }
            const auto x = static_cast<uint16_t>(*group);
            if (pos > 14) return std::nullopt;
            bytes[static_cast<size_t>(pos++)] = static_cast<unsigned char>(x >> 8);
            bytes[static_cast<size_t>(pos++)] = static_cast<unsigned char>(x & 0xff);
            if (at(end) == '\0') break;
            if (at(end) != ':') return std::nullopt;
            p = end + 1;
        }
        // Too few groups without "::", such as "1:2:3", stop at 6 bytes.
        if (!done && pos != 16) return std::nullopt;
    }
    ip::address_v6 address(bytes);
    if (percent != std::string_view::npos) {
        const std::string scope(text.substr(percent + 1));
        char* end = nullptr;
        // strtoul reports overflow only through errno, so it is cleared first. A scope that is not
        // wholly a number, such as "eth0", is looked up as an interface name; an unknown name
        // gives 0 and the address is still accepted.
        errno = 0;
        const unsigned long number = std::strtoul(scope.c_str(), &end, 10);
        if (!scope.empty()) address.scope_id(errno == 0 && end && *end == '\0' ? number : ::if_nametoindex(scope.c_str()));
    }
    return address;
}

} // namespace

IpAddress::IpAddress(std::string_view text)
{
    const std::optional<IpAddress> parsed = Parse(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    if (!parsed) throw std::invalid_argument("not an IP address: " + std::string(text));
    m_address = parsed->m_address;
}

IpAddress IpAddress::LocalHost() { return IpAddress(ip::address_v4::loopback()); }

std::optional<IpAddress> IpAddress::Parse(QStringView text)
{
    const QString simplified = text.toString().simplified();
    if (simplified.isEmpty()) return std::nullopt;
    std::string ascii;
    ascii.reserve(static_cast<size_t>(simplified.size()));
    for (const QChar c : simplified) {
        // Checked before the narrowing cast, which could otherwise turn some other character into
        // a digit.
        if (c.unicode() >= 0x7f) return std::nullopt;
        ascii.push_back(static_cast<char>(c.unicode()));
    }
    if (ascii.find(':') != std::string::npos) {
        if (const auto v6 = ParseV6(ascii)) return IpAddress(ip::address(*v6));
    }
    // A text with a colon that ParseV6 refused fails here too, as ParseV4 takes no colon.
    if (const auto v4 = ParseV4(ascii)) return IpAddress(ip::address(ip::address_v4(*v4)));
    return std::nullopt;
}

bool IpAddress::IsLoopback() const
{
    // For IPv6, is_loopback knows ::1 only, so the mapped form goes through ToV4 instead.
    if (m_address.is_v6() && !m_address.to_v6().is_v4_mapped()) return m_address.to_v6().is_loopback();
    const std::optional<uint32_t> v4 = ToV4();
    return v4 && (*v4 & 0xff000000u) == 0x7f000000u;
}

std::optional<uint32_t> IpAddress::ToV4() const
{
    if (m_address.is_v4()) return m_address.to_v4().to_uint();
    const ip::address_v6 v6 = m_address.to_v6();
    if (v6.is_v4_mapped()) return ip::make_address_v4(ip::v4_mapped, v6).to_uint();
    // The unspecified address stands for 0.0.0.0 too.
    if (v6.is_unspecified()) return 0u;
    return std::nullopt;
}

QString IpAddress::ToString() const { return QString::fromStdString(m_address.to_string()); }

} // namespace HDS::Client
