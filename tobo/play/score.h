// Scoring: every point the player earns goes through add_score, and the
// score box of the panel counts up to the score.
//
// The score lives in the game record (`game.score`); this module adds to it,
// remembers that it changed since the online board last took it, and rolls
// the number the score box shows (`shown_score`) toward it a step per
// update, faster the further behind it is.  The counter never runs
// backwards: a level start sets it directly.
//
// Lifetime: the "Score_Box" instance is made at the first refresh and kept
// for the run (score_box_free releases it for tests).
#pragma once

#include <cstdint>

struct Movie;
struct MovieClock;
struct Surface;

constexpr const char* SCORE_BOX_MOVIE = "Score_Box";
constexpr const char* SCORE_BOX_TEXT = "%Score_Box_Text";

// Set by add_score; the online board clears it when it has posted the score.
extern int score_changed;
// The number the score box shows.
extern uint32_t shown_score;

// Adds n points to the game's score and marks it changed.
void add_score(uint32_t n);
// The next value of the counter from shown toward score: +271 while more than
// 1000 behind, +27 while more than 100, +7 while more than 10, else +1;
// shown itself when it is not behind.
uint32_t score_counter_step(uint32_t shown, uint32_t score);
// Per update: one counter step (refreshing the box when it moved), then the
// box's movie advances.
void score_counter_update(MovieClock* clock);
// Shows shown_score ("%d") in the score box (made and started on clock the
// first time).
void score_box_refresh(MovieClock* clock);
void score_box_draw(Surface* target);
// The score box's movie (null before the first refresh).
Movie* score_box();
// Frees the score box (tests, shut-down).
void score_box_free();
