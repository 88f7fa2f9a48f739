// Surface registry: every image the game shows.
//
// A Surface names an image file (an archive entry, also tried as a path in
// the working directory) and says how it is shown: its rotation and scales,
// and whether it keeps its own alpha channel or is blended as a whole with
// a per-surface alpha.  Loading decodes the file once, converts it to the
// display's pixel format and bakes in the record's rotation and scale
// together with the display scale (view_scale), so that drawing only ever
// blits prepared pixels.  The same file at two rotations or scales is two
// records, each with its own pixels.
//
// Records are registered once and live until the process ends (the
// registry owns them and their names); only their pixels come and go:
// a movie's display element loads them, releasing the element unloads them,
// and every video mode change reloads the ones that were loaded.
//
// Lookups go through a hash index keyed by "name&rotation&scale_x&scale_y"
// (four decimals); a miss falls back to a scan that accepts rotation and
// scales within 0.001 and then indexes the record under the new key too.
#pragma once

#include <cstdint>

#include "dyn_array.h"
#include "geom.h"

struct SDL_Surface;
struct SDL_PixelFormat;
struct Wad;

struct Surface {
    char* name = nullptr;         // owned: archive entry / file path
    int use_alpha_channel = 0;    // keep the image's per-pixel alpha
    int has_alpha = 0;            // blend the whole image with `alpha`
    uint8_t alpha = 255;          // per-surface alpha, set before each blit
    float rotation = 0;           // degrees, baked in at load time
    float scale_x = 1, scale_y = 1;  // baked in at load time
    SDL_Surface* pixels = nullptr;   // the prepared image; null while unloaded
};

// Every registered Surface pointer in order of registration (grows by 1024).
extern dyn_array surface_registry;

// The registered surface showing `name` at this rotation and these scales
// (each within 0.001), or null.  Never allocates a record.
Surface* surface_find(const char* name, float rotation, float scale_x, float scale_y);
// Registers a new, unloaded surface with the defaults above and a copy of
// `name`.  Fatal ("ADD_SURFACE name ... already added.") when surface_find
// already finds one.
Surface* surface_add(const char* name, float rotation, float scale_x, float scale_y);
// Makes sure s->pixels holds the prepared image: from `wad` when it has the
// entry (wad may be null), else from the file of that name.  Fatal when the
// image is in neither place or cannot be decoded.  Returns 1.
int surface_load(Surface* s, Wad* wad);
// Frees the pixels; nothing for null or an unloaded surface.
void surface_unload(Surface* s);
// The conversion step of loading: display format (with alpha channel, unless
// every pixel is opaque, or per-surface alpha, switched on only below 255),
// then, when `transform` is set, rotation and zoom by
// the record's values times view_scale, then grey when `grayscale` is set.
// On a display with fewer than 8 bits per channel (16 bits per pixel) the
// image is dithered on its way to the display format (surface_dither).
void surface_prepare(Surface* s, int transform);
// Ordered dither for a display of `target`'s format, in place on a 32-bit
// image: each channel is raised by a 4 x 4 Bayer threshold scaled to the
// bits the target drops, so that truncating to the target dithers instead
// of banding.  Colours the target shows exactly, and alpha, are unchanged.
// Nothing for other depths or a target that keeps 8 bits per channel.
void surface_dither(SDL_Surface* image, const SDL_PixelFormat* target);
// True when every pixel of the image is opaque: no alpha channel (or one
// that is 255 everywhere) and no colour key.  A 16- or 32-bit image with an
// alpha channel is scanned; other depths with one count as not opaque.
bool surface_is_opaque(SDL_Surface* image);
// (0, 0, pixel width, pixel height) of the loaded image; all zero for null
// or an unloaded surface.
Rect surface_size(const Surface* s);
// 0 for null or unloaded; 1 when no lock is needed or the lock succeeded.
int surface_lock(Surface* s);
// Undoes a lock that was needed; nothing otherwise.
void surface_unlock(Surface* s);
// Pixel access on a locked, loaded 16- or 32-bit surface; x and y must lie
// inside the image.  Other depths read (127, 127, 127, 127) and ignore writes.
void surface_get_pixel(Surface* s, int x, int y, uint8_t* r, uint8_t* g, uint8_t* b, uint8_t* a);
void surface_put_pixel(Surface* s, int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
// Converts the loaded image to grey in place: (30r + 59g + 11b) / 100,
// alpha kept.  Nothing when the surface cannot be locked.
void surface_to_gray(Surface* s);

// For tests: unloads and frees every record and empties the index.  Any
// Surface pointer held elsewhere becomes invalid.
void surface_registry_reset();

// Display pixels per virtual unit, the scale at which images are loaded:
// (width / 800, height / 600) of the display, set by every video mode set;
// (1, 1) before the first.
extern Vec2 view_scale;

// Pixels ------------------------------------------------------------------------

// Per-pixel access to a locked 16- or 32-bit SDL surface; (x, y) must lie
// inside it.  Other depths read (127, 127, 127, 127) and ignore writes.
void pixel_get(SDL_Surface* s, int x, int y, uint8_t* r, uint8_t* g, uint8_t* b, uint8_t* a);
void pixel_put(SDL_Surface* s, int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
