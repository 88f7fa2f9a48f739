/*
 * Runs the online scoreboard during play as a state machine in qnet_mode that moves between an
 * icon, a small side board and a full-board scene. qnet_frame is the per-frame pump: it queues a
 * score report when asked or when the interval has run out, advances the connection and takes at
 * most one finished reply. A successful report reply is parsed into board.rows and board.best, and
 * the row movies are rebuilt for the current mode. The file-scope Board and qnet_conn are shared
 * by every entry point. The actions set qnet_mode before they rebuild or free rows, so build_rows
 * always sees the new mode.
 */
#include "screens/qnet_board.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "clock.h"
#include "input.h"
#include "kvx_game.h"
#include "kvx_game_methods.h"
#include "kvx_movie_play.h"
#include "movie.h"
#include "movie_text.h"
#include "qnet.h"
#include "scene.h"

#include "files/prefs.h"
#include "play/game.h"
#include "play/game_state.h"
#include "screens/qnet_dialogs.h"

int qnet_mode = QNET_MODE_ICON;
qnet_connection* qnet_conn = nullptr;

namespace {

// The board's own state for the whole run.
struct Board {
    // Compared by unsigned subtraction in qnet_frame, so the interval check stays correct when the
    // 32-bit clock wraps.
    uint32_t last_post_ms = 0;  // real-clock time of the last score report
    bool post_now = true;       // report at the next frame
    Movie* icon = nullptr;      // "QNet_Icon"
    Movie* small = nullptr;     // "QNet_Tiny"
    // Owned here; free_rows frees each movie and empties the array before every rebuild.
    dyn_array row_movies;       // the row movies of the mode (Movie*)
    board_list rows;            // the rows around the player
    board_list best;            // the best entries (full board)
};
Board board;

const char* const REPORT_COMMAND = "TVR";

// Movies ------------------------------------------------------------------------------

Movie* start_new(const char* name)
{
    // Started on the real clock, not the game clock, like every movie this module makes.
    Movie* m = movie_instance(require_movie(name));
    movie_start(m, &real_clock);
    return m;
}

void free_rows()
{
    movie_list_free(&board.row_movies);
    // Emptying the array after freeing keeps freed pointers out of qnet_row_movie and out of the
    // update and draw lists.
    dyn_array_clear(&board.row_movies);
}

void free_small()
{
    movie_free(board.small);
    // Nulling lets build_small_rows make a fresh one on the next switch.
    board.small = nullptr;
}

// The display-text of a row movie's child i (references followed), or null.
Movie* row_text(Movie* row, int i)
{
    dyn_array* children = movie_children(movie_follow(row));
    // A missing child list or an out-of-range index yields null rather than touching the array.
    if (!children || i < 0 || uint32_t(i) >= children->count)
        return nullptr;
    Movie* child = movie_follow(static_cast<Movie*>(dyn_array_at(children, uint32_t(i))));
    if (child && child->kind == MovieKind::display_text)
        return child;
    // When the child is not itself a display text, the first display text found under it is used.
    return child ? movie_find_by_kind(child, MovieKind::display_text) : nullptr;
}

// A new instance of `name` placed `dy` lower than its template and started.
Movie* add_row(const char* name, float dy)
{
    Movie* m = movie_instance(require_movie(name));
    // Moves the start position down by dy and copies it to pos so the first frame already shows
    // the row in place; small row 3 sits 3 * 26 = 78 px below its template.
    m->pos0.y += dy;
    m->pos = m->pos0;
    dyn_array_push(&board.row_movies, m);
    return m;
}

void set_time(Movie* text, int32_t seconds)
{
    // Negative times show as 00:00:00; 3725 s gives 3725/3600 = 1, 3725/60 % 60 = 2, 3725 % 60 =
    // 5, so "01:02:05".
    const auto t = static_cast<uint32_t>(seconds < 0 ? 0 : seconds);
    char buf[TEXT_NUMBER_BUFFER];
    std::snprintf(buf, sizeof buf, "%02u:%02u:%02u", t / 3600, t / 60 % 60, t % 60);
    display_text_set(text, buf);
}

void fill_full_row(Movie* m, const board_row& r)
{
    display_text_set(row_text(m, 0), r.name);
    display_text_set(row_text(m, 1), r.place);
    display_text_set_int(row_text(m, 2), r.score, "%d");
    set_time(row_text(m, 3), r.time);
}

void build_small_rows()
{
    free_rows();
    if (!board.small)
        board.small = start_new(QNET_SMALL_MOVIE);
    // A reply with more rows than the small board holds is cut to its first QNET_SMALL_ROWS.
    const int n = board.rows.count < QNET_SMALL_ROWS ? board.rows.count : QNET_SMALL_ROWS;
    for (int i = 0; i < n; ++i) {
        const board_row& r = board.rows.rows[i];
        // The player's own row uses the _ME movie. Rows are offset by their index, so row 0 is at
        // the template position.
        Movie* m = add_row(r.is_me ? QNET_SMALL_ROW_ME : QNET_SMALL_ROW, QNET_SMALL_ROW_STEP * float(i));
        display_text_set_int(row_text(m, 0), r.rank, "%d");
        display_text_set(row_text(m, 1), r.name);
        display_text_set_int(row_text(m, 2), r.score, "%d");
        movie_start(m, &real_clock);
    }
}

void build_full_rows()
{
    free_rows();
    for (int i = 0; i < board.rows.count; ++i) {
        const board_row& r = board.rows.rows[i];
        Movie* m = add_row(r.is_me ? QNET_FULL_ROW_ME : QNET_FULL_ROW, QNET_FULL_ROW_STEP * float(i));
        fill_full_row(m, r);
        movie_start(m, &real_clock);
    }
    for (int j = 0; j < board.best.count; ++j) {
        // Best rows also start from offset 0, so they stack from their own template's origin
        // beside the player's rows.
        Movie* m = add_row(QNET_BEST_ROW, QNET_FULL_ROW_STEP * float(j));
        fill_full_row(m, board.best.rows[j]);
        movie_start(m, &real_clock);
    }
}

void build_rows()
{
    if (qnet_mode == QNET_MODE_SMALL)
        build_small_rows();
    else if (qnet_mode == QNET_MODE_FULL)
        build_full_rows();
    else
        free_rows();
}

void switch_to_small()
{
    qnet_mode = QNET_MODE_SMALL;
    // Asks for a fresh report and meanwhile builds from the rows already held, which may come from
    // the full board.
    qnet_post_soon();
    build_small_rows();
}

// The connection --------------------------------------------------------------------

bool is_goodbye(const char* command) { return command && std::strcmp(command, "B") == 0; }

// A goodbye queued or in flight: the ticket is about to end.
bool goodbye_on_its_way(const qnet_connection* conn)
{
    // Both the request in flight and every queued one are checked.
    if (conn->in_flight && is_goodbye(conn->in_flight->command))
        return true;
    for (uint32_t i = 0; i < conn->pending.count; ++i) {
        auto* req = static_cast<const qnet_request*>(dyn_array_at(&conn->pending, i));
        if (req && is_goodbye(req->command))
            return true;
    }
    return false;
}

void handle_reply(const qnet_reply* reply)
{
    // Only a report reply without an error field is read; replies to other commands leave the rows
    // alone.
    if (qnet_field_value(&reply->fields, "qnet_error") || !reply->command ||
        std::strcmp(reply->command, REPORT_COMMAND) != 0)
        return;
    const bool full = qnet_mode == QNET_MODE_FULL;
    // Only the full board reads the best list. In small mode board.best keeps whatever it last
    // held.
    board_rows_read(&reply->fields, full ? BoardKind::full : BoardKind::small, &board.rows,
                    full ? &board.best : nullptr);
    build_rows();
}

// A score report refused for its ticket ("qnet_error" = "ticket").
bool ticket_refused(const qnet_reply* reply)
{
    const char* error = qnet_field_value(&reply->fields, "qnet_error");
    return reply->command && std::strcmp(reply->command, REPORT_COMMAND) == 0 && error &&
           std::strcmp(error, "ticket") == 0;
}

// The full board's scene ------------------------------------------------------------

void board_event(Layer*, const SDL_Event* ev)
{
    if (is_quit_or_q_event(ev))
        qnet_close_board();
}

// The board's scene runs the same pump, so polling and reports go on while it covers play.
void board_update(Layer*, MovieClock* clock) { qnet_frame(clock); }

void board_draw(Layer*, Surface* target) { qnet_draw(target); }

bool board_back(Layer*, const MovieReportRecord*)
{
    qnet_close_board();
    return true;
}

constexpr LayerCommand BOARD_COMMANDS[] = {
    {QNET_BACK_COMMAND, board_back},
};

void board_reports(Layer* self, dyn_array* reports) { layer_dispatch_reports(self, reports, BOARD_COMMANDS, false); }

bool board_present() { return game_methods->find_movie(QNET_FULL_MOVIE) != nullptr; }

bool board_on_top()
{
    Scene* top = scene_top();
    // The board scene is recognised by its update callback, so scene_pop runs only when that scene
    // is on top.
    return top && top->base && top->base->on_update == board_update;
}

}  // namespace

// Actions ---------------------------------------------------------------------------

void qnet_icon_clicked()
{
    if (qnet_mode != QNET_MODE_ICON || !board_present())
        return;
    if (qnet_has_ticket(qnet_conn))
        qnet_bye(qnet_conn);
    // The connection is made lazily, on the first click that reaches this point, and reused after
    // that.
    if (!qnet_conn)
        qnet_conn = qnet_connect_new(qnet_scoreboard_url());
    if (qnet_logged_in()) {
        switch_to_small();
    } else {
        game_clock_pause();
        qnet_open_board();
    }
}

void qnet_max_clicked()
{
    if (qnet_mode != QNET_MODE_SMALL || !board_present())
        return;
    game_clock_pause();
    qnet_open_board();
}

void qnet_disconnect()
{
    free_rows();
    free_small();
    movie_free(board.icon);
    // A fresh, restarted icon replaces the old one, but only when the archive has the icon movie.
    board.icon = game_methods->find_movie(QNET_ICON_MOVIE) ? start_new(QNET_ICON_MOVIE) : nullptr;
    qnet_bye(qnet_conn);
    qnet_mode = QNET_MODE_ICON;
}

void qnet_open_board()
{
    qnet_mode = QNET_MODE_FULL;
    paused = 1;
    free_rows();
    // Emptied so rows from an earlier session are not rebuilt before the first reply comes.
    board.rows.count = 0;
    board.best.count = 0;
    scene_push(scene_new(layer_new_with(board_event, board_update, board_draw, board_reports,
                                        movie_instance(require_movie(QNET_FULL_MOVIE)))));
    // A logged-in player gets a report at once. A player who has posted a score before and has a
    // name and place skips straight to connecting. Anyone else starts at the name dialog.
    if (qnet_logged_in())
        qnet_post_soon();
    else if (game.score_posted && screen_name && location)
        qnet_connect_dialog();
    else
        qnet_name_dialog();
}

void qnet_close_board()
{
    // Nothing is popped when the board scene is not on top.
    if (board_on_top())
        scene_pop();
    free_rows();
    show_ready_go();
    if (qnet_logged_in())
        switch_to_small();
    else
        qnet_disconnect();
    // Cleared only after the mode switch, so play resumes already in the small-board or icon mode.
    paused = 0;
    if (game_methods->focus_changed)
        game_methods->focus_changed(0);
}

// Per update and draw -------------------------------------------------------------

void qnet_post_soon() { board.post_now = true; }

void qnet_post_score(uint32_t now)
{
    // In full mode reports continue even though paused is set; only icon mode stops them while
    // paused.
    if (!qnet_conn || (paused && qnet_mode == QNET_MODE_ICON))
        return;
    qnet_request* req = qnet_request_new(qnet_conn, REPORT_COMMAND,
                                         QNET_NEEDS_TICKET | QNET_PARSE_REPLY | QNET_REPLACE_PENDING);
    // On failure post_now and last_post_ms are left as they were, so a pending immediate report is
    // tried again next frame.
    if (!req)
        return;
    // Clamped to fit the int field; a score of 3,000,000,000 is sent as 2147483647.
    qnet_add_int(req, "pcs", game.score > uint32_t(INT32_MAX) ? INT32_MAX : int(game.score));
    // Whole seconds, truncated: 65,999 ms is sent as 65.
    qnet_add_int(req, "pts", int(game.game_time_ms / 1000));
    qnet_add_field(req, "Mode", qnet_mode == QNET_MODE_SMALL ? "T" : qnet_mode == QNET_MODE_FULL ? "M" : "0");
    // Set once a positive score has been queued; qnet_open_board uses it to skip the name and
    // place dialogs.
    if (game.score > 0)
        game.score_posted = 1;
    board.last_post_ms = now;
    board.post_now = false;
}

void qnet_frame(MovieClock* clock)
{
    const uint32_t now = clock->now;
    // With the last report at 10,000 ms, a difference of exactly 5000 does not fire; the next
    // report goes at 15,001 or later.
    if (qnet_conn && (board.post_now || now - board.last_post_ms > QNET_POST_INTERVAL_MS))
        qnet_post_score(now);
    qnet_pump(qnet_conn);
    // At most one reply is handled per frame; later ones wait for later frames.
    if (qnet_reply* reply = qnet_next_reply(qnet_conn)) {
        if (reply->status == 200) {
            handle_reply(reply);
            // An "H" reply triggers an immediate report, so the rows fill without waiting for the
            // interval.
            if (reply->command && std::strcmp(reply->command, "H") == 0)
                qnet_post_soon();
        } else if (qnet_mode == QNET_MODE_SMALL && ticket_refused(reply)) {
            // The service no longer knows the ticket (it expired, or the
            // board was started afresh): no report will be answered, so the
            // icon comes back for a new login.
            qnet_disconnect();
        }
        // Every reply taken from the queue is freed, whatever branch handled it.
        qnet_reply_free(reply);
    }
    switch (qnet_mode) {
    case QNET_MODE_ICON:
        if (board.icon)
            movie_update(board.icon, clock);
        break;
    case QNET_MODE_SMALL:
        if (board.small)
            movie_update(board.small, clock);
        // The small board's frame is updated and then falls through to its rows. Full mode updates
        // only the rows, because the full board's movie belongs to its scene.
        [[fallthrough]];
    default:
        movie_list_update(&board.row_movies, clock);
        break;
    }
}

void qnet_draw(Surface* target)
{
    switch (qnet_mode) {
    case QNET_MODE_ICON:
        if (board.icon)
            movie_draw(board.icon, target);
        break;
    case QNET_MODE_SMALL:
        if (board.small)
            movie_draw(board.small, target);
        // Rows are drawn after the small frame, so they appear on top of it.
        [[fallthrough]];
    default:
        movie_list_draw(&board.row_movies, target);
        break;
    }
}

void qnet_level_start()
{
    // The icon is created once and kept across levels.
    if (!board.icon && game_methods->find_movie(QNET_ICON_MOVIE))
        board.icon = start_new(QNET_ICON_MOVIE);
}

// Parts --------------------------------------------------------------------------------

bool qnet_logged_in() { return qnet_has_ticket(qnet_conn) && !goodbye_on_its_way(qnet_conn); }

const board_list& qnet_board_rows() { return board.rows; }
const board_list& qnet_best_rows() { return board.best; }
uint32_t qnet_row_movie_count() { return board.row_movies.count; }
Movie* qnet_row_movie(uint32_t i)
{
    // An out-of-range index gives null.
    return i < board.row_movies.count ? static_cast<Movie*>(dyn_array_at(&board.row_movies, i)) : nullptr;
}
Movie* qnet_icon_movie() { return board.icon; }
Movie* qnet_small_movie() { return board.small; }

void qnet_board_reset()
{
    free_rows();
    free_small();
    movie_free(board.icon);
    board.icon = nullptr;
    // Frees the connection; the next icon click makes a new one.
    qnet_connect_free(qnet_conn);
    qnet_conn = nullptr;
    board.rows.count = 0;
    board.best.count = 0;
    board.last_post_ms = 0;
    // True so the first frame after a new connection reports at once.
    board.post_now = true;
    qnet_mode = QNET_MODE_ICON;
}
