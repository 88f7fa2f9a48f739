/*
 * Keeps the scoreboard in one SQLite database: tickets that name a player and place and point at
 * the player's current game, and the games themselves, ranked by score, then time, then id.
 * store_open sets WAL mode, creates the tables and prepares every statement once into the store.
 * Each later call binds parameters, steps and resets through StmtGuard, so statements are reused
 * and never left holding a lock. store_hello and store_report write inside BEGIN IMMEDIATE
 * transactions that roll back on any failure, and store_close finalises everything store_open
 * prepared.
 */
#include "scoreboard_store.h"

#include <sqlite3.h>
#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

namespace {

// The CHECK constraints keep negative scores and times out even if a caller skips the bounds test.
// tickets_expiry serves the purge by expiry, and games_order matches ORDER, so the board query and
// the rank counts can use the index.
constexpr const char* SCHEMA =
    "CREATE TABLE IF NOT EXISTS tickets("
    "  ticket TEXT PRIMARY KEY,"
    "  name TEXT NOT NULL,"
    "  place TEXT NOT NULL,"
    "  game_id INTEGER,"
    "  games INTEGER NOT NULL DEFAULT 0,"
    "  expires INTEGER NOT NULL);"
    "CREATE INDEX IF NOT EXISTS tickets_expiry ON tickets(expires);"
    "CREATE TABLE IF NOT EXISTS games("
    "  id INTEGER PRIMARY KEY,"
    "  name TEXT NOT NULL,"
    "  place TEXT NOT NULL,"
    "  score INTEGER NOT NULL CHECK(score >= 0),"
    "  time INTEGER NOT NULL CHECK(time >= 0),"
    "  updated INTEGER NOT NULL);"
    "CREATE INDEX IF NOT EXISTS games_order ON games(score DESC, time ASC, id ASC);";

// Board order: score down, then time up, then id up.
constexpr const char* ORDER = " ORDER BY score DESC, time ASC, id ASC";

// SQLITE_PREPARE_PERSISTENT tells SQLite the statement will be reused many times. On failure the
// connection's message goes to *error; store_open chains these calls with &&, so the first failure
// stops the chain and its message is the one kept.
bool prepare(ScoreStore* s, sqlite3_stmt** stmt, const std::string& sql, std::string* error)
{
    if (sqlite3_prepare_v3(s->db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, stmt, nullptr) == SQLITE_OK)
        return true;
    *error = std::string("cannot prepare statement: ") + sqlite3_errmsg(s->db);
    return false;
}

// Resets a statement after use so that it holds no read lock.
struct StmtGuard {
    // Borrowed: the guard neither owns nor finalises the statement.
    sqlite3_stmt* stmt;
    // Runs on every exit path, including early returns after a failed step, so the next use of the
    // statement starts unbound and from the beginning.
    ~StmtGuard()
    {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    }
};

// For statements that return no rows; a row or an error counts as failure.
bool exec_step(sqlite3_stmt* stmt)
{
    StmtGuard guard{stmt};
    return sqlite3_step(stmt) == SQLITE_DONE;
}

// BEGIN IMMEDIATE takes the write lock at the start, so a transaction that reads before it writes
// waits here, under the busy timeout, rather than failing midway when it first writes.
bool begin(ScoreStore* s) { return exec_step(s->begin); }
bool commit(ScoreStore* s) { return exec_step(s->commit); }
// Its result is ignored, as it only runs on paths that already report a failure.
void rollback(ScoreStore* s) { exec_step(s->rollback); }

// SQLITE_TRANSIENT makes SQLite copy the bytes, so the string need not outlive the binding; the
// explicit length keeps any embedded NUL bytes.
void bind_text(sqlite3_stmt* stmt, int i, const std::string& text)
{
    sqlite3_bind_text(stmt, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// SQLite gives a null pointer for a NULL column, which becomes an empty string; the byte count,
// not a terminator, sets the length.
std::string column_text(sqlite3_stmt* stmt, int i)
{
    const unsigned char* p = sqlite3_column_text(stmt, i);
    return p ? std::string(reinterpret_cast<const char*>(p), sqlite3_column_bytes(stmt, i)) : std::string();
}

// 128 bits from the kernel's random source, as 32 hexadecimal digits.
bool random_ticket(std::string* ticket)
{
    unsigned char bytes[16];
    size_t got = 0;
    // getrandom may fill fewer bytes than asked or be interrupted by a signal; the loop keeps
    // asking until all 16 are filled and gives up on any other error.
    while (got < sizeof bytes) {
        ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        got += static_cast<size_t>(n);
    }
    static constexpr char HEX[] = "0123456789abcdef";
    ticket->clear();
    // Each byte becomes two digits, high nibble first: 0xa3 gives "a3".
    for (unsigned char b : bytes) {
        ticket->push_back(HEX[b >> 4]);
        ticket->push_back(HEX[b & 15]);
    }
    return true;
}

// Reads rows of the board query starting at `offset`; ranks are filled from
// the first row's rank.
bool read_rows(ScoreStore* s, int64_t offset, int count, std::vector<ScoreRow>* rows)
{
    rows->clear();
    {
        // The inner scope resets rows_from before rank_of runs.
        StmtGuard guard{s->rows_from};
        // LIMIT ?1 OFFSET ?2 reads up to count rows starting at the zero-based board position
        // offset.
        sqlite3_bind_int64(s->rows_from, 1, count);
        sqlite3_bind_int64(s->rows_from, 2, offset);
        int rc;
        while ((rc = sqlite3_step(s->rows_from)) == SQLITE_ROW) {
            ScoreRow row;
            row.id = sqlite3_column_int64(s->rows_from, 0);
            row.name = column_text(s->rows_from, 1);
            row.place = column_text(s->rows_from, 2);
            row.score = sqlite3_column_int64(s->rows_from, 3);
            row.time = sqlite3_column_int64(s->rows_from, 4);
            rows->push_back(std::move(row));
        }
        // Anything but SQLITE_DONE is an error mid-read; rows read so far stay in *rows, but the
        // call fails.
        if (rc != SQLITE_DONE)
            return false;
    }
    if (rows->empty())
        return true;
    // Equal scores share a rank; a lower score ranks after every row above it.
    StmtGuard guard{s->rank_of};
    // Only the first row needs a query: its rank is one more than the number of games with a
    // strictly higher score, so ties reaching above the window are counted.
    sqlite3_bind_int64(s->rank_of, 1, (*rows)[0].score);
    if (sqlite3_step(s->rank_of) != SQLITE_ROW)
        return false;
    (*rows)[0].rank = sqlite3_column_int64(s->rank_of, 0) + 1;
    for (size_t i = 1; i < rows->size(); ++i) {
        ScoreRow& row = (*rows)[i];
        // A row tying the one before shares its rank; otherwise every earlier row scores higher,
        // so the rank is its position plus one. Example: offset 10 with scores 90, 90, 80 gives
        // ranks r, r, 13, where r comes from rank_of.
        row.rank = row.score == (*rows)[i - 1].score ? (*rows)[i - 1].rank : offset + static_cast<int64_t>(i) + 1;
    }
    return true;
}

}  // namespace

// Whole seconds since the epoch, used for ticket expiry and game stamps.
int64_t store_now() { return static_cast<int64_t>(std::time(nullptr)); }

// Starts from an empty store, so store_close on the failure paths touches only what this call
// created. SQLITE_OPEN_NOMUTEX drops SQLite's own locking of the connection, so the store must
// stay on one thread.
bool store_open(ScoreStore* s, const char* path, const StoreLimits& limits, std::string* error)
{
    *s = ScoreStore{};
    s->limits = limits;
    if (sqlite3_open_v2(path, &s->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        *error = std::string("cannot open database ") + path + ": " + (s->db ? sqlite3_errmsg(s->db) : "no memory");
        store_close(s);
        return false;
    }
    // Another connection's lock is waited on for up to 5 seconds before a statement fails as busy.
    sqlite3_busy_timeout(s->db, 5000);
    char* message = nullptr;
    // WAL keeps readers and the writer apart and makes a commit safe from a
    // killed process; full sync also from a crashed machine.
    const char* setup = limits.full_sync ? "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
                                         : "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;";
    // sqlite3_exec runs each string's statements in turn; on failure message is allocated by
    // SQLite and freed below.
    if (sqlite3_exec(s->db, setup, nullptr, nullptr, &message) != SQLITE_OK ||
        sqlite3_exec(s->db, SCHEMA, nullptr, nullptr, &message) != SQLITE_OK) {
        *error = std::string("cannot set up database ") + path + ": " + (message ? message : "?");
        sqlite3_free(message);
        store_close(s);
        return false;
    }
    // Appending ORDER to the board query keeps rows_from in the same order as games_order and the
    // rank counts.
    const std::string order = ORDER;
    bool ok = prepare(s, &s->insert_ticket,
                      "INSERT INTO tickets(ticket, name, place, game_id, games, expires) VALUES(?1, ?2, ?3, NULL, 0, ?4)",
                      error) &&
              prepare(s, &s->purge_tickets, "DELETE FROM tickets WHERE expires <= ?1", error) &&
              prepare(s, &s->count_tickets, "SELECT COUNT(*) FROM tickets", error) &&
              prepare(s, &s->find_ticket,
                      "SELECT name, place, game_id, games FROM tickets WHERE ticket = ?1 AND expires > ?2", error) &&
              prepare(s, &s->touch_ticket, "UPDATE tickets SET game_id = ?2, games = ?3, expires = ?4 WHERE ticket = ?1",
                      error) &&
              prepare(s, &s->delete_ticket, "DELETE FROM tickets WHERE ticket = ?1", error) &&
              prepare(s, &s->find_game, "SELECT score, time FROM games WHERE id = ?1", error) &&
              prepare(s, &s->insert_game,
                      "INSERT INTO games(name, place, score, time, updated) VALUES(?1, ?2, ?3, ?4, ?5)", error) &&
              prepare(s, &s->update_game, "UPDATE games SET score = ?2, time = ?3, updated = ?4 WHERE id = ?1", error) &&
              prepare(s, &s->rank_of, "SELECT COUNT(*) FROM games WHERE score > ?1", error) &&
              prepare(s, &s->position_of,
                      "SELECT COUNT(*) FROM games g, games me WHERE me.id = ?1 AND (g.score > me.score OR "
                      "(g.score = me.score AND (g.time < me.time OR (g.time = me.time AND g.id < me.id))))",
                      error) &&
              prepare(s, &s->count_games, "SELECT COUNT(*) FROM games", error) &&
              prepare(s, &s->rows_from, "SELECT id, name, place, score, time FROM games" + order + " LIMIT ?1 OFFSET ?2",
                      error) &&
              prepare(s, &s->begin, "BEGIN IMMEDIATE", error) && prepare(s, &s->commit, "COMMIT", error) &&
              prepare(s, &s->rollback, "ROLLBACK", error);
    // Statements prepared before the failing one are finalised by store_close.
    if (!ok) {
        store_close(s);
        return false;
    }
    return true;
}

// Finalising a null statement does nothing, so this works after a partial store_open; resetting
// the store to empty makes a second close harmless.
void store_close(ScoreStore* s)
{
    sqlite3_stmt* all[] = {s->insert_ticket, s->purge_tickets, s->count_tickets, s->find_ticket, s->touch_ticket,
                           s->delete_ticket, s->find_game,     s->insert_game,   s->update_game, s->rank_of,
                           s->position_of,   s->count_games,   s->rows_from,     s->begin,       s->commit,
                           s->rollback};
    for (sqlite3_stmt* stmt : all)
        sqlite3_finalize(stmt);
    if (s->db)
        sqlite3_close(s->db);
    *s = ScoreStore{};
}

// The ticket is drawn before the transaction begins, so no lock is held while the kernel is asked
// for random bytes.
StoreResult store_hello(ScoreStore* s, const std::string& name, const std::string& place, std::string* ticket)
{
    if (!random_ticket(ticket))
        return StoreResult::failed;
    int64_t now = store_now();
    if (!begin(s))
        return StoreResult::failed;
    bool ok;
    {
        // Expired tickets are purged first, so the count below covers live tickets only.
        StmtGuard guard{s->purge_tickets};
        sqlite3_bind_int64(s->purge_tickets, 1, now);
        ok = sqlite3_step(s->purge_tickets) == SQLITE_DONE;
    }
    int64_t live = 0;
    if (ok) {
        StmtGuard guard{s->count_tickets};
        ok = sqlite3_step(s->count_tickets) == SQLITE_ROW;
        live = sqlite3_column_int64(s->count_tickets, 0);
    }
    // At the limit nothing is written: the transaction is rolled back and full returned. Example:
    // max_tickets 100000 with 100000 live after the purge gives full.
    if (ok && live >= s->limits.max_tickets) {
        rollback(s);
        return StoreResult::full;
    }
    if (ok) {
        StmtGuard guard{s->insert_ticket};
        bind_text(s->insert_ticket, 1, *ticket);
        bind_text(s->insert_ticket, 2, name);
        bind_text(s->insert_ticket, 3, place);
        // The ticket expires ticket_ttl_s seconds from now; each accepted store_report pushes this
        // further.
        sqlite3_bind_int64(s->insert_ticket, 4, now + s->limits.ticket_ttl_s);
        ok = sqlite3_step(s->insert_ticket) == SQLITE_DONE;
    }
    if (!ok || !commit(s)) {
        rollback(s);
        return StoreResult::failed;
    }
    return StoreResult::ok;
}

StoreResult store_report(ScoreStore* s, const std::string& ticket, int64_t score, int64_t time, int64_t* game_id)
{
    // Bounds are checked before any storage work, so an out-of-range report costs no transaction.
    if (score < 0 || time < 0 || score > s->limits.max_score || time > s->limits.max_time_s)
        return StoreResult::implausible;
    int64_t now = store_now();
    if (!begin(s))
        return StoreResult::failed;
    std::string name, place;
    int64_t current = 0, games = 0;
    bool has_game = false;
    {
        StmtGuard guard{s->find_ticket};
        bind_text(s->find_ticket, 1, ticket);
        sqlite3_bind_int64(s->find_ticket, 2, now);
        int rc = sqlite3_step(s->find_ticket);
        // No row means the ticket is unknown or expired (expires <= now); any other code is a
        // storage error.
        if (rc != SQLITE_ROW) {
            rollback(s);
            return rc == SQLITE_DONE ? StoreResult::bad_ticket : StoreResult::failed;
        }
        name = column_text(s->find_ticket, 0);
        place = column_text(s->find_ticket, 1);
        // game_id is NULL until the ticket's first game; the type test tells that apart from a
        // stored 0.
        has_game = sqlite3_column_type(s->find_ticket, 2) != SQLITE_NULL;
        current = sqlite3_column_int64(s->find_ticket, 2);
        games = sqlite3_column_int64(s->find_ticket, 3);
    }
    // The current game goes on while neither its score nor its time went back.
    bool same_game = false;
    if (has_game) {
        StmtGuard guard{s->find_game};
        sqlite3_bind_int64(s->find_game, 1, current);
        // If the game row is gone, same_game stays false and a new game starts. Example: the game
        // holds 500 points at 60 s; a report of 700 at 90 s updates it, while 450 at 95 s starts a
        // new game.
        if (sqlite3_step(s->find_game) == SQLITE_ROW)
            same_game = score >= sqlite3_column_int64(s->find_game, 0) && time >= sqlite3_column_int64(s->find_game, 1);
    }
    bool ok = true;
    if (same_game) {
        StmtGuard guard{s->update_game};
        sqlite3_bind_int64(s->update_game, 1, current);
        sqlite3_bind_int64(s->update_game, 2, score);
        sqlite3_bind_int64(s->update_game, 3, time);
        sqlite3_bind_int64(s->update_game, 4, now);
        ok = sqlite3_step(s->update_game) == SQLITE_DONE;
    } else {
        // The per-ticket limit applies only when a game would be created; updating the current
        // game is not limited.
        if (games >= s->limits.max_games_per_ticket) {
            rollback(s);
            return StoreResult::full;
        }
        StmtGuard guard{s->insert_game};
        bind_text(s->insert_game, 1, name);
        bind_text(s->insert_game, 2, place);
        sqlite3_bind_int64(s->insert_game, 3, score);
        sqlite3_bind_int64(s->insert_game, 4, time);
        sqlite3_bind_int64(s->insert_game, 5, now);
        ok = sqlite3_step(s->insert_game) == SQLITE_DONE;
        // The new game's id becomes the ticket's current game.
        current = sqlite3_last_insert_rowid(s->db);
        ++games;
    }
    if (ok) {
        // Points the ticket at the game, stores its game count and extends its expiry, all in the
        // same transaction as the game write.
        StmtGuard guard{s->touch_ticket};
        bind_text(s->touch_ticket, 1, ticket);
        sqlite3_bind_int64(s->touch_ticket, 2, current);
        sqlite3_bind_int64(s->touch_ticket, 3, games);
        sqlite3_bind_int64(s->touch_ticket, 4, now + s->limits.ticket_ttl_s);
        ok = sqlite3_step(s->touch_ticket) == SQLITE_DONE;
    }
    if (!ok || !commit(s)) {
        rollback(s);
        return StoreResult::failed;
    }
    *game_id = current;
    return StoreResult::ok;
}

// One statement outside an explicit transaction; deleting an unknown ticket still ends in
// SQLITE_DONE, so it returns ok.
StoreResult store_bye(ScoreStore* s, const std::string& ticket)
{
    StmtGuard guard{s->delete_ticket};
    bind_text(s->delete_ticket, 1, ticket);
    return sqlite3_step(s->delete_ticket) == SQLITE_DONE ? StoreResult::ok : StoreResult::failed;
}

// position is the game's zero-based index in board order: the number of games ahead of it by
// score, then time, then id.
bool store_rows_around(ScoreStore* s, int64_t game_id, int count, std::vector<ScoreRow>* rows, int* own)
{
    int64_t position = 0, total = 0;
    {
        StmtGuard guard{s->position_of};
        sqlite3_bind_int64(s->position_of, 1, game_id);
        if (sqlite3_step(s->position_of) != SQLITE_ROW)
            return false;
        position = sqlite3_column_int64(s->position_of, 0);
    }
    {
        StmtGuard guard{s->count_games};
        if (sqlite3_step(s->count_games) != SQLITE_ROW)
            return false;
        total = sqlite3_column_int64(s->count_games, 0);
    }
    // Centre the player's row, but keep the window full near either end.
    int64_t start = position - count / 2;
    if (start > total - count)
        start = total - count;
    if (start < 0)
        start = 0;
    if (!read_rows(s, start, count, rows))
        return false;
    *own = static_cast<int>(position - start);
    // For an unknown game_id the position count is 0, so the window starts at the top; the id
    // check then fails and false is returned, as it is if the board changed between the queries.
    return *own >= 0 && *own < static_cast<int>(rows->size()) && (*rows)[*own].id == game_id;
}

// Ranks come from read_rows, so tied games at the top share a rank.
bool store_best(ScoreStore* s, int count, std::vector<ScoreRow>* rows) { return read_rows(s, 0, count, rows); }
