#pragma once
// How one HTTP client behaves; fixed when the client is made.

#include "Net/Http/CancelToken.h"
#include "Net/Http/CookieJar.h"
#include "Net/Http/HttpHeaders.h"
#include "Net/IpAddress.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>

namespace HDS::Client::Http {

// The connect step's name resolution: yields the addresses to try, in order,
// or throws. Empty: curl resolves through the operating system.
using ResolveStep = std::function<QCoro::Task<QList<IpAddress>>(QString host, CancelToken cancel)>;

struct HttpClientOptions {
    static constexpr std::chrono::milliseconds DefaultTransferLimit{100'000};
    static constexpr int DefaultMaxRedirects = 50;

    // Off: direct connections whatever the environment says. On: the proxy of
    // the environment (http_proxy, https_proxy, no_proxy).
    bool useProxy = false;
    // Cookies are kept and sent only when a jar is given.
    std::shared_ptr<CookieJar> cookieJar;
    bool followRedirects = true;
    int maxRedirects = DefaultMaxRedirects;
    // Whole-transfer limit of every request (a request may override it). Zero: none.
    std::chrono::milliseconds transferLimit = DefaultTransferLimit;
    // At most this many connections to one host; zero: no limit.
    int maxConnectionsPerHost = 0;
    // Pooled connections older than this are not reused; zero: no limit.
    std::chrono::seconds maxConnectionAge{0};
    // TCP keep-alive probes after this much silence on a connection (and then
    // at the same interval), so a peer that vanished is noticed on a
    // long-lived reply; zero: off.
    std::chrono::seconds tcpKeepAlive{0};
    // Sent with every request unless the request sets the same header.
    HttpHeaders defaultHeaders;
    ResolveStep resolve;
    // When set, every hop's address (the first and each redirect) must pass
    // it before anything is resolved or sent; a refused one fails the request
    // with InvalidRequest.
    std::function<bool(const QUrl&)> allowUrl;
};

} // namespace HDS::Client::Http
