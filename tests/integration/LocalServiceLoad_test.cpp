// The local service under load, on loopback: many clients at once signing in,
// reading, joining the queue (polling until their session comes, or
// cancelling), closing their sessions and opening the event stream, while
// other connections send half a header or nothing at all. Afterwards every
// account's balance and sessions add up, and a fresh sign-in is answered.
//
// The run is short by default, so that the suite can afford it. The full run
// (500 clients for 60 s, 50 slow-header clients, 200 idle connections) is
//   HDS_LOAD_SECONDS=60 HDS_LOAD_CLIENTS=500 HDS_LOAD_SLOW=50 HDS_LOAD_IDLE=200 HDS_LOAD_RENTALS=10
//   integration_tests --gtest_filter='LocalServiceLoad.*'
// and prints requests served, errors by kind and the latencies.

#include "DescriptorLimit.h"
#include "LocalService.h"
#include "PasswordHash.h"
#include "ServiceLog.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <QByteArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

using HDS::LocalService::LocalService;
using HDS::LocalService::PasswordHash;
using HDS::LocalService::ServiceOptions;
using namespace std::chrono_literals;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// Unset and empty both give the fallback. Any other text goes through atoi, so "abc" counts as 0
// rather than as the fallback, and "-5" is raised to 0.
int EnvInt(const char* name, int fallback)
{
    const char* v = std::getenv(name);
    return v && *v ? std::max(0, std::atoi(v)) : fallback;
}

// The member initialisers read the environment each time a plan is constructed, so the variables
// have to be set before the test body starts.
struct LoadPlan {
    std::chrono::seconds duration{EnvInt("HDS_LOAD_SECONDS", 3)};
    int clients = EnvInt("HDS_LOAD_CLIENTS", 40);
    int slow = EnvInt("HDS_LOAD_SLOW", 10);
    int idle = EnvInt("HDS_LOAD_IDLE", 20);
    int rentals = EnvInt("HDS_LOAD_RENTALS", 2); // per client at most
};

// Large enough that no run drains an account: at 100 a minute it pays for 10,000 minutes.
constexpr double StartBalance = 1'000'000;
// 6,000 an hour over 60 minutes is 100 a minute. The billing check multiplies each session's
// minutes by this.
constexpr double PerMinute = 6'000 / 60.0; // machine type 1
// Well above the service limits the test sets (1 s to 5 s), so a connection the service is meant
// to close ends by that close and not by the client's own time-out.
constexpr auto RequestLimit = 15s;

// Makes an awaited operation store its error in ec instead of throwing. The coroutines are spawned
// detached, where an escaping exception would end the client without any entry in the tally. The
// ec must outlive the await, which a local of the coroutine does.
auto WithEc(boost::system::error_code& ec) { return asio::redirect_error(asio::use_awaitable, ec); }

// Both the stored accounts and the clients derive their credentials from the index, so client 3
// signs in as "load3" with "load-pass-3". Changing either function changes both sides together.
std::string UserName(int i) { return "load" + std::to_string(i); }
std::string Password(int i) { return "load-pass-" + std::to_string(i); }

// Everything the clients saw, shared by the I/O threads.
struct Tally {
    // Guards every field below while the I/O threads run. The test reads the fields without it,
    // but only after joining those threads.
    std::mutex mutex;
    std::vector<double> latencyMs;
    std::map<std::string, int> errors;
    // Replies of any status count here, as does an event stream that delivered its balance event;
    // a reply with the wrong status is counted under errors as well.
    size_t served = 0;
    size_t retried = 0; // requests sent again after an idle close
    size_t slowClosed = 0, idleClosed = 0;
    // Sets, because the same session may be reported both by the poll and by the lookup after a
    // failure. An id of 0 means that a reply carried no id; the test drops it before comparing.
    std::map<int, std::set<int>> sessions; // account index -> sessions it got

    void Served(Clock::time_point start)
    {
        // Taken before the lock, so that waiting for other threads does not add to the latency.
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        std::lock_guard lock(mutex);
        ++served;
        latencyMs.push_back(ms);
    }
    void Retried()
    {
        std::lock_guard lock(mutex);
        ++retried;
    }
    void Error(const std::string& kind)
    {
        std::lock_guard lock(mutex);
        ++errors[kind];
    }
    void Session(int client, int id)
    {
        std::lock_guard lock(mutex);
        sessions[client].insert(id);
    }
};

// Gives the expected failures fixed short names, so that they add up under one key in the tally;
// anything else is listed under its own message.
std::string ErrorKind(const boost::system::error_code& ec)
{
    if (ec == beast::error::timeout) return "time-out";
    if (ec == http::error::end_of_stream || ec == asio::error::eof) return "closed by the server";
    if (ec == asio::error::connection_reset) return "reset";
    if (ec == asio::error::connection_refused) return "refused";
    return ec.message();
}

// One simulated program: its own kept-alive API connection and account.
class LoadClient {
public:
    // Opens no connection; the first request does. The tally is held by reference and must outlive
    // the client.
    LoadClient(int index, uint16_t port, Tally& tally) : m_index(index), m_ep(asio::ip::make_address("127.0.0.1"), port), m_tally(tally) {}

    // The deadline is checked only between rounds, so a round begun just before it still finishes,
    // rental included, and the run lasts somewhat longer than planned.
    asio::awaitable<void> Run(Clock::time_point deadline, int rentals)
    {
        // Seeded by the index, so a given client makes the same series of cancel choices in every
        // run.
        std::mt19937 random(static_cast<unsigned>(m_index));
        int rented = 0;
        for (int round = 0; Clock::now() < deadline; ++round) {
            // Signs in on rounds 0, 5, 10 and so on, and also whenever the last sign-in failed,
            // since that leaves the cookie empty. A failed sign-in skips the rest of the round.
            if (m_cookie.empty() || round % 5 == 0) {
                const bool in = co_await SignIn();
                if (!in) continue;
            }
            for (const char* target : {"/api/client/rental", "/api/client/session", "/api/client/topup", "/api/public/host-gateways"})
                co_await Call(http::verb::get, target, {}, 200);
            // Counts attempts and not successes, so a failing queue cannot make a client rent more
            // often than planned.
            if (rented < rentals) {
                ++rented;
                // About one rental in three is cancelled instead of being polled to its session.
                co_await Rent(random() % 3 == 0);
            }
            co_await Events();
        }
        co_await Call(http::verb::delete_, "/api/client/auth", {}, 200);
    }

private:
    struct Reply {
        int status = 0;
        std::string body;
        std::string setCookie;
    };

    // As an HTTP client does: a request on a kept-alive connection that the
    // service closed as idle just as it was sent (the connection ends before
    // any byte of a reply) goes once more on a fresh connection. That close
    // comes before the service has read the request, so nothing is applied
    // twice (the balances below would show it); the retries are counted in
    // the closing note.
    asio::awaitable<std::optional<Reply>> Request(http::verb method, const std::string& target, const std::string& body,
                                                  const std::string& authorization = {})
    {
        // Set once, outside the loop, so the latency of a request includes connecting and, where
        // it happens, the retry.
        const auto start = Clock::now();
        for (int attempt = 0;; ++attempt) {
            boost::system::error_code ec;
            // Has to be read before the stream is created below: only a connection that already
            // existed can have been closed as idle, and only then is a retry allowed.
            const bool reused = m_stream.has_value();
            if (!reused) {
                const auto executor = co_await asio::this_coro::executor;
                m_stream.emplace(executor);
                m_stream->expires_after(RequestLimit);
                co_await m_stream->async_connect(m_ep, WithEc(ec));
                if (ec) {
                    m_tally.Error("connect: " + ErrorKind(ec));
                    // Dropping the stream makes the next request connect afresh. A failed connect
                    // is not retried here.
                    m_stream.reset();
                    co_return std::nullopt;
                }
            }
            http::request<http::string_body> req{method, target, 11};
            req.set(http::field::host, "127.0.0.1");
            req.set("x-api-version", "2.0.50");
            if (!m_cookie.empty()) req.set(http::field::cookie, m_cookie);
            if (!authorization.empty()) req.set(http::field::authorization, authorization);
            if (!body.empty()) req.set(http::field::content_type, "application/json");
            req.body() = body;
            // Sets Content-Length from the body, so it must follow the body assignment. For a POST
            // with an empty body it sends a length of 0.
            req.prepare_payload();
            req.keep_alive(true);
            // Starts a new limit that covers the write and the read together; the one set before
            // connecting does not carry over.
            m_stream->expires_after(RequestLimit);
            co_await http::async_write(*m_stream, req, WithEc(ec));
            http::response<http::string_body> res;
            // The buffer is a member because a read may take in more bytes than one reply needs,
            // and those belong to the next reply on the same connection.
            if (!ec) co_await http::async_read(*m_stream, m_buffer, res, WithEc(ec));
            if (ec) {
                m_stream.reset();
                // Bytes left from the dead connection would otherwise be parsed as the start of
                // the next connection's first reply.
                m_buffer.clear();
                // A time-out is not in this list, and neither is the partial_message that Beast
                // reports when the connection ends inside a reply. Both are counted as errors and
                // not sent again, because the service may already have acted on the request.
                const bool closedUnanswered = ec == http::error::end_of_stream || ec == asio::error::eof
                                              || ec == asio::error::connection_reset || ec == asio::error::broken_pipe;
                // The stream was reset above, so the second pass has reused false and the loop
                // cannot go round a third time.
                if (reused && attempt == 0 && closedUnanswered) {
                    m_tally.Retried();
                    continue;
                }
                m_tally.Error(std::string(http::to_string(method)) + ": " + ErrorKind(ec));
                co_return std::nullopt;
            }
            // The service announced that it will close, so the connection is given up now rather
            // than at the next request, where it would look like an idle close.
            if (!res.keep_alive()) {
                m_stream.reset();
                m_buffer.clear();
            }
            m_tally.Served(start);
            co_return Reply{static_cast<int>(res.result_int()), res.body(), std::string(res[http::field::set_cookie])};
        }
    }

    // A request whose status is known; false (and counted) otherwise.
    asio::awaitable<std::optional<Reply>> Call(http::verb method, const std::string& target, const std::string& body, int expected)
    {
        // Request has already counted a transport failure, so only a wrong status is counted
        // below.
        auto reply = co_await Request(method, target, body);
        if (reply && reply->status != expected) {
            // The search starts at 12, just past "/api/client/" or "/api/public/", and cuts at the
            // next slash. "/api/client/queue/poll/abc" is thus counted under "/api/client/queue",
            // which keeps tokens from making a kind of error each.
            m_tally.Error("status " + std::to_string(reply->status) + " for " + target.substr(0, target.find('/', 12)));
            reply.reset();
        }
        co_return reply;
    }

    asio::awaitable<bool> SignIn()
    {
        // Cleared first, so that the sign-in goes out without the old cookie and a failure leaves
        // it empty, which makes Run sign in again in the next round.
        m_cookie.clear();
        // HTTP Basic credentials: the Base64 form of "user:password".
        const std::string creds = QByteArray::fromStdString(UserName(m_index) + ":" + Password(m_index)).toBase64().toStdString();
        const auto reply = co_await Request(http::verb::post, "/api/client/auth", {}, "Basic " + creds);
        if (!reply || reply->status != 200) {
            if (reply) m_tally.Error("status " + std::to_string(reply->status) + " for sign-in");
            co_return false;
        }
        // Keeps only the name=value pair; the attributes after the first semicolon are not sent
        // back in a Cookie header.
        m_cookie = reply->setCookie.substr(0, reply->setCookie.find(';'));
        co_return true;
    }

    // Suspends only this coroutine. Sleeping the thread instead would hold up the other clients,
    // as a few threads serve them all.
    asio::awaitable<void> Pause(std::chrono::milliseconds d)
    {
        const auto executor = co_await asio::this_coro::executor;
        asio::steady_timer t(executor, d);
        boost::system::error_code ec;
        co_await t.async_wait(WithEc(ec));
    }

    // Join; then either cancel at once or poll until the session comes, keep
    // it a moment and close it. After any failure the account's current
    // session is looked up, so a session made behind a lost reply is known.
    asio::awaitable<void> Rent(bool cancel)
    {
        bool ok = false;
        const auto join = co_await Call(http::verb::post, "/api/client/queue/join", R"({"type":1,"subscription":false})", 200);
        // Parsing without exceptions: a malformed body gives a discarded value, which is not an
        // object, so the token stays empty and the rental is settled as failed.
        const auto joined = join ? nlohmann::json::parse(join->body, nullptr, false) : nlohmann::json();
        const std::string token = joined.is_object() ? joined.value("token", "") : "";
        if (!token.empty() && cancel) {
            const auto r = co_await Call(http::verb::post, "/api/client/queue/cancel/" + token, {}, 200);
            ok = r.has_value();
        } else if (!token.empty()) {
            // 400 polls with 50 ms between them allow at least 20 s for a session to come. Running
            // out leaves ok false, so the entry is settled below.
            for (int i = 0; i < 400 && !ok; ++i) {
                const auto poll = co_await Call(http::verb::post, "/api/client/queue/poll/" + token, {}, 200);
                if (!poll) break;
                const auto j = nlohmann::json::parse(poll->body, nullptr, false);
                if (j.is_object() && j.value("status", "") == "completed") {
                    const auto session = j.find("session");
                    // Recorded before the session is closed, so that it is known even if the close
                    // fails. A completed reply without a usable session records 0.
                    m_tally.Session(m_index, session != j.end() && session->is_object() ? session->value("id", 0) : 0);
                    // Long enough to pass the test's 100 ms boot setting and several of its 50 ms
                    // billing ticks before the session is closed.
                    co_await Pause(300ms);
                    const auto closed = co_await Call(http::verb::post, "/api/client/session/close", {}, 200);
                    ok = closed.has_value();
                    break;
                }
                co_await Pause(50ms);
            }
        }
        if (!ok) co_await Settle(token);
    }

    // Uses Request and not Call, since after a failure the entry may be gone or already completed,
    // and an unexpected status is no error here. The cancel goes before the lookup, so that a
    // waiting entry does not become a session just after the lookup found none.
    asio::awaitable<void> Settle(const std::string& token)
    {
        // A queue entry left behind is cancelled; a session made is closed.
        if (!token.empty()) co_await Request(http::verb::post, "/api/client/queue/cancel/" + token, {});
        const auto s = co_await Request(http::verb::get, "/api/client/session", {});
        if (!s || s->body.empty()) co_return;
        const auto j = nlohmann::json::parse(s->body, nullptr, false);
        if (!j.is_object()) co_return;
        m_tally.Session(m_index, j.value("id", 0));
        // A reply that doesn't say whether the session is closed is taken as closed, and no close
        // is sent.
        if (!j.value("closed", true)) co_await Request(http::verb::post, "/api/client/session/close", {});
    }

    // The event stream on a connection of its own, until its balance event.
    asio::awaitable<void> Events()
    {
        const auto start = Clock::now();
        boost::system::error_code ec;
        const auto executor = co_await asio::this_coro::executor;
        beast::tcp_stream events(executor);
        // Set once and not renewed in the read loop, so connecting, sending and waiting for the
        // event share the same 15 s.
        events.expires_after(RequestLimit);
        co_await events.async_connect(m_ep, WithEc(ec));
        // Written by hand and read as raw bytes, because the reply is an open stream with no end
        // to wait for.
        const std::string req = "GET /api/client/sse HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: " + m_cookie + "\r\n\r\n";
        if (!ec) co_await asio::async_write(events, asio::buffer(req), WithEc(ec));
        std::string got;
        char buf[4096];
        // Searches everything received so far, so the event name is found even when it is split
        // across two reads. A reply without the event keeps the loop going until the service
        // closes or the limit passes, and is then counted as an error.
        while (!ec && got.find("event: balance") == std::string::npos) {
            const size_t n = co_await events.async_read_some(asio::buffer(buf), WithEc(ec));
            got.append(buf, n);
        }
        if (ec) {
            m_tally.Error("event stream: " + ErrorKind(ec));
            co_return;
        }
        m_tally.Served(start);
        // The reply is already counted, so whatever this writes into ec is ignored.
        events.socket().shutdown(tcp::socket::shutdown_both, ec);
    }

    int m_index;
    tcp::endpoint m_ep;
    Tally& m_tally;
    // Empty means that there is no connection; Request opens one when it needs it and empties this
    // after a failure.
    std::optional<beast::tcp_stream> m_stream;
    beast::flat_buffer m_buffer;
    // Empty means not signed in.
    std::string m_cookie;
};

// A connection that sends half a header (or nothing, `idle`) and waits for
// the server to close it; again and again until the deadline.
asio::awaitable<void> Loiter(tcp::endpoint ep, bool idle, Clock::time_point deadline, Tally& tally)
{
    while (Clock::now() < deadline) {
        boost::system::error_code ec;
        const auto executor = co_await asio::this_coro::executor;
        beast::tcp_stream s(executor);
        s.expires_after(RequestLimit);
        co_await s.async_connect(ep, WithEc(ec));
        if (!ec && !idle) {
            // Ends inside a header value, without the line break and the blank line that would
            // finish the header, so the service is left waiting for the rest.
            const std::string half = "GET /api/public/game-list HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
            co_await asio::async_write(s, asio::buffer(half), WithEc(ec));
        }
        char c;
        // Nothing is expected to arrive, so this read normally completes only when the service
        // closes the connection.
        if (!ec) co_await s.async_read_some(asio::buffer(&c, 1), WithEc(ec));
        if (ec == asio::error::eof || ec == asio::error::connection_reset) {
            // Held only in this branch: Error in the other one takes the same mutex, which cannot
            // be locked twice by one thread.
            std::lock_guard lock(tally.mutex);
            ++(idle ? tally.idleClosed : tally.slowClosed);
        } else {
            tally.Error(std::string(idle ? "idle" : "slow-header") + " connection: " + (ec ? ErrorKind(ec) : "answered"));
        }
    }
}

// Builds the state file the service starts from. Account ids are 20,001 plus the client index, so
// client 3 has 20,004, and the checks at the end subtract the same number to get back to the
// client.
std::string StateWithLoadAccounts(int count)
{
    nlohmann::json accounts = nlohmann::json::array();
    for (int i = 0; i < count; ++i) {
        // Few iterations, the same 1,000 that the test gives the service, so that preparing
        // hundreds of accounts stays quick.
        const PasswordHash h = PasswordHash::Make(Password(i), 1000);
        accounts.push_back({{"id", 20'001 + i},
                            {"username", UserName(i)},
                            {"email", UserName(i) + "@example.vn"},
                            {"name", UserName(i)},
                            {"phone", "0900000000"},
                            {"avatarUrl", ""},
                            {"password", {{"salt", h.salt}, {"hash", h.hash}, {"iterations", h.iterations}}},
                            {"balance", StartBalance},
                            {"premium", 0},
                            {"paymentRef", "HDSNAP" + std::to_string(20'001 + i)}});
    }
    // The next account id lies just past the last one used: with 40 accounts they end at 20,040
    // and the next is 20,041.
    return nlohmann::json{{"version", 1}, {"nextAccountId", 20'001 + count}, {"nextSessionId", 5001}, {"accounts", accounts},
                          {"sessions", nlohmann::json::array()}}
        .dump();
}

// Takes a copy, as it sorts. For 200 values, 0.99 picks index 198, while 1.0 would give 200 and is
// held to 199, the largest value.
double Percentile(std::vector<double> v, double p)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * double(v.size())))];
}

} // namespace

TEST(LocalServiceLoad, ManyClientsWithSlowAndIdleConnectionsAtOnce)
{
    const LoadPlan plan;
    HDS::LocalService::ServiceLog::SetQuiet(true);
    // Both ends of every connection are in this process.
    HDS::Test::ScopedDescriptorLimit limit;
    ASSERT_TRUE(limit.Found());
    // Each connection costs two descriptors here. The full run can have 500 clients with two
    // connections each plus 250 others, 1,250 connections or 2,500 sockets, which is more than a
    // common soft limit allows.
    limit.Set(limit.Hard());

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The temporary stream is destroyed at the end of this statement, so the file is written out
    // and closed before the service starts.
    std::ofstream(dir.path().toStdString() + "/state.json") << StateWithLoadAccounts(plan.clients);
    ServiceOptions o;
    o.stateDir = dir.path().toStdString();
    o.queue = 200ms;
    o.boot = 100ms;
    o.billingTick = 50ms;
    o.broadcastDelay = 50ms;
    o.hashIterations = 1000;
    // These limits are short, so that slow and idle connections are closed within even the 3 s
    // default run.
    o.headerLimit = 1s;
    o.bodyLimit = 2s;
    o.idleLimit = 2s;
    o.writeLimit = 5s;
    // Two per client, the kept-alive one and the event stream, plus the loiterers and 64 to spare.
    // The defaults give 2 * 40 + 10 + 20 + 64 = 174.
    o.maxConnections = static_cast<size_t>(2 * plan.clients + plan.slow + plan.idle + 64);
    auto service = std::make_unique<LocalService>(o);
    service->Start();
    const tcp::endpoint api(asio::ip::make_address("127.0.0.1"), service->ApiPort());

    Tally tally;
    asio::io_context io;
    const auto began = Clock::now();
    const auto deadline = began + plan.duration;
    // Run uses its client through this, so the clients must live until the threads are joined.
    // Holding them by pointer keeps their addresses fixed while the vector grows.
    std::vector<std::unique_ptr<LoadClient>> clients;
    for (int i = 0; i < plan.clients; ++i) {
        clients.push_back(std::make_unique<LoadClient>(i, service->ApiPort(), tally));
        asio::co_spawn(io, clients.back()->Run(deadline, plan.rentals), asio::detached);
    }
    for (int i = 0; i < plan.slow; ++i) asio::co_spawn(io, Loiter(api, false, deadline, tally), asio::detached);
    for (int i = 0; i < plan.idle; ++i) asio::co_spawn(io, Loiter(api, true, deadline, tally), asio::detached);
    std::vector<std::thread> threads;
    // Started only after everything is spawned, because run returns at once when there is no work.
    // It also returns when the last coroutine ends, so the joins below wait for all of them. A
    // client is one chain of awaits, never on two threads at once, so only the tally needs a lock.
    for (int i = 0; i < 4; ++i) threads.emplace_back([&io] { io.run(); });
    for (auto& t : threads) t.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - began).count();

    // A fresh sign-in once the load is over (the state holds the load
    // accounts only).
    const auto signInStart = Clock::now();
    int signInStatus = 0;
    {
        // A context of its own, since the first one stopped when it ran out of work.
        asio::io_context once;
        beast::tcp_stream s(once);
        s.expires_after(RequestLimit);
        s.connect(api);
        http::request<http::string_body> req{http::verb::post, "/api/client/auth", 11};
        req.set(http::field::host, "127.0.0.1");
        req.set("x-api-version", "2.0.50");
        req.set(http::field::authorization, "Basic " + QByteArray::fromStdString(UserName(0) + ":" + Password(0)).toBase64().toStdString());
        req.prepare_payload();
        http::write(s, req);
        beast::flat_buffer b;
        http::response<http::string_body> res;
        boost::system::error_code ec;
        http::read(s, b, res, ec);
        // -1 marks a reply that could not be read, so it can't be mistaken for an HTTP status.
        signInStatus = ec ? -1 : static_cast<int>(res.result_int());
    }
    const double signInMs = std::chrono::duration<double, std::milli>(Clock::now() - signInStart).count();
    // Comes before state.json is read, so that the running service can't change the file under the
    // checks.
    service->Stop();

    // Every account's balance and sessions add up.
    std::ifstream in(dir.path().toStdString() + "/state.json");
    std::stringstream text;
    text << in.rdbuf();
    const auto state = nlohmann::json::parse(text.str());
    std::map<int, std::set<int>> stored;
    std::map<int, double> cost;
    size_t sessionCount = 0;
    for (const auto& s : state["sessions"]) {
        const int client = s["accountId"].get<int>() - 20'001;
        if (client < 0 || client >= plan.clients) continue;
        ++sessionCount;
        stored[client].insert(s["id"].get<int>());
        cost[client] += s["totalCost"].get<double>();
        EXPECT_TRUE(s["closed"].get<bool>()) << "session " << s["id"];
        // The charge must be whole minutes at the fixed rate: 3 minutes cost exactly 300.
        EXPECT_DOUBLE_EQ(s["totalCost"].get<double>(), double(s["minutes"].get<int64_t>()) * PerMinute) << "session " << s["id"];
    }
    size_t checked = 0;
    bool addUp = true;
    for (const auto& a : state["accounts"]) {
        const int client = a["id"].get<int>() - 20'001;
        if (client < 0 || client >= plan.clients) continue;
        ++checked;
        // What was spent plus what is left must give the starting balance: one session of 100
        // leaves 999,900. An account without sessions gets a cost of 0 from the map lookup.
        EXPECT_NEAR(a["balance"].get<double>() + cost[client], StartBalance, 1e-6) << UserName(client);
        tally.sessions[client].erase(0);
        // Compares both ways: it fails for a stored session that no reply told the client about,
        // and for one the client was given but the state lacks.
        EXPECT_EQ(stored[client], tally.sessions[client]) << UserName(client);
        // Repeats the two checks above as a flag, because the expectations don't return a result
        // that the printed note could use.
        addUp = addUp && std::abs(a["balance"].get<double>() + cost[client] - StartBalance) <= 1e-6
                && stored[client] == tally.sessions[client];
    }
    // Without this, accounts missing from the state file would simply go unchecked.
    EXPECT_EQ(checked, static_cast<size_t>(plan.clients));

    std::string errors;
    int errorCount = 0;
    for (const auto& [kind, n] : tally.errors) {
        errors += "\n    " + std::to_string(n) + " x " + kind;
        errorCount += n;
    }
    std::printf("load: %d clients, %d slow-header and %d idle connections for %.1f s\n"
                "  requests served %zu (%.0f/s), %zu sent again after an idle close, errors %d%s\n"
                "  latency p50 %.1f ms, p99 %.1f ms, max %.1f ms\n"
                "  slow-header connections closed by the service %zu, idle ones %zu\n"
                "  sessions %zu, balances and sessions %s; fresh sign-in afterwards: status %d in %.1f ms\n",
                plan.clients, plan.slow, plan.idle, seconds, tally.served, double(tally.served) / seconds, tally.retried, errorCount,
                errors.empty() ? "" : errors.c_str(), Percentile(tally.latencyMs, 0.5), Percentile(tally.latencyMs, 0.99),
                Percentile(tally.latencyMs, 1.0), tally.slowClosed, tally.idleClosed, sessionCount,
                addUp ? "add up" : "DO NOT add up", signInStatus, signInMs);
    std::fflush(stdout);

    EXPECT_EQ(errorCount, 0) << errors;
    EXPECT_GT(tally.served, static_cast<size_t>(plan.clients));
    // A total over all loiterers, equal to at least one close by the service for each on average;
    // the idle check below works the same way.
    EXPECT_GE(tally.slowClosed, static_cast<size_t>(plan.slow));
    EXPECT_GE(tally.idleClosed, static_cast<size_t>(plan.idle));
    EXPECT_EQ(signInStatus, 200);
}
