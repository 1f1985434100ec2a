// Throughput of the update's file hash and of unpacking a package as it
// streams in (no network: the body is pushed from memory in 16 KiB pieces,
// as the HTTP layer hands it over). Memory stays bounded by the hand-off.

#include "Updater/PackageExtractor.h"
#include "Updater/Updater.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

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

void BM_HashFile(benchmark::State& state)
{
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/f";
    std::ofstream(path, std::ios::binary) << Noise(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        int64_t size = 0;
        benchmark::DoNotOptimize(Updater::GetXxHash3(path, size));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_HashFile)->Arg(64 << 20)->Unit(benchmark::kMillisecond);

void BM_UnpackStream(benchmark::State& state)
{
    QTemporaryDir dir;
    const std::string app = dir.path().toStdString() + "/app";
    fs::create_directories(app + "/lib");
    std::ofstream(app + "/program", std::ios::binary) << Noise(static_cast<size_t>(state.range(0)));
    std::ofstream(app + "/lib/small", std::ios::binary) << Noise(4096);
    const Updater::Manifest manifest = Updater::WritePackageFiles(app, dir.path().toStdString() + "/out");
    std::ifstream zipFile(dir.path().toStdString() + "/out/" + Updater::PackageName().toStdString() + ".zip", std::ios::binary);
    std::stringstream bytes;
    bytes << zipFile.rdbuf();
    const std::string zip = bytes.str();
    // HDS_BENCH_KEEP_PACKAGE=FILE keeps the package, to time another unpacker on it.
    if (const char* keep = std::getenv("HDS_BENCH_KEEP_PACKAGE")) std::ofstream(keep, std::ios::binary) << zip;

    int round = 0;
    for (auto _ : state) {
        const std::string folder = dir.path().toStdString() + "/stage" + std::to_string(round++);
        fs::create_directories(folder);
        PackageExtractor::Options options;
        options.folder = folder;
        options.manifest = manifest;
        options.total = static_cast<int64_t>(zip.size());
        PackageExtractor extractor(options, {});
        for (size_t at = 0; at < zip.size(); at += 16384) {
            const QByteArray piece(zip.data() + at, static_cast<qsizetype>(std::min<size_t>(16384, zip.size() - at)));
            while (!extractor.Push(piece)) std::this_thread::yield();
        }
        extractor.Finish();
        while (!extractor.Ended()) std::this_thread::yield();
        if (extractor.Error()) state.SkipWithError("unpacking failed");
        fs::remove_all(folder);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_UnpackStream)->Arg(32 << 20)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
