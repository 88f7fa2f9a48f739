#include "kvx_drects.h"

#include <SDL.h>
#include <algorithm>
#include <cmath>
#include <vector>

#include "kvx_surface.h"
#include "kvx_xsdl.h"
#include "pool.h"

namespace {

// A grid of more cells than this costs more in bookkeeping than it can save
// in copying (and a bad "-U" value must not make cells of no pixels).
constexpr int DRECT_MAX_DIVISIONS = 64;
// Rotated images are placed on whole pixels and rotozoom may add a pixel:
// their bounds get this much room on every side.
constexpr float ROTATED_MARGIN = 2.0f;

// The grid and the working lists; the grid lives from drect_init to the
// next drect_init (or drect_shutdown), the working lists for the whole run.
struct DrectState {
    int cols = 0, rows = 0;
    DrectCell** cells = nullptr;  // rows arrays of cols cells
    dyn_array row_runs = {0, 0, 16, nullptr};      // Rect records
    dyn_array merged_rects = {0, 0, 16, nullptr};  // Rect records
    // The last drect_collect's rectangles as it appended them, and for each
    // cell (row by row) the index of the one it lies in, or -1 when clean:
    // drect_render draws each record only into the rectangles of the cells
    // it covers instead of testing it against every rectangle.
    std::vector<SDL_Rect> collected;
    std::vector<int> cell_owner;
    std::vector<int> run_rect;       // row run -> its merged rectangle
    std::vector<uint32_t> rect_seen;  // per rectangle: the last record drawn into it
};
DrectState drect;

template <typename Fn>
void each_cell(Fn fn)
{
    for (int i = 0; i < drect.rows; ++i)
        for (int j = 0; j < drect.cols; ++j)
            fn(drect.cells[i][j]);
}

Rect cell_rect(const DrectCell& c) { return {c.x, c.y, c.w, c.h}; }

DrawRecord* cur_at(const DrectCell& c, uint32_t k) { return static_cast<DrawRecord*>(dyn_array_at(&c.cur_records, k)); }

bool cell_changed(const DrectCell& c)
{
    if (c.prev_records.count != c.cur_records.count)
        return true;
    for (uint32_t k = 0; k < c.cur_records.count; ++k)
        if (!drect_records_equal(*dyn_array_rec<DrawRecord>(&c.prev_records, k), *cur_at(c, k)))
            return true;
    return false;
}

bool same_image(const Surface* a, const Surface* b)
{
    if (!a || !b)
        return a == b;
    return a->pixels == b->pixels;  // both unloaded, or the same loaded image
}

// The axis-aligned box around r turned by `angle` about its centre.
Rect turned_bounds(Rect r, float angle)
{
    float cs = std::fabs(std::cos(angle)), sn = std::fabs(std::sin(angle));
    float w = r.w * cs + r.h * sn, h = r.w * sn + r.h * cs;
    return rect_inflate(rect_centered(r.x + r.w / 2, r.y + r.h / 2, w, h), ROTATED_MARGIN, ROTATED_MARGIN);
}

bool turned(float angle) { return std::fabs(angle) > GEOM_EPSILON; }

// Records are compared and placed by the whole pixels they are drawn at, so
// that motion within a pixel changes nothing on screen and dirties nothing.
bool same_pixel(float a, float b) { return draw_round_px(a) == draw_round_px(b); }

bool same_pixels(Rect a, Rect b)
{
    return same_pixel(a.x, b.x) && same_pixel(a.y, b.y) && same_pixel(a.w, b.w) && same_pixel(a.h, b.h);
}

float px(long long v) { return static_cast<float>(v); }

// The pixels a rectangle record covers: each of x, y, w, h rounded.
Rect pixel_rect(Rect r)
{
    return {px(draw_round_px(r.x)), px(draw_round_px(r.y)), px(draw_round_px(r.w)), px(draw_round_px(r.h))};
}

void release_grid()
{
    if (!drect.cells)
        return;
    for (int i = 0; i < drect.rows; ++i) {
        for (int j = 0; j < drect.cols; ++j) {
            dyn_array_clear(&drect.cells[i][j].prev_records);
            dyn_array_clear(&drect.cells[i][j].cur_records);
        }
        pool_free(drect.cells[i]);
    }
    pool_free(drect.cells);
    drect.cells = nullptr;
    drect.cols = drect.rows = 0;
    drect.collected.clear();
    drect.cell_owner.clear();
}

// The column (row) holding position v given in cells, kept inside 0..n-1.
int cell_index(float v, int n) { return static_cast<int>(std::clamp(std::floor(v), 0.0f, static_cast<float>(n - 1))); }

// The columns j0..j1 and rows i0..i1 of the cells that bounds `b` can
// overlap (the exact test is rect_overlap's); false for empty or
// non-finite bounds.
struct CellRange {
    int j0, j1, i0, i1;
};
bool cell_range(Rect b, CellRange* out)
{
    if (!(b.w > 0 && b.h > 0) || !std::isfinite(b.x) || !std::isfinite(b.y) || !std::isfinite(b.w) ||
        !std::isfinite(b.h))
        return false;
    const DrectCell& first = drect.cells[0][0];
    out->j0 = cell_index(b.x / first.w, drect.cols);
    out->j1 = cell_index((b.x + b.w) / first.w, drect.cols);
    out->i0 = cell_index(b.y / first.h, drect.rows);
    out->i1 = cell_index((b.y + b.h) / first.h, drect.rows);
    return true;
}

// Assigns one record to every cell its bounds overlap.
void assign(DrawRecord* r)
{
    Rect b = drect_record_bounds(*r);
    CellRange cr;
    if (!cell_range(b, &cr))
        return;
    const auto [j0, j1, i0, i1] = cr;
    for (int i = i0; i <= i1; ++i) {
        for (int j = j0; j <= j1; ++j) {
            DrectCell& c = drect.cells[i][j];
            if (rect_overlap(cell_rect(c), b))
                dyn_array_push(&c.cur_records, r);
        }
    }
}

bool same_rect(const SDL_Rect& a, const SDL_Rect& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }

// True when `rects` holds exactly the last drect_collect's rectangles.
bool are_collected(const dyn_array* rects)
{
    if (!drect.cells || rects->count != drect.collected.size())
        return false;
    for (uint32_t i = 0; i < rects->count; ++i)
        if (!same_rect(*dyn_array_rec<SDL_Rect>(rects, i), drect.collected[i]))
            return false;
    return true;
}

// Draws one record into every rectangle of `rects` that its bounds meet,
// each time clipped to the rectangle; with `mapped`, only the rectangles of
// the cells the bounds cover are looked at.
void render_record(const DrawRecord& r, const dyn_array* rects, SDL_Surface* pixels, bool mapped, uint32_t serial)
{
    const Rect b = drect_record_bounds(r);
    auto draw_into = [&](const SDL_Rect& area) {
        const Rect box{static_cast<float>(area.x), static_cast<float>(area.y), static_cast<float>(area.w),
                       static_cast<float>(area.h)};
        if (!rect_overlap(b, box))
            return;
        SDL_Rect clip = area;
        SDL_SetClipRect(pixels, &clip);
        draw_record_render(r);
    };
    if (!mapped) {
        for (uint32_t i = 0; i < rects->count; ++i)
            draw_into(*dyn_array_rec<SDL_Rect>(rects, i));
        return;
    }
    CellRange cr;
    if (!cell_range(b, &cr))
        return;
    for (int i = cr.i0; i <= cr.i1; ++i)
        for (int j = cr.j0; j <= cr.j1; ++j) {
            const int m = drect.cell_owner[static_cast<size_t>(i) * static_cast<size_t>(drect.cols) +
                                          static_cast<size_t>(j)];
            if (m < 0 || drect.rect_seen[static_cast<size_t>(m)] == serial)
                continue;
            drect.rect_seen[static_cast<size_t>(m)] = serial;
            draw_into(drect.collected[static_cast<size_t>(m)]);
        }
}

}  // namespace

int drect_init(int cols, int rows, int width, int height)
{
    release_grid();
    cols = std::clamp(cols, 1, DRECT_MAX_DIVISIONS);
    rows = std::clamp(rows, 1, DRECT_MAX_DIVISIONS);
    unsigned w = static_cast<unsigned>(std::max(width, 0)) / static_cast<unsigned>(cols);
    unsigned h = static_cast<unsigned>(std::max(height, 0)) / static_cast<unsigned>(rows);
    if (w == 0 || h == 0)
        return 0;  // a display too small for the grid: no cells, nothing saved
    drect.cols = cols;
    drect.rows = rows;
    drect.cells = static_cast<DrectCell**>(pool_alloc_n(static_cast<size_t>(rows), sizeof(DrectCell*)));
    for (int i = 0; i < rows; ++i) {
        drect.cells[i] = static_cast<DrectCell*>(pool_alloc_n(static_cast<size_t>(cols), sizeof(DrectCell)));
        for (int j = 0; j < cols; ++j) {
            DrectCell& c = drect.cells[i][j];
            c = DrectCell{};
            c.x = static_cast<float>(static_cast<unsigned>(j) * w);
            c.y = static_cast<float>(static_cast<unsigned>(i) * h);
            c.w = static_cast<float>(w);
            c.h = static_cast<float>(h);
            c.prev_records.grow_by = DRECT_LIST_GROW;
            c.cur_records.grow_by = DRECT_LIST_GROW;
            dyn_array_reserve_rec(&c.prev_records, DRECT_LIST_RESERVE - 1, sizeof(DrawRecord));
            dyn_array_reserve(&c.cur_records, DRECT_LIST_RESERVE - 1);
        }
    }
    return rows;
}

void drect_shutdown() { release_grid(); }

void drect_begin()
{
    each_cell([](DrectCell& c) { dyn_array_reset(&c.cur_records); });
}

void drect_mark_list(dyn_array* list)
{
    if (!list || !drect.cells)
        return;
    for (uint32_t k = 0; k < list->count; ++k) {
        DrawRecord* r = dyn_array_rec<DrawRecord>(list, k);
        r->flags |= DRAW_FLAG_SKIP;
        assign(r);
    }
}

void drect_collect(dyn_array* out)
{
    if (!drect.cells)
        return;
    each_cell([](DrectCell& c) {
        c.dirty = cell_changed(c);
        for (uint32_t k = 0; k < c.cur_records.count; ++k)
            cur_at(c, k)->flags &= ~DRAW_FLAG_SKIP;
    });

    // Runs of dirty cells along each row; each cell notes its run.
    const size_t cell_count = static_cast<size_t>(drect.rows) * static_cast<size_t>(drect.cols);
    drect.cell_owner.assign(cell_count, -1);
    dyn_array_reset(&drect.row_runs);
    for (int i = 0; i < drect.rows; ++i) {
        bool left_dirty = false;
        for (int j = 0; j < drect.cols; ++j) {
            const DrectCell& c = drect.cells[i][j];
            if (c.dirty) {
                if (left_dirty) {
                    Rect* last = static_cast<Rect*>(dyn_array_top_rec(&drect.row_runs, sizeof(Rect)));
                    *last = rect_union(*last, cell_rect(c));
                } else {
                    Rect r = cell_rect(c);
                    dyn_array_push_rec(&drect.row_runs, &r, sizeof r);
                }
                drect.cell_owner[static_cast<size_t>(i) * static_cast<size_t>(drect.cols) + static_cast<size_t>(j)] =
                    static_cast<int>(drect.row_runs.count - 1);
            }
            left_dirty = c.dirty;
        }
    }

    // Runs of equal x and width stacked directly below each other.
    dyn_array_reset(&drect.merged_rects);
    drect.run_rect.assign(drect.row_runs.count, -1);
    for (uint32_t k = 0; k < drect.row_runs.count; ++k) {
        const Rect& r = *dyn_array_rec<Rect>(&drect.row_runs, k);
        Rect* below = nullptr;
        uint32_t m = 0;
        for (; m < drect.merged_rects.count; ++m) {
            Rect* q = dyn_array_rec<Rect>(&drect.merged_rects, m);
            if (q->x == r.x && q->w == r.w && q->y + q->h == r.y) {
                below = q;
                break;
            }
        }
        if (below)
            below->h += r.h;
        else
            dyn_array_push_rec(&drect.merged_rects, &r, sizeof r);
        drect.run_rect[k] = static_cast<int>(m);
    }
    for (int& m : drect.cell_owner)
        if (m >= 0)
            m = drect.run_rect[static_cast<size_t>(m)];

    drect.collected.clear();
    for (uint32_t k = 0; k < drect.merged_rects.count; ++k) {
        ScreenRect s = rect_round(*dyn_array_rec<Rect>(&drect.merged_rects, k));
        SDL_Rect u = {s.x, s.y, static_cast<Uint16>(s.w), static_cast<Uint16>(s.h)};
        dyn_array_push_rec(out, &u, sizeof u);
        drect.collected.push_back(u);
    }

    // A clean cell's kept records draw the same pixels as this frame's:
    // only dirty cells take a new copy.
    each_cell([](DrectCell& c) {
        if (!c.dirty)
            return;
        dyn_array_reset(&c.prev_records);
        for (uint32_t k = 0; k < c.cur_records.count; ++k)
            dyn_array_push_rec(&c.prev_records, cur_at(c, k), sizeof(DrawRecord));
    });
}

uint32_t drect_frame(dyn_array* out)
{
    dyn_array_reset(out);
    if (!drect.cells)
        return 0;
    drect_begin();
    drect_mark_list(&draw_list);
    drect_mark_list(&overlay_list);
    drect_collect(out);
    return out->count;
}

bool drect_render(std::span<dyn_array* const> lists, const dyn_array* rects, Surface* display)
{
    SDL_Surface* pixels = display ? display->pixels : nullptr;
    if (!pixels || !rects)
        return false;
    for (const dyn_array* list : lists)
        for (uint32_t k = 0; k < list->count; ++k) {
            const DrawRecord& r = *dyn_array_rec<DrawRecord>(list, k);
            if (!(r.flags & DRAW_FLAG_SKIP) && r.target != display)
                return false;
        }
    // The rectangles never overlap, so drawing record by record, each into
    // every rectangle it meets, puts the same records in the same order on
    // every pixel as drawing rectangle by rectangle would.
    const bool mapped = are_collected(rects);
    if (mapped)
        drect.rect_seen.assign(drect.collected.size(), 0);
    SDL_Rect whole;
    SDL_GetClipRect(pixels, &whole);
    uint32_t serial = 0;
    for (const dyn_array* list : lists)
        for (uint32_t k = 0; k < list->count; ++k) {
            const DrawRecord& r = *dyn_array_rec<DrawRecord>(list, k);
            if (!(r.flags & DRAW_FLAG_SKIP))
                render_record(r, rects, pixels, mapped, ++serial);
        }
    SDL_SetClipRect(pixels, &whole);
    return true;
}

bool drect_records_equal(const DrawRecord& p, const DrawRecord& c)
{
    if (p.kind != c.kind || draw_record_mode(p) != draw_record_mode(c))
        return false;
    switch (static_cast<DrawKind>(p.kind)) {
    case DRAW_IMAGE: {
        if (!same_image(p.surface, c.surface) || !float_near(p.angle, c.angle))
            return false;
        // Only an image that blends as a whole shows its record's alpha.
        if (p.surface && p.surface->has_alpha && draw_image_alpha(p.alpha) != draw_image_alpha(c.alpha))
            return false;
        // A turned image is placed by its turned size first: compare the
        // positions themselves.
        if (turned(p.angle))
            return float_near(p.x, c.x) && float_near(p.y, c.y);
        return same_pixel(p.x, c.x) && same_pixel(p.y, c.y);
    }
    case DRAW_FILL:
        if (!float_near(p.angle, c.angle) || color_with_alpha(p.color, p.alpha) != color_with_alpha(c.color, c.alpha))
            return false;
        // A turned fill's corners are turned from the exact rectangle.
        return turned(p.angle) ? rect_equal(p.rect, c.rect) : same_pixels(p.rect, c.rect);
    case DRAW_OUTLINE:
    case DRAW_BOX:
        return color_with_alpha(p.color, p.alpha) == color_with_alpha(c.color, c.alpha) && same_pixels(p.rect, c.rect);
    case DRAW_CHAR:
        return p.ch == c.ch && color_with_alpha(p.color, p.alpha) == color_with_alpha(c.color, c.alpha) &&
               draw_trunc_px(p.x) == draw_trunc_px(c.x) && draw_trunc_px(p.y) == draw_trunc_px(c.y);
    }
    return false;  // an unknown kind is never equal
}

Rect drect_record_bounds(const DrawRecord& r)
{
    switch (static_cast<DrawKind>(r.kind)) {
    case DRAW_IMAGE: {
        if (!r.surface || !r.surface->pixels)
            return {};
        Rect size = surface_size(r.surface);
        if (turned(r.angle))
            return turned_bounds({r.x, r.y, size.w, size.h}, r.angle);
        return {px(draw_round_px(r.x)), px(draw_round_px(r.y)), size.w, size.h};
    }
    case DRAW_FILL:
        return turned(r.angle) ? turned_bounds(r.rect, r.angle) : pixel_rect(r.rect);
    case DRAW_OUTLINE:
    case DRAW_BOX:
        return pixel_rect(r.rect);
    case DRAW_CHAR:
        return {px(draw_trunc_px(r.x)), px(draw_trunc_px(r.y)), 8, 8};
    }
    return {};
}

int drect_grid_cols() { return drect.cols; }
int drect_grid_rows() { return drect.rows; }

DrectCell* drect_cell(int col, int row)
{
    if (!drect.cells || col < 0 || row < 0 || col >= drect.cols || row >= drect.rows)
        return nullptr;
    return &drect.cells[row][col];
}
