// Video mode and display.
//
// The game is authored for a virtual screen of 800 x 600 units; the display
// may be any size.  Images are scaled to the display when they are loaded
// (kvx_surface), so after a mode change every loaded image is unloaded and
// loaded again at the new view_scale.  `screen` is the one draw target of
// the display; it is not in the surface registry and its pixels are SDL's
// video surface, replaced by every mode set.
//
// Mode rules: a missing width or height is completed from the other
// (800 <-> 600, 1024 <-> 768, anything else pairs with 800 or 600); full
// screen always uses 16 bits per pixel, a window the requested depth or 16.
// A refused mode is fatal; there is no fallback.
#pragma once

#include <cstdint>

#include "geom.h"
#include "kvx_surface.h"  // view_scale

struct SDL_Surface;
struct Surface;

constexpr float VIRTUAL_WIDTH = 800.0f;
constexpr float VIRTUAL_HEIGHT = 600.0f;
// Losing focus is not acted on for this long after a mode set (ms): the
// mode change itself makes the window lose and regain focus.
constexpr uint32_t MODE_SET_SETTLE_MS = 10000;
// The window icon's entry in the archive (also tried as a file path).
constexpr const char* WINDOW_ICON_ENTRY = "gfx/icon.png";

// How the SDL 1.2 layer presents.  It draws the display into a texture of
// an SDL 2 renderer each present; without a graphics device the default
// renderer is OpenGL drawn by Mesa on the processor, which costs several
// milliseconds and tens of megabytes per window for what SDL's software
// renderer does in a fraction of one.  So when the machine shows no direct
// rendering device (/dev/dri), the engine asks for the software renderer
// and a plain window framebuffer; settings the player made in the
// environment (SDL_RENDER_DRIVER, SDL_FRAMEBUFFER_ACCELERATION) win.  Call
// before SDL starts its video.  Returns true when it chose the software
// renderer.
bool video_prefer_renderer();

// A requested display geometry; 0 means "choose".
struct Geometry {
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t depth = 0;  // bits per pixel
};

// The display draw target; never null.  Its pixels are null until the first
// mode set.
extern Surface* screen;
// real_clock.now + 10000 at the last mode set.
extern uint32_t mode_set_time;
// Non-zero: the next drawn frame repaints and flips the whole display.  Set
// by every mode set (here) and by focus and expose events (the main loop);
// the main loop clears it after the flip.
extern int full_redraw;

// Opens the display (rules above) and returns SDL's video surface, which
// also becomes screen->pixels, and asks for a full redraw.  Fatal "Could not set video mode" when SDL
// refuses.
SDL_Surface* video_set_mode(Geometry geometry);
// Records `fullscreen`, sets the mode and, when dirty rectangles are on,
// rebuilds their grid for the new size.  Loaded images are not touched.
void video_set_mode_keep(int fullscreen, int width, int height, int depth);
// Switches mode unless the size and full-screen flag are unchanged (depth is
// not compared); reloads from the_wad exactly the images that were loaded.
void video_change_mode(int width, int height, int depth, int fullscreen);
// Leaves full screen for a window of the same size (keeping images only
// when not `quitting`), then opens `url` in the desktop's browser.
void open_url(const char* url, int quitting);
// Puts the program's icon on the window: the image `path` (WINDOW_ICON_ENTRY
// when null) from the_wad, else from the working directory.  `resource` is
// not used on this platform.  A missing or undecodable icon is logged as a
// warning and changes nothing else.
void set_window_icon(const char* path, int resource);

// Width and height of the current display in pixels (800 x 600 before the
// first mode set).
int display_width();
int display_height();

// Display pixels to virtual units.
Vec2 screen_to_virtual(float x, float y);
Vec2 screen_to_virtual(uint16_t x, uint16_t y);
// Virtual units to display pixels.
Vec2 virtual_to_screen(float x, float y);
// A virtual rectangle in display pixels.
Rect virtual_rect_to_screen(float x, float y, float w, float h);

// For tests: closes nothing, but forgets the display (screen->pixels null,
// view_scale (1, 1)), as before the first mode set.
void video_reset();
