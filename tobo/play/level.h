// Level definitions: the 120 level files of the archive, read once at start-up.
//
// A level is a grid of 24 columns by 18 rows of 25-pixel cells; a cell may
// hold a brick (a plain coloured rectangle or a picture), which may span
// several cells.  Cells are stored column-major everywhere: index
// k = col * 18 + row, in the file, in the definition and in the live bricks.
//
// File "levels/AA_L.lv" (area AA = 00..14, level L = 0..7): no header, eleven
// planes of 432 entries each, in cell order, multi-byte values big-endian:
//
//   rgba u32, width u8, height u8, nhits u8, movie_id u16, special_id u8,
//   special_k u8, breath_dur u16, breath_phase u16, breath_x u16, breath_y u16
//
// 432 x 19 = 8208 bytes; anything after the last plane is ignored.
//
// The codec (level_decode, level_encode, level_check) is pure: no archive,
// no engine state, no fatal errors.  The game reads through level_load,
// which reads the planes from the archive entry's own bounded stream (a
// short entry can never read into the next one) and turns a short plane or
// bad data into a fatal error naming the entry; the level compiler
// (tools/levelc) uses the same codec, so it refuses what the game refuses.
//
// The definitions live in level_table for the whole run; the live bricks of
// the level being played are made from them (play/tobo-brick.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// Grid ------------------------------------------------------------------------

constexpr int LEVEL_COLS = 24;
constexpr int LEVEL_ROWS = 18;
constexpr int LEVEL_CELLS = LEVEL_COLS * LEVEL_ROWS;  // 432
constexpr int LEVEL_AREAS = 15;
constexpr int LEVEL_LEVELS = 8;                       // levels per area

// Ranges the game relies on; level_check refuses anything outside them.
constexpr uint16_t BRICK_PICTURES = 167;       // movie_id < 167 (0: plain brick)
constexpr uint8_t BRICK_PICTURE_HITS = 15;     // a picture brick: nhits <= 15 (pictures per hit)
constexpr uint8_t SPECIAL_MAX = 12;            // special_id 0..12
constexpr uint8_t SPECIAL_ANIMAL = 1;          // special_k = animal number
constexpr uint8_t SPECIAL_TREASURE = 2;        // special_k = treasure number
constexpr uint8_t SPECIAL_BOUNCER = 12;        // special_k = bouncer level
constexpr uint8_t ANIMALS = 30;                // animal numbers 0..29
constexpr uint8_t TREASURES = 15;              // treasure numbers 0..14
constexpr uint8_t BOUNCER_LEVELS = 3;          // bouncer levels 0..2

// level_def.flags
constexpr uint32_t LEVEL_LOADED = 1u << 0;

// The cell index of (col, row).
constexpr int level_cell_index(int col, int row) { return col * LEVEL_ROWS + row; }

// Records ---------------------------------------------------------------------

// One cell of a level (and one entry of the editor palette, play/tobo-palette.h).
struct brick_def {
    uint8_t col = 0;            // column of this cell (set when loaded)
    uint8_t row = 0;            // row of this cell (set when loaded)
    uint32_t rgba = 0;          // plain brick colour r<<24|g<<16|b<<8|a; 0 = none
    uint8_t width = 0;          // in cells
    uint8_t height = 0;         // in cells
    uint8_t nhits = 0;          // hits to break; 0 = solid
    uint16_t movie_id = 0;      // picture number; 0 = plain coloured brick
    uint8_t special_id = 0;     // what breaking drops; 0 = the random drops
    uint8_t special_k = 0;      // animal, treasure number or bouncer level
    uint8_t shape = 0;          // 0 box, 1 disc; level files carry none: boxes
    uint16_t breath_dur = 0;    // breathing period in ms; 0 = none
    uint16_t breath_phase = 0;  // breathing phase offset in ms
    uint16_t breath_x = 0;      // horizontal breathing amplitude in pixels
    uint16_t breath_y = 0;      // vertical breathing amplitude in pixels
    brick_def* owner = nullptr; // a cell under a larger brick: that brick's top-left cell
};

// Empty: neither a colour nor a picture.
constexpr bool brick_def_is_empty(const brick_def& d) { return d.rgba == 0 && d.movie_id == 0; }

struct level_def {
    uint32_t flags = 0;  // LEVEL_LOADED
    uint8_t area = 0;
    uint8_t level = 0;
    brick_def cells[LEVEL_CELLS];  // index level_cell_index(col, row)
};

// Every level of the campaign, [area][level]; filled by levels_load_all and
// kept for the whole run.  A slot whose file is missing stays zeroed (not loaded).
extern level_def level_table[LEVEL_AREAS][LEVEL_LEVELS];

// Loading ---------------------------------------------------------------------

// Start-up: zeroes level_table, then level_load for every area and level.
void levels_load_all();
// Reads "levels/AA_L.lv" from the_wad into def.  A missing entry leaves def
// zeroed (not loaded).  A plane that comes up short is fatal ("fread returned
// bad count while reading PLANE plane."), so is data level_check refuses;
// both messages name the entry.  On success: col/row of every cell set, spans
// linked, area and level set, LEVEL_LOADED set.
void level_load(level_def* def, int area, int level);
// Marks the cells covered by larger bricks: clears every owner, then visits
// rows 0..17 and within them columns 0..23; a non-empty cell that is not
// owned and not 1 x 1 owns the cells of its span that lie on the grid
// (every one but itself gets owner = the anchor and the anchor's rgba).
void level_link_spans(level_def* def);
// "levels/AA_L.lv" for (area, level), written into out (at least 16 bytes).
void level_entry_name(char* out, size_t size, int area, int level);

// Codec (pure; shared with tools/levelc and the fuzz target) -------------------

constexpr uint32_t LEVEL_FILE_SIZE = 19u * LEVEL_CELLS;  // 8208
constexpr int LEVEL_PLANE_COUNT = 11;

// The planes in file order: name (as the messages give it) and entry size.
struct LevelPlane {
    const char* name;
    uint8_t entry_size;
};
extern const LevelPlane level_planes[LEVEL_PLANE_COUNT];

// Fills the file fields of every cell of def from a whole level file, sets
// col/row, clears shape and owner; flags, area and level are left alone.
void level_decode(std::span<const uint8_t, LEVEL_FILE_SIZE> bytes, level_def* def);
// Writes the file fields of every cell of def (as held: encode a definition
// as decoded, before level_link_spans copies colours into covered cells).
void level_encode(const level_def& def, std::span<uint8_t, LEVEL_FILE_SIZE> out);

// The first thing level_check finds wrong.
struct LevelFault {
    int col = 0;
    int row = 0;
    const char* field = "";   // the plane's name: "width", "movie_id", ...
    uint32_t value = 0;       // the value found
    const char* rule = "";    // what it must be, e.g. "below 167"
};
// Checks every non-empty cell (in cell order) against the ranges above:
// width and height at least 1, movie_id below 167, nhits at most 15 for a
// picture, special_id at most 12, an animal below 30, a treasure below 15, a
// bouncer level below 3.  Empty cells are not looked at: nothing of them is
// used.  True when sound; otherwise false with the first fault in *fault.
bool level_check(const level_def& def, LevelFault* fault);
// "cell (4,5): movie_id 170 (must be below 167)" into out; returns out.
char* level_fault_text(const LevelFault& fault, char* out, size_t size);

// Names -----------------------------------------------------------------------

// The level's name as the travel scorecard shows it ("Coral Reef"); "" out of range.
const char* level_name(int area, int level);
// The area's name ("PICO PICO HARBOR"); "" out of range.
const char* area_name(int area);
