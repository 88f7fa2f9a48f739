// Items: everything a broken brick releases and the bat must catch
// (power-ups, gems, animals, treasures, bouncers, lightning).
//
// An item is a falling ODE sphere with a picture; `item_list` holds every
// item in play (null slots allowed, new items take the first one).  This
// module owns the list and its per-update handling; the game loop calls it
// every update and asks it whether any item is still falling before it
// declares a level won.
//
// Items enter the list through item_drop (a broken brick's brick_drop, the
// game loop's lightning drop, the gems); the bat's contact pushes an "item
// caught" event whose handler, item_caught, carries out the item's effect
// after the physics step.  A touch on the loss line loses the item without
// effect.  Randomness that changes play (launch directions and speeds, what
// a plain brick drops) comes from the game's seeded generator.
#pragma once

#include <cstdint>

#include <ode/ode.h>

#include "dyn_array.h"
#include "geom.h"

struct Movie;
struct MovieClock;
struct Surface;
struct collision_event;

// `item` flags.
constexpr uint32_t ITEM_ALIVE = 1u << 0;

// Item types; a level's special_id uses the same numbers.
enum ItemType : uint32_t {
    ITEM_GEM = 0,
    ITEM_ANIMAL = 1,
    ITEM_TREASURE = 2,
    ITEM_LASERS = 3,
    ITEM_EXTEND = 4,
    ITEM_CATCH = 5,
    ITEM_DISRUPT = 6,
    ITEM_EXTRA_LIFE = 7,
    ITEM_FIREBALL = 8,
    ITEM_SLOW_BALL = 9,
    ITEM_SHIELDS = 10,
    ITEM_LIGHTNING = 11,
    ITEM_BOUNCER = 12,
};

struct item {
    uint32_t kind = 5;              // KIND_ITEM; first field: geoms point here
    uint32_t type = ITEM_GEM;
    Movie* movie = nullptr;         // the picture, on the game clock
    dGeomID geom = nullptr;         // sphere with a body, gravity on
    uint32_t last_catch_ms = 0;     // bouncers: game-clock time of the last counted catch
    uint8_t sub = 0;                // animal or treasure number, gem kind, bouncer level
    uint32_t flags = 0;             // ITEM_ALIVE
};

// Every item in play (pointers to records the list owns).
extern dyn_array item_list;

constexpr uint32_t ITEM_TYPE_COUNT = 13;
constexpr float ITEM_MASS = 10;
constexpr float ITEM_RADIUS = 20.5f;
constexpr float BOUNCER_RADIUS = 13;
// Launch impulses (mass 10: the item leaves at 120..240 px/s).
constexpr float ITEM_LAUNCH_MIN = 1200;
constexpr float ITEM_LAUNCH_MAX = 2400;
// A plain brick drops a level-0 bouncer one time in BOUNCER_ONE_IN.
constexpr int BOUNCER_ONE_IN = 20;
// Caught messages play this far above the bat's centre.
constexpr float CAUGHT_MESSAGE_RISE = 14;
// Depth of the sparkle bursts (in front of bricks, bat and balls).
constexpr int16_t PARTICLE_BURST_Z = -2150;

// Creates an item of `type` (k: animal or treasure number, gem kind or
// bouncer level) at (x, y), launches it upward (lightning straight up, the
// others within 30 degrees of it) and lists it.  A type above 12 is a
// program error (levels are checked when read): fatal.
item* item_drop(uint32_t type, uint32_t k, float x, float y);
// The catch dispatch: the effect of the item's type; then the item is no
// longer alive, except a bouncer still bouncing.  Nothing for an item that
// is already gone (a second touch in the same step).
void item_caught(item* it);
// Plays the message movie `name` as an effect at (bat x, bat y - 14).
void caught_message(const char* name);
// A fan of sparkles at (x, y): particles first, first + step, ... below
// count, of size 0..4 and colour 0..7 (negative: random), fading over 1 s.
void particle_burst(int step, float x, float y, int count, int size, int colour, int first);

// Where the item is now (its geom's centre).
Vec2 item_position(const item* it);

// Installs the items' contact handlers (after events_register).
void specials_register();
// Bat-item: every contact of an alive item records an "item caught" event;
// a bouncer also bounces.  Wall-item: the loss line loses the item, the
// other walls bounce it.
void on_bat_item(dGeomID o1, dGeomID o2, dContact* contacts, int n);
void on_wall_item(dGeomID o1, dGeomID o2, dContact* contacts, int n);
void event_item_caught(collision_event* e);

// A bouncer on the bat: pays 100, 250, 1000 by level at most once per
// BOUNCER_GUARD_MS, rises a level, and is gone after the third.
constexpr uint32_t BOUNCER_GUARD_MS = 200;
constexpr uint32_t BOUNCER_POINTS[3] = {100, 250, 1000};
void bouncer_caught(item* it);

// Per update: pins every alive item to z = 0, moves its picture to it and
// advances the picture.
void items_update(MovieClock* clock);
// Per frame: queues every alive item's picture.
void items_draw(Surface* target);
// Frees every item whose alive bit is clear (geom, body, movie) and nulls
// its slot.
void items_reap();
// Frees every item and empties the list.
void items_clear_all();
// True while some item is alive (falling or bouncing).
bool items_any_alive();

// Loads every item's pictures and messages ("Preload-Items") once, so no
// drop loads a picture mid-play.  Nothing when the library lacks it.
void items_preload();

// The late lightning drop of the game loop: a lightning item at (x, y).
void specials_drop_lightning(float x, float y);
