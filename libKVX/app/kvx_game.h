// The main loop, its two clocks and the services around it.
//
// One thread lives in main_loop() from the end of start-up until the process
// exits.  Each pass ticks the clocks, updates the top scene and the forked
// movies, hands the reported commands to the screens, draws a frame once
// every `updates_per_frame` passes, measures the frame rate and reads the
// pending input events into both clocks and the top layer.  A change of the
// scene stack restarts the pass at once so that no freed layer is touched
// again.  A quit signal (platform.h) is answered first thing in a pass,
// through the game's request_quit: it saves and the process ends.
//
// Between passes the loop rests (main_loop_rest): it sleeps until the next
// pass is due, so that at most MAIN_LOOP_FRAME_RATE frames are drawn a
// second and `updates_per_frame` update passes run per frame.  Every
// movie still runs on the clocks' milliseconds, so nothing moves faster or
// slower; only fewer identical in-between states are computed.  With dirty
// rectangles, a frame renders only the screen cells whose draw records
// changed (kvx_drects.h), and a frame in which none changed is not rendered
// at all (the display already shows it), so a screen on which nothing moves
// costs almost nothing; it still counts as a frame for the frame rate.
// Every two seconds a frame is rendered and flipped whole all the same.
// (SDL 1.2 gives no way to wait for the display's refresh, so the rate is a
// fixed cap.)
//
// Time comes from one replaceable tick source (SDL_GetTicks by default) and
// rests go through one replaceable sleep, so tests drive the loop pass by
// pass with main_loop_begin/main_loop_pass on a clock of their own and never
// sleep for real.
//
// Also here: finding and starting movies by name (require_movie,
// movie_play_by_name), the engine's free-running movie lists (fx and
// blocking), the busy counter and the tests on input events.
#pragma once

#include <SDL.h>
#include <cstdint>

#include "clock.h"
#include "dyn_array.h"
#include "input.h"
#include "kvx_movie_play.h"

struct Movie;

// Frame rate, shared with the game ----------------------------------------

extern float measured_fps;       // frames per second of the last window; 14.0 at start
extern int16_t fps_quick_count;  // > 0: the next measuring windows last 100 ms
extern int16_t updates_per_frame;  // update passes per drawn frame; set by the game

// Process-wide presentation flag (the other one, full_redraw, is the
// display's: kvx_video.h).
extern int wait_for_events;  // block for events (the window lacks focus)

// The loop ------------------------------------------------------------------

// Frames drawn a second at most: a steady pace no player can tell from
// faster, a fraction of what a loop that never rests would draw.
constexpr uint32_t MAIN_LOOP_FRAME_RATE = 60;
// How long (ms of real_clock) the player and the scene stack must have been
// quiet before the top scene's calm_frame_rate (scene.h) applies.
constexpr uint32_t CALM_AFTER_MS = 2000;

// Enters the loop (passes and rests); never returns in the running program.
void main_loop();
// The preparation main_loop does before its first pass (also resets the
// loop's private state, so tests can start over).
void main_loop_begin();
// Runs one pass of the loop; never sleeps (it waits for events only while
// wait_for_events is set, and then not past a quit signal).
void main_loop_pass();
// Sleeps until the next pass is due: at once after a pass that the scene
// stack restarted, otherwise 1000 / (MAIN_LOOP_FRAME_RATE *
// updates_per_frame) ms after the previous pass was due (a loop that fell
// behind starts counting again from now).  While the top scene is calm
// (main_loop_calm_rate) the rate is its calm_frame_rate instead, and the
// rest is taken in slices of one full-rate pass, each followed by a look
// at the event queue: an input event ends the rest at once, so the player
// is answered as quickly as at the full rate.  Returns the ms slept.
uint32_t main_loop_rest();
// The frames a second the loop is held to now: the top scene's
// calm_frame_rate when it has one and nothing came from the player and
// the scene stack did not change for CALM_AFTER_MS, else 0 (the full
// rate).
int main_loop_calm_rate();
// Replaces the sleep of main_loop_rest (null restores SDL_Delay).  A test's
// sleep advances its own clock instead.
void main_loop_set_sleep(void (*sleep)(uint32_t ms));
// Number of frames drawn since main_loop_begin, rendered or found equal to
// the previous one.  For tests and statistics.
uint32_t main_loop_frames_drawn();
// Number of those frames that were rendered because something changed.
uint32_t main_loop_frames_rendered();
// Number of full flips presented since main_loop_begin.  For tests.
uint32_t main_loop_full_flips();
// Display pixels handed to SDL to present since main_loop_begin (full flips
// and update rectangles).  For benchmarks.
uint64_t main_loop_pixels_presented();

// Movie services ------------------------------------------------------------

// The template named `name`, with its resources loaded; fatal when missing.
Movie* require_movie(const char* name);
// require_movie of a formatted name (512-byte buffer, truncated).
Movie* require_movie_f(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// The same; the first argument is ignored.
Movie* require_movie_f2(void* ignored, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// movie_start then movie_update on clock; returns m.
Movie* movie_begin(Movie* m, MovieClock* clock);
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
