#include "kvx_xsdl.h"

#include <SDL.h>
#include <SDL_gfxPrimitives.h>
#include <SDL_rotozoom.h>
#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "fatal.h"
#include "kvx_surface.h"
#include "settings.h"
#include "text.h"

dyn_array draw_list = {0, 0, DRAW_LIST_GROW, nullptr};
dyn_array overlay_list = {0, 0, OVERLAY_LIST_GROW, nullptr};

namespace {

constexpr float PI = 3.14159265358979f;
constexpr int AVERAGE_MAX_SAMPLES = 64;
// Positions are computed in 64 bits from values clamped to
// DRAW_COORD_LIMIT (kvx_xsdl.h), and
// coordinates handed to SDL's and SDL_gfx's 16-bit rectangles are clamped
// to PIXEL_LIMIT: far enough outside any display to stay invisible, near
// enough that x + w never wraps.
constexpr long long PIXEL_LIMIT = 30000;

// Order of kinds at equal depth (drawn first = farther back): backgrounds,
// then images, then outlines and text on top.
constexpr int KIND_RANK[] = {
    2,  // DRAW_IMAGE
    0,  // DRAW_FILL
    3,  // DRAW_OUTLINE
    1,  // DRAW_BOX
    4,  // DRAW_CHAR
};
static_assert(sizeof KIND_RANK / sizeof KIND_RANK[0] == DRAW_CHAR + 1, "a rank for every kind");

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 0;
};

Rgba unpack(uint32_t c)
{
    return {static_cast<uint8_t>(c >> 24), static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8),
            static_cast<uint8_t>(c)};
}

uint32_t pack(Rgba c)
{
    return static_cast<uint32_t>(c.r) << 24 | static_cast<uint32_t>(c.g) << 16 | static_cast<uint32_t>(c.b) << 8 |
           c.a;
}

// The colour a primitive really draws with.
Rgba draw_color(uint32_t color) { return unpack(grayscale ? gray_color(color) : color); }

// Rounds half up like rect_round, without its overflow: NaN counts as 0
// and huge values stop at the coordinate limit.
long long round_px(float v) { return draw_round_px(v); }

long long trunc_px(float v) { return draw_trunc_px(v); }

Sint16 to_i16(long long v) { return static_cast<Sint16>(std::clamp(v, -PIXEL_LIMIT, PIXEL_LIMIT)); }

struct PixelRect {
    long long x = 0, y = 0, w = 0, h = 0;
};

PixelRect round_rect(Rect r) { return {round_px(r.x), round_px(r.y), round_px(r.w), round_px(r.h)}; }

// The part of r inside the surface's clip rectangle, as an SDL rectangle;
// false when nothing is left.
bool clip_to(SDL_Surface* dst, PixelRect r, SDL_Rect* out)
{
    const SDL_Rect& c = dst->clip_rect;
    long long x0 = std::max(r.x, static_cast<long long>(c.x));
    long long y0 = std::max(r.y, static_cast<long long>(c.y));
    long long x1 = std::min(r.x + r.w, static_cast<long long>(c.x) + c.w);
    long long y1 = std::min(r.y + r.h, static_cast<long long>(c.y) + c.h);
    if (x1 <= x0 || y1 <= y0)
        return false;
    *out = {static_cast<Sint16>(x0), static_cast<Sint16>(y0), static_cast<Uint16>(x1 - x0),
            static_cast<Uint16>(y1 - y0)};
    return true;
}

SDL_Surface* target_pixels(Surface* target) { return target ? target->pixels : nullptr; }

// Holds a surface's lock for one scope when SDL needs one.
struct LockGuard {
    SDL_Surface* s;
    bool ok;
    explicit LockGuard(SDL_Surface* surface) : s(surface), ok(true)
    {
        if (SDL_MUSTLOCK(s))
            ok = SDL_LockSurface(s) == 0;
    }
    ~LockGuard()
    {
        if (ok && SDL_MUSTLOCK(s))
            SDL_UnlockSurface(s);
    }
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;
};

uint8_t add_channel(uint8_t d, uint8_t s, uint8_t sa) { return static_cast<uint8_t>(std::min(255, d + s * sa / 256)); }
uint8_t multiply_channel(uint8_t d, uint8_t s) { return static_cast<uint8_t>(d * s / 256); }
uint8_t dodge_channel(uint8_t d, uint8_t s)
{
    if (s == 255)
        return 255;
    return static_cast<uint8_t>(std::min(255, d * 256 / (255 - s)));
}

// Source pixel s over destination pixel d in one of the blend modes; the
// destination keeps its alpha.
Rgba blend_pixel(uint32_t mode, Rgba s, Rgba d)
{
    switch (static_cast<DrawMode>(mode)) {
    case DRAW_MODE_ADD:
        return {add_channel(d.r, s.r, s.a), add_channel(d.g, s.g, s.a), add_channel(d.b, s.b, s.a), d.a};
    case DRAW_MODE_MULTIPLY:
        return {multiply_channel(d.r, s.r), multiply_channel(d.g, s.g), multiply_channel(d.b, s.b), d.a};
    case DRAW_MODE_DODGE:
        return {dodge_channel(d.r, s.r), dodge_channel(d.g, s.g), dodge_channel(d.b, s.b), d.a};
    case DRAW_MODE_NORMAL:
        break;
    }
    return s;
}

// Blends src (or its part src_rect) onto dst at (x, y) pixel by pixel;
// `mode` is exactly one of the blend modes.
void blend_blit(SDL_Surface* src, const SDL_Rect* src_rect, SDL_Surface* dst, Sint16 x, Sint16 y, uint32_t mode)
{
    SDL_Rect at = {x, y, 0, 0};
    SDL_Rect sr, dr;
    if (!_xSDL_calc_src_dest_rects(src, src_rect, dst, &at, &sr, &dr))
        return;
    LockGuard lock_src(src);
    LockGuard lock_dst(dst);
    if (!lock_src.ok || !lock_dst.ok)
        return;
    for (int j = 0; j < sr.h; ++j) {
        for (int i = 0; i < sr.w; ++i) {
            Rgba s, d;
            pixel_get(src, sr.x + i, sr.y + j, &s.r, &s.g, &s.b, &s.a);
            if (s.a == 0)
                continue;
            pixel_get(dst, dr.x + i, dr.y + j, &d.r, &d.g, &d.b, &d.a);
            Rgba o = blend_pixel(mode, s, d);
            pixel_put(dst, dr.x + i, dr.y + j, o.r, o.g, o.b, o.a);
        }
    }
}

// Constant colour c over destination pixel d; the additive fill adds the
// colour itself (its alpha byte only switches the fill on).
Rgba fill_pixel(uint32_t mode, Rgba c, Rgba d)
{
    switch (static_cast<DrawMode>(mode)) {
    case DRAW_MODE_ADD:
        return {static_cast<uint8_t>(std::min(255, d.r + c.r)), static_cast<uint8_t>(std::min(255, d.g + c.g)),
                static_cast<uint8_t>(std::min(255, d.b + c.b)), d.a};
    case DRAW_MODE_MULTIPLY:
    case DRAW_MODE_DODGE:
        return blend_pixel(mode, c, d);
    case DRAW_MODE_NORMAL:
        break;
    }
    return d;
}

// Blends the constant colour c over r (already clipped) in `mode`.
void blend_fill(SDL_Surface* dst, const SDL_Rect& r, Rgba c, uint32_t mode)
{
    if (c.a == 0)
        return;
    if (mode == DRAW_MODE_ADD && c.r == 0 && c.g == 0 && c.b == 0)
        return;
    if (mode == DRAW_MODE_MULTIPLY && c.r == 255 && c.g == 255 && c.b == 255)
        return;
    LockGuard lock(dst);
    if (!lock.ok)
        return;
    for (int j = 0; j < r.h; ++j) {
        for (int i = 0; i < r.w; ++i) {
            Rgba d;
            pixel_get(dst, r.x + i, r.y + j, &d.r, &d.g, &d.b, &d.a);
            Rgba o = fill_pixel(mode, c, d);
            pixel_put(dst, r.x + i, r.y + j, o.r, o.g, o.b, o.a);
        }
    }
}

void queue(const DrawRecord& r)
{
    dyn_array* list = r.depth > DRAW_OVERLAY_DEPTH ? &draw_list : &overlay_list;
    dyn_array_push_rec(list, &r, sizeof r);
}

uint32_t mode_flags(uint32_t mode) { return (mode & DRAW_MODE_MASK) << DRAW_MODE_SHIFT; }

void queue_rect(uint32_t kind, Rect rect, Surface* target, uint32_t color, int16_t depth, float alpha, float angle,
                uint32_t mode)
{
    DrawRecord r;
    r.kind = kind;
    r.target = target;
    r.depth = depth;
    r.rect = rect;
    r.color = color;
    r.alpha = alpha;
    r.angle = angle;
    r.flags = mode_flags(mode);
    queue(r);
}

// draw_list_sort's working lists (kept for the whole run): the last order
// it found, and the records in that order.
struct SortScratch {
    std::vector<uint32_t> order;
    std::vector<DrawRecord> records;
};
SortScratch sort_scratch;

// Insertion sort of `order` by `before`, giving up (false, the order
// partly sorted) after `budget` moves.
constexpr uint32_t SORT_SETTLE_STEPS_PER_RECORD = 4;
template <typename Before>
bool settle_order(std::vector<uint32_t>& order, Before before, uint32_t budget)
{
    for (size_t k = 1; k < order.size(); ++k) {
        const uint32_t moving = order[k];
        size_t at = k;
        for (; at > 0 && before(moving, order[at - 1]); --at) {
            if (budget-- == 0)
                return false;
            order[at] = order[at - 1];
        }
        order[at] = moving;
    }
    return true;
}

// Sort keys: NaN positions sort as -infinity so that the order stays strict.
float sort_key(float v) { return v == v ? v : -INFINITY; }
float record_y(const DrawRecord& r) { return sort_key(r.kind == DRAW_IMAGE || r.kind == DRAW_CHAR ? r.y : r.rect.y); }
float record_x(const DrawRecord& r) { return sort_key(r.kind == DRAW_IMAGE || r.kind == DRAW_CHAR ? r.x : r.rect.x); }
int kind_rank(uint32_t kind) { return kind <= DRAW_CHAR ? KIND_RANK[kind] : 5; }

bool draws_before(const DrawRecord& a, const DrawRecord& b)
{
    if (a.depth != b.depth)
        return a.depth > b.depth;
    if (a.kind != b.kind)
        return kind_rank(a.kind) < kind_rank(b.kind);
    float ay = record_y(a), by = record_y(b);
    if (ay != by)
        return ay > by;
    return record_x(a) > record_x(b);
}

void render_record(const DrawRecord& r)
{
    switch (static_cast<DrawKind>(r.kind)) {
    case DRAW_IMAGE:
        if (r.surface) {
            if (r.surface->has_alpha)
                r.surface->alpha = draw_image_alpha(r.alpha);
            surface_blit(r.surface, nullptr, r.target, r.x, r.y, r.angle, draw_record_mode(r));
        }
        return;
    case DRAW_FILL:
        if (std::fabs(r.angle) <= GEOM_EPSILON) {
            if (float_is_one(r.alpha) && (r.color & 0xFF) == 255)
                fill_rect(r.rect, r.target, r.color, draw_record_mode(r));
            else
                blend_box(r.rect, r.target, color_with_alpha(r.color, r.alpha));
        } else {
            fill_rotated_rect(r.rect, r.target, color_with_alpha(r.color, r.alpha), r.angle);
        }
        return;
    case DRAW_OUTLINE:
        outline_rect(r.rect, r.target, color_with_alpha(r.color, r.alpha));
        return;
    case DRAW_BOX:
        blend_box(r.rect, r.target, color_with_alpha(r.color, r.alpha));
        return;
    case DRAW_CHAR:
        draw_glyph(r.ch, r.x, r.y, r.target, color_with_alpha(r.color, r.alpha));
        return;
    }
    // Only a fault queues a kind outside the list: say so rather than
    // silently leave a hole in the picture.
    FATAL("draw_list_render: unknown draw record kind %u", r.kind);
}

}  // namespace

// Queueing ------------------------------------------------------------------

void draw_image(Surface* s, Surface* target, float x, float y, int16_t depth, float alpha, float angle,
                uint32_t mode)
{
    DrawRecord r;
    r.kind = DRAW_IMAGE;
    r.surface = s;
    r.target = target;
    r.x = x;
    r.y = y;
    r.depth = depth;
    r.color = 255;
    r.alpha = alpha;
    r.angle = angle;
    r.flags = mode_flags(mode);
    queue(r);
}

void draw_image_centered(Surface* s, Surface* target, float cx, float cy, int16_t depth, float alpha, float angle,
                         uint32_t mode)
{
    Rect size = surface_size(s);
    draw_image(s, target, cx - size.w / 2, cy - size.h / 2, depth, alpha, angle, mode);
}

void draw_fill(float x, float y, float w, float h, Surface* target, uint32_t color, int16_t depth, float alpha,
               float angle, uint32_t mode)
{
    queue_rect(DRAW_FILL, {x, y, w, h}, target, color, depth, alpha, angle, mode);
}

void draw_outline(float x, float y, float w, float h, Surface* target, uint32_t color, int16_t depth, float alpha,
                  uint32_t mode)
{
    queue_rect(DRAW_OUTLINE, {x, y, w, h}, target, color, depth, alpha, 0, mode);
}

void draw_box(float x, float y, float w, float h, Surface* target, uint32_t color, int16_t depth, float alpha,
              uint32_t mode)
{
    queue_rect(DRAW_BOX, {x, y, w, h}, target, color, depth, alpha, 0, mode);
}

void draw_fill_centered(float cx, float cy, float w, float h, Surface* target, uint32_t color, int16_t depth,
                        float alpha, float angle, uint32_t mode)
{
    queue_rect(DRAW_FILL, rect_centered(cx, cy, w, h), target, color, depth, alpha, angle, mode);
}

void draw_outline_centered(float cx, float cy, float w, float h, Surface* target, uint32_t color, int16_t depth,
                           float alpha, uint32_t mode)
{
    queue_rect(DRAW_OUTLINE, rect_centered(cx, cy, w, h), target, color, depth, alpha, 0, mode);
}

void draw_box_centered(float cx, float cy, float w, float h, Surface* target, uint32_t color, int16_t depth,
                       float alpha, uint32_t mode)
{
    queue_rect(DRAW_BOX, rect_centered(cx, cy, w, h), target, color, depth, alpha, 0, mode);
}

void draw_char(uint8_t ch, float x, float y, Surface* target, uint32_t color, int16_t depth, float alpha)
{
    DrawRecord r;
    r.kind = DRAW_CHAR;
    r.target = target;
    r.x = x - 4;
    r.y = y - 4;
    r.depth = depth;
    r.color = color;
    r.alpha = alpha;
    r.ch = ch;
    r.flags = 0;
    queue(r);
}

// Per frame -----------------------------------------------------------------

void draw_lists_clear()
{
    dyn_array_reset(&draw_list);
    dyn_array_reset(&overlay_list);
}

void draw_list_sort(dyn_array* list)
{
    if (!list || list->count < 2)
        return;
    DrawRecord* records = dyn_array_rec<DrawRecord>(list, 0);
    const uint32_t n = list->count;
    // Records that tie keep their queue order: the order is total, so the
    // same queue always draws the same picture.
    auto before = [records](uint32_t i, uint32_t j) {
        if (draws_before(records[i], records[j]))
            return true;
        if (draws_before(records[j], records[i]))
            return false;
        return i < j;
    };
    // Screens queue their records in the same order frame after frame, so
    // the last frame's order mostly holds: records that moved are moved to
    // their places (insertion sort, about n steps when few moved a little),
    // and only when that takes too long is everything sorted anew.
    std::vector<uint32_t>& order = sort_scratch.order;
    if (order.size() != n || !settle_order(order, before, SORT_SETTLE_STEPS_PER_RECORD * n)) {
        order.resize(n);
        std::iota(order.begin(), order.end(), 0u);
        std::sort(order.begin(), order.end(), before);
    }
    std::vector<DrawRecord>& sorted = sort_scratch.records;
    sorted.resize(n);
    for (uint32_t k = 0; k < n; ++k)
        sorted[k] = records[order[k]];
    std::copy(sorted.begin(), sorted.end(), records);
}

void draw_list_render(dyn_array* list)
{
    if (!list)
        return;
    for (uint32_t i = 0; i < list->count; ++i) {
        const DrawRecord& r = *dyn_array_rec<DrawRecord>(list, i);
        if (!(r.flags & DRAW_FLAG_SKIP))
            render_record(r);
    }
}

void draw_record_render(const DrawRecord& r) { render_record(r); }

// Rendering -----------------------------------------------------------------

void surface_blit(Surface* s, const Rect* src_rect, Surface* target, float x, float y, float angle, uint32_t mode)
{
    SDL_Surface* dst = target_pixels(target);
    if (!s || !s->pixels || !dst)
        return;
    SDL_Surface* src = s->pixels;
    SDL_Surface* turned = nullptr;
    SDL_Rect part;
    SDL_Rect whole = {0, 0, 0, 0};
    if (src_rect) {
        PixelRect p = round_rect(*src_rect);
        if (p.w <= 0 || p.h <= 0)
            return;
        part = {to_i16(p.x), to_i16(p.y), static_cast<Uint16>(std::min(p.w, PIXEL_LIMIT)),
                static_cast<Uint16>(std::min(p.h, PIXEL_LIMIT))};
    }
    if (std::fabs(angle) > GEOM_EPSILON) {
        float degrees = -angle * 180.0f / PI;
        if (std::fabs(degrees) > GEOM_EPSILON) {
            turned = rotozoomSurface(src, degrees, 1.0, SMOOTHING_ON);
            if (turned) {
                // Turn about the image's centre.
                x -= (turned->w - src->w) / 2.0f;
                y -= (turned->h - src->h) / 2.0f;
                src = turned;
                // SDL_gfx leaves guard rows below the reported height.
                if (!src_rect)
                    whole = {0, 0, static_cast<Uint16>(src->w), static_cast<Uint16>(src->h)};
            }
        }
    }
    // Blending as a whole at full opacity is a plain copy, and SDL takes its
    // slowest path for it: blending is on only below 255.  The alpha state
    // is only touched when it changes, as SDL rebuilds its blit mapping after
    // every SDL_SetAlpha.
    if (s->has_alpha) {
        if (s->alpha == 255) {
            if (src->flags & SDL_SRCALPHA)
                SDL_SetAlpha(src, 0, 255);
        } else if (!(src->flags & SDL_SRCALPHA) || src->format->alpha != s->alpha) {
            SDL_SetAlpha(src, SDL_SRCALPHA, s->alpha);
        }
    }
    Sint16 px = to_i16(round_px(x)), py = to_i16(round_px(y));
    const SDL_Rect* sr = src_rect ? &part : (whole.w ? &whole : nullptr);
    if (mode & DRAW_MODE_ADD) {
        blend_blit(src, sr, dst, px, py, DRAW_MODE_ADD);
    } else if (mode & DRAW_MODE_MULTIPLY) {
        blend_blit(src, sr, dst, px, py, DRAW_MODE_MULTIPLY);
    } else if (mode & DRAW_MODE_DODGE) {
        blend_blit(src, sr, dst, px, py, DRAW_MODE_DODGE);
    } else {
        SDL_Rect at = {px, py, 0, 0};
        SDL_BlitSurface(src, const_cast<SDL_Rect*>(sr), dst, &at);
    }
    if (turned)
        SDL_FreeSurface(turned);
}

void fill_rect(Rect rect, Surface* target, uint32_t color, uint32_t mode)
{
    SDL_Surface* dst = target_pixels(target);
    SDL_Rect r;
    if (!dst || !clip_to(dst, round_rect(rect), &r))
        return;
    Rgba c = draw_color(color);
    if (mode == DRAW_MODE_ADD || mode == DRAW_MODE_MULTIPLY || mode == DRAW_MODE_DODGE) {
        blend_fill(dst, r, c, mode);
        return;
    }
    SDL_FillRect(dst, &r, SDL_MapRGBA(dst->format, c.r, c.g, c.b, c.a));
}

void fill_rotated_rect(Rect rect, Surface* target, uint32_t color, float angle)
{
    SDL_Surface* dst = target_pixels(target);
    if (!dst)
        return;
    Rgba c = draw_color(color);
    float cx = rect.x + rect.w / 2, cy = rect.y + rect.h / 2;
    float cs = std::cos(angle), sn = std::sin(angle);
    const float dx[4] = {-rect.w / 2, rect.w / 2, rect.w / 2, -rect.w / 2};
    const float dy[4] = {-rect.h / 2, -rect.h / 2, rect.h / 2, rect.h / 2};
    Sint16 vx[4], vy[4];
    for (int i = 0; i < 4; ++i) {
        vx[i] = to_i16(trunc_px(cx + dx[i] * cs - dy[i] * sn));
        vy[i] = to_i16(trunc_px(cy + dx[i] * sn + dy[i] * cs));
    }
    filledPolygonRGBA(dst, vx, vy, 4, c.r, c.g, c.b, c.a);
}

void outline_rect(Rect rect, Surface* target, uint32_t color)
{
    SDL_Surface* dst = target_pixels(target);
    PixelRect p = round_rect(rect);
    if (!dst || p.w <= 0 || p.h <= 0)
        return;
    Rgba c = draw_color(color);
    rectangleRGBA(dst, to_i16(p.x), to_i16(p.y), to_i16(p.x + p.w - 1), to_i16(p.y + p.h - 1), c.r, c.g, c.b, c.a);
}

void blend_box(Rect rect, Surface* target, uint32_t color)
{
    SDL_Surface* dst = target_pixels(target);
    PixelRect p = round_rect(rect);
    if (!dst || p.w <= 0 || p.h <= 0)
        return;
    Rgba c = draw_color(color);
    boxRGBA(dst, to_i16(p.x), to_i16(p.y), to_i16(p.x + p.w - 1), to_i16(p.y + p.h - 1), c.r, c.g, c.b, c.a);
}

void draw_glyph(uint8_t ch, float x, float y, Surface* target, uint32_t color)
{
    SDL_Surface* dst = target_pixels(target);
    if (!dst)
        return;
    Rgba c = draw_color(color);
    characterRGBA(dst, to_i16(trunc_px(x)), to_i16(trunc_px(y)), static_cast<char>(ch), c.r, c.g, c.b, c.a);
}

uint8_t draw_image_alpha(float alpha)
{
    if (float_is_one(alpha))
        return 255;
    return static_cast<uint8_t>(std::clamp(alpha == alpha ? alpha : 0.0f, 0.0f, 1.0f) * 255);
}

uint32_t color_with_alpha(uint32_t color, float alpha)
{
    if (float_is_one(alpha))
        return color;
    float a = static_cast<float>(color & 0xFF) * std::clamp(alpha == alpha ? alpha : 0.0f, 0.0f, 1.0f);
    return (color & 0xFFFFFF00u) | static_cast<uint32_t>(a);
}

uint32_t gray_color(uint32_t color)
{
    Rgba c = unpack(color);
    auto g = static_cast<uint8_t>((30 * c.r + 59 * c.g + 11 * c.b) / 100);
    return pack({g, g, g, c.a});
}

// Pixels --------------------------------------------------------------------

int _xSDL_calc_src_dest_rects(SDL_Surface* src, const SDL_Rect* src_rect, SDL_Surface* dst, const SDL_Rect* dst_rect,
                              SDL_Rect* out_src, SDL_Rect* out_dst)
{
    if (!src || !dst)
        FATAL("_xSDL_calc_src_dest_rects: passed NULL surface(s).");
    int sx = 0, sy = 0, sw = src->w, sh = src->h;
    if (src_rect) {
        sx = src_rect->x;
        sy = src_rect->y;
        sw = src_rect->w;
        sh = src_rect->h;
    }
    int dx = dst_rect ? dst_rect->x : 0;
    int dy = dst_rect ? dst_rect->y : 0;
    // A source part that starts before the image: its missing columns and
    // rows would land at the start of the destination, so it moves on.
    if (sx < 0) {
        dx -= sx;
        sw += sx;
        sx = 0;
    }
    if (sy < 0) {
        dy -= sy;
        sh += sy;
        sy = 0;
    }
    sw = std::min(sw, src->w - sx);
    sh = std::min(sh, src->h - sy);
    const SDL_Rect& clip = dst->clip_rect;
    if (dx < clip.x) {
        int cut = clip.x - dx;
        sx += cut;
        sw -= cut;
        dx = clip.x;
    }
    if (dy < clip.y) {
        int cut = clip.y - dy;
        sy += cut;
        sh -= cut;
        dy = clip.y;
    }
    sw = std::min(sw, clip.x + static_cast<int>(clip.w) - dx);
    sh = std::min(sh, clip.y + static_cast<int>(clip.h) - dy);
    if (sw < 1 || sh < 1)
        return 0;
    *out_src = {static_cast<Sint16>(sx), static_cast<Sint16>(sy), static_cast<Uint16>(sw), static_cast<Uint16>(sh)};
    *out_dst = {static_cast<Sint16>(dx), static_cast<Sint16>(dy), static_cast<Uint16>(sw), static_cast<Uint16>(sh)};
    return 1;
}

uint32_t surface_average_color(Surface* s, uint32_t how, int count)
{
    if (!s || !s->pixels)
        return 0;
    bool locked = !(how & AVERAGE_NO_LOCK);
    if (locked && !surface_lock(s))
        return 0;
    SDL_Surface* p = s->pixels;
    if (p->w <= 0 || p->h <= 0) {
        if (locked)
            surface_unlock(s);
        return 0;
    }
    uint32_t sum[4] = {};
    int accepted = 0;
    for (int i = 0; i < AVERAGE_MAX_SAMPLES && accepted < count; ++i) {
        int x = 0, y = 0;
        if (how & AVERAGE_RANDOM) {
            x = rand_int(p->w);
            y = rand_int(p->h);
        } else if (how & AVERAGE_CENTER) {
            x = p->w / 2;
            y = p->h / 2;
        }
        Rgba c;
        pixel_get(p, x, y, &c.r, &c.g, &c.b, &c.a);
        if ((how & AVERAGE_OPAQUE) && c.a == 0)
            continue;
        sum[0] += c.r;
        sum[1] += c.g;
        sum[2] += c.b;
        sum[3] += c.a;
        ++accepted;
    }
    if (locked)
        surface_unlock(s);
    if (accepted == 0)
        return 0;
    auto avg = [&](int k) { return static_cast<uint8_t>(sum[k] / static_cast<uint32_t>(accepted)); };
    return pack({avg(0), avg(1), avg(2), avg(3)});
}
