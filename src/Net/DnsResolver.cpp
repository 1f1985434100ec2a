/*
 * Resolves host names by letting callers share one running lookup per name. An entry point first
 * tries TryResolveNow; otherwise it joins or creates a SharedLookup in the in-flight table,
 * registers its wake-up, and only then calls StartLookup, which queues RunLookup on the resolver's
 * thread. There ResolveUncachedAsync asks the HTTPS endpoints, then falls back to an expired cache
 * entry, then to the system if allowed, and Complete wakes the waiters. Settings, cache, table and
 * thread sit in one State behind one mutex, which is released before a coroutine suspends or a
 * waiter runs. ConnectAsync feeds the resulting addresses to a ConnectOp.
 */
#include "Net/DnsResolver.h"

#include "Core/AppConfig.h"
#include "Core/AsyncSignal.h"
#include "Net/Http/HttpClient.h"
#include "Net/Http/HttpError.h"
#include "Core/Log.h"
#include "Core/ExitHandlers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <nlohmann/json.hpp>

#include <qcoro/qcorofuture.h>

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <limits>
#include <mutex>
#include <utility>

namespace HDS::Client {

using Http::CancelToken;
using Http::HttpError;

namespace {

// One lookup of one host shared by every caller that asks while it runs.
// Creating it starts nothing; Start runs it once on the resolver's thread.
struct SharedLookup {
    // Spelled as the first caller gave it; the table's key is the lower-case form.
    QString host;
    std::mutex mutex;
    bool started = false;
    bool done = false;
    QList<IpAddress> addresses;
    std::optional<DnsError> error;
    std::vector<std::function<void()>> waiters;

    bool IsDone()
    {
        std::lock_guard lock(mutex);
        return done;
    }
    // Runs w exactly once if the lookup completes: later on the completing thread, or right here
    // if it is already done. A caller must therefore be ready for w to run before AddWaiter
    // returns.
    void AddWaiter(std::function<void()> w)
    {
        {
            std::lock_guard lock(mutex);
            if (!done) {
                waiters.push_back(std::move(w));
                return;
            }
        }
        // Outside the lock, because a waiter may call ToResult, which takes this same
        // non-recursive mutex.
        w();
    }
    // The first outcome wins. Shutdown can fail a lookup that RunLookup completes again later; the
    // second call changes nothing and wakes nobody.
    void Complete(QList<IpAddress> result, std::optional<DnsError> failure)
    {
        std::vector<std::function<void()>> toCall;
        {
            std::lock_guard lock(mutex);
            if (done) return;
            done = true;
            addresses = std::move(result);
            error = std::move(failure);
            // Taken out under the lock and called after it, so that waiters can lock this object
            // or the resolver's state without deadlock.
            toCall.swap(waiters);
        }
        for (auto& w : toCall) w();
    }
    DnsResolver::Result ToResult()
    {
        std::lock_guard lock(mutex);
        return DnsResolver::Result{addresses, error, false};
    }
};

// State of the whole resolver. The mutex guards the fields except `running`, which belongs to the
// resolver's thread.
struct State {
    std::mutex mutex;
    bool loaded = false;
    QStringList endpoints;
    bool allowOsFallback = false;
    int cacheCapSeconds = 600;
    QHash<QString, DnsResolver::CacheEntry> cache;
    QHash<QString, std::shared_ptr<SharedLookup>> inflight;
    DnsResolver::Clock clock;
    // Answers of lookups started before a test reset are not stored.
    uint64_t generation = 0;
    QThread* thread = nullptr;
    QObject* home = nullptr;
    // Cancelled at Shutdown: the lookups under way end on the resolver's
    // thread before it stops, instead of being left suspended.
    CancelToken stop = CancelToken::Create();
    // Lookups started on the resolver's thread and not yet ended; touched
    // only on that thread.
    int running = 0;
};

State& S()
{
    static State s;
    return s;
}

// Reads the settings once; the caller holds the mutex.
void LoadLocked(State& s)
{
    if (s.loaded) return;
    s.loaded = true;
    s.endpoints = AppConfig::DohResolvers();
    s.allowOsFallback = AppConfig::DnsAllowOsFallback();
    // Raised to at least MinCacheSeconds because the value is later the upper bound of std::clamp,
    // which is undefined when the upper bound lies below the lower. A setting of 10 becomes 30.
    s.cacheCapSeconds = std::max(DnsResolver::MinCacheSeconds, AppConfig::DnsCacheTtl());
}

// Locks the state's mutex itself, so it must be called before a caller takes that mutex. The clock
// is copied out and run without the lock.
DnsResolver::TimePoint Now()
{
    State& s = S();
    DnsResolver::Clock clock;
    {
        std::lock_guard lock(s.mutex);
        clock = s.clock;
    }
    return clock ? clock() : std::chrono::system_clock::now();
}

QString Key(const QString& host) { return host.toLower(); }

// Creates the thread together with the object that receives its queued calls; the caller holds the
// mutex. After Shutdown has cleared both pointers, the next lookup creates a new pair.
QObject* HomeLocked(State& s)
{
    if (!s.thread) {
        s.thread = new QThread();
        s.thread->setObjectName(QStringLiteral("dns"));
        s.thread->start();
        s.home = new QObject();
        s.home->moveToThread(s.thread);
    }
    return s.home;
}

std::string Join(const QList<IpAddress>& addresses)
{
    QStringList parts;
    for (const auto& a : addresses) parts << a.ToString();
    return parts.join(u',').toStdString();
}

// Turns each standard exception of the resolve function into a failure, so that the waiters are
// woken in that case too. The lookup is taken by value: the coroutine's frame keeps it alive even
// when every caller has given up waiting.
QCoro::Task<void> RunLookup(std::shared_ptr<SharedLookup> lookup, QCoro::Task<QList<IpAddress>> (*resolve)(QString))
{
    QList<IpAddress> result;
    std::optional<DnsError> failure;
    ++S().running;
    try {
        result = co_await resolve(lookup->host);
    } catch (const DnsError& e) {
        failure = e;
    } catch (const std::exception& e) {
        failure = DnsError(DnsError::HostNotFound, e.what());
    }
    // Lowered before Complete, so the count covers the resolving itself and not the time the
    // waiters take.
    --S().running;
    lookup->Complete(std::move(result), std::move(failure));
}

using ResolveFn = QCoro::Task<QList<IpAddress>> (*)(QString);

// Runs the lookup once, on the resolver's thread; concurrent first readers
// start it exactly once.
void StartLookup(const std::shared_ptr<SharedLookup>& lookup, ResolveFn resolve)
{
    {
        std::lock_guard lock(lookup->mutex);
        if (lookup->started) return;
        lookup->started = true;
    }
    State& s = S();
    QObject* home;
    {
        std::lock_guard lock(s.mutex);
        home = HomeLocked(s);
    }
    // The thread is stopped in order at exit rather than left to the end of
    // the process.
    static std::once_flag exitHook;
    // Registered on the first lookup rather than at load, and once only, even if the thread is
    // stopped and created again.
    std::call_once(exitHook, [] { ExitHandlers::Add([] { DnsResolver::Shutdown(); }); });
    // The queued call makes the coroutine begin on the resolver's thread. Dropping the task object
    // does not end it: a QCoro task runs on by itself and frees its frame when it finishes.
    QMetaObject::invokeMethod(
        home, [lookup, resolve] { [[maybe_unused]] auto task = RunLookup(lookup, resolve); }, Qt::QueuedConnection);
}

// Returns the lookup for this name, whatever its case, creating one that is not yet started if
// there is none. It may also return one that has just finished and is not yet removed; its waiters
// then run at once with that result.
std::shared_ptr<SharedLookup> GetOrAddInflight(const QString& host)
{
    State& s = S();
    std::lock_guard lock(s.mutex);
    auto& slot = s.inflight[Key(host)];
    if (!slot) {
        slot = std::make_shared<SharedLookup>();
        slot->host = host;
    }
    return slot;
}

// Removes the entry only while it is still this lookup. Suppose two callers wait on L1: the first
// removes it, a third caller then adds L2, and the second must not throw L2 out.
void RemoveInflightIf(const QString& host, const std::shared_ptr<SharedLookup>& lookup)
{
    State& s = S();
    std::lock_guard lock(s.mutex);
    auto it = s.inflight.find(Key(host));
    if (it != s.inflight.end() && it.value() == lookup) s.inflight.erase(it);
}

// Accepts whole numbers that fit 32 bits and leaves `out` alone otherwise. The unsigned test comes
// first because nlohmann also reports unsigned values as integers: 4294967295 is refused here by
// the comparison with 2147483647, and 60.5 fails both tests.
bool ReadInt32(const nlohmann::json& v, int32_t& out)
{
    if (v.is_number_unsigned()) {
        const auto u = v.get<uint64_t>();
        if (u > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return false;
        out = static_cast<int32_t>(u);
        return true;
    }
    if (v.is_number_integer()) {
        const auto i = v.get<int64_t>();
        if (i < std::numeric_limits<int32_t>::min() || i > std::numeric_limits<int32_t>::max()) return false;
        out = static_cast<int32_t>(i);
        return true;
    }
    return false;
}

// The operating system's resolver, the last resort: the IPv4 addresses of the
// name (in its international form) in the system's order, each once. Blocks.
QList<IpAddress> SystemLookupIPv4(const QString& host)
{
    const QByteArray ace = QUrl::toAce(host);
    if (ace.isEmpty()) return {};
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Naming one socket type keeps getaddrinfo from listing an address once per type.
    hints.ai_socktype = SOCK_STREAM;
    // Only when the machine has an IPv4 address of its own; a system that
    // does not take the flag is asked again without it.
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfo* found = nullptr;
    int rc = ::getaddrinfo(ace.constData(), nullptr, &hints, &found);
    if (rc == EAI_BADFLAGS) {
        hints.ai_flags = 0;
        rc = ::getaddrinfo(ace.constData(), nullptr, &hints, &found);
    }
    if (rc != 0) return {};
    QList<IpAddress> addresses;
    for (const addrinfo* p = found; p; p = p->ai_next) {
        if (p->ai_family != AF_INET || !p->ai_addr) continue;
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(p->ai_addr);
        const IpAddress a(boost::asio::ip::address(boost::asio::ip::address_v4(ntohl(v4->sin_addr.s_addr))));
        if (!addresses.contains(a)) addresses.append(a);
    }
    ::freeaddrinfo(found);
    return addresses;
}

// One connection attempt across a list of addresses. The pending callbacks hold it by shared
// pointer, so it lives as long as one of them is outstanding. The socket is only referenced: the
// caller must keep it alive until the handler has run.
struct ConnectOp : std::enable_shared_from_this<ConnectOp> {
    boost::asio::ip::tcp::socket& socket;
    uint16_t port;
    boost::asio::steady_timer timer;
    std::function<void(boost::system::error_code)> handler;
    QList<IpAddress> addresses;
    qsizetype next = 0;
    bool finished = false;
    // What the handler receives when the address list is empty and no connect was ever tried.
    boost::system::error_code last = boost::asio::error::host_not_found;
    CancelToken::Subscription cancelSub;
    // Keeps the caller's io_context running while the name is resolved on
    // another thread.
    std::optional<boost::asio::any_io_executor> work;

    ConnectOp(boost::asio::ip::tcp::socket& s, uint16_t p, std::function<void(boost::system::error_code)> h)
        : socket(s), port(p), timer(s.get_executor()), handler(std::move(h))
    {
    }

    // The single way out for success, failure, time-out and cancellation. The first call decides
    // and the rest return at once, so the handler runs once.
    void Finish(boost::system::error_code ec)
    {
        if (finished) return;
        finished = true;
        work.reset();
        cancelSub.Reset();
        boost::system::error_code ignored;
        timer.cancel(ignored);
        // Closing also aborts a connect still under way; its callback then finds `finished` set
        // and does nothing.
        if (ec) socket.close(ignored);
        // Moved out before the call, so that what the handler captured is not kept by an operation
        // some callback still holds.
        auto h = std::move(handler);
        h(ec);
    }

    // Tries the next address and is called again after each failure. `next` moves on before the
    // attempt, so every address is tried at most once and the chain ends with the last error.
    void TryNext()
    {
        if (finished) return;
        if (next >= addresses.size()) return Finish(last);
        const IpAddress a = addresses[next++];
        boost::system::error_code ec;
        // Each address gets a fresh socket: opening one that is still open from the previous
        // attempt would fail.
        socket.close(ec);
        socket.open(boost::asio::ip::tcp::v6(), ec);
        // Must be switched off before connecting, as an IPv6-only socket cannot reach the mapped
        // IPv4 addresses used below.
        if (!ec) socket.set_option(boost::asio::ip::v6_only(false), ec);
        bool v6Socket = !ec;
        if (ec) {
            socket.close(ec);
            socket.open(boost::asio::ip::tcp::v4(), ec);
            if (ec) {
                last = ec;
                return TryNext();
            }
        }
        boost::asio::ip::address target;
        bool ok = true;
        if (a.IsV4()) {
            const auto v4 = a.Asio().to_v4();
            target = v6Socket ? boost::asio::ip::address(boost::asio::ip::make_address_v6(boost::asio::ip::v4_mapped, v4))
                              : boost::asio::ip::address(v4);
        } else {
            target = a.Asio();
            ok = v6Socket;
        }
        if (!ok) {
            last = boost::asio::error::address_family_not_supported;
            return TryNext();
        }
        socket.async_connect({target, port}, [self = shared_from_this()](boost::system::error_code ec) {
            // A time-out or cancellation may have finished the operation while this callback was
            // on its way.
            if (self->finished) return;
            if (ec) {
                self->last = ec;
                return self->TryNext();
            }
            boost::system::error_code ignored;
            self->socket.set_option(boost::asio::ip::tcp::no_delay(true), ignored);
            self->Finish({});
        });
    }
};

} // namespace

// An empty optional means that a lookup is needed; it is not a failure.
std::optional<QList<IpAddress>> DnsResolver::TryResolveNow(const QString& host)
{
    if (const std::optional<IpAddress> literal = IpAddress::Parse(host)) return QList<IpAddress>{*literal};
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return QList<IpAddress>{IpAddress::LocalHost()};
    // Read before locking, since Now takes the same mutex.
    const TimePoint now = Now();
    State& s = S();
    std::lock_guard lock(s.mutex);
    LoadLocked(s);
    auto it = s.cache.constFind(Key(host));
    // An entry expires at its exact expiry time. It is left in the cache, where
    // ResolveUncachedAsync may still serve it if the endpoints fail.
    if (it != s.cache.constEnd() && it->ExpiryUtc > now) return it->Addresses;
    return std::nullopt;
}

// Suspends until the shared lookup is done or the caller's token is cancelled.
QCoro::Task<QList<IpAddress>> DnsResolver::ResolveIPv4Async(QString host, CancelToken cancel)
{
    if (auto now = TryResolveNow(host)) co_return *now;
    auto lookup = GetOrAddInflight(host);
    Http::AsyncSignal signal;
    // The lookup and the token wake the same signal, so a wake-up does not say which of them fired
    // and the loop below checks both. The signal remembers a notification that comes before the
    // wait, so a lookup that finishes early is not missed.
    lookup->AddWaiter([n = signal.GetNotifier()] { n.Notify(); });
    CancelToken::Subscription sub(cancel, [n = signal.GetNotifier()] { n.Notify(); });
    StartLookup(lookup, &DnsResolver::ResolveUncachedAsync);
    while (!lookup->IsDone() && !cancel.IsCancelled()) co_await signal;
    RemoveInflightIf(host, lookup);
    // If the lookup finished and the token was cancelled as well, the finished result is used.
    if (!lookup->IsDone()) throw HttpError(HttpError::Kind::Cancelled, "Name resolution was cancelled");
    Result r = lookup->ToResult();
    if (r.Error) throw *r.Error;
    co_return r.Addresses;
}

// For a literal or a fresh cache entry, `done` runs on the calling thread before this method
// returns.
void DnsResolver::ResolveIPv4(const QString& host, CancelToken cancel, std::function<void(Result)> done)
{
    if (auto now = TryResolveNow(host)) return done(Result{*now, std::nullopt, false});
    auto lookup = GetOrAddInflight(host);
    // Cancellation and completion can come from two threads at once; the atomic exchange lets just
    // one of them reach `done`.
    auto fired = std::make_shared<std::atomic<bool>>(false);
    auto finish = [fired, host, lookup, done = std::move(done)](Result r) {
        if (fired->exchange(true)) return;
        RemoveInflightIf(host, lookup);
        done(std::move(r));
    };
    // Subscribed before the waiter is added, because the waiter needs the id to unsubscribe and
    // may run immediately.
    const uint64_t subId = cancel.Subscribe([finish] { finish(Result{{}, std::nullopt, true}); });
    lookup->AddWaiter([finish, lookup, cancel, subId] {
        cancel.Unsubscribe(subId);
        finish(lookup->ToResult());
    });
    StartLookup(lookup, &DnsResolver::ResolveUncachedAsync);
}

// Does the actual work of a shared lookup, on the resolver's thread. The order is the HTTPS
// endpoints, then an expired cache entry, then the system's resolver if the settings allow it.
QCoro::Task<QList<IpAddress>> DnsResolver::ResolveUncachedAsync(QString host)
{
    // Copied under the lock, which cannot be held across a co_await. The generation shows
    // afterwards whether a reset or a shutdown came in between.
    uint64_t generation;
    bool allowOsFallback;
    int cap;
    CancelToken stop;
    {
        State& s = S();
        std::lock_guard lock(s.mutex);
        LoadLocked(s);
        generation = s.generation;
        allowOsFallback = s.allowOsFallback;
        cap = s.cacheCapSeconds;
        stop = s.stop;
    }

    std::optional<Answer> answer;
    std::string failure;
    try {
        answer = co_await QueryDohAsync(host, stop);
    } catch (const std::exception& e) {
        // Kept for the log instead of being passed on, so that the fallbacks below get their turn.
        failure = e.what();
    }
    // Checked before the fallbacks, so a stopping resolver neither serves stale entries nor starts
    // a blocking system lookup.
    if (stop.IsCancelled()) throw DnsError(DnsError::HostNotFound, "The resolver has stopped");
    if (answer && !answer->Addresses.isEmpty()) {
        // With a cap of 600, a lifetime of 5 becomes 30, 120 stays and 3600 becomes 600.
        const int ttl = std::clamp(answer->Ttl, MinCacheSeconds, cap);
        const TimePoint expiry = Now() + std::chrono::seconds(ttl);
        {
            State& s = S();
            std::lock_guard lock(s.mutex);
            // An answer from an older generation still goes to its callers but must not fill the
            // cache that was cleared meanwhile.
            if (s.generation == generation) s.cache.insert(Key(host), CacheEntry{answer->Addresses, expiry});
        }
        Log::Debug("[DNS] {0} -> {1} (ttl {2}s)", host, Join(answer->Addresses), ttl);
        co_return answer->Addresses;
    }
    if (answer) Log::Warn("[DNS] no A record for {0}", host);
    else Log::Warn("[DNS] DoH lookup failed for {0}: {1}", host, failure);

    std::optional<QList<IpAddress>> stale;
    {
        State& s = S();
        std::lock_guard lock(s.mutex);
        auto it = s.cache.constFind(Key(host));
        // Expiry is ignored on purpose here. The entry's time is not extended either, so the next
        // request asks the endpoints again.
        if (it != s.cache.constEnd() && !it->Addresses.isEmpty()) stale = it->Addresses;
    }
    if (stale) {
        Log::Warn("[DNS] serving stale answer for {0}", host);
        co_return *stale;
    }
    const std::string notFound = "No such host is known: " + host.toStdString();
    if (!allowOsFallback) throw DnsError(DnsError::HostNotFound, notFound);

    Log::Warn("[DNS] falling back to OS resolver for {0}", host);
    // A named future: as a temporary of the co_await, g++ 12 destroys the
    // function object (and the name it holds) twice.
    QFuture<QList<IpAddress>> lookup = QtConcurrent::run([host] { return SystemLookupIPv4(host); });
    // The system call blocks, so it runs on the thread pool while the resolver's thread goes on
    // serving other lookups.
    const QList<IpAddress> os = co_await lookup;
    if (os.isEmpty()) throw DnsError(DnsError::HostNotFound, notFound);
    co_return os;
}

// Returns the first reply that holds an address. An HTTP error, a malformed reply or one without
// addresses only moves on to the next endpoint.
QCoro::Task<DnsResolver::Answer> DnsResolver::QueryDohAsync(QString host, CancelToken cancel)
{
    // One client per thread that queries: in the program only the resolver's
    // own thread does.
    thread_local std::unique_ptr<Http::HttpClient> client;
    if (!client) client = CreateDohClient();

    QStringList endpoints;
    {
        State& s = S();
        std::lock_guard lock(s.mutex);
        LoadLocked(s);
        endpoints = s.endpoints;
    }
    const QString query = QStringLiteral("?name=") + QString::fromLatin1(QUrl::toPercentEncoding(host))
                          + QStringLiteral("&type=A");
    std::optional<std::string> lastFailure;
    for (const QString& endpoint : endpoints) {
        std::string failure;
        try {
            Http::HttpRequest request;
            request.url = QUrl(endpoint + query, QUrl::StrictMode);
            request.headers.Add("accept", "application/dns-json");
            request.timeout = std::chrono::milliseconds(DohTimeoutMs);
            request.maxBodyBytes = MaxDohReplyBytes;
            request.cancel = cancel;
            const Http::HttpResponse reply = co_await client->Send(std::move(request));
            if (!reply.IsSuccess()) {
                failure = endpoint.toStdString() + " -> HTTP " + std::to_string(reply.status);
            } else {
                Answer answer = ParseDohJson(reply.body);
                if (!answer.Addresses.isEmpty()) co_return answer;
                failure = endpoint.toStdString() + " -> no A record";
            }
        } catch (const std::exception& e) {
            // On cancellation the remaining endpoints are not tried; for other errors they are.
            if (cancel.IsCancelled()) throw;
            failure = e.what();
        }
        lastFailure = failure;
    }
    // Each endpoint that gives no address leaves a failure behind, so the empty Answer below is
    // returned only when the endpoint list is empty.
    if (lastFailure) throw std::runtime_error(*lastFailure);
    co_return Answer{};
}

// Collects the IPv4 addresses of the "Answer" array and their smallest lifetime. A missing array
// gives an Answer without addresses. Records of another type, or without a usable address, are
// skipped, while a record that is no object or a number that does not fit 32 bits throws.
DnsResolver::Answer DnsResolver::ParseDohJson(const QByteArray& json)
{
    // Called by the parser as it goes, so nesting that is too deep stops the parse early.
    // Returning true keeps the value.
    const auto limitDepth = [](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
        if (depth > MaxJsonDepth) throw std::runtime_error("DNS reply nested too deeply");
        return true;
    };
    const nlohmann::json doc = nlohmann::json::parse(json.constData(), json.constData() + json.size(), limitDepth);
    Answer out;
    if (!doc.is_object()) return out;
    auto answerIt = doc.find("Answer");
    if (answerIt == doc.end() || !answerIt->is_array()) return out;

    int32_t smallest = std::numeric_limits<int32_t>::max();
    bool sawTtl = false;
    for (const auto& record : *answerIt) {
        if (!record.is_object()) throw std::runtime_error("DNS answer record is not an object");
        auto typeIt = record.find("type");
        if (typeIt == record.end() || !typeIt->is_number()) continue;
        int32_t type = 0;
        if (!ReadInt32(*typeIt, type)) throw std::runtime_error("DNS record type is not a 32-bit integer");
        // Type 1 is an IPv4 address record. A reply can also list the aliases that led to it, and
        // those are passed over.
        if (type != 1) continue;
        auto dataIt = record.find("data");
        if (dataIt == record.end() || !dataIt->is_string()) continue;
        const std::optional<IpAddress> address = IpAddress::Parse(QString::fromStdString(dataIt->get<std::string>()));
        if (!address || !address->IsV4()) continue;
        out.Addresses.append(*address);
        auto ttlIt = record.find("TTL");
        if (ttlIt != record.end() && ttlIt->is_number()) {
            int32_t ttl = 0;
            if (!ReadInt32(*ttlIt, ttl)) throw std::runtime_error("DNS record TTL is not a 32-bit integer");
            sawTtl = true;
            // Only records whose address was taken get here: lifetimes of 300 and 60 give 60, and
            // a skipped alias with 5 does not count.
            smallest = std::min(smallest, ttl);
        }
    }
    out.Ttl = sawTtl ? smallest : DefaultTtlSeconds;
    return out;
}

std::unique_ptr<Http::HttpClient> DnsResolver::CreateDohClient()
{
    Http::HttpClientOptions options;
    options.useProxy = false;
    options.followRedirects = false;
    options.maxConnectionsPerHost = DohMaxConnectionsPerServer;
    options.maxConnectionAge = DohConnectionLifetime;
    options.transferLimit = DohClientTimeout;
    // No resolve step: hosts are IP literals or go to the operating system,
    // never back into this resolver.
    return std::make_unique<Http::HttpClient>(std::move(options));
}

Http::ResolveStep DnsResolver::ConnectStep()
{
    return [](QString host, CancelToken cancel) { return ResolveIPv4Async(std::move(host), std::move(cancel)); };
}

// Three events compete to end the operation: the resolved and connected socket, the time-out and
// the caller's cancellation. Each ends in ConnectOp::Finish on the socket's executor, where the
// first one wins.
void DnsResolver::ConnectAsync(boost::asio::ip::tcp::socket& socket, const QString& host, uint16_t port,
                               std::chrono::milliseconds timeout, CancelToken cancel,
                               std::function<void(boost::system::error_code)> handler)
{
    auto op = std::make_shared<ConnectOp>(socket, port, std::move(handler));
    auto executor = socket.get_executor();
    // Linked to the caller's token, so that a time-out can end the wait for the name without
    // cancelling the token the caller passed in.
    auto inner = CancelToken::Linked(cancel);
    op->work = boost::asio::prefer(executor, boost::asio::execution::outstanding_work.tracked);
    // Cancellation may be signalled from another thread, so it is posted to the executor, where
    // the socket and the timer are used.
    auto abort = [op, executor](boost::system::error_code ec) {
        boost::asio::post(executor, [op, ec] { op->Finish(ec); });
    };
    op->cancelSub = CancelToken::Subscription(cancel, [abort, inner] {
        inner.Cancel();
        abort(boost::asio::error::operation_aborted);
    });
    if (timeout.count() > 0) {
        op->timer.expires_after(timeout);
        // Runs on the executor: the time-out is settled before the cancelled
        // resolution can report itself.
        op->timer.async_wait([op, inner](boost::system::error_code ec) {
            // The timer was cancelled by Finish, so there is nothing left to time out.
            if (ec) return;
            op->Finish(boost::asio::error::timed_out);
            inner.Cancel();
        });
    }
    ResolveIPv4(host, inner, [op, executor](Result r) {
        // Posted because the resolver may call back from its own thread, or at once from inside
        // this method for a cached name; the handler never runs before ConnectAsync has returned.
        boost::asio::post(executor, [op, r = std::move(r)] {
            // From here the pending connect itself keeps the io_context running.
            op->work.reset();
            if (op->finished) return;
            if (r.Cancelled) return op->Finish(boost::asio::error::operation_aborted);
            if (r.Error) return op->Finish(boost::asio::error::host_not_found);
            op->addresses = r.Addresses;
            op->TryNext();
        });
    });
}

// Must not be called on the resolver's own thread: the blocking call below would wait for itself.
// A second call finds no thread and returns early.
void DnsResolver::Shutdown()
{
    State& s = S();
    QThread* thread;
    QObject* home;
    CancelToken stop;
    QHash<QString, std::shared_ptr<SharedLookup>> inflight;
    {
        // Everything is detached under the lock and dealt with after it, since completing a lookup
        // runs waiters that lock this mutex again. A lookup started from now on gets a new thread
        // and a token that is not cancelled.
        std::lock_guard lock(s.mutex);
        thread = s.thread;
        home = s.home;
        s.thread = nullptr;
        s.home = nullptr;
        stop = std::exchange(s.stop, CancelToken::Create());
        inflight.swap(s.inflight);
        ++s.generation;
    }
    // Callers are released first and do not wait for the transfers to wind down.
    for (auto& lookup : inflight)
        lookup->Complete({}, DnsError(DnsError::HostNotFound, "The resolver has stopped"));
    if (!thread) {
        stop.Cancel();
        return;
    }
    // The lookups under way are cancelled on their own thread and given a
    // moment to end there: their transfers and coroutine frames go with them
    // rather than outliving the thread's event loop.
    QMetaObject::invokeMethod(
        home,
        [home, stop] {
            stop.Cancel();
            QElapsedTimer waited;
            waited.start();
            // Runs the thread's events by hand, so the cancelled transfers can report back and
            // their coroutines finish, for about two seconds at most.
            while (S().running > 0 && waited.elapsed() < 2000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            // Deleted on the thread it belongs to, as Qt requires, while that thread still runs.
            delete home;
        },
        Qt::BlockingQueuedConnection);
    thread->quit();
    // A QThread must not be deleted while it is running.
    thread->wait();
    delete thread;
}

// Lookups under way are not stopped; they leave the table, and the raised generation keeps their
// answers out of the cleared cache.
void DnsResolver::ResetForTesting()
{
    State& s = S();
    std::lock_guard lock(s.mutex);
    s.cache.clear();
    s.inflight.clear();
    s.clock = nullptr;
    s.loaded = false;
    ++s.generation;
    LoadLocked(s);
}

// An empty clock brings back the system time.
void DnsResolver::SetClockForTesting(Clock clock)
{
    State& s = S();
    std::lock_guard lock(s.mutex);
    s.clock = std::move(clock);
}

// Returns expired entries too, unlike TryResolveNow.
std::optional<DnsResolver::CacheEntry> DnsResolver::CacheEntryForTesting(const QString& host)
{
    State& s = S();
    std::lock_guard lock(s.mutex);
    auto it = s.cache.constFind(Key(host));
    if (it == s.cache.constEnd()) return std::nullopt;
    return *it;
}

void DnsResolver::SetCacheEntryForTesting(const QString& host, const CacheEntry& entry)
{
    State& s = S();
    std::lock_guard lock(s.mutex);
    s.cache.insert(Key(host), entry);
}

QStringList DnsResolver::EndpointsForTesting()
{
    State& s = S();
    std::lock_guard lock(s.mutex);
    LoadLocked(s);
    return s.endpoints;
}

} // namespace HDS::Client
