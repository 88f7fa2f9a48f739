// A real window on an X server (run under xvfb-run): frames rendered
// through the draw list are checked on the display surface after the flip
// and in a grab of the X screen, including a frame presented only through
// its dirty rectangles.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>
#include <cstdlib>
#include <string>

#include "kvx_drects.h"
#include "kvx_game_methods.h"
#include "kvx_surface.h"
#include "kvx_video.h"
#include "kvx_xsdl.h"
#include "test_support.h"

namespace {

struct Px {
    int r, g, b;
    bool operator==(const Px&) const = default;
};

std::ostream& operator<<(std::ostream& o, const Px& p) { return o << "(" << p.r << ", " << p.g << ", " << p.b << ")"; }

constexpr uint32_t BACKGROUND = 0x204060FF;
constexpr uint32_t BOX = 0xC08020FF;
constexpr Px BACKGROUND_PX = {0x20, 0x40, 0x60};
constexpr Px BOX_PX = {0xC0, 0x80, 0x20};

bool near(Px a, Px b) { return std::abs(a.r - b.r) <= 2 && std::abs(a.g - b.g) <= 2 && std::abs(a.b - b.b) <= 2; }

Px screen_px(int x, int y)
{
    uint8_t r, g, b, a;
    SDL_LockSurface(screen->pixels);
    pixel_get(screen->pixels, x, y, &r, &g, &b, &a);
    SDL_UnlockSurface(screen->pixels);
    return {r, g, b};
}

// A grab of the whole X screen in a 32-bit surface (null when the grab
// failed).
struct Grab {
    SDL_Surface* img = nullptr;
    explicit Grab(const std::string& path)
    {
        std::string cmd = "import -window root '" + path + "' 2>/dev/null";
        if (std::system(cmd.c_str()) != 0)
            return;
        SDL_Surface* loaded = IMG_Load(path.c_str());
        if (!loaded)
            return;
        img = SDL_CreateRGBSurface(SDL_SWSURFACE, loaded->w, loaded->h, 32, 0xFF0000, 0xFF00, 0xFF, 0);
        SDL_BlitSurface(loaded, nullptr, img, nullptr);
        SDL_FreeSurface(loaded);
    }
    ~Grab()
    {
        if (img)
            SDL_FreeSurface(img);
    }
    Grab(const Grab&) = delete;
    Grab& operator=(const Grab&) = delete;
    Px at(int x, int y) const
    {
        uint8_t r, g, b, a;
        pixel_get(img, x, y, &r, &g, &b, &a);
        return {r, g, b};
    }
    // The top-left pixel of the first 4 x 4 block of colour c, scanning
    // rows from the top; false when there is none.
    bool find(Px c, int* ox, int* oy) const
    {
        for (int y = 0; y + 4 < img->h; ++y)
            for (int x = 0; x + 4 < img->w; ++x) {
                bool all = true;
                for (int k = 0; k < 16 && all; ++k)
                    all = near(at(x + k % 4, y + k / 4), c);
                if (all) {
                    *ox = x;
                    *oy = y;
                    return true;
                }
            }
        return false;
    }
};

class XvfbVideoTest : public ::testing::Test {
protected:
    // One window for the whole suite: a window made again right after the
    // previous one was closed is sometimes never shown by the server.
    static void SetUpTestSuite()
    {
        engine_settings_reset();
        fullscreen = 0;
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        Geometry g;
        g.width = 800;
        g.height = 600;
        g.depth = 32;
        video_set_mode(g);
    }
    static void TearDownTestSuite()
    {
        video_reset();
        engine_settings_reset();
        SDL_Quit();
    }
    void SetUp() override
    {
        ASSERT_NE(screen->pixels, nullptr);
        ASSERT_EQ(screen->pixels->w, 800);
        drect_init(8, 8, 800, 600);
        dir = test_temp_dir("kvx_video_xvfb_test");
        image.pixels = SDL_CreateRGBSurface(SDL_SWSURFACE, 40, 30, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
        SDL_FillRect(image.pixels, nullptr, SDL_MapRGBA(image.pixels->format, 0, 255, 0, 255));
        SDL_Rect half = {0, 0, 20, 30};
        SDL_FillRect(image.pixels, &half, SDL_MapRGBA(image.pixels->format, 255, 0, 255, 255));
    }
    void TearDown() override
    {
        SDL_FreeSurface(image.pixels);
        draw_lists_clear();
        drect_shutdown();
        dyn_array_clear(&rects);
    }
    // One frame: background, the box at (bx, by), the image, a glyph and an
    // overlay; returns the number of dirty rectangles.
    uint32_t render(float bx, float by)
    {
        draw_lists_clear();
        draw_fill(0, 0, 800, 600, screen, BACKGROUND, 100, 1, 0, 0);
        draw_fill(bx, by, 100, 80, screen, BOX, 10, 1, 0, 0);
        draw_image(&image, screen, 600, 50, 5, 1, 0, 0);
        draw_char('#', 700, 500, screen, 0xFFFFFFFF, 1, 1);
        draw_box(0, 580, 20, 20, screen, 0xFFFFFFFF, -30000, 1, 0);
        draw_list_sort(&draw_list);
        uint32_t n = drect_frame(&rects);
        draw_list_render(&draw_list);
        draw_list_render(&overlay_list);
        return n;
    }
    // Grabs the X screen until the window shows `c` at window pixel (x, y)
    // (the server draws asynchronously); returns whether it ever did.
    bool shows(int x, int y, Px c, const char* name, int attempts = 30)
    {
        for (int attempt = 0; attempt < attempts; ++attempt) {
            SDL_PumpEvents();
            Grab grab(dir + "/" + name + ".png");
            int ox, oy;
            if (grab.img && grab.find(BACKGROUND_PX, &ox, &oy) && ox + x < grab.img->w && oy + y < grab.img->h &&
                near(grab.at(ox + x, oy + y), c))
                return true;
            SDL_Delay(100);
        }
        return false;
    }
    std::string dir;
    Surface image;
    dyn_array rects = {0, 0, 16, nullptr};
};

TEST_F(XvfbVideoTest, FrameOnTheDisplaySurface)
{
    EXPECT_GT(render(200, 150), 0u);
    SDL_Flip(screen->pixels);
    EXPECT_EQ(screen_px(5, 5), BACKGROUND_PX);
    EXPECT_EQ(screen_px(250, 190), BOX_PX);
    EXPECT_EQ(screen_px(199, 190), BACKGROUND_PX);
    EXPECT_EQ(screen_px(610, 60), (Px{255, 0, 255}));
    EXPECT_EQ(screen_px(630, 60), (Px{0, 255, 0}));
    EXPECT_EQ(screen_px(10, 590), (Px{255, 255, 255})) << "overlay box drawn last";
    int lit = 0;
    for (int y = 496; y < 504; ++y)
        for (int x = 696; x < 704; ++x)
            lit += screen_px(x, y) == (Px{255, 255, 255});
    EXPECT_GT(lit, 10) << "the glyph centred on (700, 500)";
}

TEST_F(XvfbVideoTest, FlippedAndDirtyRectangleFramesReachTheWindow)
{
    ASSERT_EQ(std::system("command -v import >/dev/null 2>&1"), 0)
        << "imagemagick's import is missing (scripts/setup.sh installs it)";
    // A window's first frames may be presented before the server has
    // mapped it: flip until the frame is seen once (on a busy machine the
    // server can take seconds to map the window, so wait by time).
    render(200, 150);
    bool up = false;
    for (Uint32 start = SDL_GetTicks(); !up && SDL_GetTicks() - start < 30000;) {
        SDL_Flip(screen->pixels);
        up = shows(250, 190, BOX_PX, "flip", 3);
    }
    ASSERT_TRUE(up) << "the box after a full flip";
    EXPECT_TRUE(shows(610, 60, Px{255, 0, 255}, "flip-image"));

    // The box moves: only the cells it leaves and enters are presented.
    uint32_t n = render(500, 300);
    EXPECT_GT(n, 0u);
    EXPECT_LT(n, 8u);
    // A change outside every dirty rectangle must not reach the window:
    // that proves the window shows only what the rectangles presented.
    SDL_Rect poke = {40, 490, 20, 20};
    SDL_FillRect(screen->pixels, &poke, SDL_MapRGB(screen->pixels->format, 0xC0, 0x80, 0x20));
    SDL_UpdateRects(screen->pixels, static_cast<int>(n), dyn_array_rec<SDL_Rect>(&rects, 0));
    EXPECT_TRUE(shows(550, 340, BOX_PX, "moved")) << "the box at its new place";
    EXPECT_TRUE(shows(250, 190, BACKGROUND_PX, "left")) << "its old place cleared";
    EXPECT_TRUE(shows(610, 60, Px{255, 0, 255}, "kept")) << "the unchanged image stays";
    EXPECT_TRUE(shows(50, 500, BACKGROUND_PX, "poke", 1)) << "outside the rectangles nothing was presented";

    // A static frame presents nothing and the window keeps its picture.
    EXPECT_EQ(render(500, 300), 0u);
    EXPECT_TRUE(shows(550, 340, BOX_PX, "static"));
}

}  // namespace
