// Reading the high-score file: a table far larger than any real one must
// still load in well under a second (it once grew 16 entries at a time,
// copying the whole table each time: 100,000 entries took a minute).
//   build-bench/bench/highscores_bench
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "files/highscores.h"

namespace {

// A file of n entries in the temporary folder; its path.
std::string write_table(uint32_t n)
{
    std::string path = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/tamsi-highscores-" +
                       std::to_string(n) + ".cnf";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return path;
    auto put32 = [f](uint32_t v) {
        unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                              static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
        std::fwrite(b, 1, 4, f);
    };
    put32(n);
    for (uint32_t i = 0; i < n; ++i) {
        put32(n - i);
        put32(0);
        char name[32] = {};
        std::snprintf(name, sizeof name, "Player %u", i);
        std::fwrite(name, 1, sizeof name, f);
    }
    std::fclose(f);
    return path;
}

void BM_HighScoresRead(benchmark::State& state)
{
    const auto n = static_cast<uint32_t>(state.range(0));
    const std::string path = write_table(n);
    for (auto _ : state) {
        high_scores_read(path.c_str());
        benchmark::DoNotOptimize(high_scores.count);
    }
    state.counters["entries"] = high_scores.count;
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(high_scores.count));
    high_scores_reset();
    std::remove(path.c_str());
}
// 12 entries: a real table; 100,000: the reading limit; 1,000,000: a file
// past the limit (read up to it).
BENCHMARK(BM_HighScoresRead)->Arg(12)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
