// Live bricks: the level's definition brought to life on the field.
//
// The 432 live cells are `game.bricks` (play/game_state.h), one per grid
// cell, index col * 18 + row.  When a level starts, every cell that anchors a
// brick in the current level definition gets a movie (its picture) and a
// static collision geom; cells covered by a larger brick, and empty cells,
// get neither.  A brick is present while it has a movie.
//
// Pictures: a picture brick plays the movie "B%03u%u" (picture number, hits
// taken), so it shows its cracks as it is hit; a plain brick is a coloured
// rectangle in a 2-pixel black frame.  Picture templates are looked up once
// per (picture, hits) and kept with their images loaded.
//
// Motion: the field appears in a cascade (bottom-right first, all within
// 1.5 s), breathing bricks trace a figure-eight, and an explosion nudges the
// bricks around it for 200 ms.  All of it is computed from the game clock's
// time, never from a count of updates.  The geom moves with the picture, and
// exists from the moment the brick is spawned, before it shows.
//
// Breaking: brick_hit counts hits (saturating, so a brick always breaks
// once it has taken enough), plays the crack, solid or explosion sound, shows
// the explosion (debris in the brick's colours and a shockwave that nudges
// its neighbours), scores, and hands what the brick releases to brick_drop.
//
// Lifetime: each live cell owns its movie and geom; brick_clear frees them.
// The picture cache and the debris templates live for the run.
#pragma once

#include <cstdint>

#include "geom.h"
#include "play/game_state.h"
#include "play/level.h"

struct Movie;
struct MovieClock;
struct Surface;

// Geometry of the field -----------------------------------------------------

constexpr float CELL_SIZE = 25;
constexpr float GRID_LEFT = 9;   // x of column 0's left edge
constexpr float GRID_TOP = 10;   // y of row 0's top edge
constexpr float BRICK_DEPTH = 100;  // z length of a brick's box or capsule

// Explosions.
constexpr float SHOCKWAVE_RADIUS = 120;   // px
constexpr float SHOCKWAVE_STRENGTH = 9;   // px of nudge at the centre
constexpr uint32_t NUDGE_MS = 200;
// The whole field shows within this time when a level starts.
constexpr uint32_t CASCADE_MS = 1500;
// Points for a broken brick.
constexpr uint32_t BRICK_POINTS = 10;

// Picture cache: template per (picture number, hits taken); filled on demand.
extern Movie* brick_movies[BRICK_PICTURES][BRICK_PICTURE_HITS];
// Set by bricks_destroy_all while it breaks the field: hits are silent (no
// sounds, drops or shockwaves).
extern int clearing;

// The definition of the level being played: level_table[area][level].
level_def* current_level_def();
// The live cell (col, row); both must lie on the grid.
brick* brick_at(int col, int row);
// The definition of a live cell (in the current level).
brick_def* brick_def_of(const brick* b);

// Centre of a w x h brick anchored at (col, row): the geom's position.
Vec2 brick_centre(int col, int row, int w, int h);
// Where a brick's picture sits at rest: the top-left corner of a plain
// brick, the centre of a picture brick.
Vec2 brick_anchor(const brick_def& def);
// Draw depth of a brick's picture: lower rows in front, and within a row,
// left in front of right.
int16_t brick_depth(int col, int row);

// Start-up: empties the picture cache and gives every live cell its column
// and row.
void bricks_init();
// The template "B%03u%u" for a picture and hit count, with its images
// loaded; cached.  Fatal when the movie does not exist.
Movie* brick_movie(uint16_t movie_id, unsigned hits);
// How cracked a plain brick of nhits hits looks after `hits` of them: 0
// whole, 1..3 ever more cracked, as the picture bricks crack (a brick of two
// hits shows level 2 after its first, of three levels 1 and 3, of four or
// more levels 1, 2 and 3).
unsigned plain_crack_level(unsigned hits, unsigned nhits);
// A new movie for the live cell b showing def (the picture for b's hit count,
// or the framed colour), placed at rest; the caller owns it.
Movie* brick_make_movie(const brick_def& def, const brick* b);

// Start of a level at game-clock time now: clears the field, loads the
// level's first pictures, spawns every cell and starts the appear cascade.
void bricks_spawn_level(uint32_t now);
// Brings one cell to life: its movie (started on the game clock) and its geom
// at the brick's centre, unless the cell is empty or covered by a larger
// brick.  A shape other than box or disc gets no geom (drawn, never hit).
void brick_spawn(brick* b);
// Shows the picture for b's current hit count.
void brick_refresh_movie(brick* b);
// Frees b's movie and geom and zeroes its state (column and row stay).
void brick_clear(brick* b);
void bricks_clear_all();

// Per update on the game clock: nudges, breathing and pictures of the present
// bricks, then the end of the appear cascade.
void bricks_update(MovieClock* clock);
// Per physics step, at the step's game-clock time: the geoms of the moving
// bricks (breathing, nudged) go where the bricks are at that time, so the
// balls meet them in the same place at any update rate (bricks_update moves
// them at the update's time, for the picture).
void bricks_step(uint32_t now);
// Per frame: queues every present brick that has appeared.
void bricks_draw(Surface* target);

// One hit on b at (x, y), pushing in direction (dx, dy) ((0, 0): no push),
// dealing `damage` hits.
void brick_hit(brick* b, float x, float y, float dx, float dy, uint8_t damage);
// The burst of a breaking brick: its explosion movie or debris, the
// shockwave, the sound.
void brick_explode(brick* b, float x, float y, float dx, float dy);
// Debris pieces for b at (x, y) in the brick's colour, or for a picture brick
// in colours picked from its picture's opaque pixels (none when it has none).
void brick_debris(brick* b, float x, float y);
// Nudges every other present brick within SHOCKWAVE_RADIUS of (x, y) away in
// direction (dx, dy); nothing for (0, 0) or while clearing.
void bricks_shockwave(brick* source, float x, float y, float dx, float dy);
// What a broken brick releases (play/tobo-specials.cpp): its special at the
// hit point (x, y), else a level-0 bouncer one time in 20, else the gem
// chance at the brick's centre.
void brick_drop(const brick* b, const brick_def& def, float x, float y);
// Lightning: breaks every breakable brick silently; solid bricks stay.
void bricks_destroy_all();
// Present bricks that can be broken (nhits not 0).
int bricks_breakable_left();
