// Laser shots and shields: what the laser bat fires, and the floors that the
// shields power-up lays under the bat.
//
// The game loop and the bat reach them only through the calls below: the
// bat asks lasers_fire for a shot on a click, the loop updates, draws and
// reaps them every update, a level start clears them, and a ball that meets
// a shield breaks the top one.
//
// The shots and shields themselves come with the power-ups that start them;
// until then lasers_fire answers "no shot" and no shield is ever up.
#pragma once

#include <cstdint>

struct MovieClock;
struct Surface;

// Guns of the laser bat, as bits of lasers_fire's answer.
constexpr int LASER_GUN_LEFT = 1;
constexpr int LASER_GUN_RIGHT = 2;

// Fires from the bat centre (x, y) at game-clock time now if the cooldown
// allows; returns the guns that fired (LASER_GUN_* bits), 0 for no shot.
int lasers_fire(float x, float y, uint32_t now);
void lasers_update(MovieClock* clock);
void lasers_draw(Surface* target);
// Frees every shot that is no longer alive.
void lasers_reap();
// Frees every shot; the laser level goes back to 0.
void lasers_clear_all();

// Number of shields up (0..3).
int shields_count();
// Removes the top shield (a ball met it); the others move up.
void shield_break();
void shields_update(MovieClock* clock);
void shields_draw(Surface* target);
// Removes every shield; shields_on becomes 0.
void shields_clear_all();
