#pragma once
// Turns host names into IPv4 addresses by DNS-over-HTTPS (JSON form) instead
// of the operating system's resolver, keeps the answers in a cache, and is the
// connect step of the program's own HTTP and WebSocket connections.
//
// Threads: the lookups run on the resolver's own thread ("dns"), where its
// DNS-over-HTTPS client lives; it starts on first use and stops at Shutdown.
// Every entry point may be called from any thread: the coroutine forms resume
// on the calling thread (which needs a Qt event loop), the callback form calls
// back on whatever thread finished the lookup. A cache hit, an IP literal and
// "localhost" are answered at once, without a thread hop or any traffic.
//
// Resolving never recurses: the resolver's own client reaches its endpoints by
// IP literal or through the operating system.

#include "Net/DnsError.h"
#include "Net/IpAddress.h"
#include "Net/Http/CancelToken.h"
#include "Net/Http/HttpClientOptions.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace HDS::Client {

namespace Http {
class HttpClient;
}

class DnsResolver {
public:
    using TimePoint = std::chrono::system_clock::time_point;
    using Clock = std::function<TimePoint()>;

    struct CacheEntry {
        QList<IpAddress> Addresses;
        TimePoint ExpiryUtc;
        bool operator==(const CacheEntry&) const = default;
    };

    // The addresses of one DNS-over-HTTPS reply, in its order, and the
    // smallest lifetime among them in seconds.
    struct Answer {
        QList<IpAddress> Addresses;
        int32_t Ttl = 0;
        bool operator==(const Answer&) const = default;
    };

    // The outcome of one resolution for the callback form.
    struct Result {
        QList<IpAddress> Addresses;
        // Empty on success.
        std::optional<DnsError> Error;
        bool Cancelled = false;
    };

    static constexpr int DohTimeoutMs = 4000;
    static constexpr std::chrono::milliseconds DohClientTimeout{5000};
    static constexpr std::chrono::seconds DohConnectionLifetime{120};
    static constexpr int DohMaxConnectionsPerServer = 2;
    static constexpr int MinCacheSeconds = 30;
    static constexpr int DefaultTtlSeconds = 60;
    // A reply larger than this is not a DNS answer.
    static constexpr qint64 MaxDohReplyBytes = 256 * 1024;
    static constexpr int MaxJsonDepth = 64;

    // Yields a non-empty address list or throws DnsError (or HttpError
    // Cancelled when the cancel signal ends the wait; the shared lookup goes on).
    static QCoro::Task<QList<IpAddress>> ResolveIPv4Async(QString host, Http::CancelToken cancel = {});
    // The same, calling back once with the outcome.
    static void ResolveIPv4(const QString& host, Http::CancelToken cancel, std::function<void(Result)> done);
    // Answers without waiting when it can: a literal, "localhost", a fresh entry.
    static std::optional<QList<IpAddress>> TryResolveNow(const QString& host);

    // The connect step for an HTTP client: its hosts are resolved here and
    // curl connects to the addresses in this order.
    static Http::ResolveStep ConnectStep();

    // The connect step for a socket of the caller's own (the signalling
    // WebSocket): resolves the host, then connects the socket to the addresses
    // one after another until one accepts. The socket is opened here (IPv6 in
    // dual mode where the system has it, else IPv4, no-delay on). The handler
    // runs on the socket's executor with the failure of the last address, or
    // operation_aborted after the cancel signal, or timed_out after the time-out
    // (zero: none); on every failure the socket is closed.
    static void ConnectAsync(boost::asio::ip::tcp::socket& socket, const QString& host, uint16_t port,
                             std::chrono::milliseconds timeout, Http::CancelToken cancel,
                             std::function<void(boost::system::error_code)> handler);

    // Parses one DNS-over-HTTPS JSON reply. Throws on text that is not JSON
    // (or is nested deeper than MaxJsonDepth) and on malformed records.
    static Answer ParseDohJson(const QByteArray& json);
    // Asks the resolvers in order; runs on the calling thread's event loop.
    static QCoro::Task<Answer> QueryDohAsync(QString host, Http::CancelToken cancel = {});
    static std::unique_ptr<Http::HttpClient> CreateDohClient();

    // Stops the resolver's thread; lookups still under way fail.
    static void Shutdown();

    // For tests: forget the cache and re-read the settings; replace the clock;
    // look at or plant cache entries.
    static void ResetForTesting();
    static void SetClockForTesting(Clock clock);
    static std::optional<CacheEntry> CacheEntryForTesting(const QString& host);
    static void SetCacheEntryForTesting(const QString& host, const CacheEntry& entry);
    static QStringList EndpointsForTesting();

private:
    static QCoro::Task<QList<IpAddress>> ResolveUncachedAsync(QString host);
};

} // namespace HDS::Client
