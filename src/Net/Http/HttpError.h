#pragma once
// The failure of an HTTP exchange. The kind tells a caller what went wrong in
// terms it can act on: the caller's own cancellation or time-out, the network
// (name resolution, connection, TLS, a reply that is not HTTP), or a request
// that was refused before anything was sent.

#include <stdexcept>
#include <string>

namespace HDS::Client::Http {

class HttpError : public std::runtime_error {
public:
    enum class Kind {
        Cancelled,      // the caller's cancel signal fired
        TimedOut,       // the per-request time-out or the whole-transfer limit ran out
        ClientDisposed, // the client was destroyed under the request
        Transport,      // name resolution, connection, TLS, broken or malformed reply
        InvalidRequest, // bad URL, bad header name or value; nothing was sent
        TooLarge,       // the reply body exceeded the request's size limit
        Status,         // a reply status the caller asked to treat as failure
    };

    HttpError(Kind kind, const std::string& message) : std::runtime_error(message), m_kind(kind) {}

    Kind GetKind() const { return m_kind; }
    // Cancelled, timed out or disposed: the exchange was abandoned, not failed.
    bool IsCancellation() const
    {
        return m_kind == Kind::Cancelled || m_kind == Kind::TimedOut || m_kind == Kind::ClientDisposed;
    }

private:
    Kind m_kind;
};

} // namespace HDS::Client::Http
