// The online board during play: the icon, the small board beside the field
// and the full board.
//
// Modes (`qnet_mode`):
//   QNET_MODE_ICON  -- the icon "QNet_Icon" on the panel beside the field;
//   QNET_MODE_FULL  -- the full board "QNet_Max", a scene over play (the
//                      game paused), with the rows around the player and
//                      the best entries, 33 each, and the login dialogs
//                      (screens/qnet_dialogs.h) the first time;
//   QNET_MODE_SMALL -- the small board "QNet_Tiny" beside the field: five
//                      rows around the player, a button to the full board
//                      ("qnet_max") and one to disconnect ("qnet_disconnect").
// A click on the icon opens the full board (or, with a live ticket, the
// small board); closing the full board leaves the small board when logged
// in, else the icon.  Without the board's movies in the archive the icon
// and the board's commands do nothing.
//
// Every update of the play field and of the full board runs qnet_frame: it
// posts the score report every five seconds on the real-time clock (not
// while play is paused with the icon showing; without a ticket the report
// is dropped unsent), pumps the one connection without blocking, handles one
// finished reply and updates the movies of the mode.  A reply rebuilds the
// rows (screens/qnet_rows.h) and their movies: the small board's
// "QNet_Tiny_Row" / "QNet_Tiny_Row_ME" 26 px apart (children: rank, name,
// score), the full board's "QNet_Max_Row" / "QNet_Max_Row_ME" and
// "QNet_Best_Row" 14 px apart (children: name, place, score, time).
// Nothing runs while another screen (pause, menu, map) is on top.
//
// A goodbye still on its way means the ticket is as good as gone: a click
// on the icon then opens the board to log in again, so the small board
// never waits for replies that cannot come.  For the same reason a report
// the service refuses for its ticket (expired, or a board started afresh)
// turns the small board back into the icon.
//
// The connection is made at the first click on the icon, to the address
// setting (qnet_scoreboard_url), and lives until the program ends; the
// engine's exit path says goodbye on it.
//
// Lifetime: the icon, the small board and the row movies belong to this
// module (whole run; qnet_board_reset frees them); the full board's movie
// belongs to its scene.
#pragma once

#include <cstdint>

#include "screens/qnet_rows.h"

struct MovieClock;
struct Surface;
struct qnet_connection;

constexpr const char* QNET_ICON_MOVIE = "QNet_Icon";
constexpr const char* QNET_SMALL_MOVIE = "QNet_Tiny";
constexpr const char* QNET_SMALL_ROW = "QNet_Tiny_Row";
constexpr const char* QNET_SMALL_ROW_ME = "QNet_Tiny_Row_ME";
constexpr const char* QNET_FULL_MOVIE = "QNet_Max";
constexpr const char* QNET_FULL_ROW = "QNet_Max_Row";
constexpr const char* QNET_FULL_ROW_ME = "QNet_Max_Row_ME";
constexpr const char* QNET_BEST_ROW = "QNet_Best_Row";
constexpr const char* QNET_BACK_COMMAND = "qnet_max_back_to_game";

constexpr float QNET_SMALL_ROW_STEP = 26;
constexpr float QNET_FULL_ROW_STEP = 14;
constexpr uint32_t QNET_POST_INTERVAL_MS = 5000;

enum QnetMode : int {
    QNET_MODE_ICON = 0,
    QNET_MODE_FULL = 1,
    QNET_MODE_SMALL = 2,
};

extern int qnet_mode;
// The one connection; null until the first click on the icon.
extern qnet_connection* qnet_conn;

// Actions of the play field's commands -----------------------------------------

// "qnet_icon_clicked": in icon mode, the small board when a ticket is held
// and no goodbye is on its way, else (the game clock paused) the full board.
void qnet_icon_clicked();
// "qnet_max" (the small board's button), in small-board mode only: the game
// clock paused, the full board.
void qnet_max_clicked();
// "qnet_disconnect" (and closing the board without a ticket): the small
// board goes, a fresh icon comes, the goodbye is queued; icon mode.
void qnet_disconnect();
// Full mode: `paused`, the board's scene pushed, then a report at once when
// logged in, else the connect dialog (name, place and a posted score known)
// or the name dialog.
void qnet_open_board();
// Pops the board's scene, "Ready-Go", the small board when logged in (else
// qnet_disconnect), play unpaused.
void qnet_close_board();

// Per update and draw ------------------------------------------------------------

void qnet_frame(MovieClock* clock);
// Draws the movies of the mode: the icon, the full board's rows, or the
// small board with its rows.
void qnet_draw(Surface* target);
// The icon for a new level, when there is none yet (start_level).
void qnet_level_start();

// Parts for the dialogs and tests ----------------------------------------------------

// True when the connection holds a ticket and no goodbye is queued or in
// flight.
bool qnet_logged_in();
// Asks for a score report at the next frame.
void qnet_post_soon();
// Queues the score report now (nothing without a connection, or while
// paused in icon mode).
void qnet_post_score(uint32_t now);
// The rows of the last reply.
const board_list& qnet_board_rows();
const board_list& qnet_best_rows();
// The row movies shown now: the small board's, or the full board's rows
// followed by its best rows.
uint32_t qnet_row_movie_count();
struct Movie;
Movie* qnet_row_movie(uint32_t i);
// The movies of the icon and the small board (null when not made).
Movie* qnet_icon_movie();
Movie* qnet_small_movie();
// Frees every movie and the connection and returns to icon mode.
void qnet_board_reset();
