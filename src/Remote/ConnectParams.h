#pragma once
// What one signalling run needs to know: where to connect and who it speaks for.

#include <QString>

#include <cstdint>

namespace HDS::Client::ParsecTypes {

struct ConnectParams {
    QString HostWithScheme; // "wss://host" or "wss://host:port"
    QString SessionId;
    QString PeerId;
    QString AttemptId;
    QString Build;
    int32_t SdkVersion = 0;
    int32_t ConnectTimeoutMs = 0; // -1: no limit
    bool ResolveIPv4 = false;
    bool operator==(const ConnectParams&) const = default;
    // The identifiers are secrets of the connection: the printed form hides them.
    QString ToString() const;
};

} // namespace HDS::Client::ParsecTypes
