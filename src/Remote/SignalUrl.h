#pragma once
// The signalling server's WebSocket address.

#include <QString>

#include <cstdint>
#include <optional>
#include <string>

namespace HDS::Client::ParsecTypes {

class SignalUrl {
public:
    // hostWithScheme + "/?session_id=..&role=client&version=1&build=..&sdk_version=..".
    static std::string BuildKessel(const QString& hostWithScheme, const QString& sessionId, const QString& build, int32_t sdkVersion);
    // RFC 3986 escaping of one query value: unreserved characters stay, every
    // other byte of the UTF-8 form becomes %XX.
    static std::string PctEncode(const QString& s);

    struct Target {
        std::string host; // without brackets for an IPv6 literal
        uint16_t port = 443;
        std::string path; // "/?..." as sent in the request line
    };
    // Splits a "wss://host[:port][/path]" address; nothing for any other scheme
    // or a malformed host or port.
    static std::optional<Target> Split(const std::string& url);
};

} // namespace HDS::Client::ParsecTypes
