// tamsi-scoreboard-load: a bounded load test of the scoreboard service on
// the loopback, driven by the game's own client.
//
// Starts the service binary next to this program on a free port with a
// fresh store (a SQLite file, or a throwaway PostgreSQL server with durable
// commits), logs in a few dozen simulated players, and lets each post its
// growing score (one report in flight per player, as in the game) until
// every player has posted its share.  Reports requests per second and the
// slowest reply, then checks that nothing was lost: every reply succeeded
// and showed the score just posted, and after the service is stopped the
// store holds exactly one game per player with its last score.

#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "pg_cluster.h"
#include "identity.h"
#include "pool.h"
#include "qnet.h"
#include "scoreboard_names.h"
#include "scoreboard_spawn.h"
#include "tobo.h"

namespace {

using Clock = std::chrono::steady_clock;

// Bounds the logins and the report phase together; when it passes, the loops stop and any missing
// replies make the run fail.
constexpr int DEADLINE_S = 300;

struct Player {
    // Owned by the player; freed with qnet_connect_free after the report phase.
    qnet_connection* conn = nullptr;
    int sent = 0;           // reports queued so far
    // The score of the report in flight or last posted; the sum of these is later compared with
    // the stored sum.
    int64_t last_score = -1;
    // Reply times are measured from here, so they include the time a report waits in the client
    // before it is sent.
    Clock::time_point queued;
    // Keeps one report in flight per player; any reply clears it, good or bad.
    bool waiting = false;
};

struct Totals {
    // Counts only replies with status 200 that show the score just posted; everything else is
    // counted as a failure.
    long replies = 0;
    long failures = 0;
    double slowest_ms = 0;
    // Sum and maximum over good replies only, so the mean is sum_ms / replies.
    double sum_ms = 0;
};

struct LoadOptions {
    int players = 40;
    int reports = 100;        // per player
    std::string store = "sqlite";
    std::string sync = "full";
};

void usage(FILE* to)
{
    std::fprintf(to,
                 "Usage: tamsi-scoreboard-load [options]\n"
                 "\n"
                 "Starts tamsi-scoreboard (next to this program) on the loopback with a fresh\n"
                 "store, lets simulated players log in and post growing scores with the game's\n"
                 "own client, and prints requests per second, reply times, and whether every\n"
                 "acknowledged score was stored.  Exits 0 when nothing was lost.\n"
                 "\n"
                 "  --players N        simulated players, 1..500 (default 40)\n"
                 "  --reports N        score reports per player, 1..100000 (default 100)\n"
                 "  --store KIND       sqlite (default) or postgres: a throwaway PostgreSQL\n"
                 "                     server (initdb) with durable commits, removed afterwards\n"
                 "  --sync full|normal SQLite's sync setting (default full)\n"
                 "  --help             this text\n");
}

// False (after a message) when the command line is not understood.
bool parse_options(int argc, char** argv, LoadOptions* o, bool* help)
{
    // Values are range-checked only after the loop, so options may appear in any order and a later
    // one overrides an earlier one.
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        // Returns at once, so nothing after --help is parsed or checked.
        if (!std::strcmp(a, "--help") || !std::strcmp(a, "-h")) {
            *help = true;
            return true;
        }
        std::string* text = nullptr;
        int* number = nullptr;
        if (!std::strcmp(a, "--players"))
            number = &o->players;
        else if (!std::strcmp(a, "--reports"))
            number = &o->reports;
        else if (!std::strcmp(a, "--store"))
            text = &o->store;
        else if (!std::strcmp(a, "--sync"))
            text = &o->sync;
        if (!text && !number) {
            std::fprintf(stderr, "tamsi-scoreboard-load: unknown option %s (see --help)\n", a);
            return false;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "tamsi-scoreboard-load: %s needs a value (see --help)\n", a);
            return false;
        }
        const char* v = argv[++i];
        // A value that is not a number reads as 0, which the range check below rejects.
        if (number)
            *number = std::atoi(v);
        else
            *text = v;
    }
    // Example: --players 0 or --store mysql fails here, after the whole command line has been
    // read.
    if (o->players < 1 || o->players > 500 || o->reports < 1 || o->reports > 100000 ||
        (o->store != "sqlite" && o->store != "postgres") || (o->sync != "full" && o->sync != "normal")) {
        std::fprintf(stderr, "tamsi-scoreboard-load: a value is out of range (see --help)\n");
        return false;
    }
    return true;
}

// Games stored and the sum of their scores, read after the service stopped;
// -1 when the store cannot be read.
void stored_games(const LoadOptions& o, const std::string& target, long* games, long long* sum)
{
    *games = -1;
    *sum = -1;
    // The same query serves both stores; with one game per player, COUNT must equal the number of
    // players.
    const char* query = "SELECT COUNT(*), SUM(score) FROM games";
    if (o.store == "sqlite") {
        sqlite3* check = nullptr;
        // Opened read-only without the create flag, so a missing database file fails the open and
        // the results stay -1.
        if (sqlite3_open_v2(target.c_str(), &check, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* stmt = nullptr;
            if (sqlite3_prepare_v2(check, query, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW) {
                *games = sqlite3_column_int64(stmt, 0);
                *sum = sqlite3_column_int64(stmt, 1);
            }
            sqlite3_finalize(stmt);
        }
        // sqlite3_close accepts null, so this runs even when the open failed.
        sqlite3_close(check);
        return;
    }
    // For postgres, target holds the cluster's connection string rather than a file path.
    PGconn* check = PQconnectdb(target.c_str());
    PGresult* r = PQexec(check, query);
    // An aggregate query yields exactly one row; any other outcome leaves the results at -1.
    if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1) {
        *games = std::atol(PQgetvalue(r, 0, 0));
        *sum = std::atoll(PQgetvalue(r, 0, 1));
    }
    PQclear(r);
    PQfinish(check);
}

// Waits for socket activity on any connection (at most 5 ms).
void wait_for_activity(const std::vector<Player>& players)
{
    // Collects the sockets of every player's libcurl multi handle into one select, so one wait
    // serves all players.
    fd_set r, w, e;
    FD_ZERO(&r);
    FD_ZERO(&w);
    FD_ZERO(&e);
    int top = -1;
    for (const Player& p : players) {
        int m = -1;
        // m stays -1 when a handle has no socket yet; if none has one, select gets 0 descriptors
        // and simply sleeps.
        curl_multi_fdset(p.conn->multi, &r, &w, &e, &m);
        if (m > top)
            top = m;
    }
    // 5000 microseconds: a short cap, so requests queued later are not held up by a quiet network.
    timeval tv{0, 5000};
    select(top + 1, &r, &w, &e, &tv);
}

void pump_all(std::vector<Player>& players)
{
    // Calls qnet_pump on each connection in turn on this one thread.
    for (Player& p : players)
        qnet_pump(p.conn);
}

// The score in the player's own row of a report's reply.
int64_t own_score(qnet_reply* r)
{
    // Uses the "cpr" count as the player's row index into the "pcs" items of the reply.
    int own = qnet_get_count(&r->fields, "cpr");
    char* item = qnet_get_item(&r->fields, "pcs", own);
    // A missing item gives -1, which never equals a posted score, since every score is at least
    // 10.
    int64_t v = item ? std::atoll(item) : -1;
    pool_free(item);
    return v;
}

}  // namespace

int main(int argc, char** argv)
{
    identity_install(&tobo_identity);  // the game's scoreboard key
    LoadOptions o;
    bool help = false;
    if (!parse_options(argc, argv, &o, &help))
        return 2;
    if (help) {
        usage(stdout);
        return 0;
    }
    const int player_count = o.players;
    const int reports_each = o.reports;

    char self[4096] = {};
    // readlink does not add a terminator, so only the n bytes read are used; if it fails, argv[0]
    // is used instead.
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string dir = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string(argv[0]);
    // Keeps the folder part of the path. A path without a slash gives npos, so dir stays the whole
    // path.
    dir = dir.substr(0, dir.rfind('/'));
    // Holds the SQLite file; it is made for postgres runs too and is removed at the end.
    char tmpl[] = "/tmp/tamsi-load-XXXXXX";
    if (!mkdtemp(tmpl)) {
        std::perror("mkdtemp");
        return 1;
    }
    std::string target = std::string(tmpl) + "/board.db";
    // Default-constructed, with no server and no folder, so the pg_cluster_stop calls on SQLite
    // runs do nothing.
    PgCluster cluster;
    if (o.store == "postgres") {
        std::string error;
        // durable is true, so the server keeps fsync on and the figures reflect real commits.
        if (!pg_cluster_start(&cluster, &error, true)) {
            std::fprintf(stderr, "tamsi-scoreboard-load: PostgreSQL: %s\n", error.c_str());
            rmdir(tmpl);
            return 1;
        }
        target = cluster.conninfo;
    }
    int port = 0;
    // --port 0 lets the service choose a free port, which scoreboard_spawn returns through port.
    pid_t service = scoreboard_spawn({dir + "/tamsi-scoreboard", "--listen", "127.0.0.1", "--port", "0", "--store",
                                      o.store, "--db", target, "--sync", o.sync,
                                      // the simulated players all come from this one address
                                      "--hellos-per-minute", "100000", "--max-per-address", "1000",
                                      "--max-connections", "1000"},
                                     &port);
    if (service <= 0 || port <= 0) {
        std::fprintf(stderr, "cannot start %s/tamsi-scoreboard\n", dir.c_str());
        pg_cluster_stop(&cluster);
        return 1;
    }
    std::string url = "http://127.0.0.1:" + std::to_string(port) + SCOREBOARD_SCRIPT_PATH;
    // Started before any connection is made; http_shutdown runs only after every connection has
    // been freed.
    http_startup();

    std::vector<Player> players(static_cast<size_t>(player_count));
    for (int i = 0; i < player_count; ++i) {
        players[i].conn = qnet_connect_new(url.c_str());
        std::string name = "Load" + std::to_string(i);
        // Each player queues a login named Load followed by its index, with the "pl" field set.
        qnet_add_field(qnet_hello(players[i].conn, name.c_str()), "pl", "Loopback");
    }
    Clock::time_point deadline = Clock::now() + std::chrono::seconds(DEADLINE_S);
    // Logins first.
    for (bool busy = true; busy && Clock::now() < deadline;) {
        pump_all(players);
        busy = false;
        for (Player& p : players)
            busy = busy || qnet_busy(p.conn);
        wait_for_activity(players);
    }
    int logged_in = 0;
    for (Player& p : players) {
        // Login replies are discarded; success is judged by whether the connection now holds a
        // ticket.
        while (qnet_reply* r = qnet_next_reply(p.conn))
            qnet_reply_free(r);
        logged_in += qnet_has_ticket(p.conn) ? 1 : 0;
    }
    if (logged_in != player_count) {
        std::fprintf(stderr, "only %d of %d players logged in\n", logged_in, player_count);
        // SIGKILL is used here because nothing in the store will be checked after a failed login
        // phase.
        kill(service, SIGKILL);
        waitpid(service, nullptr, 0);
        pg_cluster_stop(&cluster);
        return 1;
    }

    Totals totals;
    // Every report is answered once, good or bad; with the defaults, 40 × 100 = 4000.
    long expected = static_cast<long>(player_count) * reports_each;
    Clock::time_point start = Clock::now();
    while (totals.replies + totals.failures < expected && Clock::now() < deadline) {
        for (size_t i = 0; i < players.size(); ++i) {
            Player& p = players[i];
            // A new report is queued only when the player has nothing in flight and still has
            // reports left.
            if (!p.waiting && p.sent < reports_each) {
                qnet_request* req =
                    qnet_request_new(p.conn, "TVR", QNET_NEEDS_TICKET | QNET_PARSE_REPLY | QNET_REPLACE_PENDING);
                // Rises by 10 with each report, so every reply must show a new score. For example,
                // player 3's second report posts 2 × 10 + 3 = 23.
                int64_t score = (p.sent + 1) * 10 + static_cast<int64_t>(i);
                // The cast fits: the largest score is 100000 × 10 + 499 = 1000499.
                qnet_add_int(req, "pcs", static_cast<int>(score));
                qnet_add_int(req, "pts", p.sent + 1);
                // Every tenth report (sent 9, 19, ...) is sent with Mode "M"; all others use "T".
                qnet_add_field(req, "Mode", p.sent % 10 == 9 ? "M" : "T");
                // Stored before the reply arrives, so the reply can be compared with it.
                p.last_score = score;
                p.queued = Clock::now();
                p.waiting = true;
                ++p.sent;
            }
        }
        pump_all(players);
        for (Player& p : players) {
            while (qnet_reply* r = qnet_next_reply(p.conn)) {
                double ms = std::chrono::duration<double, std::milli>(Clock::now() - p.queued).count();
                // A reply counts only when it succeeded and the player's own row shows exactly the
                // score just posted.
                if (r->status == 200 && own_score(r) == p.last_score) {
                    ++totals.replies;
                    totals.sum_ms += ms;
                    if (ms > totals.slowest_ms)
                        totals.slowest_ms = ms;
                } else {
                    ++totals.failures;
                    std::fprintf(stderr, "bad reply: status %d, own score %lld, sent %lld\n", r->status,
                                 static_cast<long long>(own_score(r)), static_cast<long long>(p.last_score));
                }
                // Cleared on failure too, so the player goes on to its next report instead of
                // stalling.
                p.waiting = false;
                qnet_reply_free(r);
            }
        }
        wait_for_activity(players);
    }
    // Covers only the report phase; the logins are not included in the rate.
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();

    for (Player& p : players)
        qnet_connect_free(p.conn);
    http_shutdown();
    // SIGTERM makes the service stop in its normal way, and waitpid waits until it has exited
    // before the store is read.
    kill(service, SIGTERM);
    waitpid(service, nullptr, 0);

    // Nothing lost: one game per player, holding its last score.
    long games = -1;
    long long sum = -1, want_sum = 0;
    // With defaults, player i's last score is 1000 + i, so the sum holds only if every player's
    // game keeps its final score.
    for (const Player& p : players)
        want_sum += p.last_score;
    stored_games(o, target, &games, &sum);
    // Stopped only after the read, because the postgres data lives in the cluster's folder.
    pg_cluster_stop(&cluster);

    std::printf("store %s%s, players %d, reports %ld of %ld in %.2f s: %.0f requests/s\n", o.store.c_str(),
                o.store == "sqlite" ? (o.sync == "full" ? " (sync full)" : " (sync normal)") : " (durable commits)",
                player_count, totals.replies, expected, seconds, totals.replies / seconds);
    // Guarded so a run with no good replies prints 0 instead of dividing by zero.
    std::printf("reply time: mean %.2f ms, slowest %.2f ms\n", totals.replies ? totals.sum_ms / totals.replies : 0.0,
                totals.slowest_ms);
    std::printf("stored games %ld (want %d), score sum %lld (want %lld)\n", games, player_count, sum, want_sum);
    // The run fails on any failed reply, on missing replies at the deadline, or on a game count or
    // score sum that differs from what was posted.
    bool ok = totals.failures == 0 && totals.replies == expected && games == player_count && sum == want_sum;
    std::printf("%s\n", ok ? "nothing lost" : "LOST OR FAILED REPORTS");
    std::error_code ec;
    // Removes the temporary folder with the SQLite file; errors are ignored.
    std::filesystem::remove_all(tmpl, ec);
    return ok ? 0 : 1;
}
