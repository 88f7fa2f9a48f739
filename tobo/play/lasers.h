// Laser shots and shields: what the laser bat fires, and the floors that the
// shields power-up lays under the bat.
//
// The game loop and the bat reach them only through the calls below: the
// bat asks lasers_fire for a shot on a click, the loop updates, draws and
// reaps them every update, a level start clears them, and a ball that meets
// a shield breaks the top one.
//
// A shot is an upright capsule launched at 1700 px/s; it ends at the top
// wall or at the first brick it meets (one hit, pushed upward; a brick
// holding an animal takes no damage).  Shields are planes under the bat,
// 10 px apart, the first highest; a ball breaks the top one and the others
// move up.
#pragma once

#include <cstdint>

#include <ode/ode.h>

#include "dyn_array.h"

struct Movie;
struct MovieClock;
struct Surface;
struct collision_event;

struct laser_shot {
    uint32_t kind = 6;         // KIND_LASER; first field: geoms point here
    Movie* movie = nullptr;    // "LZR_0", on the game clock
    dGeomID geom = nullptr;    // upright capsule with a body, gravity off
    uint32_t flags = 0;        // bit 0 alive
    // The brick the shot meets this step: of several, the lowest (the first
    // on its way up), so a shot never reaches through a brick row.
    struct brick* hit = nullptr;
    float hit_x = 0, hit_y = 0;
};

struct shield {
    uint32_t kind = 7;         // KIND_SHIELD
    Movie* movie = nullptr;
    dGeomID geom = nullptr;    // plane: solid below its line, no body
};

constexpr uint32_t LASER_ALIVE = 1u << 0;
constexpr uint32_t LASER_COOLDOWN_MS = 400;
constexpr uint32_t LASER_COOLDOWN_FAST_MS = 150;  // at laser level 2
constexpr float LASER_IMPULSE = 1700;             // mass 1: 1700 px/s
constexpr float LASER_GUN_DX = 42, LASER_GUN_DY = -15;
constexpr int SHIELDS_MAX = 3;
constexpr float SHIELD_SPACING = 10;

// Every shot in play, every shield (index 0 on top).
extern dyn_array laser_shots;
extern dyn_array shields;
// Game-clock time of the last shot and the gun that fires next (0 left).
extern uint32_t laser_last_fire_ms;
extern int laser_next_gun;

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
// Frees every shot; the laser level goes back to 0 and the guns' cooldown
// and order start over.
void lasers_clear_all();
// laser_level + 1 while below 2.
void laser_level_up();
// Ends the shot and plays "LZX_0" at (x, y).
void laser_explode(laser_shot* shot, float x, float y);

// Installs the shots' contact handlers (after events_register).
void lasers_register();
void on_wall_laser(dGeomID o1, dGeomID o2, dContact* contacts, int n);
void on_brick_laser(dGeomID o1, dGeomID o2, dContact* contacts, int n);
void event_laser_hit(collision_event* e);

// Number of shields up (0..3).
int shields_count();
// The shields power-up: one more shield while fewer than three are up.
void shields_from_power_up();
// A new shield at place index (10 px lower per place).
void shield_add(int index);
// Removes the top shield (a ball met it); the others move up.
void shield_break();
void shields_update(MovieClock* clock);
void shields_draw(Surface* target);
// Removes every shield; shields_on becomes 0.
void shields_clear_all();
