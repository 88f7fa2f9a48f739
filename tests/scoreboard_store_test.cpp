// The scoreboard's store, the same cases against both back ends: SQLite in
// a fresh file, and PostgreSQL in a fresh database of a throwaway server
// started once for this run (skipped when PostgreSQL is not installed,
// except under CI, which installs it).  Time is a fake clock.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "../server/pg_cluster.h"
#include "scoreboard_store.h"
#include "test_support.h"

namespace {

// The throwaway PostgreSQL server: started by the first test that needs it,
// stopped when the run ends.
struct PgServer {
    // Set on the first call to pg_available, so the server is started at most once per run.
    bool tried = false;
    bool up = false;
    // Why the start failed, handed to every later test that asks.
    std::string why;
    PgCluster cluster;
};
PgServer pg_server;

class PgEnvironment : public ::testing::Environment {
public:
    void TearDown() override { pg_cluster_stop(&pg_server.cluster); }
};
[[maybe_unused]] ::testing::Environment* const pg_environment =
    ::testing::AddGlobalTestEnvironment(new PgEnvironment);

// Starts the server lazily and caches the outcome with its reason, so later tests neither retry a
// failed start nor start a second server.
bool pg_available(std::string* why)
{
    if (!pg_server.tried) {
        pg_server.tried = true;
        pg_server.up = pg_cluster_start(&pg_server.cluster, &pg_server.why);
    }
    *why = pg_server.why;
    return pg_server.up;
}

// The fake clock, in milliseconds.
int64_t fake_now = 1000000000;
// Installed as every store's clock_ms by open; tests move time by adding to fake_now.
int64_t fake_clock() { return fake_now; }

// A database name from the running test's name.
std::string test_db_name()
{
    std::string name = "t_";
    // ASCII letters are lowercased, digits kept and anything else becomes '_'; a parameterized
    // test's name carries its instance suffix, so EqualScoresShareARank/SQLite gives
    // t_equalscoressharearank_sqlite and each back end gets its own name.
    for (char c : std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()))
        name += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) ? c : '_';
    return name;
}

// Runs every test once per StoreKind, each against a database of its own named after the test.
class StoreTest : public ::testing::TestWithParam<StoreKind> {
protected:
    ScoreStore store;
    std::string target;
    StoreLimits limits;

    void SetUp() override
    {
        // fake_now is global and earlier tests advance it, so each test starts from the same
        // instant.
        fake_now = 1000000000;
        limits.full_sync = false;  // what is under test here is not the disk
        switch (GetParam()) {
        case StoreKind::sqlite:
            target = test_temp_dir("store_" + test_db_name()) + "/board.db";
            break;
        case StoreKind::postgres: {
            std::string why;
            // FAIL() returns from SetUp, so under CI the skip below is never reached and the test
            // fails instead.
            if (!pg_available(&why)) {
                if (std::getenv("CI"))
                    FAIL() << "PostgreSQL is required under CI: " << why;
                GTEST_SKIP() << "PostgreSQL: " << why;
            }
            // A connection string for the test's own database, later also handed to PQconnectdb;
            // empty when it could not be made.
            target = pg_cluster_schema(&pg_server.cluster, test_db_name());
            ASSERT_FALSE(target.empty());
            break;
        }
        }
        ASSERT_TRUE(open(&store));
    }
    void TearDown() override { store_close(&store); }

    // Used by SetUp, reopen and the two-store test so every handle gets the same target, limits
    // and fake clock, the clock being set once store_open has returned.
    bool open(ScoreStore* s)
    {
        std::string error;
        bool ok = store_open(s, GetParam(), target, limits, &error);
        EXPECT_TRUE(ok) << error;
        s->clock_ms = fake_clock;
        return ok;
    }
    void reopen()
    {
        store_close(&store);
        ASSERT_TRUE(open(&store));
    }
    std::string hello(const char* name, const char* address = "10.0.0.1", const char* place = "Here")
    {
        std::string ticket;
        EXPECT_EQ(store_hello(&store, name, place, address, &ticket), StoreResult::ok) << name;
        return ticket;
    }
    StoreResult report(const std::string& ticket, int64_t number, int64_t score, int64_t time)
    {
        int64_t game = 0;
        return store_report(&store, ticket, number, score, time, &game);
    }
    // Up to 100 rows reduced to name and score in the store's order, so whole boards compare at
    // once.
    std::vector<std::pair<std::string, int64_t>> best()
    {
        std::vector<ScoreRow> rows;
        EXPECT_TRUE(store_best(&store, 100, &rows));
        std::vector<std::pair<std::string, int64_t>> out;
        for (const ScoreRow& r : rows)
            out.emplace_back(r.name, r.score);
        return out;
    }
};

using Board = std::vector<std::pair<std::string, int64_t>>;

TEST_P(StoreTest, ReportsRankGamesAcrossTickets)
{
    std::string ann = hello("Ann"), bob = hello("Bob"), cy = hello("Cy");
    EXPECT_EQ(ann.size(), 32u);
    EXPECT_NE(ann, bob);
    EXPECT_EQ(report(ann, 1, 300, 60), StoreResult::ok);
    EXPECT_EQ(report(bob, 1, 500, 90), StoreResult::ok);
    EXPECT_EQ(report(cy, 1, 300, 30), StoreResult::ok);
    EXPECT_EQ(best(), (Board{{"Bob", 500}, {"Cy", 300}, {"Ann", 300}}));  // equal scores: shorter time first

    // A growing score updates the game; one that went back starts another.
    EXPECT_EQ(report(ann, 2, 320, 70), StoreResult::ok);
    int64_t game = 0;
    // Bob's number 2 goes back from 500 to 10, so it opens a new game whose id lands in game;
    // Ann's 320 over 300 only updated her row.
    EXPECT_EQ(store_report(&store, bob, 2, 10, 5, &game), StoreResult::ok);
    EXPECT_EQ(best(), (Board{{"Bob", 500}, {"Ann", 320}, {"Cy", 300}, {"Bob", 10}}));

    std::vector<ScoreRow> rows;
    int own = -1;
    // Bob's new game ranks fourth of four, so the three rows around it are ranks 2 to 4 with it at
    // index 2, the window ending at the last row.
    ASSERT_TRUE(store_rows_around(&store, game, 3, &rows, &own));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(own, 2);
    EXPECT_EQ(rows[own].name, "Bob");
    EXPECT_EQ(rows[own].score, 10);
    EXPECT_EQ(rows[own].rank, 4);
    EXPECT_EQ(rows[0].rank, 2);
}

TEST_P(StoreTest, EqualScoresShareARank)
{
    for (const char* name : {"A", "B", "C"}) {
        std::string t = hello(name);
        EXPECT_EQ(report(t, 1, name[0] == 'A' ? 90 : 50, 10), StoreResult::ok);
    }
    std::vector<ScoreRow> rows;
    ASSERT_TRUE(store_best(&store, 10, &rows));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].rank, 1);
    EXPECT_EQ(rows[1].rank, 2);
    EXPECT_EQ(rows[2].rank, 2);
}

TEST_P(StoreTest, ReplayedReportsAreRefused)
{
    std::string ann = hello("Ann");
    EXPECT_EQ(report(ann, 1, 100, 10), StoreResult::ok);
    EXPECT_EQ(report(ann, 2, 50, 5), StoreResult::ok);  // a new game: two rows
    // Replaying the two captured reports alternately adds nothing.
    for (int i = 0; i < 4; ++i) {
        // A number not above the ticket's last accepted one is stale, even one that was accepted
        // earlier.
        EXPECT_EQ(report(ann, 1, 100, 10), StoreResult::stale);
        EXPECT_EQ(report(ann, 2, 50, 5), StoreResult::stale);
    }
    EXPECT_EQ(best(), (Board{{"Ann", 100}, {"Ann", 50}}));
    // The number may jump; it only has to move forward.
    EXPECT_EQ(report(ann, 10, 60, 6), StoreResult::ok);
    EXPECT_EQ(report(ann, 9, 70, 7), StoreResult::stale);
    // Number 10 raised the second game from 50 to 60 in place; the stale number 9 with 70 changed
    // nothing.
    EXPECT_EQ(best(), (Board{{"Ann", 100}, {"Ann", 60}}));
    // Numbers belong to their ticket.
    std::string bob = hello("Bob");
    // Bob's ticket keeps its own count, so 1 is fresh although Ann's reached 10.
    EXPECT_EQ(report(bob, 1, 5, 1), StoreResult::ok);
}

TEST_P(StoreTest, ScoresFasterThanTheGameCanScoreAreRefused)
{
    const int64_t rate = limits.max_points_per_second, allowance = limits.score_allowance;
    struct Case {
        int64_t score, time;
        StoreResult want;
    };
    // A score may be at most score_allowance plus max_points_per_second times the seconds, within
    // max_score and max_time_s, and neither value may be negative; the cases sit one point or
    // second either side of these bounds.
    const Case cases[] = {
        {100000000, 0, StoreResult::implausible},  // a hundred million in no time
        {allowance + 1, 0, StoreResult::implausible},
        {allowance, 0, StoreResult::ok},
        {allowance + rate * 60 + 1, 60, StoreResult::implausible},
        {allowance + rate * 60, 60, StoreResult::ok},
        {limits.max_score + 1, limits.max_time_s, StoreResult::implausible},
        {5, limits.max_time_s + 1, StoreResult::implausible},
        {-1, 10, StoreResult::implausible},
        {10, -1, StoreResult::implausible},
    };
    int64_t number = 0;
    for (const Case& c : cases) {
        // A fresh ticket per case keeps earlier cases from bearing on this one, and each accepted
        // report becomes a game of its own.
        std::string t = hello("Ann");
        EXPECT_EQ(report(t, ++number, c.score, c.time), c.want) << c.score << " in " << c.time << " s";
        EXPECT_EQ(store_score_plausible(limits, c.score, c.time), c.want == StoreResult::ok);
    }
    EXPECT_EQ(best(), (Board{{"Ann", allowance + rate * 60}, {"Ann", allowance}}));
}

TEST_P(StoreTest, UnknownExpiredAndMalformedTicketsAreRefused)
{
    std::string ann = hello("Ann");
    const int64_t ttl_ms = limits.ticket_ttl_s * 1000;
    fake_now += ttl_ms - 1;
    EXPECT_EQ(report(ann, 1, 10, 1), StoreResult::ok);  // in time, and the use renews it
    fake_now += ttl_ms - 1;
    EXPECT_EQ(report(ann, 2, 20, 2), StoreResult::ok);
    fake_now += ttl_ms;
    // Another ttl_ms - 1 after the first use worked only because that use renewed the ticket; a
    // full ttl_ms after the last use is already too late.
    EXPECT_EQ(report(ann, 3, 30, 3), StoreResult::bad_ticket);
    // None of these strings was issued by hello, whatever its length, case or characters.
    for (const char* t : {"", "00000000000000000000000000000000", "ZZ", "0123456789abcdef0123456789ABCDEF",
                          "' OR 1=1 --                     "})
        EXPECT_EQ(report(t, 1, 10, 1), StoreResult::bad_ticket) << t;
    std::string bob = hello("Bob");
    EXPECT_EQ(store_bye(&store, bob), StoreResult::ok);
    EXPECT_EQ(report(bob, 1, 10, 1), StoreResult::bad_ticket);
    EXPECT_EQ(store_bye(&store, bob), StoreResult::ok);  // already gone: still fine
}

TEST_P(StoreTest, OneAddressKeepsOnlyItsNewestTickets)
{
    // Set on the open store's limits, which the following hellos go by.
    store.limits.max_tickets_per_address = 3;
    std::vector<std::string> flood;
    for (int i = 0; i < 6; ++i) {
        flood.push_back(hello("Flood", "10.6.6.6"));
        fake_now += 1;
    }
    std::string other = hello("Ann", "10.0.0.2");
    // Six hellos from one address leave its three newest; the empty address counts every address,
    // 3 plus Ann's 1.
    EXPECT_EQ(store_live_tickets(&store, "10.6.6.6"), 3);
    EXPECT_EQ(store_live_tickets(&store, ""), 4);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(report(flood[i], 1, 10, 1), i < 3 ? StoreResult::bad_ticket : StoreResult::ok) << i;
    EXPECT_EQ(report(other, 1, 10, 1), StoreResult::ok);
}

TEST_P(StoreTest, FullTableLetsTheLeastRecentlyUsedTicketGo)
{
    // Each ticket has its own address, so only the total limit of 3 is in play.
    store.limits.max_tickets = 3;
    std::string a = hello("A", "10.0.0.1");
    fake_now += 1;
    std::string b = hello("B", "10.0.0.2");
    fake_now += 1;
    std::string c = hello("C", "10.0.0.3");
    fake_now += 1;
    EXPECT_EQ(report(a, 1, 10, 1), StoreResult::ok);  // A plays on: B is now the idlest
    fake_now += 1;
    // Last uses are now A at +3, B at +1 and C at +2, so D's hello drops B.
    std::string d = hello("D", "10.0.0.4");
    EXPECT_EQ(store_live_tickets(&store, ""), 3);
    EXPECT_EQ(report(b, 1, 10, 1), StoreResult::bad_ticket);
    EXPECT_EQ(report(a, 2, 20, 2), StoreResult::ok);
    EXPECT_EQ(report(c, 1, 10, 1), StoreResult::ok);
    EXPECT_EQ(report(d, 1, 10, 1), StoreResult::ok);
}

TEST_P(StoreTest, TextIsStoredAsGiven)
{
    const std::string names[] = {"Zo\xc3\xab", "O'Brien", "a%2Cb", "x\"); DROP TABLE games; --", "\xe6\x9d\xb1"};
    int64_t score = 10;
    for (const std::string& n : names) {
        std::string ticket;
        // The literal is split so the \xb8 escape stops there; joined, the following b and e would
        // be read as more hex digits.
        ASSERT_EQ(store_hello(&store, n, "K\xc3\xb8" "benhavn", "10.0.0.1", &ticket), StoreResult::ok);
        EXPECT_EQ(report(ticket, 1, score, 1), StoreResult::ok);
        // Scores rise from 10 to 50 down the list, so best returns the names reversed.
        score += 10;
    }
    std::vector<ScoreRow> rows;
    ASSERT_TRUE(store_best(&store, 10, &rows));
    ASSERT_EQ(rows.size(), std::size(names));
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].name, names[std::size(names) - 1 - i]);
        EXPECT_EQ(rows[i].place, "K\xc3\xb8" "benhavn");
    }
}

TEST_P(StoreTest, GamesOutliveTheStoreAndOldTicketTables)
{
    std::string ann = hello("Ann");
    EXPECT_EQ(report(ann, 1, 4242, 77), StoreResult::ok);
    // After closing and opening, Ann's ticket and game are both still there, and number 2 raises
    // the game to 4300.
    reopen();
    EXPECT_EQ(report(ann, 2, 4300, 80), StoreResult::ok);  // tickets survive a restart too

    // A ticket table of the older layout (no report numbers, no addresses)
    // is replaced; the games stay.
    store_close(&store);
    // Plain SQL that both back ends accept, run straight on the target while the store is closed.
    const char* old_layout =
        "DROP TABLE tickets; CREATE TABLE tickets(ticket TEXT PRIMARY KEY, name TEXT NOT NULL, place TEXT NOT NULL,"
        " game_id BIGINT, games BIGINT NOT NULL DEFAULT 0, expires BIGINT NOT NULL)";
    switch (GetParam()) {
    case StoreKind::sqlite: {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(target.c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, old_layout, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        break;
    }
    case StoreKind::postgres: {
        PGconn* conn = PQconnectdb(target.c_str());
        PGresult* r = PQexec(conn, old_layout);
        EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQerrorMessage(conn);
        PQclear(r);
        PQfinish(conn);
        break;
    }
    }
    ASSERT_TRUE(open(&store));
    // Opening replaced the old table, so Ann's ticket is unknown; her game of 4300 remains, as
    // best shows below.
    EXPECT_EQ(report(ann, 3, 4400, 90), StoreResult::bad_ticket);
    std::string bob = hello("Bob");
    EXPECT_EQ(report(bob, 1, 1, 1), StoreResult::ok);
    EXPECT_EQ(best(), (Board{{"Ann", 4300}, {"Bob", 1}}));
}

TEST_P(StoreTest, TwoServiceProcessesShareOneDatabase)
{
    // Two stores on one database, as two service processes would be, log
    // players in from one address at once: the address's limit holds.
    store.limits.max_tickets_per_address = 5;
    ScoreStore other;
    ASSERT_TRUE(open(&other));
    other.limits.max_tickets_per_address = 5;
    // Forty hellos from one address; any result but ok counts as a failure.
    auto flood = [](ScoreStore* s, int* failures) {
        for (int i = 0; i < 40; ++i) {
            std::string ticket;
            if (store_hello(s, "Twin", "Here", "10.9.9.9", &ticket) != StoreResult::ok)
                ++*failures;
        }
    };
    int failures = 0, failures_other = 0;
    std::thread t(flood, &other, &failures_other);
    flood(&store, &failures);
    t.join();
    // No hello is refused, yet only five tickets stay live, so the extra hellos of both stores
    // displaced older tickets.
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(failures_other, 0);
    EXPECT_EQ(store_live_tickets(&store, "10.9.9.9"), 5);
    store_close(&other);
}

std::string kind_name(const ::testing::TestParamInfo<StoreKind>& info)
{
    switch (info.param) {
    case StoreKind::sqlite:
        return "SQLite";
    case StoreKind::postgres:
        return "PostgreSQL";
    }
    return "?";
}

INSTANTIATE_TEST_SUITE_P(BothStores, StoreTest, ::testing::Values(StoreKind::sqlite, StoreKind::postgres), kind_name);

}  // namespace
