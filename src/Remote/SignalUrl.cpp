/*
 * Builds the signalling address and takes such an address apart again. BuildKessel escapes the
 * variable query values with PctEncode, and Split yields the host, port and request path needed to
 * connect, refusing what it cannot read unambiguously instead of repairing it.
 */
#include "SignalUrl.h"

#include <charconv>

namespace HDS::Client::ParsecTypes {

// Works on UTF-8 bytes, not characters: "é" is C3 A9 and becomes "%C3%A9", while a space becomes
// "%20".
std::string SignalUrl::PctEncode(const QString& s)
{
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = s.toUtf8();
    std::string out;
    out.reserve(utf8.size() * 3);
    for (const char ch : utf8) {
        // As a plain char, a byte above 7F could be negative and would index hex out of range.
        const auto c = static_cast<unsigned char>(ch);
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_'
                                || c == '.' || c == '~';
        if (unreserved) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return out;
}

// The host part goes in as given; only sessionId and build are escaped.
std::string SignalUrl::BuildKessel(const QString& hostWithScheme, const QString& sessionId, const QString& build, int32_t sdkVersion)
{
    std::string url;
    url.reserve(hostWithScheme.size() + sessionId.size() + build.size() + 64);
    url += hostWithScheme.toStdString();
    url += "/?session_id=";
    url += PctEncode(sessionId);
    url += "&role=client&version=1&build=";
    url += PctEncode(build);
    url += "&sdk_version=";
    url += std::to_string(sdkVersion);
    return url;
}

std::optional<SignalUrl::Target> SignalUrl::Split(const std::string& url)
{
    static constexpr std::string_view scheme = "wss://";
    if (url.compare(0, scheme.size(), scheme) != 0) return std::nullopt;
    const std::string rest = url.substr(scheme.size());
    const size_t slash = rest.find_first_of("/?#");
    std::string authority = rest.substr(0, slash);
    Target t;
    t.path = slash == std::string::npos ? "/" : rest.substr(slash);
    if (!t.path.empty() && t.path[0] != '/') t.path.insert(0, "/");
    // Blanks and line breaks would break up the request line, and a fragment is never part of a
    // request.
    if (t.path.find_first_of(" \r\n\t#") != std::string::npos) return std::nullopt;
    if (authority.find('@') != std::string::npos) return std::nullopt;
    std::string portText;
    // Brackets keep the colons of an IPv6 literal apart from the port's: "[::1]:8443" gives host
    // "::1" and port 8443. Only a colon and a port may follow the bracket.
    if (!authority.empty() && authority[0] == '[') {
        const size_t close = authority.find(']');
        if (close == std::string::npos) return std::nullopt;
        t.host = authority.substr(1, close - 1);
        const std::string after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after[0] != ':') return std::nullopt;
            portText = after.substr(1);
            if (portText.empty()) return std::nullopt;
        }
    } else {
        const size_t colon = authority.rfind(':');
        t.host = authority.substr(0, colon);
        if (colon != std::string::npos) {
            portText = authority.substr(colon + 1);
            if (portText.empty()) return std::nullopt;
        }
    }
    if (t.host.empty()) return std::nullopt;
    if (authority[0] != '[' && t.host.find_first_of(" /\\\r\n\t") != std::string::npos) return std::nullopt;
    if (!portText.empty()) {
        unsigned value = 0;
        const auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), value);
        // The digits must fill the whole text and lie in 1 to 65535, so "80x", "0" and "65536" are
        // refused.
        if (ec != std::errc() || end != portText.data() + portText.size() || value == 0 || value > 65535) return std::nullopt;
        t.port = static_cast<uint16_t>(value);
    }
    return t;
}

} // namespace HDS::Client::ParsecTypes
