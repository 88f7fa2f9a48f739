// Collisions and the events they leave for after the physics step.
//
// The near-callback hands every touching pair to the handler its two kinds
// select in the contact table (play/phys.h).  The handlers of this module,
// registered by events_register, decide whether the pair bounces (contact
// joints) and set flags; anything more (breaking bricks, changing
// velocities, spawning or removing objects) would change the space while ODE
// walks it, so they push a collision_event instead, carried out by
// events_process right after the step.  Events are handled last recorded
// first.
//
// Every event names the function that carries it out, so the items, laser
// shots and shields push their own events (types 2, 3) through events_push
// with handlers of their own, and register their contact handlers in the
// same table.
//
// Lifetime: the stack lives for the run; it is empty between steps.
#pragma once

#include <cstdint>

#include <ode/ode.h>

#include "dyn_array.h"

struct ball;
struct brick;
struct item;
struct laser_shot;

enum CollisionEventType : uint32_t {
    EVENT_BRICK_HIT = 1,    // a ball met a brick
    EVENT_ITEM_CAUGHT = 2,  // an item touched the bat
    EVENT_LASER_HIT = 3,    // a laser shot met a brick
    EVENT_BALL_BAT = 4,     // a ball bounced off the bat
    EVENT_BALL_SHIELD = 5,  // a ball bounced off a shield
};

struct collision_event {
    uint32_t type = 0;                                  // CollisionEventType
    void (*handler)(collision_event* event) = nullptr;  // carries it out
    struct ball* ball = nullptr;                        // types 1, 4, 5
    struct brick* brick = nullptr;                      // types 1, 3
    struct item* item = nullptr;                        // type 2
    struct laser_shot* laser = nullptr;                 // type 3
    float x = 0, y = 0;                                 // first contact point
    float dx = 0, dy = 0;  // brick hits: from the ball into the brick when it bounced, (0, 0) when it passed
};

// The stack of recorded events (a record array).
extern dyn_array collision_events;

// Records an event (copied).
void events_push(const collision_event& event);
// Pops and runs every event until the stack is empty, then frees the items,
// laser shots and balls that are no longer alive (in that order).
void events_process();
// Drops every recorded event unrun (a level or game starting over).
void events_clear();

// Installs the ball's contact handlers in the contact table (after
// phys_init, which resets the table).
void events_register();

// The ball's contact handlers (called inside the collision pass).
void on_ball_ball(dGeomID o1, dGeomID o2, dContact* contacts, int n);
void on_ball_bat(dGeomID o1, dGeomID o2, dContact* contacts, int n);
void on_ball_wall(dGeomID o1, dGeomID o2, dContact* contacts, int n);
void on_ball_brick(dGeomID o1, dGeomID o2, dContact* contacts, int n);
void on_ball_shield(dGeomID o1, dGeomID o2, dContact* contacts, int n);

// The handlers of the ball's events (run by events_process).
void event_brick_hit(collision_event* e);
void event_ball_bat(collision_event* e);
void event_ball_shield(collision_event* e);
