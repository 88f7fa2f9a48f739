// The game in progress: one global record, `game`.
//
// Everything that survives from one level to the next, or that the save file
// keeps, lives here: the score and lives, the area and level, the 432 live
// brick cells of the field, the game's totals and the current level's
// statistics.  The fields keep the order of the save file, which writes them
// one by one (pointers in a brick cell mean nothing there and are written as
// zero).  The play modules own the meaning of their fields; this header only
// defines the record and its fresh state.
//
// Lifetime: static storage for the whole run; game_state_reset gives a fresh
// game (also between test cases).
#pragma once

#include <ode/ode.h>

#include <cstdint>

#include "play/level.h"

struct Movie;

// Save-file identification.
constexpr uint32_t GAME_STATE_MAGIC = 0x90439043;
constexpr uint32_t GAME_STATE_VERSION = 14;
constexpr uint8_t GAME_START_LIVES = 2;
// Spare lives a game may hold: extra lives beyond it are not counted, and a
// save with more is damaged.
constexpr uint8_t GAME_LIVES_MAX = 99;

// `brick` flags.
constexpr uint32_t BRICK_NUDGING = 1u << 0;  // a shockwave nudge is running
constexpr uint32_t BRICK_HIDDEN = 1u << 1;   // not drawn before appear_ms (the appear cascade)

// One live cell of the field.  A brick is present when `movie` is set; a
// cell covered by a larger brick, an empty cell and a broken brick have none.
// The record owns its movie and geom (brick_clear frees them).
struct brick {
    uint32_t kind = 0;            // 4 (KIND_BRICK) once the cell was spawned; first field: geoms point here
    uint8_t hits = 0;             // hits taken so far
    uint8_t reserved_hits[3] = {};
    uint32_t flags = 0;           // BRICK_NUDGING, BRICK_HIDDEN
    Movie* movie = nullptr;       // the picture; none when empty or broken
    dGeomID geom = nullptr;       // the collision geom; none when empty, broken or of an unknown shape
    int32_t col = 0;
    int32_t row = 0;
    uint32_t reserved[2] = {};
    float nudge_x = 0;            // nudge amplitude, pixels
    float nudge_y = 0;
    uint32_t nudge_start_ms = 0;  // game-clock time the nudge began
    uint32_t appear_ms = 0;       // game-clock time at which a hidden brick shows
};

struct game_state {
    uint32_t magic = GAME_STATE_MAGIC;
    uint32_t version = GAME_STATE_VERSION;
    uint32_t game_running = 0;    // a game is under way
    uint32_t ball_in_play = 0;    // the bat is up and play is live
    uint32_t score = 0;
    uint32_t game_time_ms = 0;    // playing time of the whole game
    uint32_t score_posted = 0;    // a positive score was posted to the online board
    uint32_t catch_on = 0;        // catch mode
    uint8_t bat_size = 0;         // bat form: 0 normal, 1 extended, 2 laser
    uint8_t lives = GAME_START_LIVES;  // spare lives
    uint32_t laser_level = 0;     // 0..2
    uint8_t area = 0;             // 0..14
    uint8_t level = 0;            // 0..7
    brick bricks[LEVEL_CELLS];    // live cells, index col * 18 + row
    uint32_t gems_total = 0;      // gems caught in the whole game
    uint32_t bricks_total = 0;    // bricks broken in the whole game
    uint32_t level_time_ms = 0;   // playing time of this level
    uint8_t animals_rescued = 0;  // this level
    uint8_t animal_first = 0;     // number of the first animal rescued this level
    uint8_t animal_second = 0;    // number of the second (and any later) one
    uint32_t treasure_caught = 0; // the level's treasure was caught
    uint8_t treasure_id = 0;
    uint16_t gems_caught[6] = {};   // this level, per value class
    uint16_t gems_dropped[6] = {};  // this level, per value class
    uint16_t specials_caught = 0;   // power-ups caught this level
    uint16_t bricks_broken = 0;     // this level
    uint32_t shields_on = 0;
    uint32_t lightning_sent = 0;    // the lightning drop was sent this level
    uint32_t last_brick_hit_ms = 0; // game-clock time of the last brick hit
};

// The game in progress.
extern game_state game;

// A fresh game: every field zero except the magic, the version, two spare
// lives and the column and row of every brick cell.  Frees nothing: clear the
// bricks (bricks_clear_all) before, when they may hold movies and geoms.
void game_state_reset();
