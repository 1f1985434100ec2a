#pragma once
// One request as the caller describes it.

#include "Net/Http/CancelToken.h"
#include "Net/Http/HttpHeaders.h"

#include <QByteArray>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

namespace HDS::Client::Http {

struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    HttpHeaders headers;
    // Sent when not null; an empty POST sends no body and no content type.
    QByteArray body;
    // A body produced piece by piece instead (an upload too big to hold):
    // called on the client's thread with room for `max` bytes, it returns how
    // many it wrote, 0 at the end, or -1 to abort the request. Such a request
    // is never replayed, so a redirect reply is returned as it is.
    std::function<qint64(char* buffer, qint64 max)> bodySource;
    // The length announced for `bodySource`; -1 sends it chunked.
    qint64 bodySourceSize = -1;
    // Per-call time-out: covers resolving, connecting, every redirect hop and
    // the whole reply body (for a stream: as long as it is open). Zero: none.
    std::chrono::milliseconds timeout{0};
    // Overrides the client's whole-transfer limit for this request; zero turns
    // it off (a long-lived event stream).
    std::optional<std::chrono::milliseconds> transferLimit;
    // The reply body may not exceed this many bytes. Zero: no limit.
    qint64 maxBodyBytes = 0;
    CancelToken cancel;
};

} // namespace HDS::Client::Http
