// The brick palette: every kind of brick a level designer can place.
//
// Entries 0..215 are plain colours, generated (a 6 x 6 x 6 cube, entry 0
// white, entry 215 black); entries 216.. are the picture bricks listed one
// per line in the text file "editor/palette.txt" (the current folder's copy
// first, then the archive's).  The game itself uses only the picture offsets
// (brick_nudges); the entry list serves the level tools.
//
// File format: each line is trimmed; empty lines are skipped; "__END__" (or
// the end of the file) ends the list; every other line describes one picture:
//
//     NUMBER w=W h=H nhits=N nudges=X,Y s=S
//
// NUMBER is the picture number (0..166; brick pictures are the movies
// "B%03u%u", number and hit count).  Fields may be left out but come in this
// order; parsing stops at the first text that is not the next field, and
// every field not read keeps its default: w=1 h=1 nhits=1 nudges=0,0 s=0
// (shape: 0 box, 1 disc).  A picture number of 167 or more, or more than 167
// picture lines, is refused with a message naming the line: it would index
// past the game's tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "play/level.h"

constexpr int PALETTE_COLOURS = 216;
constexpr int PALETTE_PICTURES = BRICK_PICTURES;                 // 167 picture lines at most
constexpr int PALETTE_SIZE = PALETTE_COLOURS + PALETTE_PICTURES;  // 383

// A picture's offset inside its brick, in pixels (x right, y down).
struct brick_nudge {
    int16_t x = 0;
    int16_t y = 0;
};

// The palette of the run: colours, then the pictures read from the file
// (entries past palette_pictures are zero).  Filled by palette_load.
extern brick_def palette[PALETTE_SIZE];
// Picture entries read into palette[216..].
extern int palette_pictures;
// Offset of each picture number; (0, 0) for numbers the palette does not name.
extern brick_nudge brick_nudges[BRICK_PICTURES];

// Start-up, after the levels: fills the colours, then reads the picture lines
// from "editor/palette.txt" in the current folder or, failing that, in the_wad.
// Fatal: "Failed to open editor/palette.txt for reading." when neither
// exists, and a message naming the line for a line palette_parse refuses.
void palette_load();

// Colour entry e (0..215) of the palette.
brick_def palette_colour(int e);

// Where palette_parse found a line it refuses.
struct PaletteFault {
    int line = 0;            // 1-based line number
    const char* text = "";   // what is wrong, e.g. "more than 167 brick pictures"
    uint32_t number = 0;     // the picture number concerned
};

// Reads the picture lines of a palette text into pictures[0..] (up to
// pictures.size() entries, each zeroed before it is filled) and their offsets
// into nudges (indexed by picture number; nudges.size() must be
// BRICK_PICTURES).  Never writes past either span.  Returns the number of
// entries read, or -1 with *fault set for a refused line.
int palette_parse(std::string_view text, std::span<brick_def> pictures, std::span<brick_nudge> nudges,
                  PaletteFault* fault);
