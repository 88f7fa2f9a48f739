#include "kvx_surface.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_rotozoom.h>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "fatal.h"
#include "hash.h"
#include "pool.h"
#include "settings.h"
#include "text.h"
#include "wad.h"

dyn_array surface_registry = {0, 0, 1024, nullptr};

Vec2 view_scale = {1.0f, 1.0f};

namespace {

constexpr uint32_t SURFACE_INDEX_BUCKETS = 43;

// The index from key text to record; lives with the registry for the whole
// run (surface_registry_reset empties both for tests).
struct SurfaceIndex {
    hash_table table = {SURFACE_INDEX_BUCKETS, nullptr};
};
SurfaceIndex surface_index;

// New text "name&rotation&scale_x&scale_y"; the caller frees it.
char* surface_key(const char* name, float rotation, float scale_x, float scale_y)
{
    int n = std::snprintf(nullptr, 0, "%s&%.4f&%.4f&%.4f", name, rotation, scale_x, scale_y);
    auto* key = static_cast<char*>(pool_alloc(static_cast<size_t>(n) + 1));
    std::snprintf(key, static_cast<size_t>(n) + 1, "%s&%.4f&%.4f&%.4f", name, rotation, scale_x, scale_y);
    return key;
}

int32_t key_len(const char* key) { return static_cast<int32_t>(text_len(key) + 1); }

Surface* registry_at(uint32_t i) { return static_cast<Surface*>(dyn_array_at(&surface_registry, i)); }

// Opens the image's stream: the archive entry when there is one, else the
// file of the same name.  Fatal when neither exists.
SDL_RWops* open_image_stream(const Surface* s, Wad* wad)
{
    if (wad) {
        if (WadEntry* e = wad_find(wad, s->name)) {
            if (SDL_RWops* rw = wad_entry_stream(e))
                return rw;
        }
    }
    warning_log("Surface file \"%s\" not in wad.", s->name);
    if (SDL_RWops* rw = SDL_RWFromFile(s->name, "rb"))
        return rw;
    FATAL("Surface file \"%s\" not found on file system either! Aborting.", s->name);
}

// Replaces s->pixels by `fresh` when the conversion made a new image.
void replace_pixels(Surface* s, SDL_Surface* fresh)
{
    if (fresh && fresh != s->pixels) {
        SDL_FreeSurface(s->pixels);
        s->pixels = fresh;
    }
}

// The 4 x 4 ordered-dither (Bayer) thresholds, 0..15: neighbouring cells
// are as far apart as possible, so the pattern reads as an even tint.
constexpr uint8_t BAYER4[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// True when the format keeps fewer than 8 bits of some colour channel (a
// 16-bit display), so gradients band unless the images are dithered.
bool format_loses_bits(const SDL_PixelFormat* f) { return f && f->BitsPerPixel > 8 && (f->Rloss || f->Gloss || f->Bloss); }

// One channel raised by the threshold of its cell, scaled to the bits the
// target drops: truncating the result to the target then gives an ordered
// dither.  A value the target shows exactly stays exactly that.
uint32_t dither_channel(uint32_t v, uint8_t loss, uint32_t threshold)
{
    if (loss == 0)
        return v;
    v += (threshold << loss) >> 4;
    return v > 255 ? 255 : v;
}

// A 32-bit copy of src that keeps its alpha (RGBA in memory order of the
// machine); null when SDL cannot make it.
SDL_Surface* to_rgba32(SDL_Surface* src)
{
    SDL_Surface* dst = SDL_CreateRGBSurface(SDL_SWSURFACE, src->w, src->h, 32, 0x00FF0000, 0x0000FF00,
                                            0x000000FF, 0xFF000000);
    if (!dst)
        return nullptr;
    SDL_Surface* copy = SDL_ConvertSurface(src, dst->format, SDL_SWSURFACE);
    SDL_FreeSurface(dst);
    return copy;
}

// An empty surface of w x h in src's pixel format (palette included).
SDL_Surface* same_format(SDL_Surface* src, int w, int h)
{
    const SDL_PixelFormat* f = src->format;
    SDL_Surface* dst =
        SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, f->BitsPerPixel, f->Rmask, f->Gmask, f->Bmask, f->Amask);
    if (dst && f->palette && dst->format->palette)
        SDL_SetColors(dst, f->palette->colors, 0, f->palette->ncolors);
    if (dst && (src->flags & SDL_SRCCOLORKEY))
        SDL_SetColorKey(dst, SDL_SRCCOLORKEY, f->colorkey);
    return dst;
}

// A copy of src turned by `turns` quarter turns counter-clockwise, pixel
// for pixel; null when SDL cannot make the surface.
SDL_Surface* quarter_turns(SDL_Surface* src, int turns)
{
    turns = ((turns % 4) + 4) % 4;
    int w = src->w, h = src->h;
    SDL_Surface* dst = same_format(src, turns % 2 ? h : w, turns % 2 ? w : h);
    if (!dst)
        return nullptr;
    SDL_LockSurface(src);
    SDL_LockSurface(dst);
    int bpp = src->format->BytesPerPixel;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int dx = x, dy = y;
            switch (turns) {
            case 1: dx = y; dy = w - 1 - x; break;
            case 2: dx = w - 1 - x; dy = h - 1 - y; break;
            case 3: dx = h - 1 - y; dy = x; break;
            }
            std::memcpy(static_cast<Uint8*>(dst->pixels) + dy * dst->pitch + dx * bpp,
                        static_cast<Uint8*>(src->pixels) + y * src->pitch + x * bpp, static_cast<size_t>(bpp));
        }
    }
    SDL_UnlockSurface(dst);
    SDL_UnlockSurface(src);
    return dst;
}

// A copy of exactly src's reported w x h pixels.  SDL_gfx allocates its
// results with guard rows below the image and only lowers the reported
// height; conversions that go by the allocated size would keep those rows.
SDL_Surface* reported_copy(SDL_Surface* src)
{
    SDL_Surface* dst = same_format(src, src->w, src->h);
    if (!dst)
        return nullptr;
    SDL_LockSurface(src);
    SDL_LockSurface(dst);
    size_t row = static_cast<size_t>(src->w) * src->format->BytesPerPixel;
    for (int y = 0; y < src->h; ++y)
        std::memcpy(static_cast<Uint8*>(dst->pixels) + y * dst->pitch,
                    static_cast<Uint8*>(src->pixels) + y * src->pitch, row);
    SDL_UnlockSurface(dst);
    SDL_UnlockSurface(src);
    if (src->flags & SDL_SRCALPHA)
        SDL_SetAlpha(dst, SDL_SRCALPHA, src->format->alpha);
    return dst;
}

}  // namespace

Surface* surface_find(const char* name, float rotation, float scale_x, float scale_y)
{
    if (!name)
        return nullptr;
    char* key = surface_key(name, rotation, scale_x, scale_y);
    auto* found = static_cast<Surface*>(hash_get(&surface_index.table, key, key_len(key)));
    if (!found) {
        // Keys of four decimals tell apart values that the tolerance joins;
        // the scan finds those and indexes them under this key as well.
        for (uint32_t i = 0; i < surface_registry.count; ++i) {
            Surface* s = registry_at(i);
            if (text_cmp(s->name, name) == 0 && std::fabs(s->rotation - rotation) <= GEOM_EPSILON &&
                std::fabs(s->scale_x - scale_x) <= GEOM_EPSILON && std::fabs(s->scale_y - scale_y) <= GEOM_EPSILON) {
                hash_add(&surface_index.table, key, key_len(key), s);
                found = s;
                break;
            }
        }
    }
    pool_free(key);
    return found;
}

Surface* surface_add(const char* name, float rotation, float scale_x, float scale_y)
{
    if (surface_find(name, rotation, scale_x, scale_y))
        FATAL("ADD_SURFACE name \"%s\" already added.", name);
    auto* s = static_cast<Surface*>(pool_alloc(sizeof(Surface)));
    *s = Surface{};
    s->name = text_dup(name ? name : "");
    s->rotation = rotation;
    s->scale_x = scale_x;
    s->scale_y = scale_y;
    dyn_array_push(&surface_registry, s);
    char* key = surface_key(s->name, rotation, scale_x, scale_y);
    hash_add(&surface_index.table, key, key_len(key), s);
    pool_free(key);
    return s;
}

int surface_load(Surface* s, Wad* wad)
{
    if (!s || s->pixels)
        return 1;
    SDL_RWops* rw = open_image_stream(s, wad);
    SDL_Surface* image = IMG_Load_RW(rw, 1);
    if (!image)
        FATAL("Failed to read image data for \"%s\". %s", s->name, SDL_GetError());
    s->pixels = image;
    surface_prepare(s, 1);
    return 1;
}

void surface_unload(Surface* s)
{
    if (!s || !s->pixels)
        return;
    SDL_FreeSurface(s->pixels);
    s->pixels = nullptr;
}

void surface_dither(SDL_Surface* image, const SDL_PixelFormat* target)
{
    if (!image || !image->pixels || image->format->BitsPerPixel != 32 || !format_loses_bits(target))
        return;
    const SDL_PixelFormat* f = image->format;
    if (SDL_MUSTLOCK(image) && SDL_LockSurface(image) != 0)
        return;
    for (int y = 0; y < image->h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(image->pixels) + y * image->pitch);
        for (int x = 0; x < image->w; ++x) {
            const uint32_t p = row[x];
            const uint32_t t = BAYER4[y & 3][x & 3];
            const uint32_t r = dither_channel((p & f->Rmask) >> f->Rshift, target->Rloss, t);
            const uint32_t g = dither_channel((p & f->Gmask) >> f->Gshift, target->Gloss, t);
            const uint32_t b = dither_channel((p & f->Bmask) >> f->Bshift, target->Bloss, t);
            row[x] = (p & ~(f->Rmask | f->Gmask | f->Bmask)) | (r << f->Rshift) | (g << f->Gshift) | (b << f->Bshift);
        }
    }
    if (SDL_MUSTLOCK(image))
        SDL_UnlockSurface(image);
}

void surface_prepare(Surface* s, int transform)
{
    if (!s || !s->pixels || s->pixels->w == 0 || s->pixels->h == 0 || !s->pixels->pixels)
        return;
    float zx = view_scale.x * s->scale_x;
    float zy = view_scale.y * s->scale_y;
    bool identity = float_is_one(zx) && float_is_one(zy) && float_is_zero(s->rotation);
    const bool reshape = transform && !identity;
    // Without a display there is no display format; the image then stays in
    // its own format, which SDL still blits correctly.
    if (SDL_Surface* video = SDL_GetVideoSurface()) {
        const SDL_PixelFormat* display = video->format;
        // On a display that keeps fewer bits per channel, images are
        // dithered once here, so gradients do not band and drawing costs
        // nothing more.  An image that is turned or zoomed first keeps all
        // its bits until it reaches its final shape (a colour-keyed one
        // keeps the old path, as its key needs the display format).
        const bool lossy = format_loses_bits(display);
        // An image that asks for its alpha channel but has no pixel that is
        // not opaque is drawn the same by a plain copy, the cheapest blit
        // there is (turning and zooming may still add soft edges, so this is
        // decided on the final pixels; grey images keep the blended path,
        // which greys them at full precision).
        const bool keep_alpha = s->use_alpha_channel && (reshape || grayscale || !surface_is_opaque(s->pixels));
        if (reshape && lossy && !(s->pixels->flags & SDL_SRCCOLORKEY)) {
            replace_pixels(s, to_rgba32(s->pixels));
        } else if (keep_alpha) {
            replace_pixels(s, SDL_DisplayFormatAlpha(s->pixels));
            // Kept at 32 bits and blended at drawing time, where the blend
            // truncates to the display: dithered ahead of it.
            if (!reshape)
                surface_dither(s->pixels, display);
        } else {
            if (lossy && !reshape && s->pixels->format->BitsPerPixel >= 24 &&
                !(s->pixels->flags & SDL_SRCCOLORKEY)) {
                replace_pixels(s, to_rgba32(s->pixels));
                surface_dither(s->pixels, display);
            }
            replace_pixels(s, SDL_DisplayFormat(s->pixels));
            // Blending is switched on only while it changes something: an
            // image without an alpha channel that is marked for blending at
            // full opacity takes SDL's slowest path to copy its pixels.
            if (s->has_alpha && s->alpha != 255)
                SDL_SetAlpha(s->pixels, SDL_SRCALPHA, s->alpha);
            else
                SDL_SetAlpha(s->pixels, 0, 255);
        }
    }
    if (reshape) {
        // Smoothing would only blur an exact quarter turn at full size, and
        // rotozoom's sampling loses an edge row and column there: such turns
        // are done as exact pixel moves instead.
        bool exact = zx == 1.0f && zy == 1.0f && std::fmod(s->rotation, 90.0f) == 0.0f;
        SDL_Surface* done = nullptr;
        if (exact) {
            done = quarter_turns(s->pixels, static_cast<int>(std::fmod(s->rotation, 360.0f) / 90.0f));
        } else if (SDL_Surface* zoomed = rotozoomSurfaceXY(s->pixels, s->rotation, zx, zy, SMOOTHING_ON)) {
            done = reported_copy(zoomed);
            SDL_FreeSurface(zoomed);
        }
        replace_pixels(s, done);
        // Back to the display format (which also turns it grey when needed).
        surface_prepare(s, 0);
        return;
    }
    if (grayscale)
        surface_to_gray(s);
}

bool surface_is_opaque(SDL_Surface* image)
{
    if (!image || (image->flags & SDL_SRCCOLORKEY))
        return false;
    const SDL_PixelFormat* f = image->format;
    if (!f->Amask)
        return true;
    if (!image->pixels || (SDL_MUSTLOCK(image) && SDL_LockSurface(image) != 0))
        return false;
    bool opaque = true;
    for (int y = 0; y < image->h && opaque; ++y) {
        for (int x = 0; x < image->w; ++x) {
            uint8_t r, g, b, a;
            pixel_get(image, x, y, &r, &g, &b, &a);
            if (a != 255) {
                opaque = false;
                break;
            }
        }
    }
    if (SDL_MUSTLOCK(image))
        SDL_UnlockSurface(image);
    return opaque;
}

Rect surface_size(const Surface* s)
{
    if (!s || !s->pixels)
        return {};
    return {0, 0, static_cast<float>(s->pixels->w), static_cast<float>(s->pixels->h)};
}

int surface_lock(Surface* s)
{
    if (!s || !s->pixels)
        return 0;
    if (!SDL_MUSTLOCK(s->pixels))
        return 1;
    return SDL_LockSurface(s->pixels) == 0 ? 1 : 0;
}

void surface_unlock(Surface* s)
{
    if (s && s->pixels && SDL_MUSTLOCK(s->pixels))
        SDL_UnlockSurface(s->pixels);
}

void surface_get_pixel(Surface* s, int x, int y, uint8_t* r, uint8_t* g, uint8_t* b, uint8_t* a)
{
    pixel_get(s->pixels, x, y, r, g, b, a);
}

void surface_put_pixel(Surface* s, int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    pixel_put(s->pixels, x, y, r, g, b, a);
}

void surface_to_gray(Surface* s)
{
    if (!surface_lock(s))
        return;
    SDL_Surface* p = s->pixels;
    for (int y = 0; y < p->h; ++y) {
        for (int x = 0; x < p->w; ++x) {
            uint8_t r, g, b, a;
            pixel_get(p, x, y, &r, &g, &b, &a);
            auto grey = static_cast<uint8_t>((30 * r + 59 * g + 11 * b) / 100);
            pixel_put(p, x, y, grey, grey, grey, a);
        }
    }
    surface_unlock(s);
}

void surface_registry_reset()
{
    for (uint32_t i = 0; i < surface_registry.count; ++i) {
        Surface* s = registry_at(i);
        surface_unload(s);
        pool_free(s->name);
        pool_free(s);
    }
    dyn_array_clear(&surface_registry);
    hash_clear(&surface_index.table, 0);
}

void pixel_get(SDL_Surface* s, int x, int y, uint8_t* r, uint8_t* g, uint8_t* b, uint8_t* a)
{
    const SDL_PixelFormat* f = s->format;
    Uint32 p;
    Uint8* at = static_cast<Uint8*>(s->pixels) + y * s->pitch + x * f->BytesPerPixel;
    switch (f->BytesPerPixel) {
    case 2:
        p = *reinterpret_cast<Uint16*>(at);
        break;
    case 4:
        p = *reinterpret_cast<Uint32*>(at);
        break;
    default:
        *r = *g = *b = *a = 127;
        return;
    }
    *r = static_cast<uint8_t>(((p & f->Rmask) >> f->Rshift) << f->Rloss);
    *g = static_cast<uint8_t>(((p & f->Gmask) >> f->Gshift) << f->Gloss);
    *b = static_cast<uint8_t>(((p & f->Bmask) >> f->Bshift) << f->Bloss);
    // A format without an alpha channel is opaque; the mask formula alone
    // would read alpha 0 there and make every blend skip the pixel.
    *a = f->Amask ? static_cast<uint8_t>(((p & f->Amask) >> f->Ashift) << f->Aloss) : 255;
}

void pixel_put(SDL_Surface* s, int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    const SDL_PixelFormat* f = s->format;
    Uint32 p = (((static_cast<Uint32>(r) >> f->Rloss) << f->Rshift) & f->Rmask) |
               (((static_cast<Uint32>(g) >> f->Gloss) << f->Gshift) & f->Gmask) |
               (((static_cast<Uint32>(b) >> f->Bloss) << f->Bshift) & f->Bmask) |
               (((static_cast<Uint32>(a) >> f->Aloss) << f->Ashift) & f->Amask);
    Uint8* at = static_cast<Uint8*>(s->pixels) + y * s->pitch + x * f->BytesPerPixel;
    switch (f->BytesPerPixel) {
    case 2:
        *reinterpret_cast<Uint16*>(at) = static_cast<Uint16>(p);
        return;
    case 4:
        *reinterpret_cast<Uint32*>(at) = p;
        return;
    default:
        return;
    }
}
