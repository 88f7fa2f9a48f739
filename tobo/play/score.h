// Scoring: every point the player earns goes through add_score.
//
// The score lives in the game record (`game.score`); this module adds to it
// and remembers that the score changed since the online board last took it.
#pragma once

#include <cstdint>

// Set by add_score; the online board clears it when it has posted the score.
extern int score_changed;

// Adds n points to the game's score and marks it changed.
void add_score(uint32_t n);
