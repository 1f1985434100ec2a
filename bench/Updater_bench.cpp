// Throughput of the update's file hash and of unpacking a package as it
// streams in (no network: the body is handed over from memory in 16 KiB
// pieces, as the HTTP layer hands it over, by a coroutine on the event loop
// that waits for room the way the download does). Memory stays bounded by
// the hand-off.
//
// Each is measured beside the command-line tool it should keep up with, on
// the same bytes: `xxhsum -H3` on the same file, and `bsdtar -xf` writing
// the same files from the same package. Both sides pay for starting their
// work and not for clearing up after it (the staging folder is removed
// outside the timing). For figures worth quoting, use a Release build pinned
// to two cores and interleave the runs:
//   bench_Updater --benchmark_repetitions=8 --benchmark_enable_random_interleaving=true

#include "Core/AsyncSignal.h"
#include "Updater/PackageExtractor.h"
#include "Updater/Updater.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace HDS::Client;
namespace fs = std::filesystem;

namespace {

std::string Noise(size_t size)
{
    std::string s(size, '\0');
    uint64_t x = 88172645463325252ull;
    for (size_t i = 0; i < size; ++i) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        // Half-compressible, like program files.
        s[i] = static_cast<char>(i % 2 ? (x & 0xFF) : 'a' + (i / 64) % 8);
    }
    return s;
}

// Runs a tool to its end, its output dropped; false when it could not run
// or failed.
bool RunTool(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A file of noise, made once per size.
struct NoiseFile {
    QTemporaryDir dir;
    std::string path;
};
const NoiseFile& NoiseFileOf(size_t size)
{
    static std::map<size_t, std::unique_ptr<NoiseFile>> made;
    auto& f = made[size];
    if (!f) {
        f = std::make_unique<NoiseFile>();
        f->path = f->dir.path().toStdString() + "/f";
        std::ofstream(f->path, std::ios::binary) << Noise(size);
    }
    return *f;
}

void BM_HashFile(benchmark::State& state)
{
    const std::string& path = NoiseFileOf(static_cast<size_t>(state.range(0))).path;
    for (auto _ : state) {
        int64_t size = 0;
        benchmark::DoNotOptimize(Updater::GetXxHash3(path, size));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_HashFile)->Arg(64 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reference: xxhsum's XXH3-64 of the same file, the tool started each time.
void BM_HashFileXxhsum(benchmark::State& state)
{
    const std::string& path = NoiseFileOf(static_cast<size_t>(state.range(0))).path;
    for (auto _ : state) {
        if (!RunTool({"xxhsum", "-H3", path})) {
            state.SkipWithError("xxhsum could not be run");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_HashFileXxhsum)->Arg(64 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

// A package of one large program and a small library, made once per size.
struct Package {
    QTemporaryDir dir;
    std::string path;
    std::string bytes;
    Updater::Manifest manifest;
};
const Package& PackageOf(size_t size)
{
    static std::map<size_t, std::unique_ptr<Package>> made;
    auto& p = made[size];
    if (p) return *p;
    p = std::make_unique<Package>();
    const std::string app = p->dir.path().toStdString() + "/app";
    fs::create_directories(app + "/lib");
    std::ofstream(app + "/program", std::ios::binary) << Noise(size);
    std::ofstream(app + "/lib/small", std::ios::binary) << Noise(4096);
    p->manifest = Updater::WritePackageFiles(app, p->dir.path().toStdString() + "/out");
    p->path = p->dir.path().toStdString() + "/out/" + Updater::PackageName().toStdString() + ".zip";
    std::ifstream zipFile(p->path, std::ios::binary);
    std::stringstream bytes;
    bytes << zipFile.rdbuf();
    p->bytes = bytes.str();
    // HDS_BENCH_KEEP_PACKAGE=FILE keeps the package, to time another unpacker on it by hand.
    if (const char* keep = std::getenv("HDS_BENCH_KEEP_PACKAGE")) std::ofstream(keep, std::ios::binary) << p->bytes;
    return *p;
}

// Hands the body over as the download does: a piece at a time, waiting on
// the extractor's wake-up while its hand-off is full, then for its end.
QCoro::Task<void> Feed(PackageExtractor& extractor, Http::AsyncSignal& wake, const std::string& zip)
{
    for (size_t at = 0; at < zip.size(); at += 16384) {
        const QByteArray piece(zip.data() + at, static_cast<qsizetype>(std::min<size_t>(16384, zip.size() - at)));
        while (!extractor.Push(piece)) co_await wake;
    }
    extractor.Finish();
    while (!extractor.Ended()) co_await wake;
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Unpacks the package into a new folder the way the download does; the
// time taken, or a negative one when unpacking failed. The folder is made
// and removed outside the time.
double UnpackOurs(const Package& package, const std::string& folder)
{
    fs::create_directories(folder);
    const auto start = std::chrono::steady_clock::now();
    PackageExtractor::Options options;
    options.folder = folder;
    options.manifest = package.manifest;
    options.total = static_cast<int64_t>(package.bytes.size());
    Http::AsyncSignal wake;
    auto extractor = std::make_unique<PackageExtractor>(std::move(options), wake.GetNotifier());
    QEventLoop loop;
    bool done = false;
    auto driver = [&]() -> QCoro::Task<void> {
        co_await Feed(*extractor, wake, package.bytes);
        done = true;
        loop.quit();
    };
    auto task = driver();
    if (!done) loop.exec();
    const bool failed = static_cast<bool>(extractor->Error());
    extractor.reset();
    const double seconds = Seconds(start);
    fs::remove_all(folder);
    return failed ? -1 : seconds;
}

// The same with bsdtar, reading the package from a file in the page cache.
double UnpackBsdtar(const Package& package, const std::string& folder)
{
    fs::create_directories(folder);
    const auto start = std::chrono::steady_clock::now();
    const bool ok = RunTool({"bsdtar", "-xf", package.path, "-C", folder});
    const double seconds = Seconds(start);
    fs::remove_all(folder);
    return ok ? seconds : -1;
}

// Times one unpacker, each round into a new folder.
void TimeUnpacking(benchmark::State& state, double (*unpack)(const Package&, const std::string&), const char* failure)
{
    const Package& package = PackageOf(static_cast<size_t>(state.range(0)));
    QTemporaryDir dir;
    int round = 0;
    for (auto _ : state) {
        const double seconds = unpack(package, dir.path().toStdString() + "/stage" + std::to_string(round++));
        if (seconds < 0) {
            state.SkipWithError(failure);
            break;
        }
        state.SetIterationTime(seconds);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_UnpackStream(benchmark::State& state) { TimeUnpacking(state, &UnpackOurs, "unpacking failed"); }
BENCHMARK(BM_UnpackStream)->Arg(32 << 20)->Unit(benchmark::kMillisecond)->UseManualTime();

// The reference: bsdtar writing the same files from the same package, the
// tool started each time.
void BM_UnpackBsdtar(benchmark::State& state) { TimeUnpacking(state, &UnpackBsdtar, "bsdtar could not be run"); }
BENCHMARK(BM_UnpackBsdtar)->Arg(32 << 20)->Unit(benchmark::kMillisecond)->UseManualTime();

// Both in alternating turns, so that a change of the machine's load weighs
// on both alike: the counters give each one's time and the ratio of ours to
// bsdtar's (below 1.1 is within 10 %). The figure to trust on a busy machine.
void BM_UnpackInterleaved(benchmark::State& state)
{
    const Package& package = PackageOf(static_cast<size_t>(state.range(0)));
    QTemporaryDir dir;
    int round = 0;
    double ours = 0, reference = 0;
    for (auto _ : state) {
        const double a = UnpackOurs(package, dir.path().toStdString() + "/stage" + std::to_string(round++));
        const double b = UnpackBsdtar(package, dir.path().toStdString() + "/stage" + std::to_string(round++));
        if (a < 0 || b < 0) {
            state.SkipWithError(a < 0 ? "unpacking failed" : "bsdtar could not be run");
            return;
        }
        ours += a;
        reference += b;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = ours * 1e3 / n;
    state.counters["bsdtar_ms"] = reference * 1e3 / n;
    state.counters["ratio"] = ours / reference;
}
BENCHMARK(BM_UnpackInterleaved)->Arg(32 << 20)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// Hashing the same way against xxhsum.
void BM_HashInterleaved(benchmark::State& state)
{
    const std::string& path = NoiseFileOf(static_cast<size_t>(state.range(0))).path;
    double ours = 0, reference = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        int64_t size = 0;
        benchmark::DoNotOptimize(Updater::GetXxHash3(path, size));
        ours += Seconds(start);
        start = std::chrono::steady_clock::now();
        if (!RunTool({"xxhsum", "-H3", path})) {
            state.SkipWithError("xxhsum could not be run");
            return;
        }
        reference += Seconds(start);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = ours * 1e3 / n;
    state.counters["xxhsum_ms"] = reference * 1e3 / n;
    state.counters["ratio"] = ours / reference;
}
BENCHMARK(BM_HashInterleaved)->Arg(64 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // The hand-off's wake-ups arrive through the event loop.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
