// High scores: the local table of the best scores and its file.
//
// The table is a record dyn_array of 40-byte entries, best first, loaded
// once at start-up (the game's load_data hook) and kept for the whole run.
// Entries are only ever inserted, never removed, so the table and its file
// may hold more than HIGH_SCORE_ROWS entries; only the first HIGH_SCORE_ROWS
// are shown and ranked against.
//
// File "highscores.cnf" in the per-user folder (little-endian): a u32 entry
// count, then that many entries in table order.  It is written whole through
// a temporary file that is renamed over the old one, so an interrupted save
// never leaves a half-written table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "dyn_array.h"

constexpr uint32_t HIGH_SCORE_ROWS = 12;        // entries shown and ranked against
constexpr uint32_t HIGH_SCORE_NAME_SIZE = 32;   // bytes of a stored name, terminator included
constexpr uint32_t HIGH_SCORE_NAME_MAX = 20;    // characters a player may type
// Entries read from the file at most.  A table gains one entry per game
// that ranks, so no real one comes near; past it, a damaged or hostile
// file cannot stall the start-up or take the memory.
constexpr uint32_t HIGH_SCORE_MAX_ENTRIES = 100000;
constexpr const char* HIGH_SCORE_FILE = "highscores.cnf";

// One entry, laid out exactly as in the file.
struct HighScore {
    int32_t score = 0;
    uint32_t reserved = 0;               // always 0
    char name[HIGH_SCORE_NAME_SIZE] = {}; // zero-terminated, zero-padded
};
static_assert(sizeof(HighScore) == 40, "a high-score entry is 40 bytes in the file");

// The table, best first; lives for the whole run.
extern dyn_array high_scores;

// Entry i of the table (i below high_scores.count).
inline HighScore* high_score_at(uint32_t i) { return dyn_array_rec<HighScore>(&high_scores, i); }

// The load_data hook: reads the file; an empty result becomes the default
// table of four entries (not written until the next save).
void high_scores_load();
// Reads path into the table (emptied first), in time linear in the file.
// Keeps only whole entries, and at most HIGH_SCORE_MAX_ENTRIES; a missing
// or unreadable file leaves the table empty.
void high_scores_read(const char* path);
// The same from an open stream (null: an empty table).
void high_scores_read_stream(FILE* f);
// Writes the table to path through a temporary file; 1 on success, 0 when
// anything failed (the old file is then left as it was).
int high_scores_write(const char* path);
// Writes the table to the per-user folder; a failure is silently ignored.
void high_scores_save();
// New text: the full path of the high-score file.
char* high_scores_path();
// The index before which a new score goes: the first of the shown entries
// whose score is not above it (0 for an empty table; the number of shown
// entries when it is below them all).
uint32_t high_score_rank(int32_t score);
// Inserts {score, 0, name} at index (truncating name to 31 characters).
void high_score_insert(uint32_t index, int32_t score, const char* name);
// Empties the table and releases its storage (tests; shut-down).
void high_scores_reset();
