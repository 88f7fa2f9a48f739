// Save and career files: the game in progress and what the player has
// achieved over all games.
//
// "tamsi.save" is the whole `game` record (play/game_state.h) as a fixed
// 22572-byte little-endian image; it exists only while a game runs.
// "tamsi.career" is the `career` record below, 760 bytes: the unlocked
// areas, the animals ever rescued and the treasures ever found.  Both start
// with a magic number and a version; a file that is short or foreign counts
// as absent.  They are written field by field (the two run-time pointers of
// each brick cell as zero), so the files do not depend on how the compiler
// lays the records out in memory.
//
// A save is trusted only when every field the game uses as an index or a
// count is in range (area, level, bat form, laser level, animal and treasure
// numbers, lives); a damaged one counts as no save at all, like a foreign
// file.  Writes go through the platform's atomic writer: a crash, a kill or
// a full disk during a save leaves the previous file whole.
//
// The career is written whenever it changed since it was last written or
// read, whether or not a game runs, so rescues and unlocks made just before
// a game over or a quit survive.
//
// Lifetime: `career` is static storage for the whole run, read once at
// start-up (game_load_all), before which no save point writes or deletes
// anything; save_files_reset gives a fresh state for tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "play/game_state.h"
#include "play/level.h"

// Sizes of the two files and of one brick cell in the save.
constexpr size_t GAME_STATE_FILE_SIZE = 22572;
constexpr size_t BRICK_FILE_SIZE = 52;
constexpr size_t CAREER_FILE_SIZE = 760;

constexpr uint32_t CAREER_MAGIC = 0x80708070;
constexpr uint32_t CAREER_VERSION = 1;

// How many animals and treasures the campaign holds (their numbers are the
// `special_k` of the bricks that carry them).
constexpr int CAREER_ANIMALS = 30;
constexpr int CAREER_TREASURES = 15;

constexpr const char* SAVE_FILE = "tamsi.save";
constexpr const char* CAREER_FILE = "tamsi.career";

// What the player has achieved over all games.  Flags are 32-bit, non-zero
// meaning set; they are only ever set, never cleared.
struct career_record {
    uint32_t magic = CAREER_MAGIC;
    uint32_t version = CAREER_VERSION;
    uint32_t area_unlocked[LEVEL_AREAS] = {};      // area i may be chosen on the map (area 0 always may)
    uint32_t animal_rescued[CAREER_ANIMALS] = {};  // animal k was rescued in some game
    uint32_t treasure_found[CAREER_TREASURES] = {};  // treasure k was found in some game
};

// The player's career; read at start-up, written by the save points.
extern career_record career;

// Codec ----------------------------------------------------------------------

// The save image of `g`, field by field (pads and run-time pointers zero).
void game_state_encode(const game_state& g, std::span<uint8_t, GAME_STATE_FILE_SIZE> out);
// Reads a save image into *g (whose bricks must hold no movies or geoms).
// True when `bytes` is a whole save of this version with every field in
// range; *g is then the saved game with the load fix-up applied (no ball in
// play, no run-time pointers, every cell's column and row rewritten).  On
// false *g is a fresh game.  A valid save of a finished game (game_running
// clear) gives a fresh game and false: it is no save.
bool game_state_decode(std::span<const uint8_t> bytes, game_state* g);
// The career image of `c` (reserved bytes zero).
void career_encode(const career_record& c, std::span<uint8_t, CAREER_FILE_SIZE> out);
// Reads a career image into *c: true when it is whole and of this magic and
// version; otherwise *c is a fresh career and the result false.
bool career_decode(std::span<const uint8_t> bytes, career_record* c);

// Files ----------------------------------------------------------------------

// Reads the save at path into `game` (clear the brick grid before); 1 when a
// save of a running game was read, 0 otherwise (`game` is then fresh).
int game_state_read(const char* path);
// Writes `game` to path atomically; 1 on success (on failure the old file
// is left as it was).
int game_state_write(const char* path);
// Reads the career at path into `career`; 1 when it was valid, else 0 with
// a fresh career.  Remembers what was read as the last written state.
int career_read(const char* path);
// Writes `career` to path atomically (magic and version set first); 1 on
// success.  Remembers what was written.
int career_write(const char* path);
// True when `career` differs from what was last read from or written to its
// file (a missing file counts as a fresh career).
bool career_changed();

// New text: the full path of "tamsi.save" / "tamsi.career" in the per-user
// folder.
char* save_path();
char* career_path();

// Start-up: reads "tamsi.save" into `game`, then "tamsi.career" into
// `career`; returns 1 when a saved game was read, one that the player can
// resume (a valid career alone is none; it leads to the main menu).
int game_load_all();
// The save_state hook: writes the preferences; then, while a game runs,
// the save and the career; otherwise deletes the save and writes the career
// only if it changed.  Before game_load_all has run only the preferences are
// written (the records hold nothing of the player's yet).  A failed write is
// fatal.
void game_save_all();
// Writes the career when it changed since it was last written (fatal when
// the write fails).
void career_save_if_changed();
// Deletes "tamsi.save".
void save_delete();

// A fresh career and no save, nothing remembered as written: the state after
// a start-up that found no files (tests).
void save_files_reset();
// As before start-up reads the files: the save points write nothing (tests).
void save_files_unread();
