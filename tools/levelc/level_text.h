// The level source format: levels as text a designer reads and edits.
//
//     # A comment: '#' at the start of a line, or '#' and a space, to its end.
//     level 00_0 "Welcome to Tamsi Voro!"
//
//     legend
//       r  colour #E76F51            # a plain brick, 1 hit
//       S  colour #8D99AE  solid     # never breaks
//       g  colour #2A9D8F  hits 2  drops extend
//       P  picture 12  size 2x1  hits 3  drops animal 4
//       w  colour #E9C46A  breathe 2000 10,4  phase 500
//
//     grid
//       . . . . r r r r . . . . . . . . r r r r . . . .
//       ... 18 rows of 24 cells ...
//
// The header names the level's entry (area 00..14, level 0..7) and, for
// reference, its name as the game shows it (it must match the game's table).
// Each legend line gives a one-character symbol (any printable character
// but '#' and '.', which always means an empty cell) and the brick it
// stands for:
//
//   colour #RRGGBB[AA]  the brick's colour (alpha FF when left out)
//   picture N           a picture brick (movies "B%03u%u", N = 1..166); its
//                       size and hits default to the palette's line for N
//   size WxH            cells it covers (1x1)
//   hits N | solid      hits to break (1); solid: never breaks
//   drops WHAT          random (the default), lasers, extend, catch, disrupt,
//                       extra-life, fireball, slow-ball, shields, lightning,
//                       animal N (0..29), treasure N (0..14), bouncer [N] (0..2)
//   breathe MS X,Y      breathing: period in ms, amplitudes in pixels
//   phase MS            breathing phase offset
//   empty               no brick (only decompiled files carry such kinds)
//
// In the grid (18 rows of 24 cells; spaces between cells are optional) a
// brick larger than 1x1 is written with its symbol in every cell it covers;
// rows are read top to bottom and left to right, and the first cell of a
// brick not yet covered starts a new one.  After the grid, lines
// "cell C,R SYMBOL" give data for a cell under a larger brick (the game never
// shows it; only decompiled files carry such lines).
//
// Compiling refuses everything the game's loader refuses (play/level.h,
// level_check) and also a level without a breakable brick, a brick that
// runs off the grid, and a picture whose movies for each hit are missing
// from the movie scripts.  Decompiling writes every field of every cell, so
// compile -> decompile -> compile gives the same bytes.
#pragma once

#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "play/level.h"

struct LevelTextError {
    std::string file;
    int line = 0;           // 0: about the whole file
    std::string message;
};

struct LevelCompileOptions {
    // Names of every movie the scripts define; null: the picture movies are not checked.
    const std::set<std::string>* movies = nullptr;
    // The palette's picture entries (defaults for a picture's size and hits).
    std::span<const brick_def> palette;
    // Refuse a breakable brick that no ball can reach (level_sealed_bricks).
    bool reachable = false;
};

struct LevelSource {
    int area = 0;
    int level = 0;
    level_def def;          // as the file holds it (spans not linked)
};

// Compiles one level source.  True on success; otherwise false with every
// problem found appended to errors (file = `file`).
bool level_text_compile(std::string_view text, const std::string& file, const LevelCompileOptions& options,
                        LevelSource* out, std::vector<LevelTextError>* errors);

// The text of a level file's data (as decoded, spans not linked).  Fails
// (false, *error set) only when the level has more different kinds of cell
// than there are symbols.
bool level_text_decompile(const level_def& def, int area, int level, std::string* text, std::string* error);

// Breakable bricks that no ball can reach: every way from below the field to
// them is shut by solid bricks and the walls (left, right, top).  A ball
// passes through empty cells and through breakable bricks (it breaks them),
// from one cell to the next across a side, never across a corner alone.
// Returns the cell index (level_cell_index) of each such brick's top-left cell.
std::vector<int> level_sealed_bricks(const level_def& def);

// What a level places for the campaign: the animals and treasures its bricks
// hold (bricks the game shows, one entry per brick).
struct LevelPlacement {
    std::string file;
    int area = 0;
    int level = 0;
    std::vector<int> animals;
    std::vector<int> treasures;
};
LevelPlacement level_placement(const LevelSource& level, const std::string& file);

// The campaign's rules over the levels given: animal k lives in area k / 2
// and treasure k in area k, each placed once; an area whose eight levels are
// all given places both its animals and its treasure.  With `whole`, every
// one of the 15 x 8 levels must be given.  Problems are appended to errors.
void campaign_check(const std::vector<LevelPlacement>& levels, bool whole, std::vector<LevelTextError>* errors);

// "B%03u%u": the movie of picture `id` after `hits` hits.
std::string level_picture_movie(unsigned id, unsigned hits);
