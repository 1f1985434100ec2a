// The game search filter runs on the UI thread at every keystroke: it must
// stay far below a frame (8 ms) over a large catalogue.

#include "ViewModels/GameSearch.h"

#include <benchmark/benchmark.h>

using namespace HDS::Client;

namespace {

Models::GameEntryList Catalogue(int count)
{
    Models::GameEntryList list;
    for (int i = 0; i < count; ++i)
        list.push_back(std::make_shared<Models::GameEntry>(
            i, QStringLiteral("Trò chơi số %1 - Phiên bản %2").arg(i).arg(i % 7), QStringLiteral("Steam"), QStringLiteral("1")));
    // A few short names, which go through the edit distance.
    for (int i = 0; i < 200; ++i) list[size_t(i * 37 % count)] = std::make_shared<Models::GameEntry>(i, QStringLiteral("G%1").arg(i), QString(), QString());
    return list;
}

void BM_FilterTwoWords(benchmark::State& state)
{
    const auto games = Catalogue(int(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(ViewModels::GameSearch::Filter(games, QStringLiteral("  Phiên   bản 3 ")));
}
BENCHMARK(BM_FilterTwoWords)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_FilterNoMatch(benchmark::State& state)
{
    const auto games = Catalogue(int(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(ViewModels::GameSearch::Filter(games, QStringLiteral("dta")));
}
BENCHMARK(BM_FilterNoMatch)->Arg(10000)->Unit(benchmark::kMillisecond);

// What a keystroke costs in the popup: the list was folded when it arrived.
void BM_KeystrokeTwoWords(benchmark::State& state)
{
    const ViewModels::GameSearch::Catalogue catalogue(Catalogue(int(state.range(0))));
    for (auto _ : state) benchmark::DoNotOptimize(ViewModels::GameSearch::Filter(catalogue, QStringLiteral("  Phiên   bản 3 ")));
}
BENCHMARK(BM_KeystrokeTwoWords)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_KeystrokeNoMatch(benchmark::State& state)
{
    const ViewModels::GameSearch::Catalogue catalogue(Catalogue(int(state.range(0))));
    for (auto _ : state) benchmark::DoNotOptimize(ViewModels::GameSearch::Filter(catalogue, QStringLiteral("dta")));
}
BENCHMARK(BM_KeystrokeNoMatch)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
