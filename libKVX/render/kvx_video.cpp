/*
 * Opens and switches the SDL 1.2 video mode and keeps the display's draw target, scale and redraw
 * flag in step with it. video_set_mode completes the geometry, opens the mode, points screen at
 * SDL's surface and derives view_scale from the size SDL actually gave. video_set_mode_keep adds
 * the full-screen flag and the dirty-rectangle grid, and video_change_mode wraps it with unloading
 * and reloading the registered images so that they are rescaled. The coordinate helpers and
 * open_url read screen->pixels and fall back to the virtual size before the first mode set.
 */
#include "kvx_video.h"

#include <SDL.h>
#include <SDL_image.h>
#include <cstdlib>
#include <filesystem>

#include "clock.h"
#include "fatal.h"
#include "kvx_drects.h"
#include "kvx_surface.h"
#include "platform.h"
#include "settings.h"
#include "wad.h"

namespace {

constexpr float SCALE_X = 0.00125f;       // 1 / 800
constexpr float SCALE_Y = 0.0016666667f;  // 1 / 600
constexpr int WINDOW_DEPTH_DEFAULT = 16;
constexpr int FULLSCREEN_DEPTH = 16;

// The display's draw target; its pixels are SDL's video surface, which SDL
// owns (never freed here).  Lives for the whole run.
Surface screen_record;

// A missing width or height completed from the other.
Geometry complete_size(Geometry g)
{
    // Worked cases: {0, 768} gives {1024, 768}, {1280, 0} gives {1280, 600} and {0, 0} gives {800,
    // 600}.
    if (g.width == 0) {
        g.width = g.height == 768 ? 1024 : 800;
        if (g.height == 0)
            g.height = 600;
    } else if (g.height == 0) {
        g.height = g.width == 1024 ? 768 : 600;
    }
    return g;
}

// The folder of the kernel's direct rendering devices: a graphics device
// with a driver of its own shows up there.
constexpr const char* DRI_DEVICES = "/dev/dri";

bool has_render_device()
{
    // With the error_code overload, a missing or unreadable /dev/dri makes the loop run zero
    // times, so the answer is false rather than an exception.
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(DRI_DEVICES, ec)) {
        const std::string name = e.path().filename().string();
        // rfind with position 0 is a prefix test: "renderD128" or "card0" counts, other entries do
        // not.
        if (name.rfind("renderD", 0) == 0 || name.rfind("card", 0) == 0)
            return true;
    }
    return false;
}

}  // namespace

Surface* screen = &screen_record;

bool video_prefer_renderer()
{
    if (std::getenv("SDL_RENDER_DRIVER") || has_render_device())
        return false;
    // The overwrite argument 0 keeps any SDL_FRAMEBUFFER_ACCELERATION value the player already
    // set.
    setenv("SDL_RENDER_DRIVER", "software", 0);
    setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 0);
    return true;
}
uint32_t mode_set_time = 0;
int full_redraw = 0;

SDL_Surface* video_set_mode(Geometry geometry)
{
    Geometry g = complete_size(geometry);
    Uint32 flags = SDL_ANYFORMAT | (fullscreen ? SDL_FULLSCREEN : 0);
    // A window with depth 0 gets 16; full screen ignores g.depth entirely.
    int depth = fullscreen ? FULLSCREEN_DEPTH : (g.depth ? g.depth : WINDOW_DEPTH_DEFAULT);
    // The settle time is stamped before SDL_SetVideoMode, because the focus events the mode change
    // causes can arrive during the call.
    mode_set_time = real_clock.now + MODE_SET_SETTLE_MS;
    SDL_Surface* video = SDL_SetVideoMode(g.width, g.height, depth, flags);
    if (!video)
        FATAL("Could not set video mode");
    screen->pixels = video;
    // Whatever the display showed before belongs to the old mode.
    full_redraw = 1;
    // Taken from the surface SDL returned, not the request: 1024 x 768 gives (1.28, 1.28).
    view_scale = {static_cast<float>(video->w) * SCALE_X, static_cast<float>(video->h) * SCALE_Y};
    return video;
}

void video_set_mode_keep(int full, int width, int height, int depth)
{
    fullscreen = full;
    Geometry g;
    g.width = static_cast<uint16_t>(width);
    g.height = static_cast<uint16_t>(height);
    g.depth = static_cast<uint8_t>(depth);
    SDL_Surface* video = video_set_mode(g);
    if (drects_enabled)
        drect_init(drect_cols, drect_rows, video->w, video->h);
}

void video_change_mode(int width, int height, int depth, int full)
{
    SDL_Surface* video = screen->pixels;
    // A null screen->pixels always falls through and sets a mode.
    if (video && width == video->w && height == video->h && full == fullscreen)
        return;
    // Exactly the images that hold pixels now are loaded again afterwards,
    // at the new view_scale; the others stay unloaded.
    dyn_array loaded;
    // The list is taken before any unload, since the pixels present now decide what gets reloaded.
    for (uint32_t i = 0; i < surface_registry.count; ++i) {
        auto* s = static_cast<Surface*>(dyn_array_at(&surface_registry, i));
        if (s->pixels)
            dyn_array_push(&loaded, s);
    }
    // Every registered surface is unloaded, whether or not it held pixels.
    for (uint32_t i = 0; i < surface_registry.count; ++i)
        surface_unload(static_cast<Surface*>(dyn_array_at(&surface_registry, i)));
    video_set_mode_keep(full, width, height, depth);
    for (uint32_t i = 0; i < loaded.count; ++i)
        surface_load(static_cast<Surface*>(dyn_array_at(&loaded, i)), the_wad);
    dyn_array_clear(&loaded);
}

void open_url(const char* url, int quitting)
{
    if (fullscreen && screen->pixels) {
        SDL_Surface* video = screen->pixels;
        // The current size and depth are reused, so only the full-screen flag changes.
        int w = video->w, h = video->h, depth = video->format->BitsPerPixel;
        // When quitting, the images will not be drawn again: no reload.
        if (quitting)
            video_set_mode_keep(0, w, h, depth);
        else
            video_change_mode(w, h, depth, 0);
    }
    set_not_topmost();
    if (url)
        open_in_browser(url);
}

void set_window_icon(const char* path, int)
{
    const char* name = path ? path : WINDOW_ICON_ENTRY;
    SDL_RWops* rw = nullptr;
    if (the_wad) {
        // The archive entry is tried first; the file path is the fallback when there is no archive
        // or no entry.
        if (WadEntry* e = wad_find(the_wad, name))
            rw = wad_entry_stream(e);
    }
    if (!rw)
        rw = SDL_RWFromFile(name, "rb");
    // The 1 passed to IMG_Load_RW makes it close rw, so it needs no close here.
    SDL_Surface* icon = rw ? IMG_Load_RW(rw, 1) : nullptr;
    if (!icon) {
        warning_log("Could not load window icon file '%s': %s", name, SDL_GetError());
        return;
    }
    SDL_WM_SetIcon(icon, nullptr);  // SDL keeps its own copy
    SDL_FreeSurface(icon);
}

// Before the first mode set this returns 800, so the conversions below are identity mappings.
int display_width() { return screen->pixels ? screen->pixels->w : static_cast<int>(VIRTUAL_WIDTH); }
int display_height() { return screen->pixels ? screen->pixels->h : static_cast<int>(VIRTUAL_HEIGHT); }

Vec2 screen_to_virtual(float x, float y)
{
    // With a 1024 x 768 display, pixel (512, 384) becomes virtual (400, 300).
    return {VIRTUAL_WIDTH * x / static_cast<float>(display_width()),
            VIRTUAL_HEIGHT * y / static_cast<float>(display_height())};
}

Vec2 screen_to_virtual(uint16_t x, uint16_t y) { return screen_to_virtual(static_cast<float>(x), static_cast<float>(y)); }

Vec2 virtual_to_screen(float x, float y)
{
    return {static_cast<float>(display_width()) / VIRTUAL_WIDTH * x,
            static_cast<float>(display_height()) / VIRTUAL_HEIGHT * y};
}

Rect virtual_rect_to_screen(float x, float y, float w, float h)
{
    float sx = static_cast<float>(display_width()) / VIRTUAL_WIDTH;
    float sy = static_cast<float>(display_height()) / VIRTUAL_HEIGHT;
    return {sx * x, sy * y, sx * w, sy * h};
}

void video_reset()
{
    // Only the record is cleared; the screen pointer still points at it.
    screen_record = Surface{};
    view_scale = {1.0f, 1.0f};
    mode_set_time = 0;
    full_redraw = 0;
}
