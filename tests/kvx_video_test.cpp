// Video modes on SDL's dummy driver: size completion, depth rules, scale
// and coordinate conversions, and reloading images on a mode change.
#include <gtest/gtest.h>

#include <SDL.h>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "kvx_drects.h"
#include "kvx_game.h"
#include "kvx_game_methods.h"
#include "kvx_surface.h"
#include "kvx_video.h"
#include "kvx_xsdl.h"
#include "test_support.h"
#include "wad.h"

namespace {

// The size is narrowed to the Geometry field types. A zero field leaves that value for
// video_set_mode to choose.
Geometry geom(int w, int h, int d = 0)
{
    Geometry g;
    g.width = static_cast<uint16_t>(w);
    g.height = static_cast<uint16_t>(h);
    g.depth = static_cast<uint8_t>(d);
    return g;
}

// The bytes of a BMP file of a w x h image of one colour.
std::string plain_bmp(int w, int h, uint8_t r, uint8_t g, uint8_t b)
{
    SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, 0xFF0000, 0xFF00, 0xFF, 0);
    SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, r, g, b));
    std::vector<char> buf(w * h * 4 + 1024);
    SDL_RWops* rw = SDL_RWFromMem(buf.data(), static_cast<int>(buf.size()));
    SDL_SaveBMP_RW(s, rw, 0);
    int n = SDL_RWtell(rw);
    SDL_RWclose(rw);
    SDL_FreeSurface(s);
    return std::string(buf.data(), n);
}

class VideoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        engine_settings_reset();
        fullscreen = 0;
        drects_enabled = 0;
        // mode_set_time is derived from real_clock.now, so each test starts from a known clock.
        real_clock.now = 0;
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
    }
    void TearDown() override
    {
        // The FILE is taken from the_wad before wad_close, because the_wad is not used after
        // closing. The_wad is also cleared so a later test starts without an archive.
        if (the_wad) {
            FILE* f = the_wad->file;
            wad_close(the_wad);
            std::fclose(f);
            the_wad = nullptr;
        }
        surface_registry_reset();
        drect_shutdown();
        video_reset();
        engine_settings_reset();
        SDL_Quit();
    }
    // Opens an archive of BMP images as the_wad.
    void open_wad(const std::vector<std::pair<std::string, std::string>>& entries)
    {
        std::string path = test_temp_dir("kvx_video_test") + "/data.wad";
        std::vector<WadSource> src;
        for (const auto& [name, data] : entries)
            src.push_back({name.c_str(), data.data(), static_cast<uint32_t>(data.size())});
        ASSERT_TRUE(wad_write_file(path.c_str(), src));
        // The_wad holds the only handle to the opened file, and TearDown closes it.
        the_wad = wad_open(std::fopen(path.c_str(), "rb"));
    }
};

TEST_F(VideoTest, SizeIsCompletedFromTheOtherSide)
{
    struct Case {
        int w, h, want_w, want_h;
    } cases[] = {
        {0, 0, 800, 600},   {0, 600, 800, 600},   {0, 768, 1024, 768}, {0, 500, 800, 500},
        {800, 0, 800, 600}, {1024, 0, 1024, 768}, {640, 0, 640, 600},  {640, 480, 640, 480},
    };
    for (const Case& c : cases) {
        SDL_Surface* v = video_set_mode(geom(c.w, c.h));
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->w, c.want_w) << c.w << "x" << c.h;
        EXPECT_EQ(v->h, c.want_h) << c.w << "x" << c.h;
        EXPECT_EQ(screen->pixels, v);
        EXPECT_EQ(display_width(), c.want_w);
    }
}

TEST_F(VideoTest, DepthRules)
{
    struct Case {
        int full, depth, want;
    } cases[] = {
        {0, 0, 16},
        {0, 32, 32},
        {0, 16, 16},
        {1, 32, 16},
        {1, 0, 16},
    };
    for (const Case& c : cases) {
        fullscreen = c.full;
        SDL_Surface* v = video_set_mode(geom(800, 600, c.depth));
        EXPECT_EQ(v->format->BitsPerPixel, c.want) << "full " << c.full << " depth " << c.depth;
    }
}

TEST_F(VideoTest, ScaleAndConversionsFollowTheDisplay)
{
    // Before any mode is set the scale is 1. At width 1024 it becomes 1024 / 800 = 1.28, so 400,
    // 300 maps to 512, 384.
    EXPECT_FLOAT_EQ(view_scale.x, 1);
    video_set_mode(geom(1024, 0));
    EXPECT_NEAR(view_scale.x, 1.28f, 1e-5);
    EXPECT_NEAR(view_scale.y, 1.28f, 1e-5);
    Vec2 p = virtual_to_screen(400, 300);
    EXPECT_NEAR(p.x, 512, 1e-3);
    EXPECT_NEAR(p.y, 384, 1e-3);
    Vec2 v = screen_to_virtual(512.0f, 384.0f);
    EXPECT_NEAR(v.x, 400, 1e-3);
    EXPECT_NEAR(v.y, 300, 1e-3);
    // The uint16_t casts select the integer form of screen_to_virtual. 1024 / 1.28 gives back 800.
    Vec2 u = screen_to_virtual(static_cast<uint16_t>(1024), static_cast<uint16_t>(0));
    EXPECT_NEAR(u.x, 800, 1e-3);
    EXPECT_NEAR(u.y, 0, 1e-3);
    // Each value is multiplied by 1.28: 100, 50, 200, 100 becomes 128, 64, 256, 128.
    Rect r = virtual_rect_to_screen(100, 50, 200, 100);
    EXPECT_NEAR(r.x, 128, 1e-3);
    EXPECT_NEAR(r.y, 64, 1e-3);
    EXPECT_NEAR(r.w, 256, 1e-3);
    EXPECT_NEAR(r.h, 128, 1e-3);

    video_set_mode(geom(640, 480));
    // 640 / 800 = 0.8, so the virtual corner 800, 600 lands on the screen corner 640, 480.
    EXPECT_NEAR(view_scale.x, 0.8f, 1e-5);
    EXPECT_NEAR(view_scale.y, 0.8f, 1e-5);
    Vec2 q = virtual_to_screen(800, 600);
    EXPECT_NEAR(q.x, 640, 1e-3);
    EXPECT_NEAR(q.y, 480, 1e-3);
}

TEST_F(VideoTest, ModeSetTimeIsTenSecondsAhead)
{
    real_clock.now = 12345;
    video_set_mode(geom(800, 600));
    // 12345 + 10000 = 22345.
    EXPECT_EQ(mode_set_time, 22345u);
}

TEST_F(VideoTest, ImagesAreZoomedForTheDisplay)
{
    open_wad({{"gfx/a.bmp", plain_bmp(10, 20, 255, 0, 0)}});
    video_set_mode(geom(1024, 768, 32));
    Surface* s = surface_add("gfx/a.bmp", 0, 1, 1);
    surface_load(s, the_wad);
    // 12.8 x 25.6 pixels, rounded by the zoom.
    EXPECT_EQ(surface_size(s).w, 13);
    EXPECT_EQ(surface_size(s).h, 26);
    uint8_t r, g, b, a;
    surface_lock(s);
    // Pixel (12, 25) is the last one of the 13 x 26 result.
    surface_get_pixel(s, 12, 25, &r, &g, &b, &a);
    surface_unlock(s);
    EXPECT_GT(r, 100) << "the bottom right pixel is part of the image";
}

TEST_F(VideoTest, KeepModeRebuildsTheGridOnly)
{
    drects_enabled = 1;
    // A 4 x 2 grid on 1000 x 700 has cells 250 wide and 350 high, so column 3 starts at 3 * 250 =
    // 750.
    drect_cols = 4;
    drect_rows = 2;
    video_set_mode_keep(0, 1000, 700, 32);
    EXPECT_EQ(fullscreen, 0);
    EXPECT_EQ(drect_grid_cols(), 4);
    EXPECT_EQ(drect_grid_rows(), 2);
    EXPECT_FLOAT_EQ(drect_cell(3, 1)->x, 750);
    EXPECT_FLOAT_EQ(drect_cell(3, 1)->h, 350);
}

TEST_F(VideoTest, ChangeModeReloadsExactlyTheLoadedImages)
{
    open_wad({{"gfx/a.bmp", plain_bmp(10, 20, 255, 0, 0)}, {"gfx/b.bmp", plain_bmp(8, 8, 0, 0, 255)}});
    video_set_mode_keep(0, 800, 600, 32);
    Surface* a = surface_add("gfx/a.bmp", 0, 1, 1);
    Surface* b = surface_add("gfx/b.bmp", 0, 1, 1);
    Surface* never = surface_add("gfx/a.bmp", 90, 1, 1);
    surface_load(a, the_wad);
    surface_load(b, the_wad);
    SDL_Surface* a_pixels = a->pixels;

    // Same size and window: nothing happens, not even a reload.
    video_change_mode(800, 600, 16, 0);
    EXPECT_EQ(a->pixels, a_pixels);
    EXPECT_EQ(screen->pixels->format->BitsPerPixel, 32) << "depth is not compared";

    // Only loaded surfaces are reloaded. At scale 1.28 the 10-pixel width of a becomes 13 and the
    // 8-pixel height of b becomes 10.
    video_change_mode(1024, 768, 32, 0);
    EXPECT_EQ(screen->pixels->w, 1024);
    ASSERT_NE(a->pixels, nullptr);
    ASSERT_NE(b->pixels, nullptr);
    EXPECT_EQ(never->pixels, nullptr);
    EXPECT_EQ(surface_size(a).w, 13);
    EXPECT_EQ(surface_size(b).h, 10);

    surface_unload(b);
    // Full screen forces 16 bits, as DepthRules shows, and scale 1 brings a back to width 10.
    video_change_mode(800, 600, 32, 1);
    EXPECT_EQ(fullscreen, 1);
    EXPECT_EQ(screen->pixels->format->BitsPerPixel, 16);
    EXPECT_EQ(surface_size(a).w, 10);
    EXPECT_EQ(b->pixels, nullptr) << "unloaded before the change: stays unloaded";
    EXPECT_EQ(never->pixels, nullptr);
    // The reloaded image is in the new display format.
    EXPECT_EQ(a->pixels->format->BitsPerPixel, 16);
}

TEST_F(VideoTest, LeavingFullScreenForAWebPageKeepsTheSize)
{
    open_wad({{"gfx/a.bmp", plain_bmp(10, 20, 255, 0, 0)}});
    fullscreen = 1;
    video_set_mode(geom(1024, 768));
    Surface* a = surface_add("gfx/a.bmp", 0, 1, 1);
    surface_load(a, the_wad);
    // No address: only the mode change (no browser is started by a test).
    open_url(nullptr, 0);
    EXPECT_EQ(fullscreen, 0);
    EXPECT_EQ(screen->pixels->w, 1024);
    EXPECT_NE(a->pixels, nullptr);

    fullscreen = 1;
    video_set_mode(geom(1024, 768));
    open_url(nullptr, 1);
    EXPECT_EQ(fullscreen, 0);
}

TEST_F(VideoTest, WindowIconFromTheArchiveOrNothing)
{
    video_set_mode(geom(800, 600));
    SDL_Surface* before = screen->pixels;
    // None of these calls replaces the screen surface, whether the icon is absent, present or
    // unreadable.
    set_window_icon(nullptr, 102);  // no archive, no file: only a warning
    EXPECT_EQ(screen->pixels, before);
    open_wad({{WINDOW_ICON_ENTRY, plain_bmp(32, 32, 0, 255, 0)}, {"broken.png", "not an image"}});
    set_window_icon(nullptr, 102);
    set_window_icon("broken.png", 102);
    EXPECT_EQ(screen->pixels, before);
    EXPECT_EQ(screen->pixels->w, 800);
}

TEST_F(VideoTest, ScreenIsATargetForTheDrawList)
{
    video_set_mode(geom(800, 600, 32));
    draw_lists_clear();
    // The colour is read back as 0x33, 0x66, 0x99, so it is packed red, green, blue, then alpha.
    draw_fill(10, 10, 20, 20, screen, 0x336699FF, 1, 1, 0, 0);
    draw_list_render(&draw_list);
    uint8_t r, g, b, a;
    SDL_LockSurface(screen->pixels);
    pixel_get(screen->pixels, 15, 15, &r, &g, &b, &a);
    SDL_UnlockSurface(screen->pixels);
    EXPECT_EQ(r, 0x33);
    EXPECT_EQ(g, 0x66);
    EXPECT_EQ(b, 0x99);
    draw_lists_clear();
}

}  // namespace

// The renderer the SDL 1.2 layer presents through: the software one on a
// machine without a direct rendering device, unless the player's
// environment already chose.
TEST(VideoRenderer, SoftwareWithoutADeviceUnlessTheEnvironmentChose)
{
    // Both variables are saved here and restored at the end, so other tests see the environment as
    // it was.
    const char* keys[] = {"SDL_RENDER_DRIVER", "SDL_FRAMEBUFFER_ACCELERATION"};
    std::string saved[2];
    bool had[2];
    for (int i = 0; i < 2; ++i) {
        const char* v = std::getenv(keys[i]);
        had[i] = v != nullptr;
        saved[i] = v ? v : "";
    }

    unsetenv("SDL_RENDER_DRIVER");
    unsetenv("SDL_FRAMEBUFFER_ACCELERATION");
    std::error_code ec;
    // The error_code forms report failure through ec instead of throwing. A missing or empty
    // /dev/dri counts as no device.
    const bool device = std::filesystem::exists("/dev/dri", ec) && !std::filesystem::is_empty("/dev/dri", ec);
    // Without a device the call returns true and sets both variables to the software choice.
    EXPECT_EQ(video_prefer_renderer(), !device);
    if (!device) {
        EXPECT_STREQ(std::getenv("SDL_RENDER_DRIVER"), "software");
        EXPECT_STREQ(std::getenv("SDL_FRAMEBUFFER_ACCELERATION"), "0");
    }

    // A renderer already set in the environment is kept. The acceleration variable is then left
    // unset.
    setenv("SDL_RENDER_DRIVER", "opengl", 1);
    unsetenv("SDL_FRAMEBUFFER_ACCELERATION");
    EXPECT_FALSE(video_prefer_renderer());
    EXPECT_STREQ(std::getenv("SDL_RENDER_DRIVER"), "opengl");
    EXPECT_EQ(std::getenv("SDL_FRAMEBUFFER_ACCELERATION"), nullptr);

    for (int i = 0; i < 2; ++i) {
        if (had[i])
            setenv(keys[i], saved[i].c_str(), 1);
        else
            unsetenv(keys[i]);
    }
}
