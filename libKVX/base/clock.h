// The two clocks: time in milliseconds and the input state every update
// and every movie receives.
//
// real_clock always runs; game_clock stands still while play is paused.
// Both advance from one replaceable tick source (SDL_GetTicks unless a test
// installs its own), so that tests can run the main loop and every movie on
// a clock of their own, and both carry the mouse position, button and
// modifier keys that the main loop reads from the input events.
#pragma once

#include <cstdint>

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
