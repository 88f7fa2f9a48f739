// The main loop, its two clocks and the services around it.
//
// One thread lives in main_loop() from the end of start-up until the process
// exits.  Each pass ticks the clocks, updates the top scene and the forked
// movies, hands the reported commands to the screens, draws a frame once
// every `updates_per_frame` passes, measures the frame rate and reads the
// pending input events into both clocks and the top layer.  Nothing sleeps:
// an update runs whenever at least one millisecond has passed.  A change of
// the scene stack restarts the pass at once so that no freed layer is
// touched again.
//
// Time comes from one replaceable tick source (SDL_GetTicks by default), so
// tests drive the loop pass by pass with main_loop_begin/main_loop_pass on a
// clock of their own.
//
// Also here: finding and starting movies by name (require_movie,
// movie_play_by_name), the engine's free-running movie lists (fx and
// blocking), the busy counter and the tests on input events.
#pragma once

#include <SDL.h>
#include <cstdint>

#include "dyn_array.h"

struct Movie;

// Clocks --------------------------------------------------------------------

// Flag bits of MovieClock::flags.
constexpr uint32_t CLOCK_CTRL = 1;    // a Ctrl key is down
constexpr uint32_t CLOCK_ALT = 2;     // an Alt key is down
constexpr uint32_t CLOCK_SHIFT = 4;   // a Shift key is down
constexpr uint32_t CLOCK_PAUSED = 8;  // game_clock only: time stands still

// The clock record every update and every movie receives.
struct MovieClock {
    uint32_t now = 0;          // current time, ms
    uint32_t delta = 0;        // ms since the previous tick (0 while paused)
    float mouse_x = 0, mouse_y = 0;    // last mouse position, display pixels
    float vmouse_x = 0, vmouse_y = 0;  // the same in 800x600 virtual units
    float rel_x = 0, rel_y = 0;        // motion of the last mouse-motion event
    uint8_t button = 0;        // button of the last button-down, 0 after a button-up
    uint32_t flags = 0;        // CLOCK_* bits
};

// Always runs.
extern MovieClock real_clock;
// Stands still while paused; drives elements with MOVIE_ACTION_CLOCK.
extern MovieClock game_clock;

// Advances both clocks from the tick source; returns real_clock's delta.
uint32_t clock_tick();
// Sets / clears the paused bit of game_clock.
void game_clock_pause();
void game_clock_resume();
// Sets the `now` of both clocks to the tick source's current count (start-up).
void clock_set_now_from_ticks();
// Replaces the tick source (null restores SDL_GetTicks).  For tests.
void clock_set_tick_source(uint32_t (*ticks)());
// The tick source's current count.
uint32_t clock_ticks();

// Frame rate, shared with the game ----------------------------------------

extern float measured_fps;       // frames per second of the last window; 14.0 at start
extern int16_t fps_quick_count;  // > 0: the next measuring windows last 100 ms
extern int16_t updates_per_frame;  // update passes per drawn frame; set by the game

// Process-wide presentation flags.
extern int full_redraw;      // flip the whole display at the next drawn frame
extern int wait_for_events;  // block for events (the window lacks focus)

// The loop ------------------------------------------------------------------

// Enters the loop; never returns in the running program.
void main_loop();
// The preparation main_loop does before its first pass (also resets the
// loop's private state, so tests can start over).
void main_loop_begin();
// Runs one pass of the loop.
void main_loop_pass();
// Number of frames drawn since main_loop_begin.  For tests and statistics.
uint32_t main_loop_frames_drawn();
// Number of full flips presented since main_loop_begin.  For tests.
uint32_t main_loop_full_flips();

// Movie services ------------------------------------------------------------

// The template named `name`, with its resources loaded; fatal when missing.
Movie* require_movie(const char* name);
// require_movie of a formatted name (512-byte buffer, truncated).
Movie* require_movie_f(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// The same; the first argument is ignored.
Movie* require_movie_f2(void* ignored, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// movie_start then movie_update on clock; returns m.
Movie* movie_begin(Movie* m, MovieClock* clock);
// game_clock for an element with MOVIE_ACTION_CLOCK, else real_clock.
MovieClock* movie_clock_for(const Movie* m);
// A new instance of require_movie(name), begun on its clock; caller owns it.
Movie* movie_play_by_name(const char* name);
// Begins m and hands it to the engine's effect list (which owns it).
void movie_play_fx(Movie* m);
// Begins m, hands it to the blocking list and counts it busy.
void movie_play_blocking(Movie* m);
void busy_begin();
void busy_end();
// True while no blocking movie is pending.
bool engine_is_idle();
// Frees the movies of list that are done or have left the view; compacts
// the list when anything was freed; returns the count freed.
int movie_list_reap(dyn_array* list);
// Reaps the effect and blocking lists; busy_end once per blocking movie freed.
void engine_reap();
// The engine's lists (the game updates and draws them while playing).
dyn_array* movie_fx_list();
dyn_array* movie_blocking_list();
// Current busy count.  For tests.
int engine_busy_count();
// Frees every movie of the engine's lists and resets the counters.  For tests.
void engine_movies_reset();

// Event tests ---------------------------------------------------------------

// A quit event, or a key-down of Escape; false for null.
bool is_quit_event(const SDL_Event* ev);
// The same, or a key-down of the letter q.
bool is_quit_or_q_event(const SDL_Event* ev);
// The key v with either Ctrl key held (the event type is not tested).
bool is_paste_event(const SDL_Event* ev);
// a..z.
bool is_lower_letter(int k);
// 0..9 or keypad 0..9.
bool is_digit_key(int k);
// A lower letter or a digit key.
bool is_name_key(int k);
// 0..127 unchanged, keypad 0..9 -> '0'..'9', anything else a space.
char key_to_char(int k);
