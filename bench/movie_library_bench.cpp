// Benchmarks of the movie library: parsing, indexing and resolving a
// generated library of the game's size (about 2,000 definitions in 300
// scripts), the same for the game's own archive, and name lookups.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "movie.h"
#include "movie_library.h"
#include "movie_parse.h"
#include "wad.h"

namespace {

// Every script refers to definitions of the one before it, and script 0 wraps to script 299, so
// each of the 2,100 references has a target once all 300 scripts are in the library.
constexpr int SCRIPTS = 300;
constexpr int DEFS_PER_SCRIPT = 7;  // 2,100 definitions

// Names are unique across the library; def_name(3, 2) gives "Movie_3_2".
std::string def_name(int script, int def) { return "Movie_" + std::to_string(script) + "_" + std::to_string(def); }

// One script: a mix of the kinds the game's scripts use, each definition
// referring to definitions of the previous script.
std::string make_script(int s)
{
    std::string t;
    // Script 0 takes its references from the last script (prev = 299), so no reference is left
    // unresolved.
    int prev = s > 0 ? s - 1 : SCRIPTS - 1;
    for (int d = 0; d < DEFS_PER_SCRIPT; ++d) {
        std::string name = def_name(s, d);
        t += "/** Definition " + name + ". */\n";
        // d % 4 picks the kind: with 7 definitions, d = 0 and 4 are parallel, 1 and 5
        // mouse-action, 2 and 6 sequence, and 3 display-text.
        switch (d % 4) {
        case 0:
            // The reference uses the same d in the previous script, so a definition refers to one
            // of its own kind.
            t += "parallel " + name + " { -pos (" + std::to_string(d * 10) + ", 20) -dur 1.5s\n"
                 "  display " + name + "_img { -f gfx/img_" + std::to_string(s) + ".png -blend additive }\n"
                 "  sequence { delay { -dur 250ms } report { -cmd done_" + std::to_string(d) + " } }\n"
                 "  $" + def_name(prev, d) + "\n}\n";
            break;
        case 1:
            t += "mouse-action ." + name + " { -rect (120, 40) -topleft true\n"
                 "  display { -f gfx/btn.png } display { -f gfx/btn_hover.png }\n"
                 "  display { -f gfx/btn_down.png } sequence { sound { -f sfx/click.wav } report { -cmd go } }\n"
                 "  $." + def_name(prev, d) + "\n}\n";
            break;
        case 2:
            t += "sequence " + name + " { -loop forever -choosek 1 -shuffle true\n"
                 "  tween-linear { -from random-in-circle 40 -to (100, 0) -gravity (0, 200) -dur 800 fill-rect { -rect (4, 4) -color #tomato } }\n"
                 "  tween-alpha { -from 1 -to 0 -dur random-range 100 300 $" + def_name(prev, d) + " }\n"
                 "  tween-bezier { -control-points #v2 ((0,0) (10,5) (20,0)) -dur 1s delay { -dur 1 } }\n}\n";
            break;
        default:
            // Unlike the others, it refers to definition 0 of the previous script, which is a
            // parallel.
            t += "display-text %" + name + " { -monad true -text \"Score: 0\" -rect (200, 20) -align-left true"
                 " -cursor fill-rect { -rect (2, 12) } $" + def_name(prev, 0) + " }\n";
            break;
        }
    }
    // The two NUL bytes count in text.size(), so the parser is given them and
    // BM_ParseIndexResolve's byte total includes them.
    return t + std::string(2, '\0');
}

const std::vector<std::string>& scripts()
{
    // The scripts are generated on the first call and kept for the whole process, so later
    // benchmarks do not pay for generating them.
    static const std::vector<std::string> all = [] {
        std::vector<std::string> v;
        for (int s = 0; s < SCRIPTS; ++s)
            v.push_back(make_script(s));
        return v;
    }();
    return all;
}

// The names are indexed before resolving, and resolving looks them up through movie_lookup; a
// failed resolve aborts the run rather than timing a broken library.
void build_library()
{
    for (const std::string& text : scripts())
        movie_library_add(movie_parse_buffer(text.data(), text.size(), "bench.kmv"));
    movie_index_names();
    if (!movie_resolve_all(&movie_library, movie_lookup))
        std::abort();
}

void BM_ParseIndexResolve(benchmark::State& state)
{
    // The byte total is summed once, outside the timed loop.
    size_t bytes = 0;
    for (const std::string& text : scripts())
        bytes += text.size();
    for (auto _ : state) {
        build_library();
        // Setting the counter and resetting the library are untimed, so only the build is
        // measured, and each iteration starts from an empty library; the counter keeps the last
        // iteration's count.
        state.PauseTiming();
        state.counters["definitions"] = movie_library.count;
        movie_library_reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_ParseIndexResolve)->Unit(benchmark::kMillisecond);

void BM_ParseOnly(benchmark::State& state)
{
    for (auto _ : state) {
        for (const std::string& text : scripts()) {
            // The parsed list is never added to the library: its entries are freed first, then the
            // array itself.
            dyn_array* list = movie_parse_buffer(text.data(), text.size(), "bench.kmv");
            movie_list_free(list);
            dyn_array_free(list);
        }
    }
}
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMillisecond);

// The library load of start-up over the game's own scripts: every script of
// the archive parsed, the names indexed, the references linked (images and
// sounds are not loaded).  The archive is KVX_BENCH_WAD, or data.wad in the
// working directory (run from the build folder).
void BM_LoadGameArchive(benchmark::State& state)
{
    const char* path = std::getenv("KVX_BENCH_WAD");
    FILE* file = std::fopen(path ? path : "data.wad", "rb");
    Wad* wad = file ? wad_open(file) : nullptr;
    if (!wad) {
        state.SkipWithError("no archive: run from the build folder or set KVX_BENCH_WAD");
        // The file may have opened even though wad_open failed, so it is closed here.
        if (file)
            std::fclose(file);
        return;
    }
    for (auto _ : state) {
        movie_library_parse_wad(wad);
        movie_index_names();
        if (!movie_resolve_all(&movie_library, movie_lookup))
            std::abort();
        state.PauseTiming();
        state.counters["definitions"] = movie_library.count;
        movie_library_reset();
        state.ResumeTiming();
    }
    // The archive is closed before the file it reads from.
    wad_close(wad);
    std::fclose(file);
}
BENCHMARK(BM_LoadGameArchive)->Unit(benchmark::kMillisecond);

void BM_LookupIndexed(benchmark::State& state)
{
    build_library();
    std::vector<std::string> names;
    // Every seventh script's first definition: s = 0, 7, …, 294, which gives 43 names.
    for (int s = 0; s < SCRIPTS; s += 7)
        names.push_back(def_name(s, 0));
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(movie_lookup(names[i].c_str()));
        // The index wraps, so iterations cycle through all 43 names.
        i = (i + 1) % names.size();
    }
    movie_library_reset();
}
BENCHMARK(BM_LookupIndexed);

void BM_LookupFallbackSearch(benchmark::State& state)
{
    build_library();
    // No definition has this name, so each call times a lookup that finds nothing.
    for (auto _ : state)
        benchmark::DoNotOptimize(movie_lookup("NotDefinedAnywhere"));
    movie_library_reset();
}
BENCHMARK(BM_LookupFallbackSearch)->Unit(benchmark::kMicrosecond);

}  // namespace
