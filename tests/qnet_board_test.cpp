// The online board during play: the icon, the full board and the small
// board, posting the score, and the replies turned into row movies.  On
// stand-in movies (qnet_scripts.h); the replies are either made here (put in
// the connection's queue as if they had come back) or, end to end, come
// from the real scoreboard service on the loopback.  A last case checks
// that the real movies in data.wad keep the names, texts and commands the
// game relies on.
#include "screens/qnet_board.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <new>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "errors.h"
#include "hash.h"
#include "kvx_movie_play.h"
#include "movie_library.h"
#include "pool.h"
#include "text.h"
#include "wad.h"

#include "qnet_fixture.h"
#include "screens/flow.h"
#include "screens/panels.h"

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

// An address where nothing listens: every transfer fails at once.
const char* const NOWHERE = "http://127.0.0.1:9/qnet/tamsi-voro.cgi";

// Builds a count-first comma list in the form the reply fields use: n, then n items made of prefix
// plus a number counting up from first. For example, list_of(3, "P") gives "3,P1,P2,P3" and
// list_of(2, "") gives "2,1,2".
std::string list_of(int n, const std::string& prefix, int first = 1)
{
    // The count leads even when n is zero, so list_of(0, "P") is just "0".
    std::string s = std::to_string(n);
    for (int i = 0; i < n; ++i)
        s += "," + prefix + std::to_string(first + i);
    return s;
}

// Concatenates n copies of s; n of zero or less gives an empty string. Here it pads the "ptm" list
// with thirty-nine ",0" items.
std::string repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// Works on QnetFixture's scene, clocks and report/key helpers. It adds ways to hold a fake ticket,
// to queue replies by hand, and to read back the row movies the board builds from them.
class QnetBoard : public QnetFixture {
protected:
    // Puts a finished reply in the connection's queue, as the transfer
    // engine does.
    static void inject(const char* command, int status, const Fields& fields)
    {
        ASSERT_NE(qnet_conn, nullptr);
        // The reply is built in pool memory and value-initialised, so every member not set below
        // starts zeroed.
        auto* reply = new (pool_alloc(sizeof(qnet_reply))) qnet_reply{};
        reply->command = text_dup(command);
        reply->status = status;
        hash_init(&reply->fields, 43);
        for (const auto& [name, value] : fields)
            hash_set_text(&reply->fields, name.c_str(), text_dup(value.c_str()));
        // Goes on the back of the queue that frames() drains, so replies injected one after
        // another reach the board in that order.
        dyn_array_push(&qnet_conn->replies, reply);
    }
    // A connection that holds a ticket (to nowhere).
    static void fake_login()
    {
        // The address is set before any connection is made, so a connection the board makes later
        // points nowhere too.
        board_address(NOWHERE);
        // An existing connection is kept; a new one is made only when there is none.
        if (!qnet_conn)
            qnet_conn = qnet_connect_new(NOWHERE);
        ASSERT_NE(qnet_conn, nullptr);
        // The old ticket is freed before the fake one takes its place. Holding a ticket is what
        // lets the board open with no dialog, as small_board checks.
        pool_free(qnet_conn->ticket);
        qnet_conn->ticket = text_dup("ticket");
    }
    // Logged in with the small board showing: the full board opened and
    // closed again.
    void small_board()
    {
        // Opening with a ticket shows no dialog. The back command drops to the small board, and
        // "go" ends "Ready-Go", so no dialog is left on the scene.
        fake_login();
        qnet_open_board();
        ASSERT_EQ(qnet_dialog_open(), std::string());
        report(QNET_BACK_COMMAND);
        ASSERT_EQ(qnet_mode, QNET_MODE_SMALL);
        ASSERT_NE(qnet_small_movie(), nullptr);
        report("go");  // the end of "Ready-Go"
        ASSERT_EQ(scene_dialog_count(), 0);
    }
    // Hands the queued replies to the board, one per frame.
    static void frames(int n = 3)
    {
        // Replies are handed over one per frame, so n must cover every queued reply; the
        // refused-replies case queues three and runs four frames.
        for (int i = 0; i < n; ++i)
            qnet_frame(&real_clock);
    }

    // What one row movie shows: its name, the texts of its display-text children in child order,
    // and its position.
    struct Row {
        std::string movie;
        std::vector<std::string> texts;
        float x, y;
    };
    // When index i has no movie, the Row comes back empty with no name, so the checks fail instead
    // of crashing.
    static Row row(uint32_t i)
    {
        Movie* m = qnet_row_movie(i);
        Row r{"", {}, 0, 0};
        if (!m)
            return r;
        r.movie = m->name ? m->name : "";
        r.x = m->pos.x;
        r.y = m->pos.y;
        // Only display-text children are collected and other children are skipped, so texts holds
        // just the columns, in child order.
        dyn_array* kids = movie_children(m);
        for (uint32_t k = 0; kids && k < kids->count; ++k)
            if (auto* t = movie_if<MovieDisplayText>(static_cast<Movie*>(dyn_array_at(kids, k))))
                r.texts.emplace_back(t->text ? t->text : "");
        return r;
    }
    // Builds the small board's three lists for n players: names P1, P2 and so on, scores falling
    // from 1000, and ranks rising from 40. For n=2 this gives pn "2,P1,P2", pcs "2,1000,999" and
    // pr "2,40,41". A claimed of zero or more replaces the leading count, and a cpr of zero or
    // more is added as its own field.
    static Fields small_reply(int n, int cpr = -1, int claimed = -1)
    {
        std::string count = std::to_string(claimed < 0 ? n : claimed);
        std::string pn = count, pcs = count, pr = count;
        for (int i = 0; i < n; ++i) {
            pn += ",P" + std::to_string(i + 1);
            pcs += "," + std::to_string(1000 - i);
            pr += "," + std::to_string(40 + i);
        }
        Fields f = {{"pn", pn}, {"pcs", pcs}, {"pr", pr}};
        if (cpr >= 0)
            f.push_back({"cpr", std::to_string(cpr)});
        return f;
    }
};

// Modes ----------------------------------------------------------------------------

TEST_F(QnetBoard, TheIconOpensTheBoardAndClosingWithoutATicketBringsItBack)
{
    // Without a ticket the icon click leads to the name dialog, and a later login fails against
    // NOWHERE.
    board_address(NOWHERE);
    start_play();
    ASSERT_NE(qnet_icon_movie(), nullptr);
    report("qnet_icon_clicked");
    EXPECT_EQ(qnet_mode, QNET_MODE_FULL);
    EXPECT_NE(qnet_conn, nullptr);
    // Opening the full board pauses the game and its clock and stacks the board above the field,
    // giving a depth of 2.
    EXPECT_EQ(paused, 1);
    EXPECT_TRUE(game_clock.flags & CLOCK_PAUSED);
    EXPECT_EQ(scene_depth(), 2);
    EXPECT_EQ(top_movie(), QNET_FULL_MOVIE);
    EXPECT_STREQ(qnet_dialog_open(), QNET_NAME_DIALOG);
    // Escape from the dialog, or the board's button, leaves it.
    key(SDLK_ESCAPE, 27);
    EXPECT_EQ(qnet_mode, QNET_MODE_ICON);
    EXPECT_EQ(paused, 0);
    EXPECT_EQ(scene_depth(), 1);
    // Leaving starts "Ready-Go" before the clock runs again; 130 passes are enough for it to end.
    EXPECT_EQ(ready_go_showing, 1);
    ASSERT_NE(qnet_icon_movie(), nullptr);
    run_passes(130);
    EXPECT_EQ(ready_go_showing, 0);
    EXPECT_FALSE(game_clock.flags & CLOCK_PAUSED);
    // Through the dialogs to a failed login; then Q closes the board.
    report("qnet_icon_clicked");
    ASSERT_EQ(qnet_mode, QNET_MODE_FULL);
    // Two continues pass the name dialog and then the place dialog, and the board moves on to
    // connecting.
    report(QNET_DIALOG_CONTINUE);
    report(QNET_DIALOG_CONTINUE);
    ASSERT_STREQ(qnet_dialog_open(), QNET_CONNECT_DIALOG);
    // The transfer to NOWHERE fails, so the failure dialog must come up within run_until's limit.
    ASSERT_TRUE(run_until([] { return std::string(qnet_dialog_open()) == QNET_FAILURE_DIALOG; }));
    report(QNET_DIALOG_CONTINUE);
    key(SDLK_q, 'q');
    EXPECT_EQ(qnet_mode, QNET_MODE_ICON);
    EXPECT_EQ(scene_depth(), 1);
}

TEST_F(QnetBoard, TheSmallBoardsButtonsOpenTheFullBoardAndLeave)
{
    play_scene_only();
    qnet_level_start();
    small_board();
    // "qnet_max" from the small board reopens the full board, paused. Because a ticket is held, no
    // dialog appears.
    report("qnet_max");
    EXPECT_EQ(qnet_mode, QNET_MODE_FULL);
    EXPECT_EQ(paused, 1);
    EXPECT_TRUE(game_clock.flags & CLOCK_PAUSED);
    EXPECT_EQ(top_movie(), QNET_FULL_MOVIE);
    EXPECT_STREQ(qnet_dialog_open(), "");  // logged in: no dialog
    report(QNET_BACK_COMMAND);
    // Going back again needs the "go" at the end of "Ready-Go" before the small board returns and
    // the clock runs.
    report("go");
    EXPECT_EQ(qnet_mode, QNET_MODE_SMALL);
    EXPECT_FALSE(game_clock.flags & CLOCK_PAUSED);
    report("qnet_disconnect");
    EXPECT_EQ(qnet_mode, QNET_MODE_ICON);
    EXPECT_EQ(qnet_small_movie(), nullptr);
    // Only the small board has these buttons.
    report("qnet_max");
    EXPECT_EQ(qnet_mode, QNET_MODE_ICON);
    EXPECT_EQ(scene_depth(), 1);
    // The pending count is taken after the first disconnect, so the check proves a second
    // disconnect in icon mode queues nothing more.
    const uint32_t pending = qnet_conn->pending.count;
    report("qnet_disconnect");
    EXPECT_EQ(qnet_conn->pending.count, pending);
}

// While "Ready-Go" is showing, an icon click is ignored: the mode stays and no connection is made.
TEST_F(QnetBoard, TheBoardsCommandsWaitForTheEngineAndDialogs)
{
    board_address(NOWHERE);
    start_play();
    show_ready_go();
    report("qnet_icon_clicked");
    EXPECT_EQ(qnet_mode, QNET_MODE_ICON);
    EXPECT_EQ(qnet_conn, nullptr);
}

TEST_F(QnetBoard, WithNameAndPlaceAndAScorePostedTheBoardGoesStraightToConnecting)
{
    play_scene_only();
    screen_name = text_dup("Ann");
    location = text_dup("Mars");
    qnet_open_board();
    // A known name and place are not enough to skip the name dialog; a score must also have been
    // posted in this game.
    EXPECT_STREQ(qnet_dialog_open(), QNET_NAME_DIALOG);  // no score posted in this game yet
    // The first board is popped before the board is opened again.
    scene_pop();
    game.score_posted = 1;
    qnet_open_board();
    EXPECT_STREQ(qnet_dialog_open(), QNET_CONNECT_DIALOG);
}

TEST_F(QnetBoard, AClickOnTheIconWhileAGoodbyeIsOnItsWayLogsInAgain)
{
    play_scene_only();
    qnet_level_start();
    small_board();
    screen_name = text_dup("Ann");
    location = text_dup("Mars");
    game.score_posted = 1;
    // Disconnect drops to the icon at once, while the goodbye ("B") still waits in the queue. So
    // the ticket is still held, but qnet_logged_in is already false.
    report("qnet_disconnect");
    EXPECT_EQ(qnet_mode, QNET_MODE_ICON);
    ASSERT_TRUE(qnet_has_ticket(qnet_conn));  // the goodbye has not gone yet
    EXPECT_FALSE(qnet_logged_in());
    report("qnet_icon_clicked");
    // No small board waiting for replies that cannot come: the board opens
    // and says hello again, after the goodbye.
    EXPECT_EQ(qnet_mode, QNET_MODE_FULL);
    EXPECT_STREQ(qnet_dialog_open(), QNET_CONNECT_DIALOG);
    // The goodbye stays first in the queue and the new hello ("H") goes last, so the new login
    // follows the old logout.
    ASSERT_GE(qnet_conn->pending.count, 2u);
    auto* first = static_cast<qnet_request*>(dyn_array_at(&qnet_conn->pending, 0));
    auto* last = static_cast<qnet_request*>(dyn_array_top(&qnet_conn->pending));
    EXPECT_STREQ(first->command, "B");
    EXPECT_STREQ(last->command, "H");
}

// Replies ---------------------------------------------------------------------------

TEST_F(QnetBoard, TheSmallBoardShowsFiveRowsWithThePlayersOwn)
{
    play_scene_only();
    small_board();
    // Seven players with cpr 2 give five rows, and the third row (index 2) is the player's.
    inject("TVR", 200, small_reply(7, 2));
    frames();
    ASSERT_EQ(qnet_row_movie_count(), 5u);
    for (uint32_t i = 0; i < 5; ++i) {
        Row r = row(i);
        EXPECT_EQ(r.movie, i == 2 ? QNET_SMALL_ROW_ME : QNET_SMALL_ROW) << i;
        // Rows start at y 206 and step down by 26, all at x 709; row 3, for example, sits at 206 +
        // 78 = 284.
        EXPECT_FLOAT_EQ(r.y, 206 + 26.0f * float(i)) << i;
        EXPECT_FLOAT_EQ(r.x, 709) << i;
        // Columns are rank, name and score, so row i shows 40+i, P(i+1) and 1000-i.
        EXPECT_EQ(r.texts, (std::vector<std::string>{std::to_string(40 + i), "P" + std::to_string(i + 1),
                                                      std::to_string(1000 - i)}))
            << i;
    }
}

TEST_F(QnetBoard, AReplyWithoutCprMarksItsFirstRow)
{
    play_scene_only();
    small_board();
    // With no cpr the first row is taken as the player's.
    inject("TVR", 200, small_reply(3));
    frames();
    ASSERT_EQ(qnet_row_movie_count(), 3u);
    EXPECT_EQ(row(0).movie, QNET_SMALL_ROW_ME);
    EXPECT_EQ(row(1).movie, QNET_SMALL_ROW);
    EXPECT_EQ(row(2).movie, QNET_SMALL_ROW);
}

TEST_F(QnetBoard, AReplyClaimingABillionRowsShowsTheRowsItHas)
{
    play_scene_only();
    small_board();
    // The reply claims a billion rows but carries three; the board builds and counts only those
    // three.
    inject("TVR", 200, small_reply(3, 0, 1000000000));
    frames();
    EXPECT_EQ(qnet_row_movie_count(), 3u);
    EXPECT_EQ(qnet_board_rows().count, 3);
    qnet_open_board();
    // In the full board every list claims far more than it holds, up to the int32 maximum. Only
    // the carried items count: two board rows and one best row, so three movies.
    inject("TVR", 200,
           {{"pn", "1000000000,A,B"}, {"pcs", "1000000000,1,2"}, {"pr", "1000000000,1,2"},
            {"pl", "1000000000,X,Y"}, {"ptm", "1000000000,1,2"}, {"pbn", "2147483647,A"},
            {"pbs", "2147483647,1"}, {"pbl", "2147483647,X"}, {"pbt", "2147483647,1"}});
    frames();
    EXPECT_EQ(qnet_board_rows().count, 2);
    EXPECT_EQ(qnet_best_rows().count, 1);
    EXPECT_EQ(qnet_row_movie_count(), 3u);
}

TEST_F(QnetBoard, RefusedAndForeignRepliesLeaveTheRows)
{
    play_scene_only();
    small_board();
    inject("TVR", 200, small_reply(2, 1));
    frames();
    ASSERT_EQ(qnet_row_movie_count(), 2u);
    // Three replies that must not touch the rows follow: one with a qnet_error field, one with
    // status 403, and one answering a different command ("B").
    Fields refused = small_reply(4, 0);
    refused.push_back({"qnet_error", "ticket"});
    inject("TVR", 200, refused);
    inject("TVR", 403, small_reply(4, 0));
    inject("B", 200, small_reply(4, 0));
    frames(4);
    EXPECT_EQ(qnet_row_movie_count(), 2u);
    EXPECT_EQ(row(1).movie, QNET_SMALL_ROW_ME);
}

TEST_F(QnetBoard, AReportRefusedForItsTicketBringsTheIconBack)
{
    play_scene_only();
    qnet_level_start();
    small_board();
    inject("TVR", 200, small_reply(2, 1));
    // A refusal for the score keeps the small board; only a refusal naming the ticket leaves it.
    inject("TVR", 400, {{"qnet_error", "score"}});  // another refusal: the board stays
    frames(2);
    ASSERT_EQ(qnet_mode, QNET_MODE_SMALL);
    inject("TVR", 403, {{"qnet_error", "ticket"}});
    // The loop stops as soon as the mode changes, so it runs at most five frames.
    for (int i = 0; i < 5 && qnet_mode == QNET_MODE_SMALL; ++i)
        frames(1);
    EXPECT_EQ(qnet_mode, QNET_MODE_ICON);
    EXPECT_EQ(qnet_small_movie(), nullptr);
    EXPECT_EQ(qnet_row_movie_count(), 0u);
    EXPECT_NE(qnet_icon_movie(), nullptr);
}

TEST_F(QnetBoard, AWelcomeAsksForAReportAtOnce)
{
    play_scene_only();
    small_board();
    // Drain the report of the switch to the small board.
    frames(1);
    settle();
    const int64_t before = qnet_conn->report_number;
    // A hello reply carrying a ticket in "T" makes the board send a report within a few frames,
    // well before the five-second interval.
    inject("H", 200, {{"T", "ticket"}});
    frames(2);
    settle();
    frames(1);
    EXPECT_GT(qnet_conn->report_number, before);
}

TEST_F(QnetBoard, TheFullBoardShowsThirtyThreeRowsOfEachList)
{
    play_scene_only();
    fake_login();
    qnet_open_board();
    // Forty items per list with cpr 4. The first "ptm" is 3725 s, shown as 01:02:05 (3600 + 120 +
    // 5); the other times are zero. The best times run 1 to 40.
    const Fields reply = {{"pn", list_of(40, "P")}, {"pcs", list_of(40, "")}, {"pr", list_of(40, "")},
                          {"pl", list_of(40, "L")}, {"ptm", "40,3725" + repeat(",0", 39)},
                          {"cpr", "4"},
                          {"pbn", list_of(40, "B")}, {"pbs", list_of(40, "")}, {"pbl", list_of(40, "Q")},
                          {"pbt", list_of(40, "")}};
    inject("TVR", 200, reply);
    frames();
    // Each list stops at 33 rows: indices 0 to 32 are the board and 33 to 65 the best list, 66 in
    // all.
    ASSERT_EQ(qnet_row_movie_count(), 66u);
    Row me = row(4);
    EXPECT_EQ(me.movie, QNET_FULL_ROW_ME);
    EXPECT_EQ(me.texts, (std::vector<std::string>{"P5", "L5", "5", "00:00:00"}));
    // Full-board rows start at y 134 and step by 14, so the player's row 4 sits at 190.
    EXPECT_FLOAT_EQ(me.y, 134 + 14 * 4);
    Row first = row(0);
    EXPECT_EQ(first.movie, QNET_FULL_ROW);
    EXPECT_EQ(first.texts, (std::vector<std::string>{"P1", "L1", "1", "01:02:05"}));
    Row last = row(32);
    EXPECT_EQ(last.texts[0], "P33");
    EXPECT_FLOAT_EQ(last.y, 134 + 14 * 32);
    Row best = row(33 + 32);
    EXPECT_EQ(best.movie, QNET_BEST_ROW);
    EXPECT_EQ(best.texts, (std::vector<std::string>{"B33", "Q33", "33", "00:00:33"}));
    // The best list is the second column, at x 592, with the same y steps as the board.
    EXPECT_FLOAT_EQ(best.x, 592);
    EXPECT_FLOAT_EQ(best.y, 134 + 14 * 32);
    EXPECT_EQ(qnet_best_rows().rows[32].rank, 33);
}

// Posting -------------------------------------------------------------------------

TEST_F(QnetBoard, TheScoreIsPostedEveryFiveSecondsOfRealTimeButNotWhilePaused)
{
    start_play();
    small_board();
    game.score = 4321;
    std::vector<uint32_t> sent;
    int64_t count = qnet_conn->report_number;
    // Each pass runs one frame and settles. When report_number changes, the real clock's time is
    // recorded, so gaps between entries are the gaps between reports.
    auto watch = [&](int passes) {
        for (int i = 0; i < passes; ++i) {
            run_passes(1);
            settle();
            if (qnet_conn->report_number != count) {
                count = qnet_conn->report_number;
                sent.push_back(real_clock.now);
            }
        }
    };
    watch(2000);  // 20 s
    // Twenty seconds at one report per interval leaves room for four or five reports, depending on
    // where the first falls.
    ASSERT_GE(sent.size(), 4u);
    ASSERT_LE(sent.size(), 5u);
    for (size_t i = 1; i < sent.size(); ++i) {
        EXPECT_GT(sent[i] - sent[i - 1], QNET_POST_INTERVAL_MS) << i;
        // Each gap must exceed the interval but by no more than 20 ms, about two passes.
        EXPECT_LE(sent[i] - sent[i - 1], QNET_POST_INTERVAL_MS + 20) << i;
    }
    // A report going out marks the game's score as posted.
    EXPECT_EQ(game.score_posted, 1u);
    // The pause panel stops the field and its board: nothing is posted.
    show_pause();
    ASSERT_EQ(top_movie(), PAUSE_MOVIE);
    sent.clear();
    watch(2000);
    EXPECT_TRUE(sent.empty());
    resume_from_pause();
    watch(10);
    // Time kept running while paused, so the overdue report goes out within ten passes of
    // resuming.
    EXPECT_EQ(sent.size(), 1u);  // overdue: at once
}

TEST_F(QnetBoard, NothingIsPostedWhilePausedWithTheIcon)
{
    play_scene_only();
    fake_login();
    // The paused flag alone is enough to stop qnet_post_score from queueing.
    paused = 1;
    qnet_post_score(100000);
    EXPECT_EQ(qnet_conn->pending.count, 0u);
    paused = 0;
    qnet_post_score(100000);
    ASSERT_EQ(qnet_conn->pending.count, 1u);
    auto* req = static_cast<qnet_request*>(dyn_array_at(&qnet_conn->pending, 0));
    EXPECT_STREQ(req->command, "TVR");
    // With only the icon showing, the report carries Mode=0.
    EXPECT_NE(std::string(req->body.data).find("Mode=0"), std::string::npos) << req->body.data;
    // A report waiting replaces the one before it.
    qnet_post_score(100001);
    EXPECT_EQ(qnet_conn->pending.count, 1u);
}

TEST_F(QnetBoard, ReportsNameTheBoardShowing)
{
    play_scene_only();
    small_board();
    game.score = 77;
    // 12999 ms is sent as pts=12: whole seconds, with the remainder dropped. The small board
    // reports Mode=T and the full board Mode=M.
    game.game_time_ms = 12999;
    qnet_post_score(1);
    ASSERT_GE(qnet_conn->pending.count, 1u);
    auto* req = static_cast<qnet_request*>(dyn_array_top(&qnet_conn->pending));
    std::string body = req->body.data;
    EXPECT_NE(body.find("pcs=77&pts=12&Mode=T"), std::string::npos) << body;
    qnet_open_board();
    qnet_post_score(2);
    req = static_cast<qnet_request*>(dyn_array_top(&qnet_conn->pending));
    body = req->body.data;
    EXPECT_NE(body.find("Mode=M"), std::string::npos) << body;
}

// End to end against the real service -----------------------------------------------

class QnetBoardService : public QnetBoard {
protected:
    // The scoreboard service run for each test of this class, serving on the loopback.
    ScoreboardService service;

    void SetUp() override
    {
        QnetBoard::SetUp();
        // If the base SetUp failed, the service is not started.
        if (HasFatalFailure())
            return;
        // Each test gets its own database file in the test directory.
        ASSERT_TRUE(service.start(dir + "/board.db")) << "cannot start " << SCOREBOARD_BINARY;
        board_address(service.url());
    }
    void TearDown() override
    {
        // The base is torn down before the service stops.
        QnetBoard::TearDown();
        service.stop();
    }

    // Another player on the board, straight through the protocol.
    void other_player(const char* name, const char* place, int score, int seconds)
    {
        qnet_connection* c = qnet_connect_new(service.url().c_str());
        ASSERT_NE(c, nullptr);
        // The place goes on the hello request, when one is made.
        if (qnet_request* h = qnet_hello(c, name))
            qnet_add_field(h, "pl", place);
        // This report needs the ticket, so it is queued behind the hello. The loop below waits for
        // both replies, for ten seconds at most.
        qnet_request* r = qnet_request_new(c, "TVR", QNET_NEEDS_TICKET | QNET_PARSE_REPLY);
        qnet_add_int(r, "pcs", score);
        qnet_add_int(r, "pts", seconds);
        qnet_add_field(r, "Mode", "T");
        int replies = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (replies < 2 && std::chrono::steady_clock::now() < end) {
            qnet_pump(c);
            if (qnet_reply* reply = qnet_next_reply(c)) {
                EXPECT_EQ(reply->status, 200) << reply->command;
                qnet_reply_free(reply);
                ++replies;
            }
        }
        EXPECT_EQ(replies, 2);
        // A new connection is the one the exit path would say goodbye on;
        // this one is only a stand-in for another game.
        qnet_connect_free(c);
    }

    // Through the dialogs: name, place, connecting.
    void log_in(const std::string& name, const std::string& place)
    {
        report("qnet_icon_clicked");
        ASSERT_STREQ(qnet_dialog_open(), QNET_NAME_DIALOG);
        // Erasing first keeps any earlier name or place from being joined to the typed text.
        erase_all();
        type(name);
        key(SDLK_RETURN, '\r');
        ASSERT_STREQ(qnet_dialog_open(), QNET_PLACE_DIALOG);
        erase_all();
        type(place);
        key(SDLK_RETURN, '\r');
        ASSERT_STREQ(qnet_dialog_open(), QNET_CONNECT_DIALOG);
        // This waits until connecting gives way to either the success or the failure dialog.
        ASSERT_TRUE(run_until([] { return std::string(qnet_dialog_open()) != QNET_CONNECT_DIALOG; }));
    }
};

TEST_F(QnetBoardService, LogInPostScoresSeeTheRowsAndLogOut)
{
    // Bob's 100 seconds show as 00:01:40 on the full board.
    other_player("Bob", "Venus", 5000, 100);
    start_play();
    game.score = 1234;
    game.game_time_ms = 60000;

    log_in("ada lovelace", "delft");
    ASSERT_STREQ(qnet_dialog_open(), QNET_SUCCESS_DIALOG);
    EXPECT_TRUE(qnet_logged_in());
    // The typed name comes back with each word capitalised and cut to ten characters, so "ada
    // lovelace" becomes "Ada Lovela"; the place is capitalised too.
    EXPECT_STREQ(screen_name, "Ada Lovela");
    EXPECT_STREQ(location, "Delft");
    report(QNET_DIALOG_CONTINUE);
    EXPECT_STREQ(qnet_dialog_open(), "");

    // The full board: Bob first, the player second and marked, and the
    // same two as the best players.
    ASSERT_TRUE(run_until([] { return qnet_row_movie_count() == 4; }));
    EXPECT_EQ(row(0).movie, QNET_FULL_ROW);
    EXPECT_EQ(row(0).texts, (std::vector<std::string>{"Bob", "Venus", "5000", "00:01:40"}));
    EXPECT_EQ(row(1).movie, QNET_FULL_ROW_ME);
    EXPECT_EQ(row(1).texts[0], "Ada Lovela");
    EXPECT_EQ(row(1).texts[1], "Delft");
    EXPECT_EQ(row(1).texts[2], "1234");
    EXPECT_EQ(row(2).movie, QNET_BEST_ROW);
    EXPECT_EQ(row(2).texts[0], "Bob");
    EXPECT_EQ(row(3).texts[0], "Ada Lovela");

    // Back to the game: the small board beside the field.
    report(QNET_BACK_COMMAND);
    EXPECT_EQ(qnet_mode, QNET_MODE_SMALL);
    EXPECT_EQ(scene_depth(), 1);
    EXPECT_EQ(paused, 0);
    run_passes(130);  // "Ready-Go"; the first report of the small board is answered
    settle();
    run_passes(2);
    ASSERT_EQ(ready_go_showing, 0);
    // Back on the small board the two rows show rank, name and score, with the player second.
    ASSERT_EQ(qnet_row_movie_count(), 2u);
    EXPECT_EQ(row(1).movie, QNET_SMALL_ROW_ME);
    EXPECT_EQ(row(0).texts, (std::vector<std::string>{"1", "Bob", "5000"}));
    EXPECT_EQ(row(1).texts, (std::vector<std::string>{"2", "Ada Lovela", "1234"}));

    // A better score goes up with the next report, five seconds on.
    game.score = 9000;
    // The raised score goes up with the next report, and the player's row moves to the top.
    ASSERT_TRUE(run_until([] { return row(0).movie == QNET_SMALL_ROW_ME; }));
    EXPECT_EQ(row(0).texts, (std::vector<std::string>{"1", "Ada Lovela", "9000"}));
    EXPECT_EQ(row(1).texts, (std::vector<std::string>{"2", "Bob", "5000"}));

    // Logging out: the icon again, the ticket gone, the name kept.
    report("qnet_disconnect");
    EXPECT_EQ(qnet_mode, QNET_MODE_ICON);
    EXPECT_EQ(qnet_small_movie(), nullptr);
    EXPECT_NE(qnet_icon_movie(), nullptr);
    // This waits until the goodbye has been answered, the ticket is gone and nothing is in flight.
    ASSERT_TRUE(run_until([] { return !qnet_has_ticket(qnet_conn) && !qnet_busy(qnet_conn); }));
    // Name and place stay in the prefs table after logging out.
    EXPECT_STREQ(static_cast<const char*>(hash_get_text(&prefs_table, PREF_SCREEN_NAME)), "Ada Lovela");
    EXPECT_STREQ(static_cast<const char*>(hash_get_text(&prefs_table, PREF_LOCATION)), "Delft");
}

TEST_F(QnetBoardService, AFailedLoginShowsTheFailureDialog)
{
    // NOWHERE replaces the service's address, so the login cannot succeed.
    board_address(NOWHERE);
    start_play();
    log_in("ann", "mars");
    ASSERT_STREQ(qnet_dialog_open(), QNET_FAILURE_DIALOG);
    EXPECT_FALSE(qnet_logged_in());
    report(QNET_DIALOG_CONTINUE);
    EXPECT_EQ(qnet_mode, QNET_MODE_FULL);
    EXPECT_EQ(qnet_row_movie_count(), 0u);
    // With no ticket, going back from the full board returns to the icon.
    report(QNET_BACK_COMMAND);
    EXPECT_EQ(qnet_mode, QNET_MODE_ICON);
    EXPECT_NE(qnet_icon_movie(), nullptr);
}

TEST_F(QnetBoardService, LoggingInAgainRightAfterLeavingGetsAFreshTicket)
{
    start_play();
    game.score = 500;
    log_in("cy", "earth");
    ASSERT_STREQ(qnet_dialog_open(), QNET_SUCCESS_DIALOG);
    report(QNET_DIALOG_CONTINUE);
    report(QNET_BACK_COMMAND);
    // One row movie means the small board has shown the player's first row.
    ASSERT_TRUE(run_until([] { return qnet_row_movie_count() == 1; }));
    // The ticket is copied before the logout frees it, so the new one can be compared.
    const std::string old_ticket = qnet_conn->ticket;
    run_passes(130);  // "Ready-Go"
    report("qnet_disconnect");
    report("qnet_icon_clicked");  // the goodbye has not gone yet
    ASSERT_EQ(qnet_mode, QNET_MODE_FULL);
    ASSERT_STREQ(qnet_dialog_open(), QNET_CONNECT_DIALOG);  // name, place and a posted score known
    ASSERT_TRUE(run_until([] { return std::string(qnet_dialog_open()) != QNET_CONNECT_DIALOG; }));
    ASSERT_STREQ(qnet_dialog_open(), QNET_SUCCESS_DIALOG);
    EXPECT_NE(qnet_conn->ticket, old_ticket);
    report(QNET_DIALOG_CONTINUE);
    report(QNET_BACK_COMMAND);
    // The small board is fed again: the new game's row is the player's.
    auto mine = [] {
        for (uint32_t i = 0; i < qnet_row_movie_count(); ++i)
            if (row(i).movie == QNET_SMALL_ROW_ME)
                return int(i);
        return -1;
    };
    ASSERT_TRUE(run_until([&] { return mine() >= 0; }));
    // "cy" comes back capitalised as "Cy".
    EXPECT_EQ(row(uint32_t(mine())).texts[1], "Cy");
    EXPECT_EQ(row(uint32_t(mine())).texts[2], "500");
}

// The real movies -----------------------------------------------------------------------

// What the game relies on in data.wad: the thirteen movies, the buttons'
// commands, the rows' text children and the shared text slots.
TEST(QnetBoardMovies, TheArchiveKeepsTheBoardsContract)
{
    FILE* f = std::fopen(KVX_TEST_BINARY_DIR "/data.wad", "rb");
    ASSERT_NE(f, nullptr) << "data.wad is missing: build the data_wad target";
    Wad* wad = wad_open(f);
    ASSERT_NE(wad, nullptr);
    // The library and error list are reset before parsing, so nothing from earlier tests is mixed
    // in.
    movie_library_reset();
    engine_errors_clear();
    ASSERT_GT(movie_library_parse_wad(wad), 10u);
    movie_index_names();
    // Every reference between movies must resolve through the name index before any movie is
    // checked.
    ASSERT_TRUE(movie_resolve_all(&movie_library, movie_lookup));

    struct Case {
        const char* movie;
        std::set<std::string> commands;
        int texts;  // leading display-text children (rows)
    };
    // A texts of 0 marks a top-level movie, which is checked for being endless instead of for its
    // children.
    const Case cases[] = {
        {QNET_ICON_MOVIE, {"qnet_icon_clicked"}, 0},
        {QNET_SMALL_MOVIE, {"qnet_max", "qnet_disconnect"}, 0},
        {QNET_SMALL_ROW, {}, 3},
        {QNET_SMALL_ROW_ME, {}, 3},
        {QNET_FULL_MOVIE, {QNET_BACK_COMMAND}, 0},
        {QNET_FULL_ROW, {}, 4},
        {QNET_FULL_ROW_ME, {}, 4},
        {QNET_BEST_ROW, {}, 4},
        {QNET_NAME_DIALOG, {QNET_DIALOG_CONTINUE}, 0},
        {QNET_PLACE_DIALOG, {QNET_DIALOG_CONTINUE}, 0},
        {QNET_CONNECT_DIALOG, {}, 0},
        {QNET_SUCCESS_DIALOG, {QNET_DIALOG_CONTINUE}, 0},
        {QNET_FAILURE_DIALOG, {QNET_DIALOG_CONTINUE}, 0},
    };
    for (const Case& c : cases) {
        Movie* m = movie_index_get(c.movie);
        ASSERT_NE(m, nullptr) << c.movie;
        std::set<std::string> commands;
        // The visit walks the whole tree and gathers every report command into the set. The set
        // must equal the expected one exactly, so a missing or extra command fails.
        movie_visit(
            m, nullptr, nullptr,
            [](Movie* e, void* data) {
                if (auto* r = movie_if<MovieReport>(e); r && r->command)
                    static_cast<std::set<std::string>*>(data)->insert(r->command);
            },
            &commands);
        EXPECT_EQ(commands, c.commands) << c.movie;
        if (c.texts == 0) {
            EXPECT_TRUE(movie_is_endless(m)) << c.movie << " must stay until the game removes it";
            continue;
        }
        dyn_array* kids = movie_children(m);
        ASSERT_NE(kids, nullptr) << c.movie;
        ASSERT_GE(kids->count, uint32_t(c.texts)) << c.movie;
        for (int i = 0; i < c.texts; ++i) {
            auto* k = movie_follow(static_cast<Movie*>(dyn_array_at(kids, uint32_t(i))));
            EXPECT_EQ(k->kind, MovieKind::display_text) << c.movie << " child " << i;
        }
    }
    // The dialogs' editable texts: shared display-texts inside their dialogs.
    for (auto [slot, dialog] : {std::pair{QNET_NAME_TEXT, QNET_NAME_DIALOG}, std::pair{QNET_PLACE_TEXT, QNET_PLACE_DIALOG}}) {
        Movie* t = movie_index_get(slot);
        ASSERT_NE(t, nullptr) << slot;
        EXPECT_EQ(t->kind, MovieKind::display_text) << slot;
        EXPECT_TRUE(t->flags & MOVIE_MONAD) << slot;
        // Holds the slot's name and a found flag; the visitor sets the flag when a movie with that
        // name is met inside the dialog.
        std::pair<const char*, bool> want{slot, false};
        movie_visit(
            movie_index_get(dialog), nullptr, nullptr,
            [](Movie* e, void* data) {
                auto* w = static_cast<std::pair<const char*, bool>*>(data);
                if (e->name && std::string(e->name) == w->first)
                    w->second = true;
            },
            &want);
        EXPECT_TRUE(want.second) << slot << " in " << dialog;
    }
    // Teardown runs cache, library, errors, then the wad, and the file is closed last because the
    // wad was opened on it.
    movie_monad_cache_clear();
    movie_library_reset();
    engine_errors_clear();
    wad_close(wad);
    std::fclose(f);
}

}  // namespace
