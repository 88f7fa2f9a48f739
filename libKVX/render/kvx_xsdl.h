// Draw list, blitting and pixel operations.
//
// Nothing is drawn when a movie or the game asks for it: every request
// becomes a fixed-size DrawRecord appended by value to one of two per-frame
// lists.  Once per drawn frame the main loop empties both lists
// (draw_lists_clear), lets everything queue, sorts draw_list by depth,
// optionally lets the dirty-rectangle pass mark records that need no
// drawing (kvx_drects), and renders draw_list, then overlay_list in queue
// order.  The lists keep their storage from frame to frame, so queueing and
// rendering allocate nothing once they have grown; only a record with its
// own angle rotates a temporary copy of its image.
//
// Coordinates of records are display pixels.  Colours are 0xRRGGBBAA.
// Angles are radians, positive turning clockwise on screen.  Blend modes
// (1 additive, 2 multiply, 4 colour dodge, 0 normal) are done pixel by pixel
// here because SDL has none of them; normal blits and opaque fills take
// SDL's fast paths, outlines, boxes, polygons and the 8 x 8 font SDL_gfx's.
// Every colour is turned grey first while `grayscale` is set.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "dyn_array.h"
#include "geom.h"
#include "kvx_surface.h"  // Surface, pixel_get / pixel_put

struct SDL_Rect;

enum DrawKind : uint32_t {
    DRAW_IMAGE = 0,
    DRAW_FILL = 1,
    DRAW_OUTLINE = 2,
    DRAW_BOX = 3,
    DRAW_CHAR = 4,
};

enum DrawMode : uint32_t {
    DRAW_MODE_NORMAL = 0,
    DRAW_MODE_ADD = 1,
    DRAW_MODE_MULTIPLY = 2,
    DRAW_MODE_DODGE = 4,
};

constexpr uint32_t DRAW_FLAG_SKIP = 1;        // set by the dirty-rectangle pass
constexpr uint32_t DRAW_MODE_SHIFT = 1;       // blend mode in flags bits 1-5
constexpr uint32_t DRAW_MODE_MASK = 31;
// Records at this depth or nearer (as a signed 16-bit value) are overlays.
constexpr int16_t DRAW_OVERLAY_DEPTH = -30000;
constexpr uint32_t DRAW_LIST_GROW = 512;
constexpr uint32_t OVERLAY_LIST_GROW = 1024;

struct DrawRecord {
    uint32_t kind = DRAW_IMAGE;
    Surface* surface = nullptr;  // the image (DRAW_IMAGE)
    Surface* target = nullptr;   // where to draw, normally screen
    float x = 0, y = 0;          // image's top left, or the glyph's
    int16_t depth = 0;           // larger is farther back
    Rect rect;                   // DRAW_FILL, DRAW_OUTLINE, DRAW_BOX
    uint32_t color = 255;        // 0xRRGGBBAA
    float alpha = 1;             // opacity 0..1
    float angle = 0;             // radians (DRAW_IMAGE, DRAW_FILL)
    uint8_t ch = 0;              // DRAW_CHAR
    uint32_t flags = 0;          // DRAW_FLAG_SKIP | mode << DRAW_MODE_SHIFT
};

// The blend mode stored in a record's flags.
inline uint32_t draw_record_mode(const DrawRecord& r) { return (r.flags >> DRAW_MODE_SHIFT) & DRAW_MODE_MASK; }

// This frame's records (DrawRecord by value); valid only within the frame.
extern dyn_array draw_list;     // sorted by draw_list_sort; grows by 512
extern dyn_array overlay_list;  // drawn last, in queue order; grows by 1024

// Queueing ------------------------------------------------------------------
// Each call appends one record (to overlay_list when depth <= -30000).

void draw_image(Surface* s, Surface* target, float x, float y, int16_t depth, float alpha, float angle,
                uint32_t mode);
// draw_image with the image's centre at (cx, cy).
void draw_image_centered(Surface* s, Surface* target, float cx, float cy, int16_t depth, float alpha,
                         float angle, uint32_t mode);
void draw_fill(float x, float y, float w, float h, Surface* target, uint32_t color, int16_t depth, float alpha,
               float angle, uint32_t mode);
void draw_outline(float x, float y, float w, float h, Surface* target, uint32_t color, int16_t depth,
                  float alpha, uint32_t mode);
void draw_box(float x, float y, float w, float h, Surface* target, uint32_t color, int16_t depth, float alpha,
              uint32_t mode);
// The same with a w x h rectangle centred on (cx, cy).
void draw_fill_centered(float cx, float cy, float w, float h, Surface* target, uint32_t color, int16_t depth,
                        float alpha, float angle, uint32_t mode);
void draw_outline_centered(float cx, float cy, float w, float h, Surface* target, uint32_t color,
                           int16_t depth, float alpha, uint32_t mode);
void draw_box_centered(float cx, float cy, float w, float h, Surface* target, uint32_t color, int16_t depth,
                       float alpha, uint32_t mode);
// An 8 x 8 glyph centred on (x, y); always normal mode.
void draw_char(uint8_t ch, float x, float y, Surface* target, uint32_t color, int16_t depth, float alpha);

// Per frame -----------------------------------------------------------------

// Empties both lists, keeping their storage.
void draw_lists_clear();
// Greater depth first; at equal depth and kind, greater y first, then
// greater x first; records equal in all of these keep their queue order.
// `list` holds DrawRecords.
void draw_list_sort(dyn_array* list);
// Renders every record of `list` in order, except those with the skip bit.
void draw_list_render(dyn_array* list);
// Renders one record onto its target (fatal for a kind outside DrawKind).
void draw_record_render(const DrawRecord& r);

// Rendering (also usable directly) ------------------------------------------

// Blits s (or its part src_rect, rounded) onto target at the rounded
// (x, y), turned by `angle` about its centre when |angle| > 0.001, with the
// blend `mode` (tested bit by bit: additive, multiply, dodge, else normal).
void surface_blit(Surface* s, const Rect* src_rect, Surface* target, float x, float y, float angle,
                  uint32_t mode);
// Fills rect; mode exactly 1, 2 or 4 blends, anything else fills opaque.
void fill_rect(Rect rect, Surface* target, uint32_t color, uint32_t mode);
// Fills rect turned by `angle` about its centre (SDL_gfx polygon).
void fill_rotated_rect(Rect rect, Surface* target, uint32_t color, float angle);
// One-pixel outline of rect (SDL_gfx), alpha-blended.
void outline_rect(Rect rect, Surface* target, uint32_t color);
// rect filled with the colour blended by its alpha byte (SDL_gfx).
void blend_box(Rect rect, Surface* target, uint32_t color);
// The 8 x 8 glyph of ch with its top left at the truncated (x, y).
void draw_glyph(uint8_t ch, float x, float y, Surface* target, uint32_t color);

// Where records land on the display -------------------------------------------
// What a record draws depends only on these whole-pixel values, so the
// dirty-rectangle pass compares records by them.

// The pixel a coordinate of an image or rectangle is drawn at: rounded half
// up.  NaN counts as 0; huge values stop far outside any display.
// (Inline: the dirty-rectangle pass compares every record by them.)
constexpr float DRAW_COORD_LIMIT = 1e15f;
inline long long draw_round_px(float v)
{
    if (!(v == v))
        return 0;
    return static_cast<long long>(std::floor(std::clamp(v, -DRAW_COORD_LIMIT, DRAW_COORD_LIMIT) + 0.5f));
}
// The pixel a glyph's coordinate is drawn at: truncated (NaN counts as 0).
inline long long draw_trunc_px(float v)
{
    if (!(v == v))
        return 0;
    return static_cast<long long>(std::clamp(v, -DRAW_COORD_LIMIT, DRAW_COORD_LIMIT));
}
// The per-surface alpha an image record blits with (images that blend as a
// whole): 255 when alpha is within 0.001 of 1, else alpha * 255 truncated.
uint8_t draw_image_alpha(float alpha);

// color unchanged when alpha is within 0.001 of 1, else its alpha byte
// scaled by alpha (truncated).
uint32_t color_with_alpha(uint32_t color, float alpha);
// (g, g, g, A) with g = (30R + 59G + 11B) / 100.
uint32_t gray_color(uint32_t color);

// Clips a blit of src (or its part src_rect) to dst at dst_rect's position
// (or (0, 0)), against the source's bounds and dst's clip rectangle.
// Returns 0 when nothing is left; else 1 with out_src and out_dst holding
// the source part and destination rectangle of equal size.  Fatal for a
// null surface.
int _xSDL_calc_src_dest_rects(SDL_Surface* src, const SDL_Rect* src_rect, SDL_Surface* dst,
                              const SDL_Rect* dst_rect, SDL_Rect* out_src, SDL_Rect* out_dst);

// Bits of `how` for surface_average_color.
constexpr uint32_t AVERAGE_CENTER = 1;      // sample the centre (else (0, 0))
constexpr uint32_t AVERAGE_RANDOM = 2;      // sample random positions
constexpr uint32_t AVERAGE_OPAQUE = 4;      // reject samples with alpha 0
constexpr uint32_t AVERAGE_NO_LOCK = 8;     // the caller holds the lock
// Average colour (0xRRGGBBAA) of up to `count` accepted samples out of at
// most 64; 0 for null, unloaded, unlockable or when none was accepted.
uint32_t surface_average_color(Surface* s, uint32_t how, int count);
