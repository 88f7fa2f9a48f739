// autoplay: the game played headless by the bot, to prove that levels can be
// finished, to measure how hard they are, and to find what goes wrong.
//
//   autoplay [options] LEVEL...      LEVEL = A-L (area A, level L: "3-5"),
//                                    A (the area's eight levels) or "campaign"
//   autoplay --replay FILE...        plays replays back and says whether each
//                                    came to what it recorded
// Options:
//   --data DIR        folder holding data.wad (default: the current one)
//   --seeds A..B      seeds to play each level with (default 1..3); --seed N
//   --skill NAME      perfect, good, average (default), poor
//   --lives N         spare lives at the start (default 2, a new game's)
//   --minutes M       game minutes a level may take before it counts as not
//                     finished (default 20)
//   --leave T,...     item kinds the bot leaves (lasers, extend, catch,
//                     disrupt, life, fireball, slow, shields, lightning,
//                     bouncer, gem, animal, treasure)
//   --csv FILE        one row per game (and the table on stdout)
//   --plots DIR       a chart per area: DIR/area_AA.png
//   --replays DIR     where failures' replays go (default autoplay-replays)
//   --record-all      a replay of every game, not only of failures
//   --for-minutes M   go round the levels again and again for M minutes of
//                     real time (the long run), new seeds each round
//   --memory-every S  log memory in use every S real seconds; with
//   --max-growth-kb K fail when memory in use grows more than K KiB over
//                     what it was once the first level had been played
//                     (with either, every movie's pictures and sounds are
//                     loaded before the first game: what the game keeps
//                     once shown is not growth)
// A game fails when it is not finished or the watch saw a fault (a stall, a
// ball at rest, a ball outside the field); its replay is written to the
// replays folder, and `autoplay --replay` on it shows the same game.
// Exit status: 0 all finished without faults; 1 some failed; 2 bad usage or
// missing data; 3 memory grew too much.
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "clock.h"
#include "movie.h"
#include "movie_library.h"
#include "pool.h"
#include "wad.h"
#include "play/bot.h"
#include "play/game_state.h"
#include "play/headless.h"
#include "play/level.h"
#include "play/replay.h"
#include "play/tobo-specials.h"

#include "area_plot.h"

extern "C" size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

namespace {

constexpr const char* USAGE =
    "usage: autoplay [--data DIR] [--seeds A..B | --seed N] [--skill NAME] [--lives N] [--minutes M]\n"
    "                [--leave KIND,...] [--csv FILE] [--plots DIR] [--replays DIR] [--record-all]\n"
    "                [--for-minutes M] [--memory-every S] [--max-growth-kb K]  LEVEL...\n"
    "       autoplay [--data DIR] --replay FILE...\n"
    "LEVEL: A-L (area A, level L, from 0: \"3-5\"), A (a whole area) or \"campaign\".\n";

struct Options {
    std::string data = ".";
    uint32_t seed_first = 1, seed_last = 3;
    BotSkill skill = BOT_SKILLS[2];
    unsigned lives = 2;
    uint32_t minutes = 20;
    std::vector<uint32_t> leave;
    std::string csv, plots, replays = "autoplay-replays";
    bool record_all = false;
    double for_minutes = 0;
    double memory_every_s = 0;
    long max_growth_kb = -1;
    std::vector<std::pair<unsigned, unsigned>> levels;
    std::vector<std::string> replay_files;
};

struct Game {
    unsigned area = 0, level = 0;
    uint32_t seed = 0;
    HeadlessOutcome outcome = HeadlessOutcome::playing;
    bool timed_out = false;
    double game_s = 0;
    uint32_t balls_lost = 0, specials = 0, gems = 0, score = 0;
    double longest_quiet_s = 0;
    uint32_t stalls = 0, rests = 0, outside = 0;
    uint32_t steps = 0;
    std::string replay;   // path, when written
    bool finished() const { return outcome == HeadlessOutcome::won; }
    bool failed() const { return !finished() || stalls + rests + outside > 0; }
};

struct ItemName {
    const char* name;
    uint32_t type;
};
constexpr ItemName ITEM_NAMES[] = {
    {"gem", ITEM_GEM},         {"animal", ITEM_ANIMAL},      {"treasure", ITEM_TREASURE},
    {"lasers", ITEM_LASERS},   {"extend", ITEM_EXTEND},      {"catch", ITEM_CATCH},
    {"disrupt", ITEM_DISRUPT}, {"life", ITEM_EXTRA_LIFE},    {"fireball", ITEM_FIREBALL},
    {"slow", ITEM_SLOW_BALL},  {"shields", ITEM_SHIELDS},    {"lightning", ITEM_LIGHTNING},
    {"bouncer", ITEM_BOUNCER},
};

[[noreturn]] void usage(const std::string& why)
{
    std::fprintf(stderr, "autoplay: %s\n%s", why.c_str(), USAGE);
    std::exit(2);
}

bool parse_uint(const std::string& s, uint32_t* v)
{
    if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos)
        return false;
    *v = uint32_t(std::stoul(s));
    return true;
}

void parse_level(const std::string& a, Options* o)
{
    if (a == "campaign") {
        for (unsigned area = 0; area < LEVEL_AREAS; ++area)
            for (unsigned level = 0; level < LEVEL_LEVELS; ++level)
                o->levels.emplace_back(area, level);
        return;
    }
    uint32_t area, level;
    size_t dash = a.find('-');
    if (dash == std::string::npos) {
        if (!parse_uint(a, &area) || area >= LEVEL_AREAS)
            usage("no area " + a);
        for (unsigned l = 0; l < LEVEL_LEVELS; ++l)
            o->levels.emplace_back(area, l);
        return;
    }
    if (!parse_uint(a.substr(0, dash), &area) || !parse_uint(a.substr(dash + 1), &level) || area >= LEVEL_AREAS ||
        level >= LEVEL_LEVELS)
        usage("no level " + a + " (areas 0..14, levels 0..7)");
    o->levels.emplace_back(area, level);
}

Options parse(int argc, char** argv)
{
    Options o;
    auto value = [&](int& i) -> std::string {
        if (i + 1 >= argc)
            usage(std::string(argv[i]) + " needs a value");
        return argv[++i];
    };
    bool replaying = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        uint32_t n;
        if (a == "-h" || a == "--help") {
            std::fputs(USAGE, stdout);
            std::exit(0);
        } else if (a == "--data") {
            o.data = value(i);
        } else if (a == "--seed") {
            if (!parse_uint(value(i), &n))
                usage("--seed takes a number");
            o.seed_first = o.seed_last = n;
        } else if (a == "--seeds") {
            std::string v = value(i);
            size_t dots = v.find("..");
            uint32_t lo, hi;
            if (dots == std::string::npos || !parse_uint(v.substr(0, dots), &lo) ||
                !parse_uint(v.substr(dots + 2), &hi) || hi < lo)
                usage("--seeds takes A..B");
            o.seed_first = lo;
            o.seed_last = hi;
        } else if (a == "--skill") {
            std::string v = value(i);
            if (!bot_skill_named(v, &o.skill))
                usage("no skill " + v + " (perfect, good, average, poor)");
        } else if (a == "--lives") {
            if (!parse_uint(value(i), &n) || n > GAME_LIVES_MAX)
                usage("--lives takes 0.." + std::to_string(GAME_LIVES_MAX));
            o.lives = n;
        } else if (a == "--minutes") {
            if (!parse_uint(value(i), &n) || n == 0)
                usage("--minutes takes a number above 0");
            o.minutes = n;
        } else if (a == "--leave") {
            std::string v = value(i) + ",";
            for (size_t at = 0, comma; (comma = v.find(',', at)) != std::string::npos; at = comma + 1) {
                std::string kind = v.substr(at, comma - at);
                auto it = std::find_if(std::begin(ITEM_NAMES), std::end(ITEM_NAMES),
                                       [&](const ItemName& k) { return kind == k.name; });
                if (it == std::end(ITEM_NAMES))
                    usage("no item kind " + kind);
                o.leave.push_back(it->type);
            }
        } else if (a == "--csv") {
            o.csv = value(i);
        } else if (a == "--plots") {
            o.plots = value(i);
        } else if (a == "--replays") {
            o.replays = value(i);
        } else if (a == "--record-all") {
            o.record_all = true;
        } else if (a == "--for-minutes") {
            o.for_minutes = std::atof(value(i).c_str());
        } else if (a == "--memory-every") {
            o.memory_every_s = std::atof(value(i).c_str());
        } else if (a == "--max-growth-kb") {
            o.max_growth_kb = std::atol(value(i).c_str());
        } else if (a == "--replay") {
            replaying = true;
        } else if (!a.empty() && a[0] == '-') {
            usage("unknown option " + a);
        } else if (replaying) {
            o.replay_files.push_back(a);
        } else {
            parse_level(a, &o);
        }
    }
    if (replaying ? o.replay_files.empty() : o.levels.empty())
        usage(replaying ? "name the replay files" : "name the levels to play");
    return o;
}

// Loads the resources of every movie of the library (a failure is the
// game's own to report when it happens in play).
void load_every_movie()
{
    for (uint32_t i = 0; i < movie_library.count; ++i)
        if (auto* m = static_cast<Movie*>(dyn_array_at(&movie_library, i)))
            movie_load_resources(m, the_wad);
}

// Bytes the program has taken from the allocator and not given back, less
// the block pool's free blocks: the pool keeps every small block it ever
// took for reuse, so its high-water mark (the busiest scene so far: a level
// with many breathing bricks and effects takes a megabyte more) is not
// memory in use.
size_t memory_in_use()
{
    size_t taken;
    if (__sanitizer_get_current_allocated_bytes) {
        taken = __sanitizer_get_current_allocated_bytes();
    } else {
        struct mallinfo2 mi = mallinfo2();
        taken = mi.uordblks + mi.hblkhd;
    }
    PoolCounters pc = pool_counters();
    size_t waiting = pc.free_bytes + pc.free_blocks * POOL_HEADER;
    return taken > waiting ? taken - waiting : 0;
}

std::string mib(size_t bytes)
{
    char s[32];
    std::snprintf(s, sizeof s, "%.2f MiB", double(bytes) / (1024.0 * 1024.0));
    return s;
}

std::string level_text(unsigned area, unsigned level) { return std::to_string(area) + "-" + std::to_string(level); }

// Plays one game; writes its replay when it fails (or always).
Game play(const Options& o, unsigned area, unsigned level, uint32_t seed)
{
    bot_reset(seed, o.skill);
    for (uint32_t t : o.leave)
        bot_leave(t);
    Replay replay = replay_start(area, level, seed, o.lives);
    headless_level_begin(area, level, seed, o.lives);
    const uint32_t limit = o.minutes * 60u * 1000u / HEADLESS_STEP_MS;
    uint32_t start_ms = game_clock.now;
    HeadlessOutcome outcome = HeadlessOutcome::playing;
    while (outcome == HeadlessOutcome::playing && replay.steps.size() < limit) {
        HeadlessInput in = bot_decide(game_clock.now);
        replay.steps.push_back(in);
        outcome = headless_step(in);
    }
    replay_finish(&replay);
    Game g;
    g.area = area;
    g.level = level;
    g.seed = seed;
    g.outcome = outcome;
    g.timed_out = outcome == HeadlessOutcome::playing;
    g.game_s = (game_clock.now - start_ms) / 1000.0;
    const HeadlessWatch& w = headless_watch();
    g.balls_lost = w.balls_lost;
    g.specials = game.specials_caught;
    for (uint16_t c : game.gems_caught)
        g.gems += c;
    g.score = game.score;
    g.longest_quiet_s = w.longest_quiet_ms / 1000.0;
    for (const HeadlessFaultRecord& f : w.faults) {
        g.stalls += f.fault == HeadlessFault::stall;
        g.rests += f.fault == HeadlessFault::at_rest;
        g.outside += f.fault == HeadlessFault::outside;
    }
    g.steps = w.steps;
    if (g.failed() || o.record_all) {
        mkdir(o.replays.c_str(), 0755);
        char name[96];
        std::snprintf(name, sizeof name, "/%02u_%u_seed%u.tvr", area, level, seed);
        std::string path = o.replays + name, error;
        if (replay_write(path, replay, &error))
            g.replay = path;
        else
            std::fprintf(stderr, "autoplay: %s\n", error.c_str());
        for (const HeadlessFaultRecord& f : w.faults)
            std::fprintf(stderr, "autoplay: level %s seed %u: %s at step %u (%.0f, %.0f)\n",
                         level_text(area, level).c_str(), seed, headless_fault_name(f.fault), f.step, f.where.x,
                         f.where.y);
    }
    return g;
}

const char* outcome_text(const Game& g)
{
    if (g.finished())
        return "finished";
    return g.timed_out ? "timeout" : "lost";
}

void print_row(FILE* f, const Game& g, bool csv)
{
    if (csv) {
        std::fprintf(f, "%u,%u,%u,%s,%.2f,%u,%u,%u,%u,%.2f,%u,%u,%u,%u,%s\n", g.area, g.level, g.seed,
                     outcome_text(g), g.game_s, g.balls_lost, g.specials, g.gems, g.score, g.longest_quiet_s,
                     g.stalls, g.rests, g.outside, g.steps, g.replay.c_str());
    } else {
        std::fprintf(f, "%-6s %5u  %-8s %8.1f %5u %5u %5u %7u %8.1f %6u %5u %7u  %s\n",
                     level_text(g.area, g.level).c_str(), g.seed, outcome_text(g), g.game_s, g.balls_lost,
                     g.specials, g.gems, g.score, g.longest_quiet_s, g.stalls, g.rests, g.outside, g.replay.c_str());
    }
}

constexpr const char* CSV_HEAD =
    "area,level,seed,outcome,game_s,balls_lost,powerups,gems,score,longest_quiet_s,stalls,at_rest,outside,steps,"
    "replay\n";
constexpr const char* TABLE_HEAD =
    "level   seed  outcome    game s  lost  pups  gems   score  quiet s  stall  rest outside  replay\n";

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void summary_and_plots(const Options& o, const std::vector<Game>& games)
{
    std::map<std::pair<unsigned, unsigned>, std::vector<const Game*>> by_level;
    for (const Game& g : games)
        by_level[{g.area, g.level}].push_back(&g);
    std::printf("\nper level (%s bot, %u spare lives, limit %u game minutes):\n", o.skill.name, o.lives, o.minutes);
    std::printf("level   games finished  median s  max s  lost/game  pups/game  longest quiet s  faults  name\n");
    std::map<unsigned, std::vector<PlotLevel>> plots;
    for (auto& [key, list] : by_level) {
        std::vector<double> times;
        double lost = 0, pups = 0, quiet = 0, max_s = 0;
        int finished = 0, faults = 0;
        PlotLevel pl;
        pl.level = int(key.second);
        pl.exists = true;
        for (const Game* g : list) {
            if (g->finished()) {
                ++finished;
                times.push_back(g->game_s);
                max_s = std::max(max_s, g->game_s);
            }
            lost += g->balls_lost;
            pups += g->specials;
            quiet = std::max(quiet, g->longest_quiet_s);
            faults += int(g->stalls + g->rests + g->outside);
            pl.balls_lost.push_back(int(g->balls_lost));
        }
        pl.games = int(list.size());
        pl.finished = finished;
        pl.median_finish_s = median(times);
        pl.faults = faults;
        plots[key.first].push_back(pl);
        std::printf("%-6s %6zu %8d %9.1f %6.1f %10.2f %10.2f %16.1f %7d  %s\n",
                    level_text(key.first, key.second).c_str(), list.size(), finished, median(times), max_s,
                    lost / double(list.size()), pups / double(list.size()), quiet, faults,
                    level_name(int(key.first), int(key.second)));
    }
    if (o.plots.empty())
        return;
    mkdir(o.plots.c_str(), 0755);
    for (auto& [area, levels] : plots) {
        std::vector<PlotLevel> all(LEVEL_LEVELS);
        for (unsigned l = 0; l < LEVEL_LEVELS; ++l)
            all[l].level = int(l);
        for (const PlotLevel& p : levels)
            all[size_t(p.level)] = p;
        char path[512], title[256];
        std::snprintf(path, sizeof path, "%s/area_%02u.png", o.plots.c_str(), area);
        std::snprintf(title, sizeof title, "Area %u %s - %s bot, seeds %u..%u, %u spare lives", area,
                      area_name(int(area)), o.skill.name, o.seed_first, o.seed_last, o.lives);
        std::string error;
        if (area_plot_write(path, title, all, &error))
            std::printf("plot: %s\n", path);
        else
            std::fprintf(stderr, "autoplay: %s\n", error.c_str());
    }
}

int run_replays(const Options& o)
{
    int bad = 0;
    for (const std::string& path : o.replay_files) {
        Replay r;
        std::string error;
        ReplayResult result;
        if (!replay_read(path, &r, &error) || !replay_play(r, &result, &error)) {
            std::printf("%s: %s\n", path.c_str(), error.c_str());
            ++bad;
            continue;
        }
        const HeadlessWatch& w = headless_watch();
        std::printf("%s: level %s seed %u, %zu steps: %s, score %u, %zu faults; %s\n", path.c_str(),
                    level_text(r.area, r.level).c_str(), r.seed, r.steps.size(),
                    result.outcome == HeadlessOutcome::won    ? "won"
                    : result.outcome == HeadlessOutcome::lost ? "lost"
                                                              : "not finished",
                    result.score, w.faults.size(),
                    result.same ? "the same game as recorded" : ("NOT as recorded: " + result.difference).c_str());
        for (const HeadlessFaultRecord& f : w.faults)
            std::printf("  %s at step %u (%.0f, %.0f)\n", headless_fault_name(f.fault), f.step, f.where.x, f.where.y);
        bad += !result.same;
    }
    return bad ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv)
{
    Options o = parse(argc, argv);
    // The game runs in the archive's folder: paths given here are made whole first.
    auto whole = [](std::string& path) {
        if (!path.empty())
            path = std::filesystem::absolute(path).string();
    };
    whole(o.csv);
    whole(o.plots);
    whole(o.replays);
    for (std::string& f : o.replay_files)
        whole(f);
    std::string error;
    if (!headless_open(o.data, &error)) {
        std::fprintf(stderr, "autoplay: %s\n", error.c_str());
        return 2;
    }
    if (!o.replay_files.empty()) {
        int status = run_replays(o);
        headless_close();
        return status;
    }
    // Only the levels the archive has.
    std::vector<std::pair<unsigned, unsigned>> levels;
    for (auto [a, l] : o.levels) {
        if (level_table[a][l].flags & LEVEL_LOADED)
            levels.emplace_back(a, l);
        else if (o.levels.size() == 1)
            std::fprintf(stderr, "autoplay: the archive has no level %s\n", level_text(a, l).c_str());
    }
    if (levels.empty()) {
        std::fprintf(stderr, "autoplay: none of those levels exists\n");
        headless_close();
        return 2;
    }
    FILE* csv = nullptr;
    if (!o.csv.empty()) {
        csv = std::fopen(o.csv.c_str(), "w");
        if (!csv) {
            std::fprintf(stderr, "autoplay: cannot write %s\n", o.csv.c_str());
            headless_close();
            return 2;
        }
        std::fputs(CSV_HEAD, csv);
    }

    using clock = std::chrono::steady_clock;
    const auto t0 = clock::now();
    auto elapsed_s = [&] { return std::chrono::duration<double>(clock::now() - t0).count(); };
    // The long run's memory: what the game keeps for good once it has played
    // (the tables that grow to a level's size) is in after the first level
    // has been played with every seed: that is the baseline, and from then
    // on memory in use must not grow.
    const bool watch_memory = o.memory_every_s > 0 || o.max_growth_kb >= 0;
    // The pictures and sounds the game keeps once it has shown or played
    // them are all in before the first game, so that one first met late (a
    // rare gem's sparkle, a power-up's burst) is not taken for growth.
    if (watch_memory)
        load_every_movie();
    bool have_baseline = false;
    size_t baseline = 0, peak = 0;
    double next_sample = o.memory_every_s;
    bool grew = false;
    auto sample = [&](const char* when, size_t games_played) {
        size_t now = memory_in_use();
        peak = std::max(peak, now);
        if (!have_baseline) {
            std::printf("memory %.1f min: %s in use %s\n", elapsed_s() / 60, mib(now).c_str(), when);
            return;
        }
        long growth_kb = (long(now) - long(baseline)) / 1024;
        std::printf("memory %.1f min: %s in use, %+ld KiB since the baseline, %zu games\n", elapsed_s() / 60,
                    mib(now).c_str(), growth_kb, games_played);
        if (o.max_growth_kb >= 0 && growth_kb > o.max_growth_kb)
            grew = true;
    };
    auto time_up = [&] { return grew || (o.for_minutes > 0 && elapsed_s() >= o.for_minutes * 60); };

    std::printf("%s", TABLE_HEAD);
    std::vector<Game> games;
    uint64_t steps = 0;
    uint32_t round = 0;
    int failed = 0;
    do {
        uint32_t offset = round * (o.seed_last - o.seed_first + 1);
        for (auto [a, l] : levels) {
            for (uint32_t seed = o.seed_first; seed <= o.seed_last && !time_up(); ++seed) {
                Game g = play(o, a, l, seed + offset);
                steps += g.steps;
                failed += g.failed();
                print_row(stdout, g, false);
                std::fflush(stdout);
                if (csv)
                    print_row(csv, g, true);
                games.push_back(g);
                if (o.memory_every_s > 0 && elapsed_s() >= next_sample) {
                    sample("(before the baseline)", games.size());
                    next_sample += o.memory_every_s;
                }
            }
            if (time_up())
                break;
            if (watch_memory && !have_baseline) {
                baseline = memory_in_use();
                peak = std::max(peak, baseline);
                have_baseline = true;
                std::printf("memory %.1f min: %s in use once the first level had been played (the baseline)\n",
                            elapsed_s() / 60, mib(baseline).c_str());
            }
        }
        ++round;
    } while (!time_up() && o.for_minutes > 0);
    if (csv)
        std::fclose(csv);

    double real_s = elapsed_s();
    summary_and_plots(o, games);
    std::printf("\n%zu games, %d failed; %llu steps (%.1f game minutes) in %.1f s: %.0f steps a second\n",
                games.size(), failed, static_cast<unsigned long long>(steps), double(steps) / 6000.0, real_s,
                double(steps) / real_s);
    if (watch_memory && have_baseline) {
        sample("", games.size());
        size_t end = memory_in_use();
        std::printf("memory: baseline %s, peak %s, at the end %s (%+ld KiB)\n", mib(baseline).c_str(),
                    mib(peak).c_str(), mib(end).c_str(), (long(end) - long(baseline)) / 1024);
    } else if (watch_memory) {
        std::printf("memory: no baseline (the time was up before the first level had been played); peak %s\n",
                    mib(peak).c_str());
    }
    if (watch_memory) {
        rusage ru{};
        getrusage(RUSAGE_SELF, &ru);
        std::printf("peak resident memory: %.1f MiB\n", double(ru.ru_maxrss) / 1024.0);
    }
    headless_close();
    if (grew) {
        std::printf("FAILED: memory in use grew more than %ld KiB\n", o.max_growth_kb);
        return 3;
    }
    return failed ? 1 : 0;
}
