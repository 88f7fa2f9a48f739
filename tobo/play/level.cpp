/*
 * Reads, checks and writes the level files laid out in level.h, and holds the level table and the
 * level and area names. level_decode and level_encode walk the file plane by plane, each plane
 * holding one field for all 432 cells in cell order, and reach the fields through cell_field and
 * set_cell_field, so the two stay mirror images as long as the Plane enum follows level_planes.
 * level_load reads the planes from the archive, then decodes, checks and links spans, in that
 * order. levels_load_all runs level_load for every slot of level_table.
 */
#include "play/level.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "kvx_game_methods.h"
#include "wad.h"

level_def level_table[LEVEL_AREAS][LEVEL_LEVELS];

// Order and entry sizes here are the file layout: decode, encode, level_load and plane_bytes_total
// all walk this table, and a plane's index doubles as its Plane value. Sizes per cell:
// 4+1+1+1+2+1+1+2+2+2+2 = 19 bytes.
constexpr LevelPlane level_planes[LEVEL_PLANE_COUNT] = {
    {"rgba", 4},       {"width", 1},      {"height", 1},       {"nhits", 1},
    {"movie_id", 2},   {"special_id", 1}, {"special_k", 1},    {"breath_dur", 2},
    {"breath_phase", 2}, {"breath_x", 2}, {"breath_y", 2},
};

namespace {

static_assert(LEVEL_FILE_SIZE == 8208);
// Sum of the entry sizes times the cell count, 19 × 432 = 8208, so the static_assert below fails
// to compile if a plane size and LEVEL_FILE_SIZE drift apart.
constexpr uint32_t plane_bytes_total()
{
    uint32_t n = 0;
    for (const LevelPlane& p : level_planes)
        n += p.entry_size;
    return n * LEVEL_CELLS;
}
static_assert(plane_bytes_total() == LEVEL_FILE_SIZE);

// These values must match the indices of level_planes, because decode and encode cast the plane
// index straight to Plane.
enum Plane { P_RGBA, P_WIDTH, P_HEIGHT, P_NHITS, P_MOVIE_ID, P_SPECIAL_ID, P_SPECIAL_K,
             P_BREATH_DUR, P_BREATH_PHASE, P_BREATH_X, P_BREATH_Y };

// The field of a cell that plane p fills, widened to 32 bits.
uint32_t cell_field(const brick_def& d, Plane p)
{
    switch (p) {
    case P_RGBA: return d.rgba;
    case P_WIDTH: return d.width;
    case P_HEIGHT: return d.height;
    case P_NHITS: return d.nhits;
    case P_MOVIE_ID: return d.movie_id;
    case P_SPECIAL_ID: return d.special_id;
    case P_SPECIAL_K: return d.special_k;
    case P_BREATH_DUR: return d.breath_dur;
    case P_BREATH_PHASE: return d.breath_phase;
    case P_BREATH_X: return d.breath_x;
    case P_BREATH_Y: return d.breath_y;
    }
    // Reached only for a value outside the enum.
    return 0;
}

// Narrows to the field's width, so only the low bytes of v are kept; decode never builds a value
// wider than the plane's entry size.
void set_cell_field(brick_def& d, Plane p, uint32_t v)
{
    switch (p) {
    case P_RGBA: d.rgba = v; break;
    case P_WIDTH: d.width = static_cast<uint8_t>(v); break;
    case P_HEIGHT: d.height = static_cast<uint8_t>(v); break;
    case P_NHITS: d.nhits = static_cast<uint8_t>(v); break;
    case P_MOVIE_ID: d.movie_id = static_cast<uint16_t>(v); break;
    case P_SPECIAL_ID: d.special_id = static_cast<uint8_t>(v); break;
    case P_SPECIAL_K: d.special_k = static_cast<uint8_t>(v); break;
    case P_BREATH_DUR: d.breath_dur = static_cast<uint16_t>(v); break;
    case P_BREATH_PHASE: d.breath_phase = static_cast<uint16_t>(v); break;
    case P_BREATH_X: d.breath_x = static_cast<uint16_t>(v); break;
    case P_BREATH_Y: d.breath_y = static_cast<uint16_t>(v); break;
    }
}

const char* const level_names[LEVEL_AREAS][LEVEL_LEVELS] = {
    {"Welcome to Tamsi Voro!", "Sea Turtle Shallows", "Enchanted Sand Castle", "Coconut Beach",
     "The Magic Pearl", "Something Fishy", "Coral Reef", "Octopus Pool"},
    {"Butterfly Bushes", "Flower Garden", "Old Stone Warren", "Rabbit Run", "Majestic Balloons",
     "Sunflower Fields", "The Glass Veranda", "Rose Lanterns"},
    {"Up, Up, and Away!", "Chilly Billies", "Aerial Adventure", "Treacherous Tracks",
     "Snow-capped Surprise", "Perilous Peaks", "Unsteady Updrafts", "Dangerous Descent"},
    {"May Parade", "Whirling Windmills", "Bing Bong Bell Tower", "Water Wheels", "County Fair",
     "Town Treasure", "Dairy Dilemma", "The Mayor's Puzzle"},
    {"Rocky Rampage", "Lightning Rods", "The Tempest", "Under Thunder", "The Shipwreck",
     "The Old Lighthouse", "Blustery Breakers", "Eye of the Storm"},
    {"Desolate Paths", "Forsaken Foothills", "Deserted Ditches", "Lonesome Landscape", "The Old Well",
     "The Abandoned Mine", "Tumbleweeds", "Long Journey"},
    {"Wretched Rocks", "Barren Boulders", "Silent Plains", "Vulture Vista", "Amazing Discovery",
     "Curious Markings", "The Way of the Stars", "Ghost Town"},
    {"Buried City", "Broken Statues", "Someone's Watching", "The Ravens", "Secret Chamber",
     "Gloomy Guards", "Midnight Torches", "Sunken Gardens"},
    {"Deadly Vines", "Frog Bog", "Swamp Lizards", "Snake Lake", "Mystery Muck", "Alligator Attack!",
     "The Jade Flower", "Big Bugs!"},
    {"Dark Passageway", "Bats!", "Crystal Caverns", "Musty Mushrooms", "Terrifying Tunnels",
     "Underground River", "Secret Staircase", "Tricky Traps"},
    {"Twisty Trees", "Whistling Woods", "The Clearing", "Bony Branches", "Out on a Limb",
     "Spider's Web", "Unspeakable Undergrowth", "The Owl"},
    {"Ghastly Ghouls", "Will O' the Wisps", "Spooky Spectres", "Terrible Tombstones", "Skeleton Key",
     "Jack-o-Lanterns", "Sinister Shadows", "Grim Grave Site"},
    {"Slippery Slopes", "Irritating Ice Blocks", "Northern Lights", "Ice Palace", "Sneaky Snowdrifts",
     "Arctic Blast", "Icebound Fortune", "Chilled Challenge"},
    {"Burning Bonfires", "Fire Pit", "Wicked Wildfires", "Excited Embers", "Searing Sparks",
     "Blazing Brimstone", "Fireballs!", "Fiery Fiends"},
    {"Sun Showers", "Jewelled Arches", "Treasure Trove", "Inner Sanctum", "Dazzling Dangers",
     "Mother Lode", "Metal Maze", "Final Conflict"},
};

const char* const area_names[LEVEL_AREAS] = {
    "PICO PICO HARBOR", "SUNSET HILLS",    "WINDY MOUNTAINS",   "PEEPO VILLAGE",  "STORMY CLIFFS",
    "LONELY PASS",      "DREARY WASTELAND", "DIRE RUINS",       "POISONWOOD LAGOON", "LOST CAVE",
    "FOREBODING FOREST", "HAUNTED HOLLOW", "FROZEN LAKE",       "INFERNO CANYON", "GOLDEN TEMPLE",
};

}  // namespace

// Codec ---------------------------------------------------------------------------

void level_decode(std::span<const uint8_t, LEVEL_FILE_SIZE> bytes, level_def* def)
{
    // p moves through the span exactly once: 11 planes of 432 entries use up all 8208 bytes.
    const uint8_t* p = bytes.data();
    for (int plane = 0; plane < LEVEL_PLANE_COUNT; ++plane) {
        const int size = level_planes[plane].entry_size;
        for (int k = 0; k < LEVEL_CELLS; ++k) {
            uint32_t v = 0;
            // Big-endian: for movie_id, the bytes 0x01 then 0x02 give (1 << 8) | 2 = 258.
            for (int i = 0; i < size; ++i)
                v = (v << 8) | *p++;
            set_cell_field(def->cells[k], static_cast<Plane>(plane), v);
        }
    }
    // Column-major: k = 20 gives col 20 / 18 = 1 and row 20 % 18 = 2, and level_cell_index(1, 2) =
    // 1 × 18 + 2 = 20.
    for (int k = 0; k < LEVEL_CELLS; ++k) {
        brick_def& d = def->cells[k];
        d.col = static_cast<uint8_t>(k / LEVEL_ROWS);
        d.row = static_cast<uint8_t>(k % LEVEL_ROWS);
        // shape and owner are not in the file; because owner is cleared here, spans must be linked
        // again after every decode.
        d.shape = 0;
        d.owner = nullptr;
    }
}

void level_encode(const level_def& def, std::span<uint8_t, LEVEL_FILE_SIZE> out)
{
    uint8_t* p = out.data();
    for (int plane = 0; plane < LEVEL_PLANE_COUNT; ++plane) {
        const int size = level_planes[plane].entry_size;
        for (int k = 0; k < LEVEL_CELLS; ++k) {
            uint32_t v = cell_field(def.cells[k], static_cast<Plane>(plane));
            // Highest byte first, matching decode: a u16 of 258 writes 0x01 then 0x02, and any
            // bits of v above the entry size are dropped.
            for (int i = size - 1; i >= 0; --i)
                *p++ = static_cast<uint8_t>(v >> (8 * i));
        }
    }
}

bool level_check(const level_def& def, LevelFault* fault)
{
    for (int k = 0; k < LEVEL_CELLS; ++k) {
        const brick_def& d = def.cells[k];
        // Empty cells are skipped whatever their other fields hold.
        if (brick_def_is_empty(d))
            continue;
        // fail records the cell as (col, row) derived from k and always returns false, so each
        // check ends the scan at the first fault; fault may be null when only the verdict is
        // wanted.
        auto fail = [&](Plane plane, uint32_t value, const char* rule) {
            if (fault)
                *fault = LevelFault{k / LEVEL_ROWS, k % LEVEL_ROWS, level_planes[plane].name, value, rule};
            return false;
        };
        if (d.width == 0)
            return fail(P_WIDTH, 0, "a brick is at least 1 cell wide");
        if (d.height == 0)
            return fail(P_HEIGHT, 0, "a brick is at least 1 cell high");
        if (d.movie_id >= BRICK_PICTURES)
            return fail(P_MOVIE_ID, d.movie_id, "brick pictures are numbered below 167");
        // Plain bricks (movie_id 0) have no hit limit.
        if (d.movie_id != 0 && d.nhits > BRICK_PICTURE_HITS)
            return fail(P_NHITS, d.nhits, "a picture brick takes at most 15 hits");
        if (d.special_id > SPECIAL_MAX)
            return fail(P_SPECIAL_ID, d.special_id, "specials are numbered 0..12");
        // special_k is range-checked only for the three specials that give it a meaning.
        if (d.special_id == SPECIAL_ANIMAL && d.special_k >= ANIMALS)
            return fail(P_SPECIAL_K, d.special_k, "animals are numbered 0..29");
        if (d.special_id == SPECIAL_TREASURE && d.special_k >= TREASURES)
            return fail(P_SPECIAL_K, d.special_k, "treasures are numbered 0..14");
        if (d.special_id == SPECIAL_BOUNCER && d.special_k >= BOUNCER_LEVELS)
            return fail(P_SPECIAL_K, d.special_k, "bouncer levels are 0..2");
    }
    return true;
}

char* level_fault_text(const LevelFault& fault, char* out, size_t size)
{
    // Returns out so the call can sit directly inside a format argument, as level_load uses it.
    std::snprintf(out, size, "cell (%d,%d): %s %u (%s)", fault.col, fault.row, fault.field,
                  static_cast<unsigned>(fault.value), fault.rule);
    return out;
}

// Loading -------------------------------------------------------------------------

void level_link_spans(level_def* def)
{
    // Clearing every owner first makes a repeated call on the same def link exactly as the first
    // did.
    for (brick_def& d : def->cells)
        d.owner = nullptr;
    // Row by row, and anchors already owned are skipped: a brick that starts inside an earlier
    // brick's span counts as covered, not as an anchor. Example: a 3 × 2 anchor at (5, 4) claims
    // cols 5..7, rows 4..5, all but itself.
    for (int row = 0; row < LEVEL_ROWS; ++row) {
        for (int col = 0; col < LEVEL_COLS; ++col) {
            brick_def& anchor = def->cells[level_cell_index(col, row)];
            if (anchor.owner || brick_def_is_empty(anchor) || (anchor.width == 1 && anchor.height == 1))
                continue;
            // These bounds clip a span that runs past the right or bottom edge instead of indexing
            // outside the grid.
            for (int i = 0; i < anchor.width && col + i < LEVEL_COLS; ++i) {
                for (int j = 0; j < anchor.height && row + j < LEVEL_ROWS; ++j) {
                    if (i == 0 && j == 0)
                        continue;
                    brick_def& covered = def->cells[level_cell_index(col + i, row + j)];
                    covered.owner = &anchor;
                    // Covered cells take the anchor's colour and so stop being empty, which is why
                    // level_encode must see a definition before linking.
                    covered.rgba = anchor.rgba;
                }
            }
        }
    }
}

void level_entry_name(char* out, size_t size, int area, int level)
{
    // Area 3, level 5 gives "levels/03_5.lv": 14 characters plus the terminator.
    std::snprintf(out, size, "levels/%02d_%1d.lv", area, level);
}

void level_load(level_def* def, int area, int level)
{
    *def = level_def{};
    char name[30];
    level_entry_name(name, sizeof name, area, level);
    WadEntry* entry = the_wad ? wad_find(the_wad, name) : nullptr;
    if (!entry)
        return;

    // Each plane is one request on the entry's own stream, which never
    // reads past the entry: a short entry comes up short in some plane.
    uint8_t bytes[LEVEL_FILE_SIZE];
    SDL_RWops* stream = wad_entry_stream(entry);
    uint8_t* p = bytes;
    for (const LevelPlane& plane : level_planes) {
        // SDL_RWread counts whole objects, so asking for 432 objects of entry_size bytes returns
        // 432 only when the full plane is there; a null stream counts as 0.
        int got = stream ? SDL_RWread(stream, p, plane.entry_size, LEVEL_CELLS) : 0;
        if (got != LEVEL_CELLS) {
            if (stream)
                SDL_RWclose(stream);
            FATAL("fread returned bad count while reading %s plane. The level file %s is damaged.",
                  plane.name, name);
        }
        p += plane.entry_size * LEVEL_CELLS;
    }
    SDL_RWclose(stream);

    // The check runs on decoded fields, and spans are linked only after it passes, so linking sees
    // widths and heights of at least 1.
    level_decode(std::span<const uint8_t, LEVEL_FILE_SIZE>(bytes), def);
    LevelFault fault;
    if (!level_check(*def, &fault)) {
        char text[160];
        FATAL("Bad level file %s: %s.", name, level_fault_text(fault, text, sizeof text));
    }
    level_link_spans(def);
    // Set last, because decode leaves area, level and flags alone.
    def->area = static_cast<uint8_t>(area);
    def->level = static_cast<uint8_t>(level);
    def->flags |= LEVEL_LOADED;
}

void levels_load_all()
{
    for (auto& area : level_table)
        for (level_def& def : area)
            def = level_def{};
    for (int a = 0; a < LEVEL_AREAS; ++a)
        for (int l = 0; l < LEVEL_LEVELS; ++l)
            level_load(&level_table[a][l], a, l);
}

// Names ---------------------------------------------------------------------------

const char* level_name(int area, int level)
{
    // Out-of-range indices return an empty name instead of reading outside the tables.
    if (area < 0 || area >= LEVEL_AREAS || level < 0 || level >= LEVEL_LEVELS)
        return "";
    return level_names[area][level];
}

const char* area_name(int area)
{
    if (area < 0 || area >= LEVEL_AREAS)
        return "";
    return area_names[area];
}
