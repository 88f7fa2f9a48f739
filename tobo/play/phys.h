// The physics world: one ODE world for everything that moves or can be hit in
// a level.
//
// Balls, falling items, laser shots and shields are ODE geoms (most with a
// body); bricks, the bat and the walls are static geoms.  Everything lies in
// the plane z = 0 (the game pins z itself with phys_flatten); units are the
// pixels of the 800 x 600 virtual screen and seconds.
//
// Every geom carries a user-data pointer to a game record whose first 32-bit
// field is its kind (PhysKind); a geom without data uses its body's.  The
// near-callback turns each touching pair into one call of the contact handler
// the two kinds select in an 8 x 8 symmetric table.  Handlers only make
// contact joints and set flags; whatever adds or removes geoms, plays effects
// or changes velocities is queued and done after the step, so the space never
// changes while ODE walks it.
//
// Time: the world always advances in fixed 0.01 s steps.  phys_advance turns
// the game clock's elapsed milliseconds into a whole number of steps (an
// accumulator that carries the remainder and runs at most
// PHYS_MAX_STEPS_PER_UPDATE steps per call), so the game runs at the same
// speed at any frame rate and a stall slows it down instead of starting a
// catch-up spiral.
//
// Lifetime: phys_init creates the world, the space and the walls once (the
// game's post_system hook) and registers phys_shutdown to run at exit; the
// world lives for the whole run.  phys_reset puts the world's own state back
// between games.  Geoms belong to the records that hold them and are freed
// with phys_destroy.
#pragma once

#include <ode/ode.h>

#include <cstdint>

#include "geom.h"

struct Movie;

// Constants -------------------------------------------------------------------

constexpr double PHYS_STEP = 0.01;             // seconds of one step
constexpr uint32_t PHYS_STEP_MS = 10;
constexpr int PHYS_MAX_STEPS_PER_UPDATE = 5;   // time beyond this is dropped
constexpr double PHYS_GRAVITY = 298.0;         // px/s^2 downward, for bodies with gravity on
constexpr double PHYS_SURFACE_LAYER = 0.1;
constexpr int PHYS_QUICKSTEP_ITERATIONS = 20;
constexpr int PHYS_MAX_CONTACTS = 3;           // per pair and step

// The playfield's walls: x from 8 to 608, y from 7; the loss line at 620.
constexpr double WALL_TOP_Y = 7;
constexpr double WALL_LEFT_X = 8;
constexpr double WALL_RIGHT_X = 608;
constexpr double LOSS_LINE_Y = 620;

// Kinds and collision classes ---------------------------------------------

// The first 32-bit field of every record a geom points at.  The values travel
// through the save file (brick cells), so they are fixed.
enum PhysKind : uint32_t {
    KIND_NONE = 0,
    KIND_BALL = 1,
    KIND_BAT = 2,
    KIND_WALL = 3,
    KIND_BRICK = 4,
    KIND_ITEM = 5,   // anything that falls: power-ups, gems, animals, treasures, bouncers, lightning
    KIND_LASER = 6,
    KIND_SHIELD = 7,
};
constexpr int PHYS_KIND_COUNT = 8;

// ODE category bits and collide bits of a kind.  A pair is tested when either
// one's category meets the other's mask.
struct PhysClass {
    uint32_t category = 0;
    uint32_t mask = 0;
};
constexpr PhysClass phys_classes[PHYS_KIND_COUNT] = {
    {0, 0},      // none
    {1, 0x57},   // ball: ball, bat, brick, wall, shield
    {2, 9},      // bat: ball, item
    {16, 41},    // wall: ball, item, laser
    {4, 0x21},   // brick: ball, laser
    {8, 18},     // item: bat, wall
    {32, 4},     // laser shot: brick
    {64, 1},     // shield: ball
};

// A record that is nothing but its kind: the walls.
struct PhysObject {
    uint32_t kind = KIND_NONE;
};

// Contact handlers --------------------------------------------------------------

// Called by the near-callback for a touching pair with up to
// PHYS_MAX_CONTACTS contacts.  The two geoms come in the space's order: a
// handler finds the record of each kind among them itself.
using ContactHandler = void (*)(dGeomID o1, dGeomID o2, dContact* contacts, int n);

// World state (one world for the whole run) -------------------------------------

extern dWorldID phys_world;
extern dSpaceID phys_space;          // the one space holding every geom in play
extern dJointGroupID phys_contacts;  // contact joints; made at the first step, emptied after each
extern PhysObject wall_object;       // kind 3: the top, left and right walls
extern PhysObject floor_object;      // kind 3: the loss line
extern int shield_hit_this_step;     // cleared at the start of every step
extern ContactHandler contact_handlers[PHYS_KIND_COUNT][PHYS_KIND_COUNT];

// The planes of the four walls (top, left, right, loss line).
extern dGeomID wall_geoms[4];

// Counters for tests and the benchmark.
struct PhysStats {
    uint32_t steps = 0;                                      // phys_step calls
    uint32_t collide_calls[PHYS_KIND_COUNT][PHYS_KIND_COUNT];  // dCollide calls per kind pair
    uint32_t touching_pairs = 0;                             // pairs handed to a handler
};
extern PhysStats phys_stats;

// Which kind of ODE space phys_init builds.  The game uses sweep-and-prune:
// with a full field of 432 static bricks the simple space spends its time
// testing brick against brick (about 0.5 ms a step), the sorted axes of
// sweep-and-prune skip them (about 0.03 ms; bench/field_bench measures all
// three).  The same pairs touch in each; only their order may differ.
enum class PhysSpaceKind { simple, hash, sweep_and_prune };

// Life cycle --------------------------------------------------------------------

// Starts ODE (dInitODE2) on first use, creates the world, the space and the
// four walls, fills the contact table with the plain makers and resets the
// step clock.  Registers phys_shutdown with engine_at_quit.  Calling it again
// after phys_shutdown starts over.
void phys_init(PhysSpaceKind space_kind = PhysSpaceKind::sweep_and_prune);
// Destroys the walls, the contact group, the space and the world and closes
// ODE (dCloseODE).  Geoms still held by records must be freed first.  Nothing
// when the world does not exist.
void phys_shutdown();
// Between games: empties the contact joints, reseeds ODE's internal random
// generator (the quick-step solver shuffles constraints with it), resets the
// step clock and the counters.  Geoms stay.
void phys_reset();

// The contact table with its plain entries: "stick" (restitution 0) for
// bat-bat, bat-wall and wall-wall, "bounce" (restitution 1) everywhere else.
//
// Named slots, filled by the modules that own them through
// phys_contact_handler_set when they start; until then they bounce:
//   ball-ball  on_ball_ball     ball-bat    on_ball_bat     (ball)
//   ball-wall  on_ball_wall     ball-brick  on_ball_brick   (ball)
//   ball-shield on_ball_shield  wall-laser  on_wall_laser   (lasers, shields)
//   brick-laser on_brick_laser                              (lasers)
//   bat-item   on_bat_item      wall-item   on_wall_item    (items)
void contact_handlers_reset();
// The one place the game's modules register their handlers: sets the entry
// for (a, b) and its mirror.
void phys_contact_handler_set(PhysKind a, PhysKind b, ContactHandler handler);
// The plain makers of the table.
void contact_bounce(dGeomID o1, dGeomID o2, dContact* contacts, int n);
void contact_stick(dGeomID o1, dGeomID o2, dContact* contacts, int n);

// For each contact: bounce-only surface, mu 1, bounce `restitution`, bounce
// velocity 0.05 (soft CFM 0.01 stored, not enabled), then a contact joint in
// phys_contacts attached to the two geoms' bodies.  A null geom (or one
// without a body) contributes no body, which makes that side immovable.
void make_contacts(dGeomID o1, dGeomID o2, dContact* contacts, int n, float restitution);

// The near-callback given to dSpaceCollide: skips pairs where neither geom
// has a body or both are planes, collides the rest and calls the handler of
// the two kinds when they touch.
void phys_near_callback(void* data, dGeomID o1, dGeomID o2);

// The kind of the record a geom (or, without data, its body) points at;
// KIND_NONE when there is none.
PhysKind phys_kind_of(dGeomID g);
// Sets a geom's category and collide bits from its kind's class.
void phys_set_class(dGeomID g, PhysKind kind);

// Stepping ------------------------------------------------------------------------

// One 0.01 s step: clears shield_hit_this_step, collides the space, quick-steps
// the world and empties the contact joints.
void phys_step();
// Runs as many steps as the game clock has moved on since the last call
// (now_ms is the game clock's time), carrying the remainder below 10 ms; at
// most PHYS_MAX_STEPS_PER_UPDATE steps, the rest of a longer stall is dropped.
// after_step (may be null) runs after every step: the per-step rules of the
// game (the collision events, speed checks).  Returns the steps run.  The
// first call after phys_init or phys_reset only starts the clock.
int phys_advance(uint32_t now_ms, void (*after_step)());
// Forgets the step clock: the next phys_advance starts it again (level start,
// loading a game).
void phys_clock_reset();
// How far the game clock has moved past the last step, as a fraction of a
// step (0 <= f < 1): where to draw a moving body between its last two steps.
float phys_step_fraction();
// The game-clock time at which the last step ended (while after_step runs:
// the step just taken).  Steps fall every 10 ms from the clock's start
// whatever the update rate, so whatever the per-step rules do at this time
// comes out the same at any rate.
uint32_t phys_step_ms();

// The wrapper ------------------------------------------------------------------

// A world with gravity (0, 298, 0), contact surface layer 0.1 and 20
// quick-step iterations.
dWorldID phys_world_create();
// A sphere geom in space with a body of that total mass; returns the geom.
dGeomID phys_sphere_body(dWorldID world, dSpaceID space, float mass, float radius);
// A static box (no body).
dGeomID phys_box_geom(dWorldID world, dSpaceID space, float lx, float ly, float lz);
// A static capsule along z (collides as a disc in the plane).
dGeomID phys_capsule_geom(dWorldID world, dSpaceID space, float radius, float length);
// A capsule with a body of that total mass (mass axis z).
dGeomID phys_capsule_body(dWorldID world, dSpaceID space, float mass, float radius, float length);
// Multiplies the geom's position and its body's force, position and velocity
// component-wise by the factors; (1, 1, 0) pins z to 0.
void phys_flatten(dGeomID g, float fx, float fy, float fz);
// Zeroes the body's linear and angular velocity, force and torque.
void phys_stop_body(dBodyID b);
// Takes the geom out of its space (if in one) and destroys it and its body.
// Null is ignored.
void phys_destroy(dWorldID world, dSpaceID space, dGeomID g);
void phys_set_position(dGeomID g, float x, float y);
Vec2 phys_get_position(dGeomID g);
Vec2 phys_get_body_position(dBodyID b);
void phys_set_velocity(dBodyID b, float vx, float vy);
Vec2 phys_get_velocity(dBodyID b);
// Scales the velocity into [lo, hi] keeping its direction; a body at rest
// stays at rest.
void phys_clamp_speed(dBodyID b, float lo, float hi);
// Keeps the planar speed and points the velocity at (x, y).
void phys_aim_velocity(dBodyID b, float x, float y);
// Copies the geom's x, y into the movie's current and start position.
void phys_sync_movie(dGeomID g, Movie* m);
// Launches a body: the impulse (ix, iy) acts as a force during the next step
// only, so the velocity changes by impulse / mass.
void phys_launch(dBodyID b, float ix, float iy);
