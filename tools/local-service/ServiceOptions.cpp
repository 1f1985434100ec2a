/*
 * Turns command-line words into a set of options or a reason for refusing them. Parse reads pairs
 * of option and value, hands ports and durations to small parsers and stops at the first error.
 * The checks that need the whole command line, on the state folder and the address, come after the
 * loop.
 */
#include "ServiceOptions.h"

#include <charconv>

namespace HDS::LocalService {

// Reads a whole number and an optional unit, seconds when there is none: 250ms gives 250, both 10
// and 10s give 10000, and 1m gives 60000. A fraction such as 1.5s fails, because .5s is no unit.
std::optional<std::chrono::milliseconds> ServiceOptions::ParseDuration(const std::string& text)
{
    long long value = 0;
    const char* end = text.data() + text.size();
    const auto [rest, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || rest == text.data() || value < 0) return std::nullopt;
    const std::string unit(rest, end);
    constexpr long long Limit = 7LL * 24 * 3600 * 1000;
    // The limit is 7 days, 604800000 ms. Seconds and minutes are compared before they are
    // multiplied, so a huge number becomes Limit + 1 and is refused instead of overflowing.
    long long ms = 0;
    if (unit == "ms") ms = value;
    else if (unit == "s" || unit.empty()) ms = value <= Limit / 1000 ? value * 1000 : Limit + 1;
    else if (unit == "m") ms = value <= Limit / 60000 ? value * 60000 : Limit + 1;
    else return std::nullopt;
    if (ms > Limit) return std::nullopt;
    return std::chrono::milliseconds(ms);
}

namespace {
std::optional<uint16_t> ParsePort(const std::string& text)
{
    unsigned value = 0;
    const auto [rest, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be the number: 80x stops early and is refused, and so are 65536 and -1.
    if (ec != std::errc() || rest != text.data() + text.size() || value > 65535) return std::nullopt;
    return static_cast<uint16_t>(value);
}
} // namespace

ServiceOptions::Parsed ServiceOptions::Parse(const std::vector<std::string>& args)
{
    ServiceOptions o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Each option takes a value, so one in last place is an error.
        if (i + 1 >= args.size()) return {std::nullopt, "missing value after " + a};
        const std::string& v = args[++i];
        auto port = [&](uint16_t& out) -> bool {
            auto p = ParsePort(v);
            if (p) out = *p;
            return p.has_value();
        };
        // Zero is fine for the queue, boot and broadcast waits, where it means at once. The other
        // durations must be positive; the billing tick above all, since ServiceState::Tick steps
        // forward by it and a step of zero would never catch up.
        auto duration = [&](std::chrono::milliseconds& out, bool allowZero) -> bool {
            auto d = ParseDuration(v);
            if (!d || (!allowZero && d->count() == 0)) return false;
            out = *d;
            return true;
        };
        bool ok = true;
        if (a == "--state") o.stateDir = v;
        else if (a == "--address") o.address = v;
        else if (a == "--api-port") ok = port(o.apiPort);
        else if (a == "--signal-port") ok = port(o.signalPort);
        else if (a == "--relay-port") ok = port(o.relayPort);
        else if (a == "--stun-port") ok = port(o.stunPort);
        else if (a == "--queue") ok = duration(o.queue, true);
        else if (a == "--boot") ok = duration(o.boot, true);
        else if (a == "--tick") ok = duration(o.billingTick, false);
        else if (a == "--broadcast-delay") ok = duration(o.broadcastDelay, true);
        else if (a == "--cookie-idle") ok = duration(o.cookieIdle, false);
        else if (a == "--idle-limit") ok = duration(o.idleLimit, false);
        else if (a == "--relay-wait") ok = duration(o.relayWait, false);
        else if (a == "--max-connections") {
            unsigned n = 0;
            const auto [rest, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
            ok = ec == std::errc() && rest == v.data() + v.size() && n >= 1 && n <= 100'000;
            if (ok) o.maxConnections = n;
        }
        else if (a == "--client-config") o.clientConfig = v;
        else if (a == "--update-dir") o.updateDir = v;
        else if (a == "--hash-iterations") {
            int n = 0;
            const auto [rest, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
            ok = ec == std::errc() && rest == v.data() + v.size() && n >= 1000 && n <= 10'000'000;
            if (ok) o.hashIterations = n;
        }
        else return {std::nullopt, "unknown option " + a};
        if (!ok) return {std::nullopt, "bad value for " + a + ": " + v};
    }
    if (o.stateDir.empty()) return {std::nullopt, "--state DIR is required"};
    // The service is for this machine only: it never listens on another address.
    if (o.address != "127.0.0.1" && o.address != "localhost")
        return {std::nullopt, "refusing to listen on " + o.address + ": the local service binds 127.0.0.1 only"};
    return {o, {}};
}

} // namespace HDS::LocalService
