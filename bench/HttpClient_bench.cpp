// The HTTP layer against a plain libcurl easy-handle loop: sequential small
// GETs over one kept-alive connection to the same loopback server, in the same
// run. Both clients run on the main thread (the CPU figures are theirs); the
// server answers on threads of its own. After the runs the ratio of the layer
// to the plain loop is printed; BM_Interleaved measures both in alternating
// turns, which holds up better on a loaded machine.
//
// For figures worth quoting, use a Release build and repeat with interleaving:
//   bench_HttpClient --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true

#include "Net/Http/HttpClient.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <atomic>
#include <ctime>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace HDS::Client::Http;

namespace {

// A small JSON answer, like most of the service's replies.
const std::string kBody = R"({"id":12345,"name":"bench","balance":1000,"items":[1,2,3,4,5]})";

// Answers every request on a connection with the same reply, keeping the
// connection open; one thread per connection.
class KeepAliveServer {
public:
    KeepAliveServer()
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(m_listen, 16) != 0) {
            std::perror("loopback server");
            std::exit(1);
        }
        socklen_t len = sizeof a;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
        m_reply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(kBody.size())
                  + "\r\n\r\n" + kBody;
        m_accept = std::thread([this] { AcceptLoop(); });
    }

    ~KeepAliveServer()
    {
        m_stopping = true;
        ::shutdown(m_listen, SHUT_RDWR);
        m_accept.join();
        ::close(m_listen);
        {
            std::lock_guard lock(m_mutex);
            for (int fd : m_connections) ::shutdown(fd, SHUT_RDWR);
        }
        for (std::thread& t : m_threads) t.join();
    }

    std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/api/item"; }

private:
    void AcceptLoop()
    {
        while (!m_stopping) {
            const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) return;
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            std::lock_guard lock(m_mutex);
            m_connections.push_back(fd);
            m_threads.emplace_back([this, fd] { Serve(fd); });
        }
    }

    void Serve(int fd)
    {
        std::string pending;
        char buf[4096];
        for (;;) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            pending.append(buf, static_cast<size_t>(n));
            // Requests without bodies: each ends with an empty line.
            for (size_t end; (end = pending.find("\r\n\r\n")) != std::string::npos;) {
                pending.erase(0, end + 4);
                if (::send(fd, m_reply.data(), m_reply.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(m_reply.size()))
                    break;
            }
        }
        ::close(fd);
    }

    int m_listen = -1;
    uint16_t m_port = 0;
    std::string m_reply;
    std::atomic<bool> m_stopping{false};
    std::thread m_accept;
    std::mutex m_mutex;
    std::vector<int> m_connections;
    std::vector<std::thread> m_threads;
};

KeepAliveServer* g_server = nullptr;

size_t AppendBody(char* data, size_t size, size_t count, void* out)
{
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// The reference: what a program that talks to libcurl directly pays.
void BM_PlainCurlEasyLoop(benchmark::State& state)
{
    CURL* easy = curl_easy_init();
    const std::string url = g_server->Url();
    std::string body;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_TCP_NODELAY, 1L);
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &AppendBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    for (auto _ : state) {
        body.clear();
        const CURLcode rc = curl_easy_perform(easy);
        if (rc != CURLE_OK || body != kBody) {
            state.SkipWithError(curl_easy_strerror(rc));
            break;
        }
    }
    curl_easy_cleanup(easy);
}
BENCHMARK(BM_PlainCurlEasyLoop)->UseRealTime()->Unit(benchmark::kMicrosecond);

QCoro::Task<void> SendEach(benchmark::State& state, HttpClient& client, HttpRequest request, std::string& error)
{
    try {
        for (auto _ : state) {
            const HttpResponse reply = co_await client.Send(request);
            if (reply.status != 200 || reply.body.toStdString() != kBody) {
                error = "unexpected reply";
                break;
            }
        }
    } catch (const std::exception& e) {
        error = e.what();
    }
}

// The program's path: HttpClient::Send awaited in a coroutine on the Qt event
// loop, each request with the client's defaults (time-out, header checks).
void BM_HttpLayer(benchmark::State& state)
{
    HttpClient client;
    HttpRequest request;
    request.url = QUrl(QString::fromStdString(g_server->Url()));
    std::string error;
    bool done = false;
    QEventLoop loop;
    auto driver = [&]() -> QCoro::Task<void> {
        co_await SendEach(state, client, request, error);
        done = true;
        loop.quit();
    };
    auto task = driver();
    if (!done) loop.exec();
    if (!error.empty()) state.SkipWithError(error.c_str());
}
BENCHMARK(BM_HttpLayer)->UseRealTime()->Unit(benchmark::kMicrosecond);

double ThreadCpuUs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

double WallUs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

QCoro::Task<void> SendTurn(HttpClient& client, const HttpRequest& request, int count, std::string& error)
{
    try {
        for (int i = 0; i < count && error.empty(); ++i) {
            const HttpResponse reply = co_await client.Send(request);
            if (reply.status != 200 || reply.body.toStdString() != kBody) error = "unexpected reply";
        }
    } catch (const std::exception& e) {
        error = e.what();
    }
}

// Both in alternating turns of 200 requests, so that a change of the
// machine's load during the run weighs on both alike: the counters give each
// one's wall time per request and the ratios of wall and CPU time. The figure
// to trust on a busy machine.
void BM_Interleaved(benchmark::State& state)
{
    constexpr int kTurn = 200;
    CURL* easy = curl_easy_init();
    const std::string url = g_server->Url();
    std::string body;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_TCP_NODELAY, 1L);
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &AppendBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    HttpClient client;
    HttpRequest request;
    request.url = QUrl(QString::fromStdString(url));
    double plainWall = 0, plainCpu = 0, layerWall = 0, layerCpu = 0;
    long long turns = 0;
    std::string error;
    for (auto _ : state) {
        double w = WallUs(), c = ThreadCpuUs();
        for (int i = 0; i < kTurn && error.empty(); ++i) {
            body.clear();
            if (curl_easy_perform(easy) != CURLE_OK || body != kBody) error = "plain loop failed";
        }
        plainWall += WallUs() - w;
        plainCpu += ThreadCpuUs() - c;
        w = WallUs();
        c = ThreadCpuUs();
        bool done = false;
        QEventLoop loop;
        auto driver = [&]() -> QCoro::Task<void> {
            co_await SendTurn(client, request, kTurn, error);
            done = true;
            loop.quit();
        };
        auto task = driver();
        if (!done) loop.exec();
        layerWall += WallUs() - w;
        layerCpu += ThreadCpuUs() - c;
        ++turns;
        if (!error.empty()) break;
    }
    curl_easy_cleanup(easy);
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    const double n = static_cast<double>(turns) * kTurn;
    state.counters["plain_us"] = plainWall / n;
    state.counters["layer_us"] = layerWall / n;
    state.counters["wall_ratio"] = layerWall / plainWall;
    state.counters["cpu_ratio"] = layerCpu / plainCpu;
}
BENCHMARK(BM_Interleaved)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Prints as usual, and keeps each benchmark's time per iteration (the mean
// when repeated) for the ratio at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            const std::string name = r.run_name.function_name;
            const bool mean = r.run_type == Run::RT_Aggregate && r.aggregate_name == "mean";
            if (r.run_type == Run::RT_Iteration && m_fromMean.count(name) == 0) {
                auto& [real, cpu, n] = m_sums[name];
                real += r.GetAdjustedRealTime();
                cpu += r.GetAdjustedCPUTime();
                ++n;
            } else if (mean) {
                m_fromMean.insert(name);
                m_sums[name] = {r.GetAdjustedRealTime(), r.GetAdjustedCPUTime(), 1};
            }
        }
    }

    void PrintRatio(const std::string& subject, const std::string& reference) const
    {
        auto s = m_sums.find(subject);
        auto r = m_sums.find(reference);
        if (s == m_sums.end() || r == m_sums.end()) return;
        const double sReal = s->second.real / s->second.n, sCpu = s->second.cpu / s->second.n;
        const double rReal = r->second.real / r->second.n, rCpu = r->second.cpu / r->second.n;
        std::printf("%s / %s per request: %.2fx wall (%.1f us vs %.1f us), %.2fx CPU (%.1f us vs %.1f us)\n",
                    subject.c_str(), reference.c_str(), sReal / rReal, sReal, rReal, sCpu / rCpu, sCpu, rCpu);
    }

private:
    struct Sum {
        double real = 0;
        double cpu = 0;
        int n = 0;
    };
    std::map<std::string, Sum> m_sums;
    std::set<std::string> m_fromMean;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    benchmark::Initialize(&argc, argv);
    {
        KeepAliveServer server;
        g_server = &server;
        RatioReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        reporter.PrintRatio("BM_HttpLayer", "BM_PlainCurlEasyLoop");
        g_server = nullptr;
    }
    benchmark::Shutdown();
    return 0;
}
