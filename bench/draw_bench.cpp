// One busy frame through the draw list: about 450 images and 200 fills on
// an 800 x 600 display of 16 or 32 bits, queued, sorted, optionally passed
// through the dirty-rectangle grid, rendered (everything, or with dirty
// rectangles only the changed cells, as the main loop does) and presented
// (a full flip, or the dirty rectangles).  SDL runs on its dummy video
// driver unless SDL_VIDEODRIVER says otherwise (x11 under xvfb-run presents
// to an X server through the renderer the engine would choose).
//
// Arguments: bits per pixel, dirty rectangles on (1) or off (0), percent of
// the records that move every frame.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <cstdlib>
#include <vector>

#include "kvx_drects.h"
#include "kvx_game_methods.h"
#include "kvx_surface.h"
#include "kvx_video.h"
#include "kvx_xsdl.h"

namespace {

constexpr int IMAGE_COUNT = 450;
constexpr int FILL_COUNT = 200;

struct Sprite {
    Surface* image;
    float x, y;
    int16_t depth;
    bool moves;
};

struct Fill {
    Rect rect;
    uint32_t color;
    float alpha;
    int16_t depth;
    bool moves;
};

// An image prepared for the display as the engine prepares the game's
// images (surface_prepare): with its own alpha channel (a soft-edged disc)
// like most of them, or opaque (whose alpha channel then goes).
Surface* make_image(int w, int h, uint32_t rgb, bool alpha_channel)
{
    SDL_Surface* raw = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000);
    SDL_LockSurface(raw);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float dx = (x - w / 2.0f) / (w / 2.0f), dy = (y - h / 2.0f) / (h / 2.0f);
            float d = dx * dx + dy * dy;
            uint8_t a = alpha_channel ? (d >= 1 ? 0 : static_cast<uint8_t>(255 * (1 - d))) : 255;
            pixel_put(raw, x, y, static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                      static_cast<uint8_t>(rgb), a);
        }
    SDL_UnlockSurface(raw);
    auto* s = new Surface;
    s->use_alpha_channel = 1;
    s->pixels = raw;
    surface_prepare(s, 0);
    return s;
}

struct Scene {
    std::vector<Surface*> images;
    std::vector<Sprite> sprites;
    std::vector<Fill> fills;

    explicit Scene(int moving_percent)
    {
        std::srand(7);
        images.push_back(make_image(800, 600, 0x203040, false));  // the backdrop
        const int sizes[][2] = {{40, 20}, {16, 16}, {32, 32}, {64, 24}, {24, 48}};
        for (int i = 0; i < 10; ++i)
            images.push_back(make_image(sizes[i % 5][0], sizes[i % 5][1], 0x400000u * (i + 1) + 0x2080, i % 4 != 0));
        sprites.push_back({images[0], 0, 0, 1000, false});
        for (int i = 1; i < IMAGE_COUNT; ++i)
            sprites.push_back({images[1 + i % 10], static_cast<float>(std::rand() % 780),
                               static_cast<float>(std::rand() % 580), static_cast<int16_t>(std::rand() % 50),
                               std::rand() % 100 < moving_percent});
        for (int i = 0; i < FILL_COUNT; ++i)
            fills.push_back({{static_cast<float>(std::rand() % 760), static_cast<float>(std::rand() % 560),
                              static_cast<float>(8 + std::rand() % 40), static_cast<float>(4 + std::rand() % 20)},
                             0x80C0FF00u | static_cast<uint32_t>(i % 3 == 0 ? 0x80 : 0xFF), i % 5 == 0 ? 0.5f : 1.0f,
                             static_cast<int16_t>(std::rand() % 50), std::rand() % 100 < moving_percent});
    }
    ~Scene()
    {
        for (Surface* s : images) {
            SDL_FreeSurface(s->pixels);
            delete s;
        }
    }
    void queue(int frame) const
    {
        for (const Sprite& s : sprites) {
            float dx = s.moves ? static_cast<float>((frame * 3) % 40) : 0;
            draw_image(s.image, screen, s.x + dx, s.y, s.depth, 1, 0, 0);
        }
        for (const Fill& f : fills) {
            float dy = f.moves ? static_cast<float>((frame * 2) % 30) : 0;
            draw_fill(f.rect.x, f.rect.y + dy, f.rect.w, f.rect.h, screen, f.color, f.depth, f.alpha, 0, 0);
        }
    }
};

// An 800 x 600 display of `depth` bits on fresh engine settings, presented
// by dirty rectangles or not; null (the benchmark skipped) when SDL cannot
// start.
SDL_Surface* display_open(benchmark::State& state, int depth, bool drects = true)
{
    engine_settings_reset();
    fullscreen = 0;
    drects_enabled = drects;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError("SDL_Init failed");
        return nullptr;
    }
    Geometry g;
    g.width = 800;
    g.height = 600;
    g.depth = static_cast<uint8_t>(depth);
    return video_set_mode(g);
}

void display_close()
{
    drect_shutdown();
    draw_lists_clear();
    video_reset();
    SDL_Quit();
}

// Presents the frame's `n` dirty rectangles; their area in pixels.
double present_rects(SDL_Surface* display, dyn_array& rects, uint32_t n)
{
    if (n)
        SDL_UpdateRects(display, static_cast<int>(n), dyn_array_rec<SDL_Rect>(&rects, 0));
    double area = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const SDL_Rect& r = *dyn_array_rec<SDL_Rect>(&rects, i);
        area += static_cast<double>(r.w) * r.h;
    }
    return area;
}

void BM_DrawFrame(benchmark::State& state)
{
    int depth = static_cast<int>(state.range(0));
    bool drects = state.range(1) != 0;
    // A grid of cols x rows cells (the fourth and fifth arguments; 8 x 8
    // when not given, cols x cols when only cols is).
    const int cols = state.range(3) > 0 ? static_cast<int>(state.range(3)) : 8;
    const int rows = state.range(4) > 0 ? static_cast<int>(state.range(4)) : cols;
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    video_prefer_renderer();
    SDL_Surface* display = display_open(state, depth, drects);
    if (!display)
        return;
    if (drects)
        drect_init(cols, rows, 800, 600);
    {
        Scene scene(static_cast<int>(state.range(2)));
        dyn_array rects = {0, 0, 16, nullptr};
        int frame = 0;
        double presented = 0;
        for (auto _ : state) {
            draw_lists_clear();
            scene.queue(frame++);
            draw_list_sort(&draw_list);
            uint32_t n = drects ? drect_frame(&rects) : 0;
            if (drects) {
                // As the main loop does: only the changed cells, clipped.
                dyn_array* lists[] = {&draw_list, &overlay_list};
                drect_render(lists, &rects, screen);
            } else {
                draw_list_render(&draw_list);
                draw_list_render(&overlay_list);
            }
            if (drects) {
                presented += present_rects(display, rects, n);
            } else {
                SDL_Flip(display);
                presented += 800.0 * 600.0;
            }
        }
        state.counters["records"] = static_cast<double>(draw_list.count + overlay_list.count);
        state.counters["presented"] = presented / (800.0 * 600.0) / static_cast<double>(state.iterations());
        state.SetItemsProcessed(state.iterations());
        dyn_array_clear(&rects);
    }
    display_close();
}

// Only the bookkeeping of a frame: queueing, sorting and, when asked, the
// dirty-rectangle pass, without rendering or presenting.
void BM_FrameBookkeeping(benchmark::State& state)
{
    bool drects = state.range(0) != 0;
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (!display_open(state, 32))
        return;
    drect_init(8, 8, 800, 600);
    {
        Scene scene(static_cast<int>(state.range(1)));
        dyn_array rects = {0, 0, 16, nullptr};
        int frame = 0;
        for (auto _ : state) {
            draw_lists_clear();
            scene.queue(frame++);
            draw_list_sort(&draw_list);
            if (drects)
                benchmark::DoNotOptimize(drect_frame(&rects));
        }
        dyn_array_clear(&rects);
    }
    display_close();
}

// One present of a dirty-rectangle frame (5 % of the records moving) through
// the SDL 1.2 layer: SDL_UpdateRects with the frame's rectangles and the
// event pump that follows in the main loop.  The layer copies the
// rectangles into its texture and presents the whole texture at most about
// every 15 ms, so each timed present follows a pause of 16 ms (not timed),
// as in the game at 60 frames a second.  flip:1 presents the whole frame
// with SDL_Flip instead.  Under xvfb-run with SDL_VIDEODRIVER=x11 this is
// the present to an X server.
void BM_Present(benchmark::State& state)
{
    int depth = static_cast<int>(state.range(0));
    bool flip = state.range(1) != 0;
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    video_prefer_renderer();
    SDL_Surface* display = display_open(state, depth);
    if (!display)
        return;
    drect_init(8, 8, 800, 600);
    {
        Scene scene(5);
        dyn_array rects = {0, 0, 16, nullptr};
        dyn_array* lists[] = {&draw_list, &overlay_list};
        int frame = 0;
        double presented = 0;
        for (auto _ : state) {
            state.PauseTiming();
            draw_lists_clear();
            scene.queue(frame++);
            draw_list_sort(&draw_list);
            uint32_t n = drect_frame(&rects);
            drect_render(lists, &rects, screen);
            SDL_Delay(16);
            state.ResumeTiming();
            if (flip)
                SDL_Flip(display);
            else
                presented += present_rects(display, rects, n);
            SDL_PumpEvents();
        }
        state.counters["presented"] =
            (flip ? 1.0 : presented / (800.0 * 600.0) / static_cast<double>(state.iterations()));
        dyn_array_clear(&rects);
    }
    display_close();
}

BENCHMARK(BM_Present)
    ->ArgNames({"bpp", "flip"})
    ->ArgsProduct({{16, 32}, {0, 1}})
    ->Iterations(200)
    ->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_FrameBookkeeping)
    ->ArgNames({"drects", "moving%"})
    ->ArgsProduct({{0, 1}, {50, 5}})
    ->Unit(benchmark::kMicrosecond);

// Grids: square ones (their cells are not square on 800 x 600, and 12, 24
// and 32 leave a strip of pixels in no cell), and grids that divide
// 800 x 600 exactly into square cells of 50, 40, 32 x 30, 25 and 20 pixels.
BENCHMARK(BM_DrawFrame)
    ->ArgNames({"bpp", "drects", "moving%", "cols", "rows"})
    ->ArgsProduct({{16, 32}, {0, 1}, {50}, {8}, {8}})
    ->ArgsProduct({{16, 32}, {1}, {5}, {4, 8, 12, 16, 24, 32}, {0}})
    ->Args({16, 1, 5, 16, 12})
    ->Args({32, 1, 5, 16, 12})
    ->Args({16, 1, 5, 20, 15})
    ->Args({32, 1, 5, 20, 15})
    ->Args({16, 1, 5, 25, 20})
    ->Args({32, 1, 5, 25, 20})
    ->Args({16, 1, 5, 32, 24})
    ->Args({32, 1, 5, 32, 24})
    ->Args({16, 1, 5, 40, 30})
    ->Args({32, 1, 5, 40, 30})
    ->Unit(benchmark::kMillisecond);

}  // namespace
