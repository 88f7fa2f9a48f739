/*
 * Turns dropped and caught collectables into game effects. Gems are picked by weight from
 * gem_table, dropped as items, and scored when caught by their value class, with sparkles and a
 * sound. Animals and treasures update the level's record and the career flags. Both gem_drop and
 * gem_caught count through gem_value_class, so the dropped and caught tallies share one class
 * index.
 */
#include "play/rescue.h"

#include <algorithm>

#include "files/save.h"
#include "play/game_random.h"
#include "play/game_state.h"
#include "play/phys.h"
#include "play/score.h"
#include "play/tobo-specials.h"
#include "screens/menu.h"

const gem_kind gem_table[GEM_KINDS] = {
    {10, 6, 2},    {10, 6, 2},  {10, 6, 2},    {10, 6, 2}, {10, 6, 2}, {10, 6, 2}, {10, 6, 2}, {10, 6, 2},
    {10, 6, 2},    {10, 6, 2},  {10, 10.5f, 1}, {10, 17, 1}, {10, 17.5f, 1}, {10, 20, 1}, {10, 20, 1},
};

const uint8_t gem_sparkle_colour[GEM_KINDS] = {3, 2, 1, 7, 6, 4, 7, 5, 6, 0, 0, 7, 4, 6, 3};

namespace {

constexpr int GEM_SPARKLES = 16;     // per burst, every second one drawn
constexpr uint32_t GEM_POINTS = 10;  // class 0; class c: 10 c + 10

int total_weight()
{
    // Summed once, on the first call; the table's ten weights of 2 and five of 1 give 25.
    static const int total = [] {
        int w = 0;
        for (const gem_kind& g : gem_table)
            w += g.weight;
        return w;
    }();
    return total;
}

}  // namespace

// Kinds 10..14 map to classes 1..5; for example, kind 12 gives (12 - 9) % 6 = 3.
int gem_value_class(int g) { return g <= 9 ? 0 : (g - 9) % GEM_CLASSES; }

int gem_pick()
{
    // Rounds the draw to the nearest whole number; the loop returns the first kind whose running
    // sum exceeds it, so r = 20 passes kind 9 at sum 20 and returns kind 10 at sum 21.
    int r = int(game_rand_float(float(total_weight())) + 0.5f);
    int sum = 0;
    for (int g = 0; g < GEM_KINDS; ++g) {
        sum += gem_table[g].weight;
        if (sum > r)
            return g;
    }
    // Reached only when r is not below the total weight.
    return int(game_rand_float(9));
}

void gem_drop(float x, float y)
{
    int g = gem_pick();
    ++game.gems_dropped[gem_value_class(g)];
    item_drop(ITEM_GEM, uint32_t(g), x, y);
}

void gem_chance(float x, float y)
{
    int n = int(game_rand_float(2));
    for (int i = 0; i < n; ++i)
        gem_drop(x, y);
}

void gem_caught(item* it)
{
    // Clamps an out-of-range sub so both table lookups stay inside the arrays.
    int g = std::min<int>(it->sub, GEM_KINDS - 1);
    int c = gem_value_class(g);
    // Kind 12, class 3, scores 40.
    add_score(c == 0 ? GEM_POINTS : GEM_POINTS * uint32_t(c) + GEM_POINTS);
    ++game.gems_caught[c];
    ++game.gems_total;
    Vec2 at = item_position(it);
    particle_burst(2, at.x, at.y, GEM_SPARKLES, std::min(c, 3) + 2, gem_sparkle_colour[g], 0);
    particle_burst(2, at.x, at.y, GEM_SPARKLES, std::min(c, 3) + 1, -1, 1);
    play_sound_movie("Audio-Catch-Gem");
}

void animal_caught(item* it)
{
    caught_message("Animal_Rescued_Msg");
    // The first rescue is kept in animal_first; every later one overwrites animal_second.
    if (game.animals_rescued == 0)
        game.animal_first = it->sub;
    else
        game.animal_second = it->sub;
    // Caps the count at 255.
    if (game.animals_rescued < 255)
        ++game.animals_rescued;
    // Sub values past the career array set no flag.
    if (it->sub < CAREER_ANIMALS)
        career.animal_rescued[it->sub] = 1;
}

void treasure_caught_at(item* it)
{
    caught_message("Treasure_Caught_Msg");
    game.treasure_caught = 1;
    game.treasure_id = it->sub;
    if (it->sub < CAREER_TREASURES)
        career.treasure_found[it->sub] = 1;
}
