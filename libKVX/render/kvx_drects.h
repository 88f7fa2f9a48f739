// Dirty rectangles: render and present only the parts of the display that
// changed.
//
// The display surface keeps the last frame's picture, so a frame only needs
// to render its draw records again inside the cells that changed, each
// record clipped to them (drect_render), and copy those cells to the
// screen.  The display is divided into a grid of cells (default 32 x 24).
// Each frame every cell collects the draw records that touch it; a cell is
// dirty when that list differs from the copy kept from the previous frame.
// Records are compared by value, never by pixels, and by the whole pixels
// they are drawn at, so motion within a pixel dirties nothing.  Dirty cells
// are merged into horizontal runs per row and then runs of equal x and
// width stacked directly below each other; the result is the list of
// rectangles to hand to SDL_UpdateRects.  Records that touch no cell
// (entirely off the display) keep their skip bit and are not rendered at
// all.
//
// Each record is reduced once per frame to a key of the values its pixels
// depend on (DrectKey), and the last frame's keys are kept.  Every cell
// shows the last frame's records, so a cell is compared with the last
// frame: mostly records at the same index whose keys did not change, found
// once per record; nothing of an earlier frame is ever dereferenced.
//
// The grid owns its cells and their lists; drect_init replaces (and
// releases) the previous grid.  A cell's lists start with a reservation
// that shrinks as the grid has more cells and grow on demand; they and the
// working lists keep their storage between frames, so a frame allocates
// nothing once they have grown.
//
// How the main loop uses it, once per drawn frame:
//
//     draw_lists_clear(); ... every layer and movie queues ...
//     draw_list_sort(&draw_list);
//     uint32_t n = drects_enabled ? drect_frame(&rects) : 0;   // before rendering
//     if (n) {
//         dyn_array* lists[] = {&draw_list, &overlay_list};
//         drect_render(lists, &rects, screen);   // or a full render, see there
//         SDL_UpdateRects(screen->pixels, n, dyn_array_rec<SDL_Rect>(&rects, 0));
//     }
//
// where `rects` is a dyn_array of SDL_Rect records that the loop keeps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "dyn_array.h"
#include "geom.h"

struct DrawRecord;
struct Surface;

// The records a new grid reserves room for in all its cells together, and
// the bounds of one cell's reservation.
constexpr uint32_t DRECT_GRID_RESERVE = 8192;
constexpr uint32_t DRECT_CELL_RESERVE_MIN = 2;
constexpr uint32_t DRECT_CELL_RESERVE_MAX = 512;

// What a record draws, reduced to the values its pixels depend on: records
// with equal keys draw the same pixels (see drect_records_equal).
struct DrectKey {
    uint32_t tag = 0;     // kind | blend mode << 8 | turned << 16 | glyph << 24
    uint32_t color = 0;   // the drawn colour with its alpha; an image's alpha when it blends as a whole
    uintptr_t image = 0;  // an image's pixels (DRAW_IMAGE)
    int64_t at[5] = {};   // the whole pixels x, y (w, h) it is drawn at, a turned record's exact values; an image's size
    bool operator==(const DrectKey&) const = default;
};

struct DrectCell {
    float x = 0, y = 0, w = 0, h = 0;  // display pixels
    std::vector<uint32_t> prev;  // the last frame's records here, in draw order: indices into its keys
    std::vector<uint32_t> cur;   // this frame's, into this frame's keys
    int dirty = 0;
};

// How many records one cell of a grid of `cells` cells reserves room for.
uint32_t drect_cell_reserve(int cells);

// Builds a grid of cols x rows cells over a width x height display, each
// cell (width / cols) x (height / rows) pixels (integer divisions: a
// remainder leaves a strip at the right or bottom in no cell).  Releases
// the previous grid.  Returns rows.
int drect_init(int cols, int rows, int width, int height);
// Releases the grid (nothing when there is none).
void drect_shutdown();
// Empties every cell's list of this frame's records.
void drect_begin();
// Sets the skip bit of every record of `list` (DrawRecords) and assigns it
// to the cells its bounds overlap.
void drect_mark_list(dyn_array* list);
// Decides which cells are dirty, clears the skip bit of every record that
// touched a cell, appends the merged update rectangles to `out` (SDL_Rect
// records) and keeps each dirty cell's records of this frame for the next
// comparison (a clean cell's kept records draw the same pixels).
void drect_collect(dyn_array* out);
// The whole pass for one frame over draw_list and overlay_list (call after
// draw_list_sort and before rendering): empties `out`, begins, marks both
// lists, collects.  Returns the number of rectangles in `out`.
uint32_t drect_frame(dyn_array* out);

// Renders the records of the lists (in list order, skipped ones left out)
// inside each rectangle of `rects` (SDL_Rect records from drect_frame, which
// never overlap), each record clipped to the rectangle and drawn only where
// its bounds meet it.  Rectangles just returned by drect_frame are found
// through the grid's cells, so a record is only tested against the
// rectangles of the cells it covers.  Inside the rectangles the pixels come out exactly as
// a full render's; outside them the display keeps what it showed.  Returns
// false, rendering nothing, when a record draws on another target than
// `display` (the caller then renders everything).
bool drect_render(std::span<dyn_array* const> lists, const dyn_array* rects, Surface* display);

// The key of what a record draws: its kind, blend mode, image, glyph and
// drawn colour (colour and alpha together; an image's alpha only when it
// blends as a whole), and the whole pixels it is drawn at (positions and
// rectangles as they are rounded or, for glyphs, truncated when drawn).  A
// turned record is placed and turned from its exact values: those are its
// key.  Depth and target do not count (the order of a cell's records does).
DrectKey drect_record_key(const DrawRecord& r);
// True when two records draw the same pixels: equal keys of known kinds.
bool drect_records_equal(const DrawRecord& p, const DrawRecord& c);
// The display pixels a record covers (a turned one with a margin); empty for
// an unloaded image.
Rect drect_record_bounds(const DrawRecord& r);

// Inspection (tests, statistics) --------------------------------------------

int drect_grid_cols();
int drect_grid_rows();
// The cell in column `col` of row `row`, or null outside the grid.
DrectCell* drect_cell(int col, int row);
// The bytes the grid's cells and their lists hold (reserved included).
size_t drect_grid_bytes();
// The key of record `index` of the last frame (what DrectCell::prev
// indexes), or null.
const DrectKey* drect_last_key(uint32_t index);
