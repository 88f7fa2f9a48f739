// Items: everything a broken brick releases and the bat must catch
// (power-ups, gems, animals, treasures, bouncers, lightning).
//
// An item is a falling ODE sphere with a picture; `item_list` holds every
// item in play (null slots allowed, new items take the first one).  This
// module owns the list and its per-update handling; the game loop calls it
// every update and asks it whether any item is still falling before it
// declares a level won.
//
// Dropping items (brick_drop, the lightning drop) and the catch dispatch come
// with the power-ups; until then nothing ever enters the list.
#pragma once

#include <cstdint>

#include <ode/ode.h>

#include "dyn_array.h"

struct Movie;
struct MovieClock;
struct Surface;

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

// The late lightning drop of the game loop: a lightning item at (x, y).
// Nothing drops until the power-ups exist.
void specials_drop_lightning(float x, float y);
