// Gems, animals and treasures: the collectables among the falling items.
//
// Gems are random drops worth points by value class; animals and treasures
// sit in the bricks the level designer chose and are counted for the
// level's scorecards and, once caught, in the career record for good.  They
// fall and are caught like every item (play/tobo-specials.h); this module
// gives what is particular to each: the gem table and its weighted pick, the
// points and sparkles, and the bookkeeping.  Gem picks use the game's seeded
// generator, so the same seed drops the same gems.
#pragma once

#include <cstdint>

struct item;

constexpr int GEM_KINDS = 15;
constexpr int GEM_CLASSES = 6;

struct gem_kind {
    float mass;
    float radius;
    int weight;
};

// Mass, radius and pick weight of every gem kind.
extern const gem_kind gem_table[GEM_KINDS];
// Sparkle colour of every gem kind (particle colours 0..7).
extern const uint8_t gem_sparkle_colour[GEM_KINDS];

// Value class of kind g: 0 for the ten small gems, 1..5 for the precious.
int gem_value_class(int g);
// A gem kind by weight: kinds 10..14 one time in 25 each.
int gem_pick();
// Drops one picked gem at (x, y) and counts it as dropped.
void gem_drop(float x, float y);
// One gem at (x, y) half of the time.
void gem_chance(float x, float y);

// Points, counts, two sparkle bursts and the sound of a caught gem.
void gem_caught(item* it);
// The message, the level's rescue count and numbers, the career flag.
void animal_caught(item* it);
// The message, the level's treasure and the career flag.
void treasure_caught_at(item* it);
