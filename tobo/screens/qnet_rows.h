// The rows of the online board, read from a score report's reply.
//
// A reply carries the board as counted lists ("3,Ann,Bo,Cy"), one list per
// column: names "pn", scores "pcs", ranks "pr", places "pl" and play times
// "ptm" (seconds) of the rows around the player, the index of the player's
// own row "cpr", and the best entries' names, scores, places and times
// "pbn", "pbs", "pbl", "pbt".  The small board reads names, scores and
// ranks; the full board all of them.
//
// Replies come from the network and are not trusted: a list's count may
// claim a billion items or none, items may be missing, numbers may be too
// long or not numbers, names may hold anything.  So the rows are read into
// fixed records: never more rows than the board shows (5 or 33), the read
// stops at the first missing item (every later one is missing too), a row
// whose numbers do not fit a 32-bit integer is left out, and texts are cut
// to what the board shows (10 and 16 characters, control characters
// dropped, a character beyond ASCII shown as "?").
//
// Everything here is plain data: no movies, no connection; the board
// (screens/qnet_board.h) turns the rows into row movies.
#pragma once

#include <cstdint>

#include "hash.h"

constexpr int QNET_SMALL_ROWS = 5;    // rows of the small board beside the field
constexpr int QNET_FULL_ROWS = 33;    // rows of each list of the full board
constexpr int QNET_NAME_CHARS = 10;   // characters of a player name
constexpr int QNET_PLACE_CHARS = 16;  // characters of a place

// One row of the board.
struct board_row {
    int32_t rank = 0;
    char name[QNET_NAME_CHARS + 1] = {};
    char place[QNET_PLACE_CHARS + 1] = {};  // empty: none
    int32_t score = 0;
    int32_t time = 0;                       // seconds of play; 0 when not given
    int is_me = 0;                          // the player's own row
};

// The rows of one list, in the reply's order.
struct board_list {
    board_row rows[QNET_FULL_ROWS];
    int count = 0;
};

// Which columns a reply is read for.
enum class BoardKind {
    small,  // names, scores, ranks; at most QNET_SMALL_ROWS rows
    full,   // also places and times, and the best entries; at most QNET_FULL_ROWS
};

// Reads the rows around the player from the reply's fields into `rows`
// (emptied first); with BoardKind::full also places and times, and the best
// entries into `best` (may be null otherwise).  Row i is the player's own
// when i is the reply's "cpr" (0 when it has none).
void board_rows_read(const hash_table* fields, BoardKind kind, board_list* rows, board_list* best);

// The integer a whole item spells: an optional sign and decimal digits, and
// nothing else; false (and *out untouched) for anything else or a number
// beyond 32 bits.
bool board_parse_int(const char* s, int32_t* out);
// Copies at most max_chars characters of s into out (room for max_chars + 1
// bytes): control characters are dropped and every character beyond ASCII
// (a UTF-8 sequence, or a stray byte) becomes one "?".
void board_copy_text(char* out, const char* s, int max_chars);
