/*
 * Advances real_clock and game_clock together from one tick source; clock_tick gives the
 * milliseconds since its previous call to real_clock always and to game_clock only while it is not
 * paused.
 */
#include "clock.h"

#include <SDL.h>

MovieClock real_clock;
MovieClock game_clock;

namespace {

// The clocks' source of time: the one place the engine reads it.
struct ClockState {
    uint32_t (*ticks)() = nullptr;  // null: SDL_GetTicks
    uint32_t previous = 0;          // tick count at the last clock_tick
};
ClockState clocks;

uint32_t default_ticks() { return SDL_GetTicks(); }

}  // namespace

uint32_t clock_ticks() { return clocks.ticks ? clocks.ticks() : default_ticks(); }

void clock_set_tick_source(uint32_t (*ticks)())
{
    clocks.ticks = ticks;
    // Resetting previous makes the first clock_tick after a switch report the new source's whole
    // count as its delta.
    clocks.previous = 0;
}

uint32_t clock_tick()
{
    const uint32_t t = clock_ticks();
    // Unsigned subtraction stays right across the 32-bit wrap: previous 4294967290 and t 6 give
    // delta 12.
    const uint32_t delta = t - clocks.previous;
    clocks.previous = t;
    real_clock.delta = delta;
    real_clock.now = t;
    if (game_clock.flags & CLOCK_PAUSED) {
        game_clock.delta = 0;
    } else {
        game_clock.now += delta;
        game_clock.delta = delta;
    }
    return delta;
}

void game_clock_pause() { game_clock.flags |= CLOCK_PAUSED; }

void game_clock_resume() { game_clock.flags &= ~CLOCK_PAUSED; }

void clock_set_now_from_ticks()
{
    const uint32_t t = clock_ticks();
    real_clock.now = t;
    game_clock.now = t;
}
