// The host ping watch against real ICMP echo on loopback. Durations are
// scaled down; a private network namespace whose loopback ignores echo
// requests stands in for a host that does not answer.

#include "Core/AppConfig.h"
#include "Net/DnsResolver.h"
#include "Net/IcmpPinger.h"
#include "TestHttpServer.h"
#include "Net/NetworkUtil.h"
#include "Core/Log.h"

#include <gtest/gtest.h>

#include <QFile>

#include <fcntl.h>
#include <linux/capability.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

using namespace HDS::Client;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Collects the values one watcher receives.
class Watcher {
public:
    // May run on another thread than the test's. The value and its time go in under one lock, so
    // both lists keep the same length and entry i of one belongs to entry i of the other.
    void OnPing(int rtt)
    {
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_values.push_back(rtt);
            m_times.push_back(Clock::now());
        }
        m_changed.notify_all();
    }
    // Same signature as OnPing, so the equality test can bind another member of the same object.
    void OnOther(int) {}

    // True once at least count values have arrived in total, false when the limit passes first.
    // Values received before the call count too, so a wait for 3 returns at once if 3 are already
    // there.
    bool WaitFor(size_t count, std::chrono::milliseconds limit = 10s)
    {
        std::unique_lock<std::mutex> g(m_lock);
        return m_changed.wait_for(g, limit, [&] { return m_values.size() >= count; });
    }
    // Returns a copy, so the caller can go through it while further values arrive.
    std::vector<int> Values()
    {
        std::lock_guard<std::mutex> g(m_lock);
        return m_values;
    }
    std::vector<Clock::time_point> Times()
    {
        std::lock_guard<std::mutex> g(m_lock);
        return m_times;
    }
    // Each call builds a new callback that compares equal to the earlier ones, which is why the
    // tests can unsubscribe without keeping the object they subscribed with. It is bound to this
    // watcher, which has to outlive the subscription.
    PingCallback Callback() { return PingCallback::Bind(this, &Watcher::OnPing); }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<int> m_values;
    std::vector<Clock::time_point> m_times;
};

// Polls for conditions that give no signal. The condition is tested before the deadline, so it
// gets at least one try whatever the limit.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s)
{
    const auto until = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > until) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// Counts lookups per host (one per cycle) and answers them as the default
// resolver does.
struct CountingResolver {
    std::atomic<int> calls{0};
    void Install()
    {
        // The resolver captures this object, so it has to be replaced before the object goes;
        // HostPing::TearDown does that.
        NetworkUtil::SetResolver([this](const QString& host, std::function<void(QList<IpAddress>)> done) {
            // Counted before the answer is given, so a value that follows from a lookup never
            // shows up ahead of its count.
            ++calls;
            if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) done({IpAddress::LocalHost()});
            else if (host == QStringLiteral("unresolvable.test")) done({});
            else if (const auto a = IpAddress::Parse(host)) done({*a});
            else done({});
        });
    }
};

// Opens without creating or truncating, as fits the existing entries under /proc. The text goes
// out in a single write, and a short write counts as failure.
bool WriteFile(const char* path, const char* text)
{
    const int fd = ::open(path, O_WRONLY);
    if (fd < 0) return false;
    const bool ok = ::write(fd, text, strlen(text)) == ssize_t(strlen(text));
    ::close(fd);
    return ok;
}

// Runs `body` on a thread of its own in a fresh network namespace with its
// loopback up; threads that `body` starts share the namespace. `setup` may
// change the namespace's settings first. False when namespaces are not allowed.
bool InPrivateNetwork(const std::function<bool()>& setup, const std::function<void()>& body)
{
    bool ran = false;
    // unshare moves only the calling thread to the new namespace, so the work gets a thread of its
    // own and the rest of the process keeps its network.
    std::thread t([&] {
        if (::unshare(CLONE_NEWNET) != 0) return;
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        ifreq ifr{};
        std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
        // The loopback of a new namespace starts down. The flags are read first so that IFF_UP is
        // added to the ones already set; the comma expression yields the result of the second
        // ioctl, which is skipped when the first fails.
        const bool up = ::ioctl(fd, SIOCGIFFLAGS, &ifr) == 0 && (ifr.ifr_flags |= IFF_UP, ::ioctl(fd, SIOCSIFFLAGS, &ifr) == 0);
        ::close(fd);
        // A failing setup looks the same to the caller as a refused namespace: the body does not
        // run and the result is false.
        if (!up || !setup()) return;
        // Written on the thread and read after join, so it needs no lock. True means the body was
        // started; it says nothing of what the body found.
        ran = true;
        body();
    });
    t.join();
    return ran;
}

// Removes CAP_NET_RAW from the calling thread (and the threads it starts).
bool DropRawSocketRight()
{
    // Process id 0 means the calling thread. Version 3 spreads the capability bits over two 32-bit
    // words; CAP_NET_RAW is number 13, so it sits in the first word as 1 << 13 = 0x2000.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    // The sets were read first so that just this bit changes. It has to leave the permitted set
    // too, or the thread could raise it again, and capset refuses an effective bit that is not
    // permitted.
    data[0].effective &= ~(1u << CAP_NET_RAW);
    data[0].permitted &= ~(1u << CAP_NET_RAW);
    data[0].inheritable &= ~(1u << CAP_NET_RAW);
    return ::syscall(SYS_capset, &header, data) == 0;
}

// Runs each test with short timings and a counting resolver, and requires that no ping worker is
// left at the end. Tests that need other timings or another resolver replace them before they
// subscribe.
class HostPing : public ::testing::Test {
protected:
    void SetUp() override
    {
        NetworkUtil::Timing t;
        t.pingTimeout = 300ms;
        t.pingInterval = 50ms;
        NetworkUtil::SetTimingForTesting(t);
        resolver.Install();
    }
    void TearDown() override
    {
        // Stopping comes first: a worker still running could call the resolver, which points into
        // this fixture.
        NetworkUtil::Stop();
        EXPECT_EQ(NetworkUtil::RunningPingWorkers(), 0);
        NetworkUtil::SetResolver({});
        NetworkUtil::SetTimingForTesting({});
    }
    CountingResolver resolver;
};

} // namespace

TEST(PingCallbackEquality, SameHandlerOnSameTarget)
{
    Watcher a, b;
    EXPECT_EQ(PingCallback::Bind(&a, &Watcher::OnPing), PingCallback::Bind(&a, &Watcher::OnPing));
    EXPECT_FALSE(PingCallback::Bind(&a, &Watcher::OnPing) == PingCallback::Bind(&b, &Watcher::OnPing));
    EXPECT_FALSE(PingCallback::Bind(&a, &Watcher::OnPing) == PingCallback::Bind(&a, &Watcher::OnOther));
    // The addresses of these two variables are the keys. Two lambdas cannot be compared with each
    // other, so target and key decide equality and the function does not.
    static int key1, key2;
    EXPECT_EQ(PingCallback::Keyed(&a, &key1, [](int) {}), PingCallback::Keyed(&a, &key1, [](int) {}));
    EXPECT_FALSE(PingCallback::Keyed(&a, &key1, [](int) {}) == PingCallback::Keyed(&a, &key2, [](int) {}));
    void (*fn)(int) = [](int) {};
    EXPECT_EQ(PingCallback::Function(fn), PingCallback::Function(fn));
}

TEST(IcmpPinger, EchoesLoopback)
{
    IcmpPinger pinger;
    ASSERT_NE(pinger.SocketKind(), IcmpPinger::Kind::None) << pinger.OpenError();
    for (int i = 0; i < 3; ++i) {
        const int rtt = pinger.Send(IpAddress("127.0.0.1"), 2000ms);
        // An echo on loopback can take less than a millisecond, so 0 is a valid answer; a failure
        // is -1.
        EXPECT_GE(rtt, 0);
        EXPECT_LT(rtt, 2000);
    }
    EXPECT_EQ(pinger.Send(IpAddress("::1"), 100ms), -1);
}

TEST(IcmpPinger, UsesTheUnprivilegedSocketWhereAllowedAndRawOtherwise)
{
    IcmpPinger::Kind datagramKind = IcmpPinger::Kind::None, rawKind = IcmpPinger::Kind::None;
    // -2 is neither a round trip nor the failure value -1, so it shows that the body never ran.
    int datagramRtt = -2, rawRtt = -2;
    // This range covers every group id, so the kernel lets the process open a datagram ICMP
    // socket.
    const bool ran = InPrivateNetwork([] { return WriteFile("/proc/sys/net/ipv4/ping_group_range", "0 2147483647"); }, [&] {
        IcmpPinger pinger;
        datagramKind = pinger.SocketKind();
        datagramRtt = pinger.Send(IpAddress("127.0.0.1"), 2000ms);
    });
    if (!ran) GTEST_SKIP() << "network namespaces are not available";
    // A range whose start lies above its end matches no group, which rules out the datagram socket
    // and leaves the raw one. If this body does not run, the start values stay and the checks
    // below fail.
    InPrivateNetwork([] { return WriteFile("/proc/sys/net/ipv4/ping_group_range", "1 0"); }, [&] {
        IcmpPinger pinger;
        rawKind = pinger.SocketKind();
        rawRtt = pinger.Send(IpAddress("127.0.0.1"), 2000ms);
    });
    EXPECT_EQ(datagramKind, IcmpPinger::Kind::Datagram);
    EXPECT_GE(datagramRtt, 0);
    EXPECT_EQ(rawKind, IcmpPinger::Kind::Raw);
    EXPECT_GE(rawRtt, 0);
}

TEST_F(HostPing, WatchersOfOneHostShareOneWorkerAndSeeTheSameValues)
{
    Watcher a, b;
    NetworkUtil::SubscribePing(QStringLiteral("localhost"), a.Callback());
    // The three spellings of localhost used here must lead to the same worker, for leaving as well
    // as for joining.
    NetworkUtil::SubscribePing(QStringLiteral("LocalHost"), b.Callback());
    ASSERT_TRUE(a.WaitFor(4));
    ASSERT_TRUE(b.WaitFor(3));
    EXPECT_EQ(NetworkUtil::RunningPingWorkers(), 1);
    NetworkUtil::UnsubscribePing(QStringLiteral("LOCALHOST"), a.Callback());
    NetworkUtil::UnsubscribePing(QStringLiteral("localhost"), b.Callback());
    // Waits for the worker to be gone, so that the values and the lookup count compared below are
    // final.
    ASSERT_TRUE(WaitUntil([] { return NetworkUtil::RunningPingWorkers() == 0; }));

    const auto va = a.Values(), vb = b.Values();
    for (int v : va) EXPECT_GE(v, 0);
    // b joined in the first cycle or the second; from there on both saw the same figures.
    ASSERT_GE(va.size(), vb.size());
    // The last values of a, as many as b received. With 5 values in a and 4 in b, this is a's
    // values 1 to 4, leaving out the one that came before b joined.
    const std::vector<int> tail(va.end() - vb.size(), va.end());
    if (va.size() - vb.size() <= 1) EXPECT_EQ(tail, vb);
    // One lookup, so one echo, per cycle whatever the number of watchers.
    EXPECT_EQ(resolver.calls.load(), int(va.size()));
}

TEST_F(HostPing, LastUnsubscribeDuringThePauseEndsTheWorkerAtOnce)
{
    // The waits below end as soon as their condition holds; their limits
    // leave room for a loaded machine and stay far below the pause.
    NetworkUtil::Timing t = NetworkUtil::CurrentTiming();
    // With a pause this long, a worker that is gone within two minutes must have been woken by the
    // unsubscribe and cannot have waited the pause out.
    t.pingInterval = 30min;
    t.pingTimeout = 5s;
    NetworkUtil::SetTimingForTesting(t);
    Watcher a;
    NetworkUtil::SubscribePing(QStringLiteral("127.0.0.1"), a.Callback());
    ASSERT_TRUE(a.WaitFor(1, 2min));
    NetworkUtil::UnsubscribePing(QStringLiteral("127.0.0.1"), a.Callback());
    EXPECT_TRUE(WaitUntil([] { return NetworkUtil::RunningPingWorkers() == 0; }, 2min));
    // One lookup and one value show that no further cycle began after the watcher left.
    EXPECT_EQ(resolver.calls.load(), 1);
    EXPECT_EQ(a.Values().size(), 1u);
}

TEST_F(HostPing, SameCallbackTwiceGetsEachValueTwiceAndLeavesOneAtATime)
{
    Watcher a;
    // Unsubscribing from a host nobody watches is no error.
    NetworkUtil::UnsubscribePing(QStringLiteral("127.0.0.9"), a.Callback());

    NetworkUtil::SubscribePing(QStringLiteral("127.0.0.1"), a.Callback());
    NetworkUtil::SubscribePing(QStringLiteral("127.0.0.1"), a.Callback());
    // Both subscriptions receive each value, so four values take two cycles.
    ASSERT_TRUE(a.WaitFor(4));
    // A callback made anew for the same handler removes one subscription.
    NetworkUtil::UnsubscribePing(QStringLiteral("127.0.0.1"), PingCallback::Bind(&a, &Watcher::OnPing));
    const int cyclesBefore = resolver.calls.load();
    const size_t valuesBefore = a.Values().size();
    ASSERT_TRUE(WaitUntil([&] { return resolver.calls.load() >= cyclesBefore + 3; }));
    EXPECT_EQ(NetworkUtil::RunningPingWorkers(), 1);
    NetworkUtil::UnsubscribePing(QStringLiteral("127.0.0.1"), a.Callback());
    ASSERT_TRUE(WaitUntil([] { return NetworkUtil::RunningPingWorkers() == 0; }));
    const int cycles = resolver.calls.load();
    // Each cycle before the removal gave two values; the later ones gave one
    // (the cycle being reported at the removal may give either).
    const int after = int(a.Values().size() - valuesBefore);
    // With 2 cycles before and 5 at the end, 3 lies between them and 2 to 4 values pass. Had both
    // subscriptions stayed, about 6 would have come.
    EXPECT_GE(after, cycles - cyclesBefore - 1);
    EXPECT_LE(after, cycles - cyclesBefore + 1);
}

TEST_F(HostPing, UnresolvableHostGivesMinusOneEveryCycleAndAFailingWatcherHurtsNoOne)
{
    Watcher good;
    int thrown = 0;
    static int key;
    // Subscribed ahead of the good watcher, so the values that one receives show that the
    // exception does not cut the round short.
    const auto failing = PingCallback::Keyed(&good, &key, [&](int) { ++thrown; throw std::runtime_error("watcher failed"); });
    NetworkUtil::SubscribePing(QStringLiteral("unresolvable.test"), failing);
    NetworkUtil::SubscribePing(QStringLiteral("unresolvable.test"), good.Callback());
    ASSERT_TRUE(good.WaitFor(3));
    NetworkUtil::UnsubscribePing(QStringLiteral("unresolvable.test"), failing);
    NetworkUtil::UnsubscribePing(QStringLiteral("unresolvable.test"), good.Callback());
    ASSERT_TRUE(WaitUntil([] { return NetworkUtil::RunningPingWorkers() == 0; }));
    for (int v : good.Values()) EXPECT_EQ(v, -1);
    EXPECT_GE(thrown, 3);
}

TEST_F(HostPing, PendingLookupEndsWhenTheLastWatcherLeaves)
{
    std::function<void(QList<IpAddress>)> pending;
    std::mutex lock;
    // Keeps the completion function without calling it, so the lookup stays open until the test
    // finishes it.
    NetworkUtil::SetResolver([&](const QString&, std::function<void(QList<IpAddress>)> done) {
        std::lock_guard<std::mutex> g(lock);
        pending = std::move(done);
    });
    Watcher a;
    NetworkUtil::SubscribePing(QStringLiteral("slow.test"), a.Callback());
    // Makes sure the lookup is really under way before the watcher leaves; otherwise the
    // unsubscribe could come before it and the test would prove nothing.
    ASSERT_TRUE(WaitUntil([&] { std::lock_guard<std::mutex> g(lock); return bool(pending); }));
    NetworkUtil::UnsubscribePing(QStringLiteral("slow.test"), a.Callback());
    EXPECT_TRUE(WaitUntil([] { return NetworkUtil::RunningPingWorkers() == 0; }, 2s));
    // The lookup finishing late is harmless.
    std::lock_guard<std::mutex> g(lock);
    pending({IpAddress("127.0.0.1")});
    // Leaving may report the abandoned lookup as one -1 or not at all. A round trip to the late
    // address would be wrong.
    EXPECT_TRUE(a.Values().empty() || a.Values() == std::vector<int>{-1});
}

TEST_F(HostPing, UnansweredEchoTimesOutThenPausesAndGoesOn)
{
    NetworkUtil::Timing t;
    // With these figures two values are at least 400 + 200 = 600 ms apart.
    t.pingTimeout = 400ms;
    t.pingInterval = 200ms;
    NetworkUtil::SetTimingForTesting(t);
    Watcher a;
    std::vector<int> values;
    std::vector<Clock::time_point> times;
    const bool ran = InPrivateNetwork([] { return WriteFile("/proc/sys/net/ipv4/icmp_echo_ignore_all", "1"); }, [&] {
        // Subscribed inside the body so that the worker is started from this thread and inherits
        // its namespace, where the echo stays unanswered.
        NetworkUtil::SubscribePing(QStringLiteral("127.0.0.1"), a.Callback());
        // The result is not needed here: the size check after the body fails if fewer than three
        // values came.
        a.WaitFor(3);
        NetworkUtil::UnsubscribePing(QStringLiteral("127.0.0.1"), a.Callback());
    });
    if (!ran) GTEST_SKIP() << "network namespaces are not available";
    values = a.Values();
    times = a.Times();
    ASSERT_GE(values.size(), 3u);
    for (int v : values) EXPECT_EQ(v, -1);
    // Each cycle is the echo's full limit followed by the pause.
    for (size_t i = 1; i < times.size(); ++i) EXPECT_GE(times[i] - times[i - 1], t.pingTimeout + t.pingInterval);
}

TEST_F(HostPing, WithoutAnyIcmpSocketTheWatchGivesMinusOneAndLogsOnce)
{
    Watcher a;
    bool opened = true;
    // Both ways have to be closed: the empty group range rules out the datagram socket and the
    // dropped right the raw one. The right is dropped for this thread and those it starts, so the
    // subscriptions are made here as well.
    const bool ran = InPrivateNetwork([] { return WriteFile("/proc/sys/net/ipv4/ping_group_range", "1 0") && DropRawSocketRight(); }, [&] {
        opened = IcmpPinger().SocketKind() != IcmpPinger::Kind::None;
        NetworkUtil::SubscribePing(QStringLiteral("127.0.0.1"), a.Callback());
        // A second host brings a second watch that meets the same missing socket, so the single
        // log line checked below holds across watches and cycles. The six values are counted over
        // both.
        NetworkUtil::SubscribePing(QStringLiteral("localhost"), a.Callback());
        a.WaitFor(6);
        NetworkUtil::UnsubscribePing(QStringLiteral("127.0.0.1"), a.Callback());
        NetworkUtil::UnsubscribePing(QStringLiteral("localhost"), a.Callback());
    });
    if (!ran) GTEST_SKIP() << "network namespaces are not available";
    EXPECT_FALSE(opened);
    ASSERT_GE(a.Values().size(), 6u);
    for (int v : a.Values()) EXPECT_EQ(v, -1);

    QFile log(QString::fromStdString(Log::FilePath()));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // Counts over the whole log file, so the same message from anything else that writes to this
    // file would count too.
    EXPECT_EQ(log.readAll().count("cannot open an ICMP socket"), 1);
}

TEST_F(HostPing, AWatcherMayLeaveAndAnotherJoinFromInsideItsCallback)
{
    Watcher later;
    std::atomic<int> calls{0};
    static int key;
    PingCallback self = PingCallback::Keyed(&later, &key, {});
    self = PingCallback::Keyed(&later, &key, [&](int) {
        if (calls++ == 0) {
            // The new watcher joins before this one leaves, so the host always has a watcher and
            // its worker carries on. In the other order the last watcher would have left and the
            // worker would end.
            NetworkUtil::SubscribePing(QStringLiteral("127.0.0.1"), later.Callback());
            // The empty function does not matter: the same target and key make this equal to the
            // callback now running.
            NetworkUtil::UnsubscribePing(QStringLiteral("127.0.0.1"), PingCallback::Keyed(&later, &key, {}));
        }
    });
    NetworkUtil::SubscribePing(QStringLiteral("127.0.0.1"), self);
    // The second value shows that the watch goes on after the change made from inside the
    // callback.
    ASSERT_TRUE(later.WaitFor(2));
    EXPECT_EQ(calls.load(), 1);
    EXPECT_EQ(NetworkUtil::RunningPingWorkers(), 1);
    NetworkUtil::UnsubscribePing(QStringLiteral("127.0.0.1"), later.Callback());
    EXPECT_TRUE(WaitUntil([] { return NetworkUtil::RunningPingWorkers() == 0; }));
}

// Without a test resolver, names go through the program's DNS-over-HTTPS
// resolver (here answered by a loopback fixture).
TEST(HostPingResolver, NamesGoThroughTheDohResolver)
{
    HDS::Test::TestHttpServer doh;
    doh.ServeDoh("/dns-query", {{"pinghost.test", {{"127.0.0.1"}, 300}}});
    // The address of the fixture is set before the resolver is reset, and both before the first
    // lookup, so the name is asked of the fixture.
    AppConfig::SetDataForTesting({{"doh_resolvers", QString::fromStdString(doh.Url("/dns-query"))}});
    DnsResolver::ResetForTesting();
    NetworkUtil::SetResolver({});
    NetworkUtil::Timing t;
    t.pingTimeout = 300ms;
    t.pingInterval = 50ms;
    NetworkUtil::SetTimingForTesting(t);

    Watcher w;
    NetworkUtil::SubscribePing(QStringLiteral("pinghost.test"), PingCallback::Bind(&w, &Watcher::OnPing));
    ASSERT_TRUE(w.WaitFor(2));
    NetworkUtil::UnsubscribePing(QStringLiteral("pinghost.test"), PingCallback::Bind(&w, &Watcher::OnPing));
    // Ends the watch before the timings are put back and before the fixture and the watcher go out
    // of scope.
    NetworkUtil::Stop();
    for (int v : w.Values()) EXPECT_GE(v, 0);
    // The values alone would not show which way the name was resolved; a request at the fixture
    // does.
    EXPECT_FALSE(doh.Requests().empty());
    NetworkUtil::SetTimingForTesting({});
    DnsResolver::ResetForTesting();
}
