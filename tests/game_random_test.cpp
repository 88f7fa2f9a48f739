/*
 * Checks the game's seeded random numbers: one seed replays the same sequence even when the
 * standard library's rand is drawn in between, and each draw stays within its range.
 */
#include "play/game_random.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

// Seeds, then records 150 values, 50 of each kind interleaved, so two runs can be compared whole.
std::vector<float> draw(uint32_t seed)
{
    game_random_seed(seed);
    std::vector<float> out;
    for (int i = 0; i < 50; ++i) {
        out.push_back(float(game_rand_int(20)));
        out.push_back(game_rand_signed());
        out.push_back(game_rand_range(1200, 2400));
    }
    return out;
}

TEST(GameRandomTest, TheSameSeedGivesTheSameGameWhateverElseUsesRandomNumbers)
{
    std::vector<float> a = draw(42);
    // Draws here must not shift the game's sequence.
    std::srand(1);
    for (int i = 0; i < 100; ++i)
        (void)std::rand();  // the engine's generator, used by movies
    EXPECT_EQ(draw(42), a);
    EXPECT_NE(draw(43), a);
    EXPECT_EQ(game_random_current_seed(), 43u);
}

TEST(GameRandomTest, Ranges)
{
    game_random_seed(7);
    int seen[4] = {};
    for (int i = 0; i < 4000; ++i) {
        int k = game_rand_int(4);
        ASSERT_GE(k, 0);
        ASSERT_LT(k, 4);
        ++seen[k];
        float s = game_rand_signed();
        ASSERT_GE(s, -1.0f);
        ASSERT_LT(s, 1.0f);
        float r = game_rand_range(1200, 2400);
        ASSERT_GE(r, 1200.0f);
        ASSERT_LT(r, 2400.0f);
    }
    // 4000 draws over four values average 1000 each; over 800 allows for chance.
    for (int n : seen)
        EXPECT_GT(n, 800);
    EXPECT_EQ(game_rand_int(0), 0);
}

}  // namespace
