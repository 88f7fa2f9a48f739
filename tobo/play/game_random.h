// The game's own random numbers: one seeded generator for everything that
// changes how a game plays (the ball's jitter and disrupt's spread now; what
// broken bricks drop later).
//
// Effects that only change how something looks (debris colours, the random
// modifiers of movies) keep using the engine's shared generator, so drawing
// more or fewer frames never shifts the game's sequence: the same seed and
// the same input give the same game.
//
// Lifetime: one generator for the run; game_random_seed starts a sequence
// (every new game, and tests).
#pragma once

#include <cstdint>

// Starts the sequence of seed.
void game_random_seed(uint32_t seed);
// The seed of the current sequence.
uint32_t game_random_current_seed();
// A seed for a new game taken from the clock and the system.
uint32_t game_random_fresh_seed();

// An integer in [0, n); 0 when n <= 0.
int game_rand_int(int n);
// A float in [0, x).
float game_rand_float(float x);
// A float in [-1, 1).
float game_rand_signed();
// a + game_rand_float(b - a).
float game_rand_range(float a, float b);
