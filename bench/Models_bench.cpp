// Reading the largest replies the client gets: a session with everything set
// and the whole game catalogue.

#include "Client/ClientJsonContext.h"
#include "Models/GameEntry.h"
#include "Models/Session.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <string>

using namespace HDS::Client;

namespace {

// Builds a compact JSON array by plain concatenation, with ids from 0 to count - 1; a count of 0
// gives "[]". The names hold Vietnamese letters, so the reader also has to get through multi-byte
// UTF-8.
std::string GameList(int count)
{
    std::string s = "[";
    for (int i = 0; i < count; ++i) {
        if (i)
            s += ',';
        // The flag is a quoted digit, "0" for ids divisible by 3 (0, 3, 6) and "1" for the others,
        // so both values occur throughout the list.
        s += R"({"id":)" + std::to_string(i) + R"(,"name":"Trò chơi số )" + std::to_string(i) +
             R"( - Phiên bản đầy đủ","platform":"Steam","viethoa":")" + (i % 3 ? "1" : "0") + R"(","cover":"https://cdn.example/)" +
             std::to_string(i) + R"(.jpg"})";
    }
    return s + "]";
}

// The bulk comes from three parts: a 4000-character description, 200 costs (10000 to 10199) and
// 500 history entries. Numbers appear both bare and quoted, as in "cost":10000 beside
// "timeout":"3600000", and some fields are null.
std::string LargeSession()
{
    std::string costs;
    for (int i = 0; i < 200; ++i)
        costs += (i ? "," : "") + std::to_string(10000 + i);
    return R"({"id":42,"name":"Máy của tôi","type":{"id":3,"name":"Pro","description":")" + std::string(4000, 'd') +
           R"(","costs":[)" + costs +
           R"(],"color":"#ff8800","display":"4k","sub":"gold","timeout":"3600000","premium":2,"cpu":"Intel Core i9-13900K","gpu":"NVIDIA RTX 4090","ram":"64GB","os":"Windows 11","cost":10000,"resmax":7},)"
           R"("closed":false,"closedAt":"2024-05-01T08:00:00.123+07:00","closedReason":null,"insufBalance":false,"stayAwake":true,)"
           R"("connectable":true,"connection":{"peer":"@abcdefghijklmnop","session":"@qrstuvwxyzabcdef","publicIP":"203.0.113.5","tunnelPort":3478,"gateway":"10.0.0.1"},)"
           R"("usage":{"totalCost":15000.5,"useSeconds":"5400","remaining":7200},"status":"online","connected":true,)"
           R"("elapsed":5400000,"expiresIn":7200000,"updatedAt":1714550400123,"cancelAfter":null,"history":[)" +
           [] {
               // Built by a lambda called on the spot, so the history can sit inside the one
               // concatenated expression.
               std::string h;
               for (int i = 0; i < 500; ++i)
                   h += std::string(i ? "," : "") + R"({"at":"2024-05-01T08:00:00Z","event":"poll","n":)" + std::to_string(i) + "}";
               return h;
           }() + "]}";
}

void BM_ReadGameList(benchmark::State& state)
{
    // Made before the loop, so building the text is not timed.
    const std::string text = GameList(int(state.range(0)));
    for (auto _ : state) {
        // The list dies at the end of each pass, so freeing its entries counts in the time as well
        // as reading them.
        auto list = ClientJsonContext::Default().Read<std::optional<Models::GameEntryList>>(text);
        benchmark::DoNotOptimize(list);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    // Counting entries as items makes the rates of the 1000 and 10000 runs comparable.
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_ReadGameList)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_ReadSession(benchmark::State& state)
{
    const std::string text = LargeSession();
    for (auto _ : state) {
        // The last reference goes with each pass unless the reader keeps one, so no session is
        // reused here.
        auto s = ClientJsonContext::Default().Read<std::shared_ptr<Models::Session>>(text);
        benchmark::DoNotOptimize(s);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ReadSession)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Takes the benchmark flags out of argv, and must come before the run for a filter or
    // repetition count to apply.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
