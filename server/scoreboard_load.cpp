// tamsi-scoreboard-load: a bounded load test of the scoreboard service on
// the loopback, driven by the game's own client.
//
// Starts the service binary next to this program on a free port with a
// fresh database, logs in a few dozen simulated players, and lets each post
// its growing score (one report in flight per player, as in the game) until
// every player has posted its share.  Reports requests per second and the
// slowest reply, then checks that nothing was lost: every reply succeeded
// and showed the score just posted, and after the service is stopped the
// database holds exactly one game per player with its last score.

#include <sqlite3.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pool.h"
#include "qnet.h"
#include "scoreboard_spawn.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int DEADLINE_S = 300;

struct Player {
    qnet_connection* conn = nullptr;
    int sent = 0;           // reports queued so far
    int64_t last_score = -1;
    Clock::time_point queued;
    bool waiting = false;
};

struct Totals {
    long replies = 0;
    long failures = 0;
    double slowest_ms = 0;
    double sum_ms = 0;
};

pid_t start_service(const std::string& binary, const std::string& db, const char* sync, int* port)
{
    return scoreboard_spawn({binary, "--listen", "127.0.0.1", "--port", "0", "--db", db, "--sync", sync}, port);
}

// Waits for socket activity on any connection (at most 5 ms).
void wait_for_activity(const std::vector<Player>& players)
{
    fd_set r, w, e;
    FD_ZERO(&r);
    FD_ZERO(&w);
    FD_ZERO(&e);
    int top = -1;
    for (const Player& p : players) {
        int m = -1;
        curl_multi_fdset(p.conn->multi, &r, &w, &e, &m);
        if (m > top)
            top = m;
    }
    timeval tv{0, 5000};
    select(top + 1, &r, &w, &e, &tv);
}

void pump_all(std::vector<Player>& players)
{
    for (Player& p : players)
        qnet_pump(p.conn);
}

// The score in the player's own row of a report's reply.
int64_t own_score(qnet_reply* r)
{
    int own = qnet_get_count(&r->fields, "cpr");
    char* item = qnet_get_item(&r->fields, "pcs", own);
    int64_t v = item ? std::atoll(item) : -1;
    pool_free(item);
    return v;
}

}  // namespace

int main(int argc, char** argv)
{
    int player_count = 40;
    int reports_each = 100;
    const char* sync = "full";
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--players"))
            player_count = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--reports"))
            reports_each = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--sync"))
            sync = argv[i + 1];
    }
    if (player_count < 1 || player_count > 500 || reports_each < 1 || reports_each > 100000) {
        std::fprintf(stderr, "usage: tamsi-scoreboard-load [--players 1..500] [--reports N] [--sync full|normal]\n");
        return 2;
    }

    char self[4096] = {};
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string dir = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string(argv[0]);
    dir = dir.substr(0, dir.rfind('/'));
    char tmpl[] = "/tmp/tamsi-load-XXXXXX";
    if (!mkdtemp(tmpl)) {
        std::perror("mkdtemp");
        return 1;
    }
    std::string db = std::string(tmpl) + "/board.db";
    int port = 0;
    pid_t service = start_service(dir + "/tamsi-scoreboard", db, sync, &port);
    if (service <= 0 || port <= 0) {
        std::fprintf(stderr, "cannot start %s/tamsi-scoreboard\n", dir.c_str());
        return 1;
    }
    std::string url = "http://127.0.0.1:" + std::to_string(port) + QNET_SCRIPT_PATH;
    http_startup();

    std::vector<Player> players(static_cast<size_t>(player_count));
    for (int i = 0; i < player_count; ++i) {
        players[i].conn = qnet_connect_new(url.c_str());
        std::string name = "Load" + std::to_string(i);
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
        while (qnet_reply* r = qnet_next_reply(p.conn))
            qnet_reply_free(r);
        logged_in += qnet_has_ticket(p.conn) ? 1 : 0;
    }
    if (logged_in != player_count) {
        std::fprintf(stderr, "only %d of %d players logged in\n", logged_in, player_count);
        kill(service, SIGKILL);
        return 1;
    }

    Totals totals;
    long expected = static_cast<long>(player_count) * reports_each;
    Clock::time_point start = Clock::now();
    while (totals.replies + totals.failures < expected && Clock::now() < deadline) {
        for (size_t i = 0; i < players.size(); ++i) {
            Player& p = players[i];
            if (!p.waiting && p.sent < reports_each) {
                qnet_request* req =
                    qnet_request_new(p.conn, "TVR", QNET_NEEDS_TICKET | QNET_PARSE_REPLY | QNET_REPLACE_PENDING);
                int64_t score = (p.sent + 1) * 10 + static_cast<int64_t>(i);
                qnet_add_int(req, "pcs", static_cast<int>(score));
                qnet_add_int(req, "pts", p.sent + 1);
                qnet_add_field(req, "Mode", p.sent % 10 == 9 ? "M" : "T");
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
                p.waiting = false;
                qnet_reply_free(r);
            }
        }
        wait_for_activity(players);
    }
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();

    for (Player& p : players)
        qnet_connect_free(p.conn);
    http_shutdown();
    kill(service, SIGTERM);
    waitpid(service, nullptr, 0);

    // Nothing lost: one game per player, holding its last score.
    long games = -1;
    long long sum = -1, want_sum = 0;
    for (const Player& p : players)
        want_sum += p.last_score;
    sqlite3* check = nullptr;
    if (sqlite3_open_v2(db.c_str(), &check, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(check, "SELECT COUNT(*), SUM(score) FROM games", -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW) {
            games = sqlite3_column_int64(stmt, 0);
            sum = sqlite3_column_int64(stmt, 1);
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(check);

    std::printf("sync %s, players %d, reports %ld of %ld in %.2f s: %.0f requests/s\n", sync, player_count, totals.replies,
                expected, seconds, totals.replies / seconds);
    std::printf("reply time: mean %.2f ms, slowest %.2f ms\n", totals.replies ? totals.sum_ms / totals.replies : 0.0,
                totals.slowest_ms);
    std::printf("stored games %ld (want %d), score sum %lld (want %lld)\n", games, player_count, sum, want_sum);
    bool ok = totals.failures == 0 && totals.replies == expected && games == player_count && sum == want_sum;
    std::printf("%s\n", ok ? "nothing lost" : "LOST OR FAILED REPORTS");
    unlink(db.c_str());
    unlink((db + "-wal").c_str());
    unlink((db + "-shm").c_str());
    rmdir(tmpl);
    return ok ? 0 : 1;
}
