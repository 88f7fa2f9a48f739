// The scoreboard's storage: players' tickets and their games in one SQLite
// file.
//
// A ticket (issued by "H") names a player and a place and points at the
// player's current game.  Each score report updates that game while its
// score and play time keep growing; a report whose score or time went back
// starts a new game (the player began again).  The board orders games by
// score (higher first), then play time (shorter first), then age; a game's
// rank is one more than the number of games with a strictly higher score.
//
// Every change is one transaction committed before its reply is sent, in
// WAL mode (with full sync unless configured otherwise), so a service killed
// at any moment keeps every score it has acknowledged.  Every statement is prepared once with bound
// parameters.  The store is used from one thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// One row of the board.
struct ScoreRow {
    int64_t id = 0;
    std::string name;
    std::string place;
    int64_t score = 0;
    int64_t time = 0;  // play time in seconds
    int64_t rank = 0;
};

// Limits and lifetimes, set from the command line.
struct StoreLimits {
    int64_t ticket_ttl_s = 2 * 60 * 60;  // a ticket lives this long after its last use
    int64_t max_tickets = 100000;        // live tickets at once (hello refused beyond)
    int64_t max_games_per_ticket = 1000; // games one ticket may start
    int64_t max_score = 100000000;       // highest plausible score
    int64_t max_time_s = 30 * 24 * 3600; // longest plausible play time
    // Sync every commit to the disk (survives power loss).  Off, a commit
    // still survives the process being killed, as WAL pages are already
    // with the operating system, but not a crash of the machine.
    bool full_sync = true;
};

enum class StoreResult {
    ok,
    bad_ticket,   // unknown or expired ticket
    implausible,  // score or time out of bounds
    full,         // too many tickets or games
    failed,       // storage error
};

struct ScoreStore {
    sqlite3* db = nullptr;
    StoreLimits limits;
    // Prepared statements, finalised by store_close.
    sqlite3_stmt* insert_ticket = nullptr;
    sqlite3_stmt* purge_tickets = nullptr;
    sqlite3_stmt* count_tickets = nullptr;
    sqlite3_stmt* find_ticket = nullptr;
    sqlite3_stmt* touch_ticket = nullptr;
    sqlite3_stmt* delete_ticket = nullptr;
    sqlite3_stmt* find_game = nullptr;
    sqlite3_stmt* insert_game = nullptr;
    sqlite3_stmt* update_game = nullptr;
    sqlite3_stmt* rank_of = nullptr;
    sqlite3_stmt* position_of = nullptr;
    sqlite3_stmt* count_games = nullptr;
    sqlite3_stmt* rows_from = nullptr;
    sqlite3_stmt* begin = nullptr;
    sqlite3_stmt* commit = nullptr;
    sqlite3_stmt* rollback = nullptr;
};

// Opens (creating when missing) the database at path; false with a message
// in *error on failure.
bool store_open(ScoreStore* store, const char* path, const StoreLimits& limits, std::string* error);
void store_close(ScoreStore* store);

// Seconds since the epoch (the clock of ticket lifetimes).
int64_t store_now();

// Records a new ticket for the player (already validated) and returns it in
// *ticket: 32 hexadecimal digits of 128 random bits.
StoreResult store_hello(ScoreStore* store, const std::string& name, const std::string& place, std::string* ticket);
// Records score and time for the ticket's current game; *game_id receives
// the game's id.
StoreResult store_report(ScoreStore* store, const std::string& ticket, int64_t score, int64_t time, int64_t* game_id);
// Ends a ticket (no error when it is unknown).
StoreResult store_bye(ScoreStore* store, const std::string& ticket);

// Up to `count` rows around the game, placed so that the game is inside
// them (near the middle when the board allows); *own receives the game's
// index in the rows.
bool store_rows_around(ScoreStore* store, int64_t game_id, int count, std::vector<ScoreRow>* rows, int* own);
// The best `count` games.
bool store_best(ScoreStore* store, int count, std::vector<ScoreRow>* rows);
