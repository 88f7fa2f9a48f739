#include "play/game_random.h"

#include <chrono>
#include <random>

namespace {

// The generator and the seed it started from.  The numbers are made from the
// generator's raw 32-bit output (not from the standard distributions, whose
// results may differ between library versions), so a seed means the same
// game everywhere.
struct GameRandom {
    std::mt19937 engine{1};
    uint32_t seed = 1;
};
GameRandom state;

// A double in [0, 1) from the top 24 bits: exact in a float too.
double unit()
{
    return double(state.engine() >> 8) * (1.0 / 16777216.0);
}

}  // namespace

void game_random_seed(uint32_t seed)
{
    state.seed = seed;
    state.engine.seed(seed);
}

uint32_t game_random_current_seed() { return state.seed; }

uint32_t game_random_fresh_seed()
{
    std::random_device device;
    auto ticks = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
    return device() ^ uint32_t(ticks) ^ uint32_t(ticks >> 32);
}

int game_rand_int(int n)
{
    if (n <= 0)
        return 0;
    return int(unit() * n);
}

float game_rand_float(float x) { return float(unit() * x); }

float game_rand_signed() { return game_rand_float(2.0f) - 1.0f; }

float game_rand_range(float a, float b) { return a + game_rand_float(b - a); }
