// Headless play: the real game driven by a program instead of a person,
// without a window and as fast as the machine allows.
//
// The game runs as it always does (the real start-up, the real main loop,
// the play scene's own update) with three things replaced: SDL's dummy video
// and audio drivers (nothing is shown or heard), the clocks' tick source (a
// counter that moves 10 ms per pass, so every pass is one physics step), and
// the hand on the mouse (each step's input is a bat position and a click,
// turned into the same mouse events a person's mouse makes).  No frame is
// drawn unless asked for.
//
// A level starts from a known state: a new game with the given seed (the
// game's generator, the physics world and every record of the last game
// reset), the game clock at the same time, the engine's free-running movies
// and pending events gone.  So the same seed and the same inputs give the
// same game step for step, which is what replays (play/replay.h) stand on.
//
// While a level runs, a watch looks at every step: balls lost, the longest
// time without a brick hit, and the faults a level or the code may have: a
// ball that touches neither a brick nor the bat for 30 game seconds (a
// stall), a free ball that stays on one spot (at rest), a ball outside the
// walls.
//
// Lifetime: headless_open starts the game once per process (in a private
// user folder, so no save, preferences or high scores of the player's are
// touched) and headless_close ends it; levels run one after another in
// between.  Tests that load their own stand-in movies skip headless_open and
// use the level calls on their own set-up.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "geom.h"

// Time of one step (one pass of the main loop).
constexpr uint32_t HEADLESS_STEP_MS = 10;
// The game clock's time at the start of every headless level (breathing
// bricks move with the clock's time, so it is the same in every run).
constexpr uint32_t HEADLESS_LEVEL_CLOCK_MS = 100000;
// Where the pointer is when a level begins.
constexpr int16_t HEADLESS_POINTER_X = 300;
// A ball that touches neither a brick nor the bat this long is stalled.
constexpr uint32_t HEADLESS_STALL_MS = 30000;
// A free ball that moves less than HEADLESS_REST_PX this long is at rest.
constexpr uint32_t HEADLESS_REST_MS = 1000;
constexpr float HEADLESS_REST_PX = 2;

// The hand on the mouse for one step.
struct HeadlessInput {
    int16_t bat_x = HEADLESS_POINTER_X;   // pointer x in virtual pixels (the bat follows it)
    uint8_t click = 0;     // 1: a click (press and release) this step
};

enum class HeadlessOutcome : uint8_t {
    playing = 0,
    won = 1,    // every breakable brick broken, nothing falling: the scorecards open
    lost = 2,   // the last life lost: the game is over
};

// A fault the watch saw.
enum class HeadlessFault : uint8_t {
    stall = 1,     // a ball touched neither a brick nor the bat for 30 s
    at_rest = 2,   // a free ball stayed on one spot for 1 s
    outside = 3,   // a ball's centre left the field through a wall (or is not a number)
};
const char* headless_fault_name(HeadlessFault fault);

struct HeadlessFaultRecord {
    HeadlessFault fault = HeadlessFault::stall;
    uint32_t step = 0;   // the step at which it was seen
    Vec2 where;          // the ball's centre then
};

// What the watch counts over one level.
struct HeadlessWatch {
    uint32_t steps = 0;
    uint32_t balls_lost = 0;          // lost last balls (bat explosions)
    uint32_t longest_quiet_ms = 0;    // longest live-play stretch without a brick hit
    std::vector<HeadlessFaultRecord> faults;
};

// Session ------------------------------------------------------------------------

// Starts the game headless from the archive data_dir/data.wad: dummy
// drivers, no sound, a private user folder, the fake clock; runs the splash
// until the main menu shows.  False with a message when the archive is
// missing; a damaged archive or a missing movie is fatal, as in the game.
bool headless_open(const std::string& data_dir, std::string* error);
// Ends the session: the play field freed, the engine shut down as at exit
// (without ending the process), the private user folder removed.
void headless_close();

// Levels ---------------------------------------------------------------------------

// A new game with `seed` at `area`, `level` with `lives` spare lives: the
// scene stack emptied, every record of the last game freed, the game clock at
// HEADLESS_LEVEL_CLOCK_MS, the level started (the bat arises).  Installs the
// fake tick source when another one is in place.
void headless_level_begin(unsigned area, unsigned level, uint32_t seed, unsigned lives);
// One step: the input's mouse events, then one 10 ms pass of the main loop;
// the watch looks at the result.  Returns how the level stands.
HeadlessOutcome headless_step(const HeadlessInput& in);
// The same with a pass `ms` after the last (other update rates; replays and
// the watch's step count assume 10).
HeadlessOutcome headless_pass(const HeadlessInput& in, uint32_t ms);
// How the level stands now.
HeadlessOutcome headless_outcome();
// The watch of the level being played.
const HeadlessWatch& headless_watch();
// Steps since the level began.
uint32_t headless_steps();

// A digest of the game as it stands: score, lives, every cell's state, every
// alive ball's and item's position and velocity (their bit patterns), so two
// games that differ anywhere differ here.
uint64_t headless_state_digest();
