#pragma once
// Network diagnostics: the round-trip time to watched hosts by ICMP echo, and
// the NAT type test by STUN.

#include "CancellationSource.h"
#include "PingCallback.h"
#include "StunMessage.h"

#include <QFuture>
#include "Net/IpAddress.h"

#include <QList>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace HDS::Client {

class NetworkUtil {
public:
    // Limit of one echo.
    static constexpr int PingTimeoutMs = 2000;
    // Pause between two ping cycles of a host.
    static constexpr int PingIntervalMs = 3000;
    // Limit of one STUN Binding exchange (send and receive).
    static constexpr int StunProbeTimeoutMs = 2000;

    // A STUN server of the NAT test.
    struct StunServer {
        QString host;
        quint16 port = 0;
    };
    // The two public STUN servers, of two operators, probed in this order:
    // the built-in values of config.ini's "stun_servers".
    static const StunServer StunServerA;
    static const StunServer StunServerB;
    // The two servers of config.ini's "stun_servers" ("host:port,host:port"),
    // or the built-in two when the key is absent or does not name two valid
    // servers (a warning is logged then).
    static std::pair<StunServer, StunServer> ConfiguredStunServers();

    // The outcome of the NAT test.
    struct NatResult {
        QString type; // "Cone", "Symmetric" or "Unknown"
        bool ipv6 = false;
        bool open = false; // true exactly for "Cone"
        bool operator==(const NatResult&) const = default;
    };

    // One host's watch: its watchers and the stop signal of its worker.
    struct PingEntry {
        std::mutex lock; // guards Callbacks and Last
        std::vector<PingCallback> Callbacks;
        std::optional<int> Last; // the latest cycle's figure
        const std::shared_ptr<CancellationSource> Cts = std::make_shared<CancellationSource>();
    };

    // Name resolution: calls `done` once, on any thread, with the host's
    // addresses, or with an empty list when it cannot be resolved.
    using Resolver = std::function<void(const QString& host, std::function<void(QList<IpAddress>)> done)>;

    // Starts watching `host` with `callback`: it is called on a worker thread,
    // never on the UI thread, once per cycle with the round-trip time in
    // whole milliseconds or -1. All watchers of a host (names compared
    // without regard to case) share one worker.
    static void SubscribePing(const QString& host, const PingCallback& callback);
    // Removes the first subscription equal to `callback`; the last one stops
    // the host's worker. Unknown hosts and callbacks are no error.
    static void UnsubscribePing(const QString& host, const PingCallback& callback);
    // The latest figure of a host that is being watched (none before its
    // first cycle, or when nobody watches it), so that a new watcher can
    // show it at once instead of waiting for the next cycle.
    static std::optional<int> LastPing(const QString& host);

    // Tests the NAT in front of this machine; runs on the thread pool and
    // never fails: every failure yields ("Unknown", false, false).
    static QFuture<NatResult> QueryNatType();

    // Stops every watch and waits for the workers to end. Call at exit.
    static void Stop();

    // The resolver of this service's host names. Every lookup of ping and NAT
    // test goes through here, and by default through the program's
    // DNS-over-HTTPS resolver (IPv4 addresses only); tests may replace it.
    static void ResolveIPv4(const QString& host, std::function<void(QList<IpAddress>)> done);
    static void SetResolver(Resolver resolver); // empty restores the default

    // Durations in use; tests scale them down.
    struct Timing {
        std::chrono::milliseconds pingTimeout{PingTimeoutMs};
        std::chrono::milliseconds pingInterval{PingIntervalMs};
        std::chrono::milliseconds stunProbeTimeout{StunProbeTimeoutMs};
    };
    static Timing CurrentTiming();
    static void SetTimingForTesting(const Timing& timing);
    // Replaces the STUN servers (empty restores the deployment values).
    static void SetStunServersForTesting(std::optional<std::pair<StunServer, StunServer>> servers);
    // Number of ping workers still running.
    static int RunningPingWorkers();

    // One host's loop; started by the subscription that creates the entry.
    static void PingWorker(const QString& host, std::shared_ptr<PingEntry> entry);

    // The first address of the host, waiting until it is known or `cancel`
    // fires (then nothing); nothing when it cannot be resolved.
    static std::optional<IpAddress> ResolveFirst(const QString& host, const std::shared_ptr<CancellationSource>& cancel);
    // The server as an IPv4 endpoint, or nothing.
    static std::optional<StunMessage::Endpoint> ResolveStun(const QString& host, quint16 port);
    // One Binding exchange on `socket` (an IPv4 UDP socket). Reads until the
    // time-out and ignores every datagram that is not the server's answer to
    // this request. Yields the mapped endpoint, or nothing.
    static std::optional<StunMessage::Endpoint> StunProbe(int socket, const StunMessage::Endpoint& server, std::chrono::milliseconds timeout);

private:
    static NatResult RunNatTest();
};

} // namespace HDS::Client
