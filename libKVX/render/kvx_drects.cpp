#include "kvx_drects.h"

#include <SDL.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "kvx_surface.h"
#include "kvx_xsdl.h"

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
    float per_col = 0, per_row = 0;  // 1 / a cell's width, height
    std::vector<DrectCell> cells;  // row by row
    std::vector<DrectKey> keys;       // this frame's records' keys, in the order they were marked
    std::vector<DrectKey> last_keys;  // the last frame's
    std::vector<uint8_t> unchanged;   // per record of this frame: its key is the last frame's at its index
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

DrectCell& cell_at(int row, int col)
{
    return drect.cells[static_cast<size_t>(row) * static_cast<size_t>(drect.cols) + static_cast<size_t>(col)];
}

Rect cell_rect(const DrectCell& c) { return {c.x, c.y, c.w, c.h}; }

// A cell is clean when it holds the records it was last presented with:
// the same keys in the same order.  Every cell shows the last frame's
// records (a dirty cell was presented again, a clean one held the same),
// so that is comparing with the last frame: mostly a record at the same
// index whose key did not change.
bool cell_changed(const DrectCell& c)
{
    const size_t n = c.cur.size();
    if (c.prev.size() != n)
        return true;
    for (size_t k = 0; k < n; ++k) {
        const uint32_t now = c.cur[k], then = c.prev[k];
        if (now == then ? !drect.unchanged[now] : !(drect.keys[now] == drect.last_keys[then]))
            return true;
    }
    return false;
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
// A turned record's exact values go into its key as their bits.
int64_t exact(float v)
{
    uint32_t u;
    std::memcpy(&u, &v, sizeof u);
    return u;
}

// An image record's key names a loaded image by its pixels; these stand for
// none and for an image not loaded.
constexpr uintptr_t NO_IMAGE = 0, UNLOADED_IMAGE = 1;
constexpr uint32_t KEY_MODE_SHIFT = 8, KEY_TURNED = 1u << 16, KEY_GLYPH_SHIFT = 24;

float px(long long v) { return static_cast<float>(v); }

// The pixels a rectangle record covers: each of x, y, w, h rounded.
Rect pixel_rect(Rect r)
{
    return {px(draw_round_px(r.x)), px(draw_round_px(r.y)), px(draw_round_px(r.w)), px(draw_round_px(r.h))};
}

void release_grid()
{
    std::vector<DrectCell>().swap(drect.cells);
    drect.last_keys.clear();
    drect.cols = drect.rows = 0;
    drect.collected.clear();
    drect.cell_owner.clear();
}

// The column (row) holding position v given in cells, kept inside 0..n-1.
// (v is finite; a float to int conversion truncates, which is the floor
// for positive values, and costs no call of floor.)
int cell_index(float v, int n)
{
    if (!(v > 0))
        return 0;
    if (v >= static_cast<float>(n - 1))
        return n - 1;
    return static_cast<int>(v);
}

// The columns j0..j1 and rows i0..i1 of the cells that bounds `b`
// overlaps (by rect_overlap's test); false when none does, or for empty or
// non-finite bounds.
struct CellRange {
    int j0, j1, i0, i1;
};
bool cell_range(Rect b, CellRange* out)
{
    if (!(b.w > 0 && b.h > 0) || !std::isfinite(b.x) || !std::isfinite(b.y) || !std::isfinite(b.w) ||
        !std::isfinite(b.h))
        return false;
    // The cells' sizes give the range within a cell either way; a cell
    // overlaps b when its column and its row do, so the range is trimmed
    // at its ends by rect_overlap's test (written out).
    int j0 = std::max(cell_index(b.x * drect.per_col, drect.cols) - 1, 0);
    int j1 = std::min(cell_index((b.x + b.w) * drect.per_col, drect.cols) + 1, drect.cols - 1);
    int i0 = std::max(cell_index(b.y * drect.per_row, drect.rows) - 1, 0);
    int i1 = std::min(cell_index((b.y + b.h) * drect.per_row, drect.rows) + 1, drect.rows - 1);
    const float cw = drect.cells[0].w, ch = drect.cells[0].h, right = b.x + b.w, bottom = b.y + b.h;
    auto column_meets = [&](int j) {
        const float x = cw * static_cast<float>(j);
        return x < right && b.x < x + cw;
    };
    auto row_meets = [&](int i) {
        const float y = ch * static_cast<float>(i);
        return y < bottom && b.y < y + ch;
    };
    while (j0 <= j1 && !column_meets(j0))
        ++j0;
    while (j1 >= j0 && !column_meets(j1))
        --j1;
    while (i0 <= i1 && !row_meets(i0))
        ++i0;
    while (i1 >= i0 && !row_meets(i1))
        --i1;
    if (j0 > j1 || i0 > i1)
        return false;
    *out = {j0, j1, i0, i1};
    return true;
}

// Assigns one record, whose key is the frame's last, to every cell its
// bounds overlap; false when it overlaps none.
bool assign(const DrawRecord& r)
{
    CellRange cr;
    if (!cell_range(drect_record_bounds(r), &cr))
        return false;
    const uint32_t index = static_cast<uint32_t>(drect.keys.size() - 1);
    for (int i = cr.i0; i <= cr.i1; ++i)
        for (int j = cr.j0; j <= cr.j1; ++j)
            cell_at(i, j).cur.push_back(index);
    return true;
}

bool same_rect(const SDL_Rect& a, const SDL_Rect& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }

// True when `rects` holds exactly the last drect_collect's rectangles.
bool are_collected(const dyn_array* rects)
{
    if (drect.cells.empty() || rects->count != drect.collected.size())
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

uint32_t drect_cell_reserve(int cells)
{
    if (cells <= 0)
        return DRECT_CELL_RESERVE_MAX;
    return std::clamp(DRECT_GRID_RESERVE / static_cast<uint32_t>(cells), DRECT_CELL_RESERVE_MIN,
                      DRECT_CELL_RESERVE_MAX);
}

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
    drect.per_col = 1.0f / static_cast<float>(w);
    drect.per_row = 1.0f / static_cast<float>(h);
    const uint32_t reserve = drect_cell_reserve(cols * rows);
    drect.cells.resize(static_cast<size_t>(rows) * static_cast<size_t>(cols));
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < cols; ++j) {
            DrectCell& c = cell_at(i, j);
            c.x = static_cast<float>(static_cast<unsigned>(j) * w);
            c.y = static_cast<float>(static_cast<unsigned>(i) * h);
            c.w = static_cast<float>(w);
            c.h = static_cast<float>(h);
            c.prev.reserve(reserve);
            c.cur.reserve(reserve);
        }
    }
    return rows;
}

void drect_shutdown() { release_grid(); }

void drect_begin()
{
    drect.keys.clear();
    for (DrectCell& c : drect.cells)
        c.cur.clear();
}

void drect_mark_list(dyn_array* list)
{
    if (!list || drect.cells.empty())
        return;
    for (uint32_t k = 0; k < list->count; ++k) {
        DrawRecord& r = *dyn_array_rec<DrawRecord>(list, k);
        drect.keys.push_back(drect_record_key(r));
        if (assign(r))
            r.flags &= ~DRAW_FLAG_SKIP;
        else
            r.flags |= DRAW_FLAG_SKIP;
    }
}

void drect_collect(dyn_array* out)
{
    if (drect.cells.empty())
        return;
    const size_t count = drect.keys.size();
    drect.unchanged.resize(count);
    for (size_t i = 0; i < count; ++i)
        drect.unchanged[i] = i < drect.last_keys.size() && drect.keys[i] == drect.last_keys[i];
    for (DrectCell& c : drect.cells)
        c.dirty = cell_changed(c);

    // Runs of dirty cells along each row; each cell notes its run.
    const size_t cell_count = drect.cells.size();
    drect.cell_owner.assign(cell_count, -1);
    dyn_array_reset(&drect.row_runs);
    for (int i = 0; i < drect.rows; ++i) {
        bool left_dirty = false;
        for (int j = 0; j < drect.cols; ++j) {
            const DrectCell& c = cell_at(i, j);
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

    // This frame becomes the last one.
    for (DrectCell& c : drect.cells)
        c.prev.swap(c.cur);
    drect.last_keys.swap(drect.keys);
}

uint32_t drect_frame(dyn_array* out)
{
    dyn_array_reset(out);
    if (drect.cells.empty())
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

DrectKey drect_record_key(const DrawRecord& r)
{
    DrectKey k;
    k.tag = r.kind | draw_record_mode(r) << KEY_MODE_SHIFT;
    switch (static_cast<DrawKind>(r.kind)) {
    case DRAW_IMAGE:
        if (r.surface) {
            k.image = r.surface->pixels ? reinterpret_cast<uintptr_t>(r.surface->pixels) : UNLOADED_IMAGE;
            // Only an image that blends as a whole shows its record's alpha.
            if (r.surface->has_alpha)
                k.color = draw_image_alpha(r.alpha);
        } else {
            k.image = NO_IMAGE;
        }
        if (turned(r.angle)) {
            // Placed by its turned size first: the exact position counts.
            k.tag |= KEY_TURNED;
            k.at[0] = exact(r.x);
            k.at[1] = exact(r.y);
            k.at[2] = exact(r.angle);
        } else {
            k.at[0] = draw_round_px(r.x);
            k.at[1] = draw_round_px(r.y);
        }
        // The size too, should a freed image's pixels come back at the
        // same address as another image.
        if (r.surface && r.surface->pixels) {
            k.at[3] = r.surface->pixels->w;
            k.at[4] = r.surface->pixels->h;
        }
        break;
    case DRAW_FILL:
        k.color = color_with_alpha(r.color, r.alpha);
        if (turned(r.angle)) {
            // A turned fill's corners are turned from the exact rectangle.
            k.tag |= KEY_TURNED;
            k.at[0] = exact(r.rect.x);
            k.at[1] = exact(r.rect.y);
            k.at[2] = exact(r.rect.w);
            k.at[3] = exact(r.rect.h);
            k.at[4] = exact(r.angle);
            break;
        }
        [[fallthrough]];
    case DRAW_OUTLINE:
    case DRAW_BOX:
        k.color = color_with_alpha(r.color, r.alpha);
        k.at[0] = draw_round_px(r.rect.x);
        k.at[1] = draw_round_px(r.rect.y);
        k.at[2] = draw_round_px(r.rect.w);
        k.at[3] = draw_round_px(r.rect.h);
        break;
    case DRAW_CHAR:
        k.tag |= static_cast<uint32_t>(r.ch) << KEY_GLYPH_SHIFT;
        k.color = color_with_alpha(r.color, r.alpha);
        k.at[0] = draw_trunc_px(r.x);
        k.at[1] = draw_trunc_px(r.y);
        break;
    }
    return k;
}

bool drect_records_equal(const DrawRecord& p, const DrawRecord& c)
{
    // An unknown kind is never equal.
    return p.kind <= DRAW_CHAR && c.kind <= DRAW_CHAR && drect_record_key(p) == drect_record_key(c);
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
    if (drect.cells.empty() || col < 0 || row < 0 || col >= drect.cols || row >= drect.rows)
        return nullptr;
    return &cell_at(row, col);
}

size_t drect_grid_bytes()
{
    size_t bytes = drect.cells.capacity() * sizeof(DrectCell);
    for (const DrectCell& c : drect.cells)
        bytes += (c.prev.capacity() + c.cur.capacity()) * sizeof(uint32_t);
    return bytes;
}

const DrectKey* drect_last_key(uint32_t index)
{
    return index < drect.last_keys.size() ? &drect.last_keys[index] : nullptr;
}
