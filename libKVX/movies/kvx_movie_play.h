// The movie player: makes movie instances run.
//
// Every owner calls movie_start when a movie begins (or begins again),
// movie_update once per update pass with a clock and movie_draw once per
// drawn frame.  Time is wall time: every element remembers the clock time
// at which it started and compares it with the clock's `now` at each
// update, so skipped frames cost no accuracy and sequences hand the exact
// overshoot of one child to the next.
//
// Positions, depths, opacity and a tint colour accumulate down the tree on a
// global transform stack, pushed on entry to every element's start, update
// and draw and popped on exit.  Report elements queue commands on a global
// report queue that the main loop hands to the screens once per pass; fork
// elements put independent copies on the forked list that the main loop
// runs.  All of this assumes strictly nested calls from the one thread.
#pragma once

#include <cstdint>
#include <string_view>

#include "dyn_array.h"

struct Movie;
struct MovieClock;
struct Surface;

// One queued report: the command and four numbers.
struct MovieReportRecord {
    char* text = nullptr;  // owned copy of the command; may be null
    uint32_t args[4] = {};
};

// One record of the transform stack.
struct MovieXform {
    float x = 0, y = 0;        // 800x600 units
    float alpha = 1.0f;
    int16_t z = 0;
    Movie* cargo = nullptr;    // the cargo of the element that pushed the record
    uint32_t color = 0;        // tint (0xRRGGBBAA), valid when color_set
    uint32_t color_set = 0;    // bit 0
};

// Depth limits of the accumulated z.
constexpr int MOVIE_Z_MIN = -32767;
constexpr int MOVIE_Z_MAX = 32766;

// Entry points ------------------------------------------------------------

// The clock that drives m: game_clock for an element with
// MOVIE_ACTION_CLOCK, else real_clock (also for null).
MovieClock* movie_clock_for(const Movie* m);

// Starts (or restarts) m at the clock's now.
void movie_start(Movie* m, MovieClock* clock);
// Advances m to the clock's now.
void movie_update(Movie* m, MovieClock* clock);
// Queues m's draw records for the frame.
void movie_draw(Movie* m, Surface* target);
// Finishes m now (and everything under it).
void movie_stop(Movie* m);
// True when m (following references) has finished; a reference without
// target counts as done; null counts as done.
bool movie_is_done(const Movie* m);
// Whether m would never finish by itself.
bool movie_is_endless(const Movie* m);
// m's overshoot, following references.
uint32_t movie_overshoot(const Movie* m);

// The list forms call the single form for every non-null entry in order.
void movie_list_start(dyn_array* list, MovieClock* clock);
void movie_list_update(dyn_array* list, MovieClock* clock);
void movie_list_draw(dyn_array* list, Surface* target);
void movie_list_stop(dyn_array* list);

// Reports -----------------------------------------------------------------

// The queue of MovieReportRecord records (a record array).
dyn_array* movie_reports();
// Empties the queue, freeing every text.
void movie_reports_clear();
// Appends a report (text copied; may be null).
void movie_report_add(const char* text, uint32_t a, uint32_t b, uint32_t c, uint32_t d);
// Report i of a queue.
MovieReportRecord* movie_report_at(dyn_array* reports, uint32_t i);

// Forked movies -----------------------------------------------------------

// The list of independent copies made by fork elements (owned by the player).
dyn_array* movie_forked_list();

// Transform stack -----------------------------------------------------------

void xform_push(int16_t z, float x, float y, float alpha, Movie* cargo);
void xform_push_identity();
void xform_push_relative(float x, float y, int16_t z, float alpha, Movie* cargo);
void xform_pop();
// The top record; null when the stack is empty.
MovieXform* xform_top();
// Sets the tint of the top record.
void xform_set_color(uint32_t color);
// The first cargo slot named `name` (bound or not), searching the cargo of
// each record from the top of the stack down; null when none.
Movie* xform_find_slot(std::string_view name);
// Number of records on the stack (0 between top-level calls).
uint32_t xform_depth();

// Pushes m's transform (relative to the top record unless MOVIE_ABS; the
// identity first when the stack is empty).  The caller pops it.
void movie_xform_push(Movie* m);
// The duration rule that every kind with a duration applies before its
// update: false when nothing more is to be done this pass (the clock has
// not passed the start yet, or the duration ran out and m was stopped with
// its overshoot).
bool movie_duration_rule(Movie* m, const MovieClock* clock);
// Ms of its run that m has played at the clock's now: the time since its
// start plus, for an element that keeps in step (MOVIE_IN_STEP), the point
// of its cycle the run began at.  The clock must be past m's start (as
// movie_duration_rule ensures).
uint32_t movie_elapsed(const Movie* m, const MovieClock* clock);

// Gives a borrowed element back to the first unbound slot of its name on
// the transform stack; frees it when there is none.
void movie_return_to_slot(Movie* e);

// Clears the report queue, frees the forked list and empties the transform
// stack.  For tests and shut-down.
void movie_player_reset();
