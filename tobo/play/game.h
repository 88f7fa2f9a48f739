// The game loop: the play scene and what happens in one update of it.
//
// While a level is played, the play scene is the bottom scene of the stack;
// its one layer carries the four callbacks here.  An update, on the real-time
// clock: counts the playing time, runs the physics steps that the game clock
// has moved on (after each step its collision events and the balls' per-step
// rules), updates the bat, balls, shots, items, bricks, score counter and
// shields on the game clock, the HUD and the engine's effect and blocking
// movies on the real-time clock, and then checks, first match only, for a won
// level, a lost last ball and the late lightning drop.
//
// Lives: when the last ball is lost the bat explodes ("bat_explode_done");
// a spare life lets a new bat arise ("bat_arise_done", one ball riding it),
// otherwise the game is over.
//
// A won level freezes play and opens the scorecards (screens/scorecards.h),
// which lead to the next level or the walk to the next area; the last life
// lost ends the game (the save goes, the career is kept) and opens the
// game-over panel, then the high-score entry.  The in-game buttons open the
// pause panel, the menu and the two collections; the online board's icon
// and small board (screens/qnet_board.h) post the score while playing.
//
// Playing time counts the game clock's advance, which stands still under
// the menu, the pause panel and every other screen that pauses play, so
// only play is counted.
//
// Lifetime: the play scene exists from the first level start of a game
// until the game ends (the high-score entry pops it); the game's records
// live in `game` (play/game_state.h).
#pragma once

#include <SDL.h>
#include <cstdint>

#include "dyn_array.h"

struct MovieClock;
struct Surface;

constexpr const char* READY_GO_MOVIE = "Ready-Go";
constexpr const char* AREA_MUSIC_FORMAT = "Music-In-Game-%02u";
// The late lightning drop: at most this many breakable bricks left, no
// brick hit for longer than this, never in the last area.
constexpr int LIGHTNING_BRICKS_LEFT = 3;
constexpr uint32_t LIGHTNING_QUIET_MS = 60000;
constexpr unsigned LIGHTNING_LAST_AREA = 13;

// Flow state: the pause panel or the full online board is up (set by them).
extern int paused;
// The "Ready-Go" dialog is up.
extern int ready_go_showing;

// Frees everything a game holds on the field: bricks, balls, falling items,
// shots, shields, pending events, effects and the bat (the scenes and the game
// record stay).
void game_field_free();
// A fresh game with the seed for its random numbers: every object of the
// last game is freed (its effects too), the game record reset (area 0, level 0, two spare
// lives), the physics world reset.
void game_new(uint32_t seed);
// Starts the level `game.area`, `game.level`: pushes the play scene when the
// stack is empty, builds the field, and lets the bat arise.
void start_level();
// Zeroes the per-level statistics.
void level_stats_reset();

// The play scene's callbacks.
struct Layer;
void game_update(Layer* self, MovieClock* clock);
void game_draw(Layer* self, Surface* target);
void game_input(Layer* self, const SDL_Event* event);
void game_commands(Layer* self, dyn_array* reports);
// The layer of those four (for a scene of its own).
Layer* game_layer_new();

// True when no breakable brick is left and no item is alive.
bool level_complete();
// True when the late lightning drop is due (the sent flag aside).
bool lightning_due();
// Plays the area's music ("Music-In-Game-%02u").
void start_area_music();
// The "Ready-Go" prompt as a dialog on the play scene; play resumes at its
// "go".
void show_ready_go();
// One more spare life (the count saturates at 255 instead of wrapping to
// none) and the life icons follow.
void lives_add_one();
// The play scene's own state back to its start (tests).
void game_loop_reset();
