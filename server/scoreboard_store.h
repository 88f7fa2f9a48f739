// The scoreboard's storage: players' tickets and their games, in SQLite (one
// file, the default, needing nothing) or PostgreSQL (one database that
// several service processes may share).
//
// A ticket (issued by "H") names a player and a place, the address it was
// asked from, and points at the player's current game.  Each score report
// carries the ticket's next report number, which only moves forward, so a
// captured report replayed later is refused.  A report updates the ticket's
// game while its score and play time keep growing; a report whose score or
// time went back starts a new game (the player began again).  The board
// orders games by score (higher first), then play time (shorter first),
// then age; a game's rank is one more than the number of games with a
// strictly higher score.
//
// The ticket table is bounded three ways: tickets expire a while after
// their last use, one address holds a limited number of live tickets, and
// the whole table a limited number; at either limit the least recently used
// ticket (of that address, or of all) makes room for the new one, so idle
// tickets go first and players who keep posting keep theirs.
//
// Both back ends hold the same tables and run the same parameterised
// statements (written once, below); only column types and the way a
// transaction begins differ.  Every change is one transaction committed
// before its reply is sent: SQLite in WAL mode (with full sync unless
// configured otherwise), PostgreSQL at the serialisable level, retried when
// two service processes collide (hellos, which always would, take turns
// under a lock instead).  A service killed at any moment keeps
// every score it has acknowledged.  Nothing from a request reaches SQL
// except as a bound parameter.  A store is used from one thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
struct pg_conn;

// One row of the board.
struct ScoreRow {
    int64_t id = 0;
    std::string name;
    std::string place;
    int64_t score = 0;
    int64_t time = 0;  // play time in seconds
    int64_t rank = 0;
};

enum class StoreKind {
    sqlite,    // target: a database file
    postgres,  // target: a libpq connection string ("host=... dbname=...", or a URI)
};

// Limits and lifetimes, set from the command line.
struct StoreLimits {
    int64_t ticket_ttl_s = 2 * 60 * 60;   // a ticket lives this long after its last use
    int64_t max_tickets = 100000;         // live tickets at once
    int64_t max_tickets_per_address = 256; // live tickets asked from one address
    int64_t max_games_per_ticket = 1000;  // games one ticket may start
    int64_t max_score = 100000000;        // highest plausible score
    int64_t max_time_s = 30 * 24 * 3600;  // longest plausible play time
    // The fastest the game can score, with a wide margin: three fireballs at
    // the top ball speed (300 px/s through 25 px cells) and a double laser
    // every 150 ms break about 50 bricks a second; each pays 10 and may drop
    // a gem of at most 60, and one in twenty a bouncer paying 1350 over
    // three catches: 50 * 70 + 2.5 * 1350, about 6900 points a second at the
    // very peak, where a whole game averages a few dozen.
    int64_t max_points_per_second = 10000;
    // Points allowed on top of the rate (the first second of play, and
    // reports rounded down to whole seconds).
    int64_t score_allowance = 20000;
    // SQLite: sync every commit to the disk (survives power loss).  Off, a
    // commit still survives the process being killed, as WAL pages are
    // already with the operating system, but not a crash of the machine.
    // PostgreSQL commits as its server is configured.
    bool full_sync = true;
};

enum class StoreResult {
    ok,
    bad_ticket,   // unknown or expired ticket
    stale,        // report number not beyond the last one (a replay)
    implausible,  // score or time out of bounds, or scored too fast
    full,         // too many games for the ticket
    failed,       // storage error
};

constexpr int STORE_STATEMENTS = 19;

struct ScoreStore {
    StoreKind kind = StoreKind::sqlite;
    StoreLimits limits;
    sqlite3* db = nullptr;
    sqlite3_stmt* sqlite_statements[STORE_STATEMENTS] = {};  // prepared once, finalised by store_close
    pg_conn* pg = nullptr;                                   // statements prepared on the server by name
    bool retry = false;  // the last failure was a collision worth running the transaction again for
    int64_t (*clock_ms)() = nullptr;  // milliseconds since the epoch; null: store_now_ms (tests set their own)
};

// Opens the store (creating its tables when missing); false with a message
// in *error on failure.  Tickets of an older layout are dropped (their
// players log in again); games are kept.
bool store_open(ScoreStore* store, StoreKind kind, const std::string& target, const StoreLimits& limits,
                std::string* error);
void store_close(ScoreStore* store);

// Milliseconds since the epoch (the clock of tickets; games are stamped in
// seconds).
int64_t store_now_ms();

// True when score and time are within the limits and the score is no more
// than the game can make in that time.
bool store_score_plausible(const StoreLimits& limits, int64_t score, int64_t time);

// Records a new ticket for the player (already validated) asked from
// address and returns it in *ticket: 32 hexadecimal digits of 128 random
// bits.  Makes room by ending the least recently used ticket of the address,
// or of everyone, when a limit is reached.
StoreResult store_hello(ScoreStore* store, const std::string& name, const std::string& place,
                        const std::string& address, std::string* ticket);
// Records score and time for the ticket's current game when number is
// beyond the ticket's last report number (numbers start at 1); *game_id
// receives the game's id.
StoreResult store_report(ScoreStore* store, const std::string& ticket, int64_t number, int64_t score, int64_t time,
                         int64_t* game_id);
// Ends a ticket (no error when it is unknown).
StoreResult store_bye(ScoreStore* store, const std::string& ticket);
// Live (unexpired) tickets, all or of one address (empty: all).
int64_t store_live_tickets(ScoreStore* store, const std::string& address);

// Up to `count` rows around the game, placed so that the game is inside
// them (near the middle when the board allows); *own receives the game's
// index in the rows.
bool store_rows_around(ScoreStore* store, int64_t game_id, int count, std::vector<ScoreRow>* rows, int* own);
// The best `count` games.
bool store_best(ScoreStore* store, int count, std::vector<ScoreRow>* rows);
