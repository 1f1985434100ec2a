/*
 * Runs two network measurements: repeated pings of watched hosts and a one-off NAT test. Watchers
 * of one host share a detached worker thread; it resolves, pings, stores the figure in the entry
 * and calls the watchers, until the last of them leaves or Stop cancels the entry. The NAT test
 * asks two STUN servers, through one socket, how they see the sender and compares the answers.
 * Both resolve names through ResolveFirst, which turns the callback resolver into a blocking call.
 * Where two locks are held, an entry's lock or workersLock is taken before State's `lock`, never
 * after.
 */
#include "NetworkUtil.h"

#include "DnsResolver.h"

#include "Core/AppConfig.h"
#include "DatagramReader.h"
#include "IcmpPinger.h"
#include "Core/Log.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <thread>

namespace HDS::Client {

const NetworkUtil::StunServer NetworkUtil::StunServerA{QStringLiteral("stun.l.google.com"), 19302};
const NetworkUtil::StunServer NetworkUtil::StunServerB{QStringLiteral("stun.cloudflare.com"), 3478};

namespace {

const NetworkUtil::NatResult Unknown{QStringLiteral("Unknown"), false, false};

// What the whole process shares. `lock` guards the map, resolver, timing and servers; workersLock
// guards only the count of running workers, which workersChanged announces.
struct State {
    std::mutex lock;
    // Watched hosts, keyed by the case-folded host name.
    std::map<QString, std::shared_ptr<NetworkUtil::PingEntry>> pingEntries;
    NetworkUtil::Resolver resolver;
    NetworkUtil::Timing timing;
    std::optional<std::pair<NetworkUtil::StunServer, NetworkUtil::StunServer>> stunServers;

    std::mutex workersLock;
    std::condition_variable workersChanged;
    int workers = 0;
};

// Never destroyed: detached workers may still read it while the process ends.
State& S()
{
    static State* state = new State;
    return *state;
}

QString KeyOf(const QString& host) { return host.toCaseFolded(); }

// Names go through the program's DNS-over-HTTPS resolver, which answers
// literals and "localhost" itself; every failure is an empty list.
void DefaultResolve(const QString& host, std::function<void(QList<IpAddress>)> done)
{
    DnsResolver::ResolveIPv4(host, {}, [done = std::move(done)](DnsResolver::Result r) {
        QList<IpAddress> v4;
        if (!r.Error && !r.Cancelled) {
            for (const IpAddress& a : r.Addresses)
                if (a.IsV4()) v4.append(a);
        }
        done(v4);
    });
}

// Logs the first time in this process that no ICMP socket could be opened.
void ReportNoIcmp(const std::string& reason)
{
    static std::atomic<bool> reported{false};
    if (!reported.exchange(true)) Log::Warn("[PING] cannot open an ICMP socket, ping figures stay -1: {0}", reason);
}

struct UdpSocket {
    int fd = -1;
    ~UdpSocket() { if (fd >= 0) ::close(fd); }
};

sockaddr_in ToSockaddr(const StunMessage::Endpoint& e)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(e.address);
    a.sin_port = htons(e.port);
    return a;
}

} // namespace

void NetworkUtil::ResolveIPv4(const QString& host, std::function<void(QList<IpAddress>)> done)
{
    // The resolver is copied out and called with the lock released, as it may call back into this
    // class, which would deadlock on a non-recursive mutex.
    Resolver resolver;
    {
        std::lock_guard<std::mutex> guard(S().lock);
        resolver = S().resolver;
    }
    if (resolver) resolver(host, std::move(done));
    else DefaultResolve(host, std::move(done));
}

// An empty resolver brings back the default one.
void NetworkUtil::SetResolver(Resolver resolver)
{
    std::lock_guard<std::mutex> guard(S().lock);
    S().resolver = std::move(resolver);
}

NetworkUtil::Timing NetworkUtil::CurrentTiming()
{
    std::lock_guard<std::mutex> guard(S().lock);
    return S().timing;
}

void NetworkUtil::SetTimingForTesting(const Timing& timing)
{
    std::lock_guard<std::mutex> guard(S().lock);
    S().timing = timing;
}

void NetworkUtil::SetStunServersForTesting(std::optional<std::pair<StunServer, StunServer>> servers)
{
    std::lock_guard<std::mutex> guard(S().lock);
    S().stunServers = std::move(servers);
}

int NetworkUtil::RunningPingWorkers()
{
    std::lock_guard<std::mutex> guard(S().workersLock);
    return S().workers;
}

std::optional<IpAddress> NetworkUtil::ResolveFirst(const QString& host, const std::shared_ptr<CancellationSource>& cancel)
{
    struct Answer {
        bool done = false;
        QList<IpAddress> addresses;
    };
    // The lookup may finish after this wait was given up; it then only fills
    // the shared answer, which it keeps alive.
    auto answer = std::make_shared<Answer>();
    // Without a caller's source a private one serves just for waking, so nothing but the answer
    // ends the wait.
    auto wake = cancel ? cancel : std::make_shared<CancellationSource>();
    ResolveIPv4(host, [answer, wake](QList<IpAddress> addresses) {
        wake->Notify([&] {
            answer->addresses = std::move(addresses);
            answer->done = true;
        });
    });
    std::optional<IpAddress> first;
    wake->WaitUntil([&] {
        if (answer->done && !answer->addresses.isEmpty()) first = answer->addresses.first();
        return answer->done;
    });
    return first;
}

void NetworkUtil::SubscribePing(const QString& host, const PingCallback& callback)
{
    const QString key = KeyOf(host);
    for (;;) {
        std::shared_ptr<PingEntry> entry;
        bool created = false;
        {
            std::lock_guard<std::mutex> guard(S().lock);
            // operator[] makes an empty slot for an unknown host; only the thread that fills it
            // has `created` set, so one worker starts per entry.
            auto& slot = S().pingEntries[key];
            if (!slot) {
                slot = std::make_shared<PingEntry>();
                created = true;
            }
            entry = slot;
        }
        {
            std::lock_guard<std::mutex> guard(entry->lock);
            // An entry whose last watcher left between the look-up and here is
            // already stopped and out of the map: start over on a fresh one.
            if (entry->Cts->IsCancelled()) continue;
            entry->Callbacks.push_back(callback);
        }
        // The worker starts once its first watcher is on the list: its first
        // figure comes at once, and would otherwise be lost to a watcher that
        // joined a moment late, who then waited a whole interval for one.
        if (created) {
            {
                std::lock_guard<std::mutex> guard(S().workersLock);
                // Counted here and not in the thread, so that Stop cannot see zero between the
                // launch and the thread's first step.
                ++S().workers;
            }
            std::thread([host, entry] {
                PingWorker(host, entry);
                // Counted off after PingWorker has returned and its pinger has closed the socket,
                // so a zero count means no pinger is left.
                std::lock_guard<std::mutex> guard(S().workersLock);
                --S().workers;
                S().workersChanged.notify_all();
            }).detach();
        }
        return;
    }
}

void NetworkUtil::UnsubscribePing(const QString& host, const PingCallback& callback)
{
    const QString key = KeyOf(host);
    std::shared_ptr<PingEntry> entry;
    {
        std::lock_guard<std::mutex> guard(S().lock);
        auto it = S().pingEntries.find(key);
        if (it == S().pingEntries.end()) return;
        entry = it->second;
    }
    // Held to the end, so no watcher can join between finding the list empty and cancelling; a
    // subscriber waiting for this lock then sees the cancelled entry and retries.
    std::lock_guard<std::mutex> guard(entry->lock);
    auto& list = entry->Callbacks;
    // Removes one match only: a callback subscribed twice must be unsubscribed twice.
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (*it == callback) {
            list.erase(it);
            break;
        }
    }
    if (list.empty() && !entry->Cts->IsCancelled()) {
        entry->Cts->Cancel();
        std::lock_guard<std::mutex> mapGuard(S().lock);
        auto it = S().pingEntries.find(key);
        // The slot may already hold a newer entry for this host, if Stop emptied the map and
        // someone subscribed again, and that one must stay.
        if (it != S().pingEntries.end() && it->second == entry) S().pingEntries.erase(it);
    }
}

std::optional<int> NetworkUtil::LastPing(const QString& host)
{
    std::shared_ptr<PingEntry> entry;
    {
        std::lock_guard<std::mutex> guard(S().lock);
        auto it = S().pingEntries.find(KeyOf(host));
        if (it == S().pingEntries.end()) return std::nullopt;
        entry = it->second;
    }
    std::lock_guard<std::mutex> guard(entry->lock);
    return entry->Last;
}

void NetworkUtil::PingWorker(const QString& host, std::shared_ptr<PingEntry> entry)
{
    // One pinger, hence one socket, per worker. With no socket the loop still runs and hands -1 to
    // the watchers each round.
    IcmpPinger pinger;
    if (pinger.SocketKind() == IcmpPinger::Kind::None) ReportNoIcmp(pinger.OpenError());

    while (!entry->Cts->IsCancelled()) {
        const Timing timing = CurrentTiming();
        int value = -1;
        // The value stays -1 when the name gives no address, so watchers cannot tell that from a
        // lost echo. The name is looked up again every round, so a changed address is picked up.
        if (const auto address = ResolveFirst(host, entry->Cts)) value = pinger.Send(*address, timing.pingTimeout);

        std::vector<PingCallback> copy;
        {
            std::lock_guard<std::mutex> guard(entry->lock);
            entry->Last = value;
            // Watchers are called from a copy, without the lock, so a callback may unsubscribe
            // itself; one removed after the copy can still get this last figure.
            copy = entry->Callbacks;
        }
        for (const auto& callback : copy) {
            try {
                callback(value);
            } catch (...) {
                // A failing watcher does not keep the others from their figure.
            }
        }
        // The pause starts after delivery, so slow lookups, echoes and watchers lengthen the
        // cycle.
        entry->Cts->WaitFor(timing.pingInterval);
    }
}

void NetworkUtil::Stop()
{
    std::map<QString, std::shared_ptr<PingEntry>> entries;
    {
        std::lock_guard<std::mutex> guard(S().lock);
        // With the map emptied first, a later SubscribePing makes a new entry instead of finding
        // one about to be cancelled.
        entries.swap(S().pingEntries);
    }
    for (auto& [key, entry] : entries) entry->Cts->Cancel();
    // A worker ends at its next check; an echo in flight runs out its limit.
    std::unique_lock<std::mutex> guard(S().workersLock);
    // A bounded wait: with a ping limit of 2 s it gives up after 3 s, and workers still running
    // then finish on their own.
    S().workersChanged.wait_for(guard, CurrentTiming().pingTimeout + std::chrono::seconds(1), [] { return S().workers == 0; });
}

std::optional<StunMessage::Endpoint> NetworkUtil::ResolveStun(const QString& host, quint16 port)
{
    const auto address = ResolveFirst(host, nullptr);
    if (!address) return std::nullopt;
    const std::optional<uint32_t> v4 = address->ToV4();
    if (!v4) return std::nullopt;
    return StunMessage::Endpoint{*v4, port};
}

std::optional<StunMessage::Endpoint> NetworkUtil::StunProbe(int socket, const StunMessage::Endpoint& server, std::chrono::milliseconds timeout)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + timeout;
    // A fresh id per probe keeps a late answer to another probe from counting as this one's.
    const auto id = StunMessage::NewTransactionId();
    const auto request = StunMessage::BindingRequestFor(id);
    const sockaddr_in to = ToSockaddr(server);

    // The socket is non-blocking, so the send cannot outlast the time-out.
    if (::sendto(socket, request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) != ssize_t(request.size()))
        return std::nullopt;

    // Only the server's own answer to this request counts; anything else
    // (another sender, another transaction, garbage) is skipped. A reply is
    // read as at most 512 bytes.
    std::optional<StunMessage::Endpoint> mapped;
    DatagramReader::ReadUntil(socket, deadline, [&](const unsigned char* data, size_t size, const sockaddr_in& from) {
        if (from.sin_addr.s_addr != to.sin_addr.s_addr || from.sin_port != to.sin_port) return false;
        mapped = StunMessage::ParseBindingSuccess(data, std::min<size_t>(size, 512), id);
        return mapped.has_value();
    });
    return mapped;
}

NetworkUtil::NatResult NetworkUtil::RunNatTest()
{
    // Both probes must leave from this one socket: the test asks whether the NAT keeps one outside
    // endpoint for the same inside port toward different servers. If both report the same address
    // and port 40000 the result is Cone; ports 40000 and 40001 give Symmetric.
    UdpSocket socket;
    socket.fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (socket.fd < 0) return Unknown;
    // An exception from the configuration, a lookup or a probe becomes Unknown, so the caller's
    // future carries a result and not an exception.
    try {
        sockaddr_in any{};
        any.sin_family = AF_INET;
        any.sin_addr.s_addr = htonl(INADDR_ANY);
        if (::bind(socket.fd, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) return Unknown;

        auto [a, b] = ConfiguredStunServers();
        Timing timing;
        {
            std::lock_guard<std::mutex> guard(S().lock);
            if (S().stunServers) std::tie(a, b) = *S().stunServers;
            timing = S().timing;
        }
        const auto serverA = ResolveStun(a.host, a.port);
        const auto serverB = ResolveStun(b.host, b.port);
        // Two names on one address would send both probes to the same host and prove nothing about
        // a second destination.
        if (!serverA || !serverB || serverA->address == serverB->address) return Unknown;

        const auto mappedA = StunProbe(socket.fd, *serverA, timing.stunProbeTimeout);
        if (!mappedA) return Unknown;
        const auto mappedB = StunProbe(socket.fd, *serverB, timing.stunProbeTimeout);
        if (!mappedB) return Unknown;
        if (*mappedA == *mappedB) return {QStringLiteral("Cone"), false, true};
        return {QStringLiteral("Symmetric"), false, false};
    } catch (...) {
        return Unknown;
    }
}

std::pair<NetworkUtil::StunServer, NetworkUtil::StunServer> NetworkUtil::ConfiguredStunServers()
{
    const QString key = QStringLiteral("stun_servers");
    const QStringList entries = AppConfig::GetStringArray(key, {});
    if (entries.isEmpty()) return {StunServerA, StunServerB};
    std::vector<StunServer> servers;
    for (const QString& entry : entries) {
        // For "host:3478" the colon is at 4, which gives port 3478 and the host before it. No
        // colon (-1) or one at 0 leaves `ok` false, which rejects the entry.
        const qsizetype colon = entry.lastIndexOf(u':');
        bool ok = false;
        const uint port = colon > 0 ? entry.mid(colon + 1).toUInt(&ok) : 0;
        const QString host = colon > 0 ? entry.left(colon).trimmed() : QString();
        if (!ok || port == 0 || port > 65535 || host.isEmpty()) {
            // One bad entry discards the whole list, which then fails the count below and brings
            // in the built-in pair with a warning.
            servers.clear();
            break;
        }
        servers.push_back({host, static_cast<quint16>(port)});
    }
    if (servers.size() != 2) {
        Log::Warn("config.ini: stun_servers must name two servers as host:port,host:port; using the built-in ones");
        return {StunServerA, StunServerB};
    }
    return {servers[0], servers[1]};
}

QFuture<NetworkUtil::NatResult> NetworkUtil::QueryNatType()
{
    // RunNatTest blocks on lookups and replies, so it runs on a pool thread and not on the
    // caller's.
    return QtConcurrent::run(QThreadPool::globalInstance(), &NetworkUtil::RunNatTest);
}

} // namespace HDS::Client
