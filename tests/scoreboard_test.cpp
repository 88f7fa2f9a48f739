// The game's scoreboard client against the real scoreboard service: the
// built tamsi-scoreboard binary is started on 127.0.0.1 with a free port
// and a fresh database for every test, and stopped (or killed) afterwards.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "identity.h"
#include "pool.h"
#include "curl_lib.h"
#include "qnet.h"
#include "../server/scoreboard_spawn.h"
#include "test_support.h"
#include "text.h"

#include "scoreboard_names.h"
#include "tobo.h"

#ifndef SCOREBOARD_BINARY
#define SCOREBOARD_BINARY KVX_TEST_BINARY_DIR "/server/tamsi-scoreboard"
#endif
#ifndef SCOREBOARD_LOAD_BINARY
#define SCOREBOARD_LOAD_BINARY KVX_TEST_BINARY_DIR "/server/tamsi-scoreboard-load"
#endif

namespace {

// The scoreboard's address, key and settings come from the game's identity.
class GameIdentityEnvironment : public ::testing::Environment {
public:
    void SetUp() override { identity_install(&tobo_identity); }
    void TearDown() override { identity_install(nullptr); }
};
const ::testing::Environment* const game_identity_environment =
    ::testing::AddGlobalTestEnvironment(new GameIdentityEnvironment);

// A running service process.
struct ServiceProcess {
    pid_t pid = -1;
    int port = 0;

    // Starts the binary and reads the port from its first line of output
    // (bounded wait); false when it does not come up.
    bool start(const std::string& db, std::vector<std::string> extra = {})
    {
        std::vector<std::string> args = {SCOREBOARD_BINARY, "--listen", "127.0.0.1", "--port", "0", "--db", db};
        args.insert(args.end(), extra.begin(), extra.end());
        pid = scoreboard_spawn(args, &port);
        return pid > 0 && port > 0;
    }
    void stop(int sig = SIGTERM)
    {
        if (pid <= 0)
            return;
        kill(pid, sig);
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
    }
    ~ServiceProcess() { stop(SIGKILL); }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port) + SCOREBOARD_SCRIPT_PATH; }
};

std::string take(char* s)
{
    std::string r = s ? s : "(null)";
    pool_free(s);
    return r;
}

// A board row as the reply lists give it.
struct Row {
    std::string name;
    int score;
    int rank;
    bool operator==(const Row&) const = default;
};

class Scoreboard : public ::testing::Test {
protected:
    ServiceProcess service;
    std::string dir;
    std::vector<qnet_connection*> conns;

    void SetUp() override
    {
        ASSERT_TRUE(http_startup());
        qnet_set_key(nullptr);
        dir = test_temp_dir(std::string("scoreboard_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        ASSERT_TRUE(service.start(db())) << "cannot start " << SCOREBOARD_BINARY;
    }
    void TearDown() override
    {
        for (qnet_connection* c : conns)
            qnet_connect_free(c);
        service.stop();
    }
    std::string db() const { return dir + "/board.db"; }
    qnet_connection* connect()
    {
        qnet_connection* c = qnet_connect_new(service.url().c_str());
        EXPECT_NE(c, nullptr);
        conns.push_back(c);
        return c;
    }
    // Pumps until idle and returns the newest reply (older ones are freed);
    // the caller frees it.  Bounded: each wait ends at network activity.
    qnet_reply* exchange(qnet_connection* c)
    {
        for (int i = 0; i < 5000 && qnet_busy(c); ++i) {
            qnet_pump(c);
            if (c->in_flight)
                curl_lib.multi_poll(c->multi, nullptr, 0, 10, nullptr);
        }
        EXPECT_FALSE(qnet_busy(c)) << "transfer did not finish";
        qnet_reply* last = nullptr;
        while (qnet_reply* r = qnet_next_reply(c)) {
            qnet_reply_free(last);
            last = r;
        }
        return last;
    }
    qnet_connection* login(const char* name, const char* place)
    {
        qnet_connection* c = connect();
        qnet_add_field(qnet_hello(c, name), "pl", place);
        qnet_reply* r = exchange(c);
        EXPECT_NE(r, nullptr);
        EXPECT_EQ(r ? r->status : -1, 200);
        qnet_reply_free(r);
        EXPECT_TRUE(qnet_has_ticket(c)) << name;
        return c;
    }
    qnet_request* queue_report(qnet_connection* c, int score, int seconds, const char* mode)
    {
        qnet_request* req = qnet_request_new(c, "TVR", QNET_NEEDS_TICKET | QNET_PARSE_REPLY | QNET_REPLACE_PENDING);
        qnet_add_int(req, "pcs", score);
        qnet_add_int(req, "pts", seconds);
        qnet_add_field(req, "Mode", mode);
        return req;
    }
    qnet_reply* report(qnet_connection* c, int score, int seconds, const char* mode = "T")
    {
        queue_report(c, score, seconds, mode);
        return exchange(c);
    }
    static std::vector<Row> rows(qnet_reply* r, const char* names = "pn", const char* scores = "pcs",
                                 const char* ranks = "pr")
    {
        std::vector<Row> out;
        int n = qnet_get_count(&r->fields, names);
        for (int i = 0; i < n; ++i) {
            std::string name = take(qnet_get_item(&r->fields, names, i));
            std::string score = take(qnet_get_item(&r->fields, scores, i));
            int rank = ranks ? std::atoi(take(qnet_get_item(&r->fields, ranks, i)).c_str()) : i + 1;
            out.push_back({name, std::atoi(score.c_str()), rank});
        }
        return out;
    }
    // A plain request built by hand, for what the game itself never sends.
    qnet_reply* send_raw(std::vector<std::pair<const char*, const char*>> fields, bool scrambled = true)
    {
        qnet_connection* c = connect();
        c->encode = scrambled ? 1 : 0;
        qnet_request* req = qnet_request_new(c, fields.front().second, QNET_PARSE_REPLY);
        for (size_t i = 1; i < fields.size(); ++i)
            qnet_add_field(req, fields[i].first, fields[i].second);
        return exchange(c);
    }
};

TEST_F(Scoreboard, ReportsRankPlayersAcrossTickets)
{
    qnet_connection* ann = login("Ann", "Mars");
    qnet_connection* bob = login("Bob", "Venus");
    qnet_connection* cy = login("Cy", "Earth");
    EXPECT_STRNE(ann->ticket, bob->ticket);
    EXPECT_EQ(std::strlen(ann->ticket), 32u);  // 128 bits in hexadecimal

    qnet_reply_free(report(ann, 300, 60));
    qnet_reply_free(report(bob, 500, 90));
    qnet_reply* r = report(cy, 100, 30);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->status, 200);
    EXPECT_EQ(rows(r), (std::vector<Row>{{"Bob", 500, 1}, {"Ann", 300, 2}, {"Cy", 100, 3}}));
    EXPECT_EQ(qnet_get_count(&r->fields, "cpr"), 2);
    EXPECT_EQ(qnet_field_value(&r->fields, "pl"), nullptr);  // the small board gets no places or best list
    EXPECT_EQ(qnet_field_value(&r->fields, "pbn"), nullptr);
    qnet_reply_free(r);

    // A growing score updates the game in place; equal scores share a rank.
    qnet_reply_free(report(cy, 300, 40));
    r = report(ann, 320, 70, "M");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(rows(r), (std::vector<Row>{{"Bob", 500, 1}, {"Ann", 320, 2}, {"Cy", 300, 3}}));
    EXPECT_EQ(qnet_get_count(&r->fields, "cpr"), 1);
    EXPECT_EQ(take(qnet_get_item(&r->fields, "pl", 1)), "Mars");
    EXPECT_EQ(take(qnet_get_item(&r->fields, "ptm", 1)), "70");
    EXPECT_EQ(rows(r, "pbn", "pbs", nullptr), (std::vector<Row>{{"Bob", 500, 1}, {"Ann", 320, 2}, {"Cy", 300, 3}}));
    EXPECT_EQ(take(qnet_get_item(&r->fields, "pbl", 0)), "Venus");
    EXPECT_EQ(take(qnet_get_item(&r->fields, "pbt", 0)), "90");
    qnet_reply_free(r);

    // A score that went back is a new game; the old one stays on the board.
    r = report(bob, 320, 5, "M");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(rows(r, "pbn", "pbs", "pr"),
              (std::vector<Row>{{"Bob", 500, 1}, {"Bob", 320, 2}, {"Ann", 320, 2}, {"Cy", 300, 4}}));
    EXPECT_EQ(qnet_get_count(&r->fields, "cpr"), 1);  // equal score, shorter time first
    qnet_reply_free(r);
}

TEST_F(Scoreboard, SmallBoardShowsFiveRowsAroundThePlayer)
{
    std::vector<qnet_connection*> players;
    for (int i = 0; i < 9; ++i) {
        std::string name = "P" + std::to_string(i);
        qnet_connection* c = login(name.c_str(), "Here");
        qnet_reply_free(report(c, 1000 - i * 100, 10));
        players.push_back(c);
    }
    struct Case {
        int player;
        int first_rank;
        int own;
    };
    for (Case c : {Case{0, 1, 0}, Case{4, 3, 2}, Case{8, 5, 4}}) {
        qnet_reply* r = report(players[c.player], 1000 - c.player * 100, 11);
        ASSERT_NE(r, nullptr);
        std::vector<Row> got = rows(r);
        ASSERT_EQ(got.size(), 5u);
        EXPECT_EQ(got[0].rank, c.first_rank) << c.player;
        EXPECT_EQ(qnet_get_count(&r->fields, "cpr"), c.own);
        EXPECT_EQ(got[c.own].name, "P" + std::to_string(c.player));
        qnet_reply_free(r);
    }
}

TEST_F(Scoreboard, ByeEndsTheTicket)
{
    qnet_connection* ann = login("Ann", "Mars");
    std::string old = ann->ticket;
    qnet_bye(ann);
    qnet_reply* r = exchange(ann);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->status, 200);
    qnet_reply_free(r);
    EXPECT_FALSE(qnet_has_ticket(ann));

    // The service no longer knows the old ticket.
    r = send_raw({{"C", "TVR"}, {"pcs", "10"}, {"pts", "1"}, {"Mode", "T"}, {"seq", "9"}, {"T", old.c_str()}});
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->status, 403);
    EXPECT_STREQ(qnet_field_value(&r->fields, "qnet_error"), "ticket");
    qnet_reply_free(r);
}

TEST_F(Scoreboard, ReportWithoutTicketIsDroppedAndRefused)
{
    // The client drops it before sending.
    qnet_connection* anon = connect();
    queue_report(anon, 999, 9, "T");
    qnet_reply* r = exchange(anon);
    EXPECT_EQ(r, nullptr);

    // The service refuses one without a ticket, or with a forged one.
    for (const char* ticket : {static_cast<const char*>(nullptr), "", "00000000000000000000000000000000"}) {
        std::vector<std::pair<const char*, const char*>> fields = {
            {"C", "TVR"}, {"pcs", "999"}, {"pts", "9"}, {"seq", "1"}};
        if (ticket)
            fields.push_back({"T", ticket});
        r = send_raw(fields);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->status, 403);
        qnet_reply_free(r);
    }

    // Nothing reached the board.
    qnet_connection* ann = login("Ann", "Mars");
    r = report(ann, 5, 1, "M");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(rows(r), (std::vector<Row>{{"Ann", 5, 1}}));
    qnet_reply_free(r);
}

TEST_F(Scoreboard, OnlyTheNewestOfTwoQueuedReportsIsSent)
{
    qnet_connection* ann = login("Ann", "Mars");
    // Had the first (higher) report been sent, the lower second one would
    // have started a new game and left two rows.
    queue_report(ann, 900, 50, "M");
    queue_report(ann, 200, 40, "M");
    qnet_reply* r = exchange(ann);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(rows(r, "pbn", "pbs", nullptr), (std::vector<Row>{{"Ann", 200, 1}}));
    qnet_reply_free(r);
}

TEST_F(Scoreboard, KilledServiceKeepsCommittedScores)
{
    qnet_connection* ann = login("Ann", "Mars");
    qnet_reply* r = report(ann, 4242, 77);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->status, 200);  // acknowledged, hence committed
    qnet_reply_free(r);
    service.stop(SIGKILL);

    ASSERT_TRUE(service.start(db()));
    for (qnet_connection* c : conns)
        qnet_connect_free(c);
    conns.clear();
    qnet_connection* bob = login("Bob", "Venus");
    r = report(bob, 1, 1, "M");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(rows(r, "pbn", "pbs", nullptr), (std::vector<Row>{{"Ann", 4242, 1}, {"Bob", 1, 2}}));
    EXPECT_EQ(take(qnet_get_item(&r->fields, "pbt", 0)), "77");
    qnet_reply_free(r);
}

TEST_F(Scoreboard, HelloRefusesBadNamesAndPlaces)
{
    struct Case {
        const char* name;
        const char* place;
        bool ok;
    };
    const Case cases[] = {
        {"Ann", "Mars", true},
        {"Zo\xc3\xab", "K\xc3\xb8" "benhavn", true},  // UTF-8
        {"TenLetters", "SixteenLettersAB", true},
        {"ElevenChars", "Mars", false},
        {"Ann", "SeventeenLettersX", false},
        {"A,B", "Mars", false},
        {"A%2CB", "Mars", false},  // the game sends "%" as it is: this arrives as a comma
        {"Ann", "Ma,rs", false},
        {"Tab\there", "Mars", false},
        {"Ann", "Line\nBreak", false},
        {"Bad\xff", "Mars", false},
        {"Over\xc0\xaf", "Mars", false},  // overlong encoding
        {"Cut\xc3", "Mars", false},
        {"", "Mars", false},
        {"   ", "Mars", false},
        {"\xe3\x80\x80", "Mars", false},                 // an ideographic space only
        {"\xe6\x9d\xb1\xe4\xba\xac", "\xf0\x9f\x98\x80", true},  // CJK letters; an emoji
        {"Ann%00Evil", "Mars", false},                     // a zero byte (the game sends "%" as it is)
        {"Ann", "Ma%00rs", false},
        {"An\xe2\x80\xaen", "Mars", false},               // right-to-left override
        {"Ann", "\xe2\x81\xa7Mars", false},               // first-strong isolate
        {"\xef\xbb\xbf" "Ann", "Mars", false},             // byte order mark
        {"A\xe2\x80\x8bnn", "Mars", false},               // zero-width space
        {"A\xc2\xadnn", "Mars", false},                    // soft hyphen
        {"Ann\xe2\x80\xa8", "Mars", false},               // line separator
        {"\xee\x80\x80" "Ann", "Mars", false},             // private use
        {"\xed\xa0\x80" "Ann", "Mars", false},             // a surrogate
    };
    // Both dresses: the scrambled form is decoded by the service itself.
    for (bool scrambled : {true, false}) {
        for (const Case& c : cases) {
            qnet_reply* r = send_raw({{"C", "H"}, {"pn", c.name}, {"pl", c.place}}, scrambled);
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(r->status == 200, c.ok) << c.name << " / " << c.place << (scrambled ? " scrambled" : " plain");
            EXPECT_EQ(qnet_field_value(&r->fields, "T") != nullptr, c.ok) << c.name << " / " << c.place;
            qnet_reply_free(r);
        }
    }
}

TEST_F(Scoreboard, StoredTextCannotForgeListSeparators)
{
    // A literal "%" followed by hex digits reaches the store when the
    // client escapes it; the service's replies must give it back intact.
    qnet_connection* odd = login("A%252C", "a%25b");  // decoded by the service to "A%2C", "a%b"
    qnet_reply* r = report(odd, 7, 1, "M");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(qnet_get_count(&r->fields, "pn"), 1);
    EXPECT_EQ(take(qnet_get_item(&r->fields, "pn", 0)), "A%2C");
    EXPECT_EQ(take(qnet_get_item(&r->fields, "pl", 0)), "a%b");
    EXPECT_EQ(take(qnet_get_item(&r->fields, "pn", 1)), "(null)");
    qnet_reply_free(r);
}

TEST_F(Scoreboard, ImplausibleReportsAreRefused)
{
    qnet_connection* ann = login("Ann", "Mars");
    std::string ticket = ann->ticket;
    struct Case {
        const char* pcs;
        const char* pts;
        const char* mode;
        int status;
    };
    const Case cases[] = {
        {"10", "1", "T", 200},       {"-5", "1", "T", 400},          {"10", "-1", "T", 400},
        {"abc", "1", "T", 400},      {"", "1", "T", 400},            {"1000000000", "1", "T", 400},
        {"10", "99999999", "T", 400}, {"10", "1", "X", 400},         {"0x10", "1", "T", 400},
        {"100000000", "0", "T", 400},  // faster than the game can score
        {"20001", "0", "T", 400},      {"20000", "0", "T", 200},     {"620000", "60", "T", 200},
        {"620001", "60", "T", 400},
    };
    int seq = 0;
    for (const Case& c : cases) {
        std::string number = std::to_string(++seq);
        qnet_reply* r = send_raw({{"C", "TVR"}, {"pcs", c.pcs}, {"pts", c.pts}, {"Mode", c.mode}, {"seq", number.c_str()},
                                  {"T", ticket.c_str()}});
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->status, c.status) << c.pcs << " " << c.pts << " " << c.mode;
        if (c.status != 200) {
            EXPECT_NE(qnet_field_value(&r->fields, "qnet_error"), nullptr);
        }
        qnet_reply_free(r);
    }
    for (const char* seq : {static_cast<const char*>(nullptr), "0", "-1", "x"}) {
        std::vector<std::pair<const char*, const char*>> fields = {
            {"C", "TVR"}, {"pcs", "10"}, {"pts", "1"}, {"Mode", "T"}, {"T", ticket.c_str()}};
        if (seq)
            fields.push_back({"seq", seq});
        qnet_reply* r = send_raw(fields);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->status, 400) << (seq ? seq : "no number");
        EXPECT_STREQ(qnet_field_value(&r->fields, "qnet_error"), "seq");
        qnet_reply_free(r);
    }
    qnet_reply* r = send_raw({{"C", "Nope"}});
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->status, 400);
    qnet_reply_free(r);
}

TEST_F(Scoreboard, PlainAndScrambledDressesBothWork)
{
    qnet_reply* plain = send_raw({{"C", "H"}, {"pn", "Ann"}, {"pl", "Mars"}}, false);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->status, 200);
    EXPECT_EQ(std::string(plain->data.data, 2), "T=");  // answered plainly
    qnet_reply_free(plain);

    qnet_reply* scrambled = send_raw({{"C", "H"}, {"pn", "Ann"}, {"pl", "Mars"}}, true);
    ASSERT_NE(scrambled, nullptr);
    EXPECT_EQ(scrambled->status, 200);
    EXPECT_EQ(std::string(scrambled->data.data, 2), "T=");  // decoded from Base64 and unscrambled
    qnet_reply_free(scrambled);

    // A client with another key cannot be understood.
    ASSERT_TRUE(qnet_set_key("ZZZZZZZZZZZZZZZZ"));
    qnet_connection* stranger = connect();
    qnet_set_key(nullptr);
    qnet_add_field(qnet_hello(stranger, "Ann"), "pl", "Mars");
    qnet_reply* r = exchange(stranger);
    ASSERT_NE(r, nullptr);
    EXPECT_NE(r->status, 200);
    EXPECT_FALSE(qnet_has_ticket(stranger));
    qnet_reply_free(r);
}

// One blocking request outside the game's client: the HTTP status, or 0
// when the service closed the connection.
// from: the local address to send from (another loopback address makes
// another client as far as the service can tell).
long raw_http(const std::string& url, const char* method, const std::string& body, const char* type,
              bool chunked = false, const char* from = nullptr)
{
    CURL* easy = curl_easy_init();
    if (from)
        curl_easy_setopt(easy, CURLOPT_INTERFACE, from);
    curl_slist* headers = nullptr;
    if (type)
        headers = curl_slist_append(headers, (std::string("Content-Type: ") + type).c_str());
    if (chunked)
        headers = curl_slist_append(headers, "Transfer-Encoding: chunked");
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method);
    if (!body.empty()) {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    }
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT, 20L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, +[](char*, size_t size, size_t n, void*) { return size * n; });
    long code = 0;
    if (curl_easy_perform(easy) == CURLE_OK)
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);
    return code;
}

TEST_F(Scoreboard, HttpLevelRefusals)
{
    const std::string url = service.url();
    const std::string base = "http://127.0.0.1:" + std::to_string(service.port);
    const std::string big(100000, 'a');
    struct Case {
        std::string url;
        const char* method;
        std::string body;
        const char* type;
        bool chunked;
        long status;
    };
    const Case cases[] = {
        {url, "POST", "C=H&pn=Ann&pl=Mars", QNET_FORM_TYPE, false, 200},
        {base + "/qnet/other.cgi", "POST", "C=H&pn=Ann", QNET_FORM_TYPE, false, 404},
        {url, "GET", "", nullptr, false, 405},
        {url, "POST", "C=H&pn=Ann", "text/plain", false, 415},
        {url, "POST", big, QNET_FORM_TYPE, false, 413},
        {url, "POST", "C=H&pn=" + big, QNET_FORM_TYPE, true, 0},  // no length: the connection ends
        {url, "POST", "C=H&pn=" + std::string(2000, 'b'), QNET_FORM_TYPE, false, 413},  // one field too long
    };
    for (const Case& c : cases)
        EXPECT_EQ(raw_http(c.url, c.method, c.body, c.type, c.chunked), c.status) << c.method << " " << c.url;
    // The service is still serving.
    qnet_connection* ann = login("Ann", "Mars");
    EXPECT_TRUE(qnet_has_ticket(ann));
}

TEST_F(Scoreboard, ExpiredTicketsAreRefused)
{
    service.stop();
    ASSERT_TRUE(service.start(db(), {"--ticket-ttl", "0"}));
    qnet_connection* ann = login("Ann", "Mars");
    qnet_reply* r = report(ann, 10, 1);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->status, 403);
    qnet_reply_free(r);
}

TEST_F(Scoreboard, GoodbyeAtExitEndsTheTicketOnTheService)
{
    qnet_connection* ann = login("Ann", "Mars");
    std::string old = ann->ticket;
    queue_report(ann, 50, 5, "T");  // dropped by the goodbye
    qnet_goodbye(ann);
    EXPECT_FALSE(qnet_busy(ann));
    EXPECT_FALSE(qnet_has_ticket(ann));
    qnet_reply* r = send_raw({{"C", "TVR"}, {"pcs", "10"}, {"pts", "1"}, {"seq", "9"}, {"T", old.c_str()}});
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->status, 403);
    qnet_reply_free(r);
}

// Connections from one loopback address that send a request's headers a
// few bytes at a time and never finish.
struct SlowClients {
    std::vector<int> fds;
    std::unique_ptr<std::atomic<bool>[]> open;  // read by the trickle thread
    std::atomic<bool> stop{false};
    std::thread trickle;

    SlowClients(int port, int count, const char* from)
    {
        sockaddr_in local{}, remote{};
        local.sin_family = remote.sin_family = AF_INET;
        inet_pton(AF_INET, from, &local.sin_addr);
        inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
        remote.sin_port = htons(static_cast<uint16_t>(port));
        for (int i = 0; i < count; ++i) {
            int fd = socket(AF_INET, SOCK_STREAM, 0);
            if (fd < 0)
                break;
            if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
                connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
                close(fd);
                continue;
            }
            const char start[] = "POST /qnet/tamsi-voro.cgi HTTP/1.1\r\nHost: 127.0.0.1\r\n";
            send(fd, start, sizeof start - 1, MSG_NOSIGNAL);
            fds.push_back(fd);
        }
        open = std::make_unique<std::atomic<bool>[]>(fds.size());
        for (size_t i = 0; i < fds.size(); ++i)
            open[i] = true;
        trickle = std::thread([this] {
            while (!stop) {
                for (size_t i = 0; i < fds.size(); ++i)
                    if (open[i])
                        send(fds[i], "X", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
        });
    }
    ~SlowClients()
    {
        stop = true;
        trickle.join();
        for (int fd : fds)
            close(fd);
    }
    // Connections the service has not closed yet.
    int still_open()
    {
        int n = 0;
        for (size_t i = 0; i < fds.size(); ++i) {
            if (!open[i])
                continue;
            char b;
            ssize_t got = recv(fds[i], &b, 1, MSG_DONTWAIT);
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
                open[i] = false;
            else
                ++n;
        }
        return n;
    }
};

TEST_F(Scoreboard, SlowConnectionsFromOneAddressLockNobodyOut)
{
    service.stop();
    ASSERT_TRUE(service.start(db(), {"--max-per-address", "8", "--header-timeout", "2"}));
    SlowClients slow(service.port, 300, "127.0.0.2");
    ASSERT_EQ(slow.fds.size(), 300u);

    // A player logs in and posts while the address holds its connections.
    qnet_connection* ann = login("Ann", "Mars");
    qnet_reply* r = report(ann, 100, 10);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->status, 200);
    qnet_reply_free(r);

    // The address was held to its limit ...
    int open = slow.still_open();
    EXPECT_LE(open, 8);
    EXPECT_GE(open, 1);
    // ... and even the connections it kept trickling are ended once their
    // headers are overdue.
    for (int i = 0; i < 50 && open > 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        open = slow.still_open();
    }
    EXPECT_EQ(open, 0);
}

TEST_F(Scoreboard, TicketFloodFromOneAddressLocksNobodyOut)
{
    service.stop();
    ASSERT_TRUE(service.start(db(), {"--hellos-per-minute", "5", "--tickets-per-address", "3", "--max-tickets", "4"}));
    int accepted = 0, refused = 0;
    for (int i = 0; i < 40; ++i) {
        long status = raw_http(service.url(), "POST", "C=H&pn=Flood&pl=X", QNET_FORM_TYPE, false, "127.0.0.2");
        accepted += status == 200;
        refused += status == 429;
    }
    EXPECT_EQ(accepted, 5);
    EXPECT_EQ(refused, 35);

    // Other addresses still log in and post, even with the table full.
    qnet_connection* ann = login("Ann", "Mars");
    EXPECT_EQ(raw_http(service.url(), "POST", "C=H&pn=Bob&pl=Y", QNET_FORM_TYPE, false, "127.0.0.3"), 200);
    EXPECT_EQ(raw_http(service.url(), "POST", "C=H&pn=Cy&pl=Z", QNET_FORM_TYPE, false, "127.0.0.4"), 200);
    qnet_reply* r = report(ann, 100, 10);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->status, 200);
    qnet_reply_free(r);
}

TEST_F(Scoreboard, ReplayedReportsAreRefused)
{
    qnet_reply* hello = send_raw({{"C", "H"}, {"pn", "Ann"}, {"pl", "Mars"}});
    ASSERT_NE(hello, nullptr);
    std::string ticket = qnet_field_value(&hello->fields, "T") ? qnet_field_value(&hello->fields, "T") : "";
    qnet_reply_free(hello);
    ASSERT_FALSE(ticket.empty());
    auto post = [&](const char* score, const char* seconds, const char* seq) {
        std::vector<std::pair<const char*, const char*>> fields = {
            {"C", "TVR"}, {"pcs", score}, {"pts", seconds}, {"Mode", "M"}};
        if (seq)
            fields.push_back({"seq", seq});
        fields.push_back({"T", ticket.c_str()});
        qnet_reply* r = send_raw(fields);
        int status = r ? r->status : -1;
        int rows = r ? qnet_get_count(&r->fields, "pbn") : -1;
        std::string error = r && qnet_field_value(&r->fields, "qnet_error") ? qnet_field_value(&r->fields, "qnet_error") : "";
        qnet_reply_free(r);
        return std::make_tuple(status, rows, error);
    };
    EXPECT_EQ(post("300", "60", "1"), std::make_tuple(200, 1, std::string()));
    EXPECT_EQ(post("100", "20", "2"), std::make_tuple(200, 2, std::string()));  // went back: a second game
    // The two captured reports replayed alternately add nothing.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(std::get<0>(post("300", "60", "1")), 409);
        EXPECT_EQ(post("100", "20", "2"), std::make_tuple(409, 0, std::string("replay")));
    }
    // Nor does a report without a number (a captured one with its number
    // cut out, or a client from before reports were numbered).
    EXPECT_EQ(post("50", "10", nullptr), std::make_tuple(400, 0, std::string("seq")));
    EXPECT_EQ(post("110", "22", "3"), std::make_tuple(200, 2, std::string()));
}

// Runs a command; its standard output, and its exit status in *status.
std::string run_command(const std::string& command, int* status)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) {
        *status = -1;
        return out;
    }
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    int s = pclose(p);
    *status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    return out;
}

TEST(ScoreboardLoad, AnswersHelpAndRunsAShortLoad)
{
    int status = -1;
    std::string help = run_command(SCOREBOARD_LOAD_BINARY " --help", &status);
    EXPECT_EQ(status, 0);
    for (const char* option : {"--players", "--reports", "--store", "--sync"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
    EXPECT_EQ(help.find("requests/s"), std::string::npos);  // it did not start a run

    run_command(SCOREBOARD_LOAD_BINARY " --frobnicate 2>/dev/null", &status);
    EXPECT_EQ(status, 2);

    std::string out = run_command(SCOREBOARD_LOAD_BINARY " --players 3 --reports 4 --sync normal", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("requests/s"), std::string::npos) << out;
    EXPECT_NE(out.find("nothing lost"), std::string::npos) << out;
}

}  // namespace
