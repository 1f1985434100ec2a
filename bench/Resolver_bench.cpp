// The cost of a resolution answered from the resolver's cache: the path every
// connection of the program takes once a host has been looked up.

#include "Core/AppConfig.h"
#include "Net/DnsResolver.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <chrono>

using namespace HDS::Client;

namespace {

void Prime()
{
    AppConfig::SetDataForTesting({{"doh_resolvers", ""}});
    DnsResolver::ResetForTesting();
    DnsResolver::SetCacheEntryForTesting(
        "api.example.test",
        {{IpAddress("192.0.2.10"), IpAddress("192.0.2.11")}, std::chrono::system_clock::now() + std::chrono::hours(1)});
}

void BM_CacheHitLookup(benchmark::State& state)
{
    Prime();
    for (auto _ : state) {
        auto hit = DnsResolver::TryResolveNow("API.example.test");
        benchmark::DoNotOptimize(hit);
    }
}
BENCHMARK(BM_CacheHitLookup);

// The awaitable form completes without suspending on a hit; this measures it
// with its coroutine frame.
void BM_CacheHitCoroutine(benchmark::State& state)
{
    Prime();
    for (auto _ : state) {
        auto task = DnsResolver::ResolveIPv4Async("API.example.test");
        benchmark::DoNotOptimize(task);
    }
}
BENCHMARK(BM_CacheHitCoroutine);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
