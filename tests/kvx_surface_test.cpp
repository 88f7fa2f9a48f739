// Surface registry: keys and tolerance, loading from an archive built here
// and from the working directory, load-time transforms, pixels read back.
#include <gtest/gtest.h>

#include <SDL.h>
#include <cmath>
#include <string>
#include <unistd.h>
#include <vector>

#include "kvx_game_methods.h"
#include "kvx_surface.h"
#include "kvx_video.h"
#include "kvx_xsdl.h"
#include "test_support.h"
#include "wad.h"

namespace {

struct Px {
    int r, g, b, a;
    bool operator==(const Px&) const = default;
};

std::ostream& operator<<(std::ostream& o, const Px& p)
{
    return o << "(" << p.r << ", " << p.g << ", " << p.b << ", " << p.a << ")";
}

Px get(Surface* s, int x, int y)
{
    uint8_t r, g, b, a;
    EXPECT_TRUE(surface_lock(s));
    surface_get_pixel(s, x, y, &r, &g, &b, &a);
    surface_unlock(s);
    return {r, g, b, a};
}

SDL_Surface* make_rgb(int w, int h) { return SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, 0xFF0000, 0xFF00, 0xFF, 0); }

void fill_area(SDL_Surface* s, int x, int y, int w, int h, Px c)
{
    // SDL 1.2 keeps rectangle positions as Sint16 and sizes as Uint16, hence the casts. SDL_MapRGB
    // ignores the alpha in c, so the fill is opaque on these surfaces without an alpha mask.
    SDL_Rect r = {static_cast<Sint16>(x), static_cast<Sint16>(y), static_cast<Uint16>(w), static_cast<Uint16>(h)};
    SDL_FillRect(s, &r, SDL_MapRGB(s->format, c.r, c.g, c.b));
}

// The bytes of a BMP file of the image (which is freed).
std::string bmp_bytes(SDL_Surface* img)
{
    // The buffer allows 4 bytes per pixel plus 1024 for the headers. For the 20 x 10 image that is
    // 1824 bytes. SDL_RWtell after the save gives the number of bytes actually written, so the
    // string holds the file exactly, with no padding.
    std::vector<char> buf(img->w * img->h * 4 + 1024);
    SDL_RWops* rw = SDL_RWFromMem(buf.data(), static_cast<int>(buf.size()));
    SDL_SaveBMP_RW(img, rw, 0);
    int n = SDL_RWtell(rw);
    SDL_RWclose(rw);
    SDL_FreeSurface(img);
    return std::string(buf.data(), n);
}

// A 20 x 10 red image with a green left column.
std::string marked_bmp()
{
    // The green column sits at x = 0 on every row. The rotation tests look for where this column
    // ends up.
    SDL_Surface* s = make_rgb(20, 10);
    fill_area(s, 0, 0, 20, 10, {255, 0, 0, 255});
    fill_area(s, 0, 0, 1, 10, {0, 255, 0, 255});
    return bmp_bytes(s);
}

std::string plain_bmp(int w, int h, Px c)
{
    SDL_Surface* s = make_rgb(w, h);
    fill_area(s, 0, 0, w, h, c);
    return bmp_bytes(s);
}

// A w x h image with an alpha channel: the colours in row order, the last
// one repeated.
std::string rgba_bmp(int w, int h, const std::vector<Px>& colours)
{
    // Unlike make_rgb this format has an alpha mask, so each pixel's alpha is stored in the BMP
    // and read back by the loader.
    SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
    SDL_LockSurface(s);
    for (int i = 0; i < w * h; ++i) {
        // The index is clamped, so the last colour fills the rest. With {red, blue at 128} on 2 x
        // 2, pixel 0 is red and pixels 1 to 3 (index min(i, 1)) are blue at 128.
        const Px& c = colours[std::min<size_t>(size_t(i), colours.size() - 1)];
        pixel_put(s, i % w, i / w, uint8_t(c.r), uint8_t(c.g), uint8_t(c.b), uint8_t(c.a));
    }
    SDL_UnlockSurface(s);
    return bmp_bytes(s);
}

// A 4 x 4 black and white checkerboard.
std::string checker_bmp()
{
    // (x + y) % 2 makes (0, 0) black. A half turn maps (x, y) to (3 - x, 3 - y), whose sum 6 - (x
    // + y) has the same parity, so the board is unchanged.
    SDL_Surface* s = make_rgb(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            fill_area(s, x, y, 1, 1, (x + y) % 2 ? Px{255, 255, 255, 255} : Px{0, 0, 0, 255});
    return bmp_bytes(s);
}

// An archive file in a temporary folder, opened for the test's lifetime.
struct TestWad {
    std::string path;
    FILE* file = nullptr;
    Wad* wad = nullptr;
    // The WadSource entries point into the caller's strings. Those strings only need to outlive
    // the wad_write_file call.
    TestWad(const std::string& dir, const std::vector<std::pair<std::string, std::string>>& entries)
    {
        path = dir + "/test.wad";
        std::vector<WadSource> src;
        for (const auto& [name, data] : entries)
            src.push_back({name.c_str(), data.data(), static_cast<uint32_t>(data.size())});
        EXPECT_TRUE(wad_write_file(path.c_str(), src));
        file = std::fopen(path.c_str(), "rb");
        // The file stays open for the fixture's lifetime because the Wad reads its entries from
        // it.
        wad = wad_open(file);
    }
    // The Wad is closed before the FILE it reads from.
    ~TestWad()
    {
        wad_close(wad);
        if (file)
            std::fclose(file);
    }
};

class SurfaceTest : public ::testing::Test {
protected:
    // Every test starts windowed, without dirty rectangles, on an 800 x 600 x 32 mode. This gives
    // loads a screen whose format they are compared against.
    void SetUp() override
    {
        engine_settings_reset();
        fullscreen = 0;
        drects_enabled = 0;
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
        Geometry g;
        g.width = 800;
        g.height = 600;
        g.depth = 32;
        video_set_mode(g);
        dir = test_temp_dir("kvx_surface_test");
    }
    void TearDown() override
    {
        // Emptying the registry between tests lets each test register the same names again without
        // the fatal duplicate check.
        surface_registry_reset();
        video_reset();
        engine_settings_reset();
        SDL_Quit();
    }
    std::string dir;
};

TEST_F(SurfaceTest, NewRecordHasTheDefaults)
{
    // surface_add takes the name, rotation and x and y scale: the same four values surface_find
    // matches on.
    Surface* s = surface_add("gfx/a.png", 0, 1, 1);
    EXPECT_STREQ(s->name, "gfx/a.png");
    EXPECT_EQ(s->use_alpha_channel, 0);
    EXPECT_EQ(s->has_alpha, 0);
    EXPECT_EQ(s->alpha, 255);
    EXPECT_EQ(s->pixels, nullptr);
    EXPECT_EQ(surface_registry.count, 1u);
    EXPECT_EQ(dyn_array_at(&surface_registry, 0), s);
    EXPECT_EQ(surface_registry.grow_by, 1024u);
}

TEST_F(SurfaceTest, FindMatchesNameRotationAndScalesWithinTolerance)
{
    // The three records share a name and differ only in rotation or in x scale.
    Surface* a = surface_add("gfx/a.png", 0, 1, 1);
    Surface* turned = surface_add("gfx/a.png", 90, 1, 1);
    Surface* wide = surface_add("gfx/a.png", 0, 2, 1);
    EXPECT_NE(a, turned);
    struct Case {
        const char* name;
        float rotation, sx, sy;
        Surface* want;
    } cases[] = {
        {"gfx/a.png", 0, 1, 1, a},
        {"gfx/a.png", 0.0004f, 1, 1, a},
        {"gfx/a.png", -0.0009f, 1.0009f, 0.9991f, a},
        {"gfx/a.png", 0.002f, 1, 1, nullptr},
        {"gfx/a.png", 90.0005f, 1, 1, turned},
        {"gfx/a.png", 0, 2, 1, wide},
        {"gfx/a.png", 0, 1, 2, nullptr},
        {"gfx/A.png", 0, 1, 1, nullptr},
        {"gfx/a.pn", 0, 1, 1, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(surface_find(c.name, c.rotation, c.sx, c.sy), c.want)
            << c.name << " " << c.rotation << " " << c.sx << " " << c.sy;
    // A null name finds nothing rather than failing.
    EXPECT_EQ(surface_find(nullptr, 0, 1, 1), nullptr);
}

TEST_F(SurfaceTest, ScanHitIsIndexedUnderTheNewKey)
{
    Surface* a = surface_add("gfx/a.png", 0, 1, 1);
    ASSERT_EQ(surface_find("gfx/a.png", 0.0004f, 1, 1), a);
    // With the record moved away the scan can no longer match: only the
    // index entry made by the first lookup still finds it.
    a->rotation = 45;
    EXPECT_EQ(surface_find("gfx/a.png", 0.0004f, 1, 1), a);
    // 0.0003 is not the key the first lookup indexed. The scan also fails against rotation 45, so
    // nothing is found.
    EXPECT_EQ(surface_find("gfx/a.png", 0.0003f, 1, 1), nullptr);
}

TEST_F(SurfaceTest, DuplicateRegistrationIsFatal)
{
    surface_add("gfx/a.png", 0, 1, 1);
    // EXPECT_EXIT runs the call in a child process. A rotation of 0.0001 is within tolerance of
    // the first record, so it counts as the same key and the process exits with code 1.
    EXPECT_EXIT(surface_add("gfx/a.png", 0.0001f, 1, 1), ::testing::ExitedWithCode(1),
                "ADD_SURFACE name \"gfx/a.png\" already added\\.");
}

TEST_F(SurfaceTest, LoadsFromTheArchiveFirst)
{
    // The same name exists as a blue 3 x 3 file on disk and as a red 5 x 4 archive entry. A size
    // of 5 x 4 and a red pixel prove the archive was read.
    test_write_file(dir + "/gfx/both.bmp", plain_bmp(3, 3, {0, 0, 255, 255}));
    TestWad w(dir, {{"gfx/both.bmp", plain_bmp(5, 4, {255, 0, 0, 255})}});
    // The name is relative, so the working directory is switched to dir for the load. The original
    // is restored before any later ASSERT can return early. getcwd with a null buffer allocates
    // the string, which is freed here.
    char* old = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    Surface* s = surface_add("gfx/both.bmp", 0, 1, 1);
    EXPECT_EQ(surface_load(s, w.wad), 1);
    ASSERT_EQ(chdir(old), 0);
    free(old);
    ASSERT_NE(s->pixels, nullptr);
    EXPECT_EQ(surface_size(s).w, 5);
    EXPECT_EQ(surface_size(s).h, 4);
    EXPECT_EQ(get(s, 2, 2), (Px{255, 0, 0, 255}));
    // Converted once to the display's format.
    EXPECT_EQ(s->pixels->format->BitsPerPixel, screen->pixels->format->BitsPerPixel);
    EXPECT_EQ(s->pixels->format->Rmask, screen->pixels->format->Rmask);
}

TEST_F(SurfaceTest, FallsBackToTheWorkingDirectory)
{
    test_write_file(dir + "/gfx/only.bmp", plain_bmp(3, 2, {0, 0, 255, 255}));
    TestWad w(dir, {{"gfx/other.bmp", plain_bmp(5, 4, {255, 0, 0, 255})}});
    char* old = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    Surface* in_files = surface_add("gfx/only.bmp", 0, 1, 1);
    // A second scale gives a second key for the same file. Its scale of 2 turns the 3-pixel width
    // into 6.
    Surface* without_wad = surface_add("gfx/only.bmp", 0, 2, 2);
    surface_load(in_files, w.wad);
    surface_load(without_wad, nullptr);
    ASSERT_EQ(chdir(old), 0);
    free(old);
    ASSERT_NE(in_files->pixels, nullptr);
    EXPECT_EQ(surface_size(in_files).w, 3);
    EXPECT_EQ(get(in_files, 1, 1), (Px{0, 0, 255, 255}));
    EXPECT_EQ(surface_size(without_wad).w, 6) << "scale 2 baked in";
}

TEST_F(SurfaceTest, MissingOrBrokenImagesAreFatal)
{
    // The broken entry starts like a BMP but holds no image data. The missing name is neither in
    // the archive nor in the unchanged working directory.
    TestWad w(dir, {{"gfx/broken.bmp", "BM this is not an image"}});
    Surface* missing = surface_add("gfx/nowhere.bmp", 0, 1, 1);
    Surface* broken = surface_add("gfx/broken.bmp", 0, 1, 1);
    EXPECT_EXIT(surface_load(missing, w.wad), ::testing::ExitedWithCode(1),
                "Surface file \"gfx/nowhere.bmp\" not found on file system either! Aborting\\.");
    EXPECT_EXIT(surface_load(broken, w.wad), ::testing::ExitedWithCode(1),
                "Failed to read image data for \"gfx/broken.bmp\"\\.");
}

TEST_F(SurfaceTest, QuarterTurnIsItsOwnSurfaceWithTurnedPixels)
{
    TestWad w(dir, {{"gfx/mark.bmp", marked_bmp()}});
    Surface* plain = surface_add("gfx/mark.bmp", 0, 1, 1);
    Surface* turned = surface_add("gfx/mark.bmp", 90, 1, 1);
    surface_load(plain, w.wad);
    surface_load(turned, w.wad);
    // Each rotation is its own record with its own converted pixels, not a view of the unrotated
    // image.
    ASSERT_NE(plain->pixels, turned->pixels);
    EXPECT_EQ(surface_size(plain).w, 20);
    EXPECT_EQ(surface_size(plain).h, 10);
    EXPECT_EQ(surface_size(turned).w, 10);
    EXPECT_EQ(surface_size(turned).h, 20);
    EXPECT_EQ(get(plain, 0, 5), (Px{0, 255, 0, 255}));
    EXPECT_EQ(get(plain, 19, 5), (Px{255, 0, 0, 255}));
    // Turned a quarter counter-clockwise, the green left column is the
    // bottom row; an exact quarter turn at zoom 1 moves pixels exactly.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 10; ++x)
            ASSERT_EQ(get(turned, x, y), y == 19 ? (Px{0, 255, 0, 255}) : (Px{255, 0, 0, 255})) << x << "," << y;
    // A rotation of -90 is a further key for the same name.
    Surface* back = surface_add("gfx/mark.bmp", -90, 1, 1);
    surface_load(back, w.wad);
    EXPECT_EQ(get(back, 4, 0), (Px{0, 255, 0, 255})) << "a quarter clockwise: the left column on top";
    EXPECT_EQ(get(back, 4, 1), (Px{255, 0, 0, 255}));
}

TEST_F(SurfaceTest, HalfTurnAtZoomOneIsNotSmoothed)
{
    TestWad w(dir, {{"gfx/checker.bmp", checker_bmp()}});
    Surface* s = surface_add("gfx/checker.bmp", 180, 1, 1);
    surface_load(s, w.wad);
    // surface_size returns a rectangle at origin 0, 0, so the whole Rect can be compared.
    ASSERT_TRUE(rect_equal(surface_size(s), Rect{0, 0, 4, 4}));
    // A half turn of a 4 x 4 checkerboard is the checkerboard itself.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(get(s, x, y).r, (x + y) % 2 ? 255 : 0) << x << "," << y;
}

TEST_F(SurfaceTest, ScaleIsSmoothed)
{
    TestWad w(dir, {{"gfx/checker.bmp", checker_bmp()}});
    // Scale 2.5 makes the 4-pixel board 10 pixels wide. Any grey pixel, neither 0 nor 255 in red,
    // shows the scaling interpolated.
    Surface* s = surface_add("gfx/checker.bmp", 0, 2.5f, 2.5f);
    surface_load(s, w.wad);
    EXPECT_EQ(surface_size(s).w, 10);
    EXPECT_EQ(surface_size(s).h, 10);
    int grey = 0;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            Px p = get(s, x, y);
            grey += p.r != 0 && p.r != 255;
        }
    EXPECT_GT(grey, 0);
}

TEST_F(SurfaceTest, GreyscaleConvertsAtLoadTime)
{
    TestWad w(dir, {{"gfx/red.bmp", plain_bmp(2, 2, {255, 0, 0, 255})}});
    // grayscale is a global setting read at load time. The scaled copy gets the same grey level
    // 76, so the conversion also applies after scaling.
    grayscale = 1;
    Surface* s = surface_add("gfx/red.bmp", 0, 1, 1);
    surface_load(s, w.wad);
    EXPECT_EQ(get(s, 1, 1), (Px{76, 76, 76, 255}));
    Surface* scaled = surface_add("gfx/red.bmp", 0, 2, 2);
    surface_load(scaled, w.wad);
    EXPECT_EQ(get(scaled, 2, 2), (Px{76, 76, 76, 255}));
}

TEST_F(SurfaceTest, ToGrayKeepsAlpha)
{
    // A Surface built by hand with only pixels set is enough for surface_to_gray and
    // surface_unload.
    Surface s;
    s.pixels = SDL_CreateRGBSurface(SDL_SWSURFACE, 1, 1, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
    SDL_FillRect(s.pixels, nullptr, SDL_MapRGBA(s.pixels->format, 255, 0, 0, 99));
    surface_to_gray(&s);
    EXPECT_EQ(get(&s, 0, 0), (Px{76, 76, 76, 99}));
    surface_unload(&s);
    EXPECT_EQ(s.pixels, nullptr);
    surface_to_gray(&s);  // unloaded: nothing
    surface_unload(&s);
}

TEST_F(SurfaceTest, UnloadThenLoadGivesTheSameImage)
{
    TestWad w(dir, {{"gfx/mark.bmp", marked_bmp()}});
    // Rotation 30 and unequal scales take the path where pixels are resampled. Reloading must
    // still reproduce every pixel exactly.
    Surface* s = surface_add("gfx/mark.bmp", 30, 1.5f, 0.75f);
    surface_load(s, w.wad);
    Rect before = surface_size(s);
    std::vector<Px> first;
    for (int y = 0; y < before.h; ++y)
        for (int x = 0; x < before.w; ++x)
            first.push_back(get(s, x, y));
    SDL_Surface* old = s->pixels;
    surface_load(s, w.wad);
    // A second load of a loaded surface leaves its pixels unchanged.
    EXPECT_EQ(s->pixels, old) << "a loaded surface is not loaded again";
    surface_unload(s);
    EXPECT_EQ(s->pixels, nullptr);
    // An unloaded surface reports an empty rectangle.
    EXPECT_TRUE(rect_equal(surface_size(s), Rect{}));
    surface_unload(s);
    surface_load(s, w.wad);
    ASSERT_TRUE(rect_equal(surface_size(s), before));
    size_t i = 0;
    for (int y = 0; y < before.h; ++y)
        for (int x = 0; x < before.w; ++x)
            EXPECT_EQ(get(s, x, y), first[i++]) << x << "," << y;
}

TEST_F(SurfaceTest, AlphaFlagsChooseTheConversion)
{
    TestWad w(dir, {{"gfx/red.bmp", plain_bmp(2, 2, {255, 0, 0, 255})},
                    {"gfx/soft.bmp", rgba_bmp(2, 2, {{255, 0, 0, 255}, {0, 0, 255, 128}})},
                    {"gfx/opaque.bmp", rgba_bmp(2, 2, {{255, 0, 0, 255}})}});
    // use_alpha_channel keeps a per-pixel alpha mask. Pixel (1, 0) keeps the 128 given by
    // rgba_bmp.
    Surface* channel = surface_add("gfx/soft.bmp", 0, 1, 1);
    channel->use_alpha_channel = 1;
    // The scale 1, 2 only gives this record a key of its own. has_alpha with alpha 200 yields
    // per-surface blending (SDL_SRCALPHA) without an alpha mask.
    Surface* whole = surface_add("gfx/red.bmp", 0, 1, 2);
    whole->has_alpha = 1;
    whole->alpha = 200;
    surface_load(channel, w.wad);
    surface_load(whole, w.wad);
    EXPECT_NE(channel->pixels->format->Amask, 0u);
    EXPECT_EQ(get(channel, 0, 0), (Px{255, 0, 0, 255}));
    EXPECT_EQ(get(channel, 1, 0), (Px{0, 0, 255, 128}));
    EXPECT_EQ(whole->pixels->format->Amask, 0u);
    EXPECT_TRUE(whole->pixels->flags & SDL_SRCALPHA);
    EXPECT_EQ(whole->pixels->format->alpha, 200);

    // An alpha channel without a pixel that is not opaque, and an image that
    // blends as a whole at full opacity: plain copies, no blending at all.
    Surface* opaque = surface_add("gfx/opaque.bmp", 0, 1, 1);
    opaque->use_alpha_channel = 1;
    // The odd scales avoid the fatal duplicate of keys already added for these names.
    Surface* full = surface_add("gfx/soft.bmp", 0, 1, 2);
    full->has_alpha = 1;
    Surface* plain = surface_add("gfx/soft.bmp", 0, 2, 1);
    for (Surface* s : {opaque, full, plain}) {
        // For all three the loader ends with neither an alpha mask nor SDL_SRCALPHA, so they are
        // drawn as plain copies.
        surface_load(s, w.wad);
        EXPECT_EQ(s->pixels->format->Amask, 0u) << s->name;
        EXPECT_FALSE(s->pixels->flags & SDL_SRCALPHA) << s->name;
    }
    EXPECT_EQ(get(opaque, 1, 1), (Px{255, 0, 0, 255}));
}

// What the conversions that skip blending draw is what blending drew: every
// way an image can be prepared, blitted by the engine onto a busy
// background, against the same image converted with its alpha channel (or
// its per-surface alpha switched on) and blitted by SDL, at 16 and 32 bits.
TEST_F(SurfaceTest, PlainCopiesDrawWhatBlendingDrew)
{
    // A gradient in every channel: dithering and truncation both show.
    auto gradient = [](int alpha_at_x0) {
        // Red rises 10 per column from 7, and green 15 per row from 3. Blue falls from 200. When
        // alpha_at_x0 is 0, alpha rises 11 per column and reaches 253 at column 23. A negative
        // argument makes every pixel opaque.
        SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, 24, 16, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
        SDL_LockSurface(s);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 24; ++x)
                pixel_put(s, x, y, uint8_t(x * 10 + 7), uint8_t(y * 15 + 3), uint8_t(200 - x * 3 - y),
                          uint8_t(alpha_at_x0 < 0 ? 255 : std::min(255, alpha_at_x0 + x * 11)));
        SDL_UnlockSurface(s);
        return s;
    };
    // bmp_bytes frees the surface, so each gradient is used once.
    auto bytes = [](SDL_Surface* s) { return bmp_bytes(s); };
    TestWad w(dir, {{"gfx/opaque.bmp", bytes(gradient(-1))}, {"gfx/soft.bmp", bytes(gradient(0))}});
    struct Case {
        const char* name;
        int use_alpha_channel, has_alpha;
        uint8_t alpha;
    };
    const Case cases[] = {
        {"gfx/opaque.bmp", 1, 0, 255},  // asks for its channel, has nothing to blend
        {"gfx/opaque.bmp", 0, 1, 255},  // blends as a whole, fully opaque
        {"gfx/opaque.bmp", 0, 1, 140},
        {"gfx/soft.bmp", 0, 0, 255},    // its channel is dropped
        {"gfx/soft.bmp", 1, 0, 255},
    };
    // Each depth sets its own mode. Loads in that pass convert to that display.
    for (const int depth : {16, 32}) {
        Geometry g;
        g.width = 800;
        g.height = 600;
        g.depth = uint8_t(depth);
        video_set_mode(g);
        if (screen->pixels->format->BitsPerPixel != depth)
            continue;  // the video driver gave another depth
        const SDL_PixelFormat* display = screen->pixels->format;
        // The image goes at (5, 7) and covers columns 5 to 28. It crosses the boundary at column
        // 20 between the yellow left half and the purple right half, so blending over two
        // backgrounds is checked.
        auto background = [&] {
            SDL_Surface* d = SDL_ConvertSurface(screen->pixels, screen->pixels->format, SDL_SWSURFACE);
            SDL_Rect r = {0, 0, 40, 30};
            SDL_FillRect(d, &r, SDL_MapRGB(display, 90, 30, 160));
            SDL_Rect half = {0, 0, 20, 30};
            SDL_FillRect(d, &half, SDL_MapRGB(display, 250, 240, 10));
            return d;
        };
        for (size_t i = 0; i < std::size(cases); ++i) {
            const Case& c = cases[i];
            // Every case registers the same key (rotation 0, scale 1), so the registry is emptied
            // first to avoid the fatal duplicate.
            surface_registry_reset();
            Surface* s = surface_add(c.name, 0, 1, 1);
            s->use_alpha_channel = c.use_alpha_channel;
            s->has_alpha = c.has_alpha;
            surface_load(s, w.wad);
            // alpha is assigned after loading. The comparison expects the engine's blit to use the
            // value set at this point, as the reference applies c.alpha when blitting.
            s->alpha = c.alpha;
            Surface drawn;
            drawn.pixels = background();
            surface_blit(s, nullptr, &drawn, 5, 7, 0, 0);

            // The reference: the image as the engine used to convert it.
            WadEntry* e = wad_find(w.wad, c.name);
            // The second argument 1 makes SDL close the entry's stream after reading.
            SDL_Surface* image = SDL_LoadBMP_RW(wad_entry_stream(e), 1);
            ASSERT_NE(image, nullptr);
            SDL_Surface* ref = nullptr;
            // The reference with a channel converts to the display format with alpha and dithers
            // to the display. Without a channel it widens the image to 32-bit ARGB, dithers, marks
            // it fully opaque, converts it to the display format and, for has_alpha, applies
            // c.alpha.
            if (c.use_alpha_channel) {
                ref = SDL_DisplayFormatAlpha(image);
                surface_dither(ref, display);
            } else {
                SDL_Surface* wide = SDL_CreateRGBSurface(SDL_SWSURFACE, 1, 1, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
                SDL_Surface* copy = SDL_ConvertSurface(image, wide->format, SDL_SWSURFACE);
                SDL_FreeSurface(wide);
                surface_dither(copy, display);
                SDL_SetAlpha(copy, SDL_SRCALPHA, 255);
                ref = SDL_DisplayFormat(copy);
                SDL_FreeSurface(copy);
                if (c.has_alpha)
                    SDL_SetAlpha(ref, SDL_SRCALPHA, c.alpha);
            }
            SDL_FreeSurface(image);
            SDL_Surface* expected = background();
            SDL_Rect at = {5, 7, 0, 0};
            SDL_BlitSurface(ref, nullptr, expected, &at);
            SDL_FreeSurface(ref);

            // Only red, green and blue are compared, and reporting stops after three differing
            // pixels so a bad case does not flood the output.
            int differ = 0;
            for (int y = 0; y < 30 && differ < 3; ++y)
                for (int x = 0; x < 40 && differ < 3; ++x) {
                    uint8_t a[4], b[4];
                    pixel_get(drawn.pixels, x, y, &a[0], &a[1], &a[2], &a[3]);
                    pixel_get(expected, x, y, &b[0], &b[1], &b[2], &b[3]);
                    if (a[0] != b[0] || a[1] != b[1] || a[2] != b[2]) {
                        ++differ;
                        ADD_FAILURE() << depth << " bits, " << c.name << " case " << i << ": (" << x << ", " << y
                                      << ") drawn " << int(a[0]) << "," << int(a[1]) << "," << int(a[2])
                                      << " expected " << int(b[0]) << "," << int(b[1]) << "," << int(b[2]);
                    }
                }
            SDL_FreeSurface(expected);
            SDL_FreeSurface(drawn.pixels);
        }
    }
}

// A 64 x 8 grey ramp from 64 to 96: each 8-bit level spans two columns, and
// four levels share one level of a 5-bit channel.
std::string ramp_bmp()
{
    SDL_Surface* s = make_rgb(64, 8);
    for (int x = 0; x < 64; ++x)
        fill_area(s, x, 0, 1, 8, {64 + x / 2, 64 + x / 2, 64 + x / 2, 255});
    return bmp_bytes(s);
}

// On a 16-bit display images are dithered as they are converted: a gradient
// comes out as a fine pattern whose average follows the gradient (instead
// of bands of one truncated level), a colour the display shows exactly
// stays exact, and a 32-bit display gets the image untouched.
TEST_F(SurfaceTest, SixteenBitDisplayGetsDitheredImages)
{
    Geometry g;
    g.width = 800;
    g.height = 600;
    g.depth = 16;
    video_set_mode(g);
    if (screen->pixels->format->BitsPerPixel != 16)
        GTEST_SKIP() << "the video driver gave no 16-bit display";
    TestWad w(dir, {{"gfx/ramp.bmp", ramp_bmp()},
                    {"gfx/ramp_alpha.bmp", ramp_bmp()},
                    {"gfx/flat.bmp", plain_bmp(8, 8, {64, 128, 200, 255})}});

    struct Case {
        const char* name;
        int use_alpha_channel;  // kept at 32 bits, blended (and truncated) when drawn
    };
    for (const Case tc : {Case{"gfx/ramp.bmp", 0}, Case{"gfx/ramp_alpha.bmp", 1}}) {
        Surface* ramp = surface_add(tc.name, 0, 1, 1);
        ramp->use_alpha_channel = tc.use_alpha_channel;
        surface_load(ramp, w.wad);
        // What the display shows of each pixel (5 bits of red).
        auto shown = [&](int x, int y) { return get(ramp, x, y).r >> 3; };
        // The error of each column's average against the source level.
        double dithered_error = 0, truncated_error = 0;
        int changed = 0;
        for (int x = 0; x < 64; ++x) {
            const int source = 64 + x / 2;
            double mean = 0;
            for (int y = 0; y < 8; ++y) {
                // Each row adds shown * 8 (back in 8-bit units) divided by 8 rows, so after the
                // loop mean is the column's average as displayed.
                mean += shown(x, y) * 8.0 / 8.0;
                // This counts pixels whose 5-bit level differs from plain truncation of the source
                // level.
                changed += shown(x, y) != source / 8;
            }
            dithered_error += std::abs(mean - source);
            // Truncation alone loses source % 8 per column. For example, column 10 has source 69,
            // truncates to 64 and loses 5.
            truncated_error += std::abs((source / 8) * 8.0 - source);
        }
        // There are 512 pixels. More than 64 changed pixels means a pattern rather than a few
        // stray ones.
        EXPECT_GT(changed, 64) << "alpha channel " << tc.use_alpha_channel;
        EXPECT_LT(dithered_error, truncated_error / 2) << "alpha channel " << tc.use_alpha_channel;
        surface_unload(ramp);
    }

    // 64, 128 and 200 are levels of the 5-6-5 display: exact.
    Surface* flat = surface_add("gfx/flat.bmp", 0, 1, 1);
    surface_load(flat, w.wad);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(get(flat, x, y), (Px{64, 128, 200, 255})) << x << "," << y;

    // A display with 8 bits per channel: no pattern at all.
    surface_registry_reset();
    g.depth = 32;
    video_set_mode(g);
    Surface* plain = surface_add("gfx/ramp.bmp", 0, 1, 1);
    surface_load(plain, w.wad);
    for (int x = 0; x < 64; ++x)
        EXPECT_EQ(get(plain, x, 5).r, 64 + x / 2) << x;
}

TEST_F(SurfaceTest, LockAndSizeOfNothing)
{
    // Lock, size, unload and prepare each accept a null or unloaded surface, and lock then reports
    // 0.
    EXPECT_EQ(surface_lock(nullptr), 0);
    Surface unloaded;
    EXPECT_EQ(surface_lock(&unloaded), 0);
    surface_unlock(&unloaded);
    EXPECT_TRUE(rect_equal(surface_size(nullptr), Rect{}));
    surface_unload(nullptr);
    surface_prepare(nullptr, 1);
    surface_prepare(&unloaded, 1);
}

}  // namespace
