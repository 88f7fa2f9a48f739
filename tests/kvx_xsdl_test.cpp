// Draw list, blitting and pixel operations: every check reads pixels back
// from in-memory surfaces.
#include <gtest/gtest.h>

#include <SDL.h>
#include <cmath>
#include <vector>

#include "kvx_drects.h"
#include "kvx_game_methods.h"
#include "kvx_surface.h"
#include "kvx_xsdl.h"

namespace {

// Pixel read back as four channels, alpha included, so blend tests can also check what happens to
// the target's alpha; the defaulted == compares all four.
struct Px {
    int r, g, b, a;
    bool operator==(const Px&) const = default;
};

// Lets gtest print a Px in failure messages as "(r, g, b, a)" instead of raw bytes.
std::ostream& operator<<(std::ostream& o, const Px& p)
{
    return o << "(" << p.r << ", " << p.g << ", " << p.b << ", " << p.a << ")";
}

// A 32-bit surface with (alpha) or without an alpha channel.
SDL_Surface* make_rgba(int w, int h, bool alpha = true)
{
    // The masks put alpha in the top byte with red, green and blue below it; with alpha false the
    // alpha mask is 0, so the surface has no alpha channel and reads back as opaque.
    return SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, alpha ? 0xFF000000 : 0);
}

// A 16-bit 5-6-5 surface with no alpha channel, used to check that pixel access drops the low bits
// of each channel.
SDL_Surface* make_565(int w, int h) { return SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 16, 0xF800, 0x07E0, 0x001F, 0); }

void fill(SDL_Surface* s, Px c)
{
    // SDL_MapRGBA packs the colour for the surface's own format, so one Px works on 32-bit, 16-bit
    // and 8-bit surfaces.
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, c.r, c.g, c.b, c.a));
}

void fill_area(SDL_Surface* s, int x, int y, int w, int h, Px c)
{
    // SDL 1.2 rectangles hold Sint16 positions and Uint16 sizes; the callers here pass small
    // values that fit.
    SDL_Rect r = {static_cast<Sint16>(x), static_cast<Sint16>(y), static_cast<Uint16>(w), static_cast<Uint16>(h)};
    SDL_FillRect(s, &r, SDL_MapRGBA(s->format, c.r, c.g, c.b, c.a));
}

Px get(SDL_Surface* s, int x, int y)
{
    uint8_t r, g, b, a;
    // pixel_get reads the raw pixel memory, so the surface is locked around the read.
    SDL_LockSurface(s);
    pixel_get(s, x, y, &r, &g, &b, &a);
    SDL_UnlockSurface(s);
    return {r, g, b, a};
}

// A Surface record (not registered) around an SDL surface it owns.
struct Image {
    Surface rec;
    // Takes ownership of p; a null p is accepted and is then not freed.
    explicit Image(SDL_Surface* p) { rec.pixels = p; }
    ~Image()
    {
        if (rec.pixels)
            SDL_FreeSurface(rec.pixels);
    }
    // Copying is deleted because two copies would free the same SDL surface twice.
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    // Overloads unary &, so &src in a test yields the Surface record the engine calls expect, not
    // an Image pointer; std::addressof would be needed for the object's own address.
    Surface* operator&() { return &rec; }
    SDL_Surface* px() const { return rec.pixels; }
};

class XsdlTest : public ::testing::Test {
protected:
    // SDL video is started once for the suite; every surface here is an in-memory software
    // surface, so no window is opened.
    static void SetUpTestSuite() { SDL_Init(SDL_INIT_VIDEO); }
    void SetUp() override
    {
        // Each test starts from default engine settings, empty draw lists and no dirty-rectangle
        // grid, so records or a grid left by an earlier test cannot change its frames.
        engine_settings_reset();
        draw_lists_clear();
        drect_shutdown();
    }
    void TearDown() override
    {
        // grayscale is a global that GreyscaleTurnsEveryColourGrey switches on; resetting it here
        // keeps later tests in true colour even if that test stops early.
        grayscale = 0;
        draw_lists_clear();
        drect_shutdown();
    }
};

// Blend blits ---------------------------------------------------------------

struct BlendCase {
    // One blend blit: a 4 x 4 image of colour src blitted with mode onto a 10 x 10 target of
    // colour dst must leave want on every covered pixel.
    const char* what;
    uint32_t mode;
    Px src, dst, want;
};

// Worked numbers: with source alpha 128, additive adds 128 * 128 / 255 ≈ 64 to red (10 + 64 = 74)
// and 64 * 128 / 255 ≈ 32 to green (42); multiply gives 200 * 128 / 255 ≈ 100; the dodge values
// fit 100 * 255 / (255 - 55) = 127.5, rounded to 128, with a full source channel saturating at
// 255.
constexpr BlendCase BLEND_CASES[] = {
    {"additive saturates", DRAW_MODE_ADD, {200, 0, 0, 255}, {100, 100, 100, 255}, {255, 100, 100, 255}},
    {"additive scales by source alpha", DRAW_MODE_ADD, {128, 64, 0, 128}, {10, 10, 10, 255}, {74, 42, 10, 255}},
    {"multiply", DRAW_MODE_MULTIPLY, {128, 128, 128, 255}, {200, 100, 50, 255}, {100, 50, 25, 255}},
    {"dodge", DRAW_MODE_DODGE, {55, 255, 0, 255}, {100, 10, 100, 255}, {128, 255, 100, 255}},
    {"transparent source leaves the target", DRAW_MODE_ADD, {255, 255, 255, 0}, {1, 2, 3, 255}, {1, 2, 3, 255}},
    {"destination alpha is kept", DRAW_MODE_MULTIPLY, {0, 0, 0, 255}, {90, 90, 90, 77}, {0, 0, 0, 77}},
};

TEST_F(XsdlTest, BlendBlitsComputeEachChannel)
{
    // SCOPED_TRACE tags each failure with the case name, since all cases share the same
    // assertions.
    for (const BlendCase& c : BLEND_CASES) {
        SCOPED_TRACE(c.what);
        Image src(make_rgba(4, 4));
        Image dst(make_rgba(10, 10));
        fill(src.px(), c.src);
        fill(dst.px(), c.dst);
        surface_blit(&src, nullptr, &dst, 3, 3, 0, c.mode);
        // The 4 x 4 source placed at (3, 3) covers 3 to 6 on both axes, so (3, 3) and (6, 6) are
        // its corners and (2, 3) and (7, 7) lie just outside.
        EXPECT_EQ(get(dst.px(), 3, 3), c.want);
        EXPECT_EQ(get(dst.px(), 6, 6), c.want);
        EXPECT_EQ(get(dst.px(), 2, 3), c.dst) << "left of the image";
        EXPECT_EQ(get(dst.px(), 7, 7), c.dst) << "below right of the image";
    }
}

TEST_F(XsdlTest, BlendModesAreTestedBitByBitForBlits)
{
    // Mode 3 holds the additive bit: the blit adds.
    Image src(make_rgba(1, 1));
    Image dst(make_rgba(1, 1));
    fill(src.px(), {200, 0, 0, 255});
    fill(dst.px(), {100, 100, 100, 255});
    // A multiply would give 200 * 100 / 255 ≈ 78 in red and 0 in green and blue, so the expected
    // (255, 100, 100) shows the additive result.
    surface_blit(&src, nullptr, &dst, 0, 0, 0, DRAW_MODE_ADD | DRAW_MODE_MULTIPLY);
    EXPECT_EQ(get(dst.px(), 0, 0), (Px{255, 100, 100, 255}));
}

TEST_F(XsdlTest, BlendBlitOfAnImageWithoutAlphaChannelCountsItOpaque)
{
    Image src(make_rgba(2, 2, false));
    Image dst(make_rgba(2, 2));
    // The fill's alpha byte is dropped because the surface has no alpha mask; the blit must still
    // add red at full strength, 100 + 200 saturating to 255.
    fill(src.px(), {200, 0, 0, 255});
    fill(dst.px(), {100, 100, 100, 255});
    surface_blit(&src, nullptr, &dst, 0, 0, 0, DRAW_MODE_ADD);
    EXPECT_EQ(get(dst.px(), 1, 1), (Px{255, 100, 100, 255}));
}

TEST_F(XsdlTest, BlendBlitIsClippedAtEveryEdge)
{
    Image src(make_rgba(4, 4));
    Image dst(make_rgba(6, 6));
    fill(src.px(), {0, 0, 0, 255});
    fill(dst.px(), {100, 100, 100, 255});
    // The blit at (-2, -2) keeps only its lower-right 2 x 2 part on pixels 0 to 1, the one at (4,
    // 4) only its upper-left 2 x 2 part on pixels 4 to 5; multiplying by black zeroes both and
    // leaves 2 to 3 grey.
    surface_blit(&src, nullptr, &dst, -2, -2, 0, DRAW_MODE_MULTIPLY);
    surface_blit(&src, nullptr, &dst, 4, 4, 0, DRAW_MODE_MULTIPLY);
    EXPECT_EQ(get(dst.px(), 0, 0), (Px{0, 0, 0, 255}));
    EXPECT_EQ(get(dst.px(), 1, 1), (Px{0, 0, 0, 255}));
    EXPECT_EQ(get(dst.px(), 2, 2), (Px{100, 100, 100, 255}));
    EXPECT_EQ(get(dst.px(), 3, 3), (Px{100, 100, 100, 255}));
    EXPECT_EQ(get(dst.px(), 5, 5), (Px{0, 0, 0, 255}));
}

// Fills ---------------------------------------------------------------------

struct FillCase {
    const char* what;
    uint32_t mode;
    uint32_t color;
    Px dst, want;
};

// Additive saturates 250 + 10 at 255; an alpha byte of 1 still adds the full colour while 0 draws
// nothing; multiply by 0x80 gives 200 * 128 / 255 ≈ 100; mode 3 is not one of the exact blend
// modes, so it overwrites like a plain fill.
constexpr FillCase FILL_CASES[] = {
    {"opaque", DRAW_MODE_NORMAL, 0x00FF00FF, {9, 9, 9, 255}, {0, 255, 0, 255}},
    {"additive adds the colour", DRAW_MODE_ADD, 0x0A141EFF, {250, 100, 0, 255}, {255, 120, 30, 255}},
    {"additive ignores the alpha byte's size", DRAW_MODE_ADD, 0x0A141E01, {0, 0, 0, 255}, {10, 20, 30, 255}},
    {"alpha 0 fills nothing", DRAW_MODE_ADD, 0x0A141E00, {5, 5, 5, 255}, {5, 5, 5, 255}},
    {"multiply", DRAW_MODE_MULTIPLY, 0x80808080, {200, 100, 50, 255}, {100, 50, 25, 255}},
    {"multiply by white is skipped", DRAW_MODE_MULTIPLY, 0xFFFFFFFF, {200, 100, 50, 255}, {200, 100, 50, 255}},
    {"dodge", DRAW_MODE_DODGE, 0x37FF00FF, {100, 10, 100, 255}, {128, 255, 100, 255}},
    {"mode 3 is not a blend fill", 3, 0x112233FF, {0, 0, 0, 255}, {0x11, 0x22, 0x33, 255}},
};

TEST_F(XsdlTest, FillRectHonoursExactModes)
{
    for (const FillCase& c : FILL_CASES) {
        SCOPED_TRACE(c.what);
        Image dst(make_rgba(10, 10));
        fill(dst.px(), c.dst);
        // The 4 x 4 fill at (2, 2) covers 2 to 5 on both axes; (6, 6) and (1, 2) check that it
        // stops there.
        fill_rect({2, 2, 4, 4}, &dst, c.color, c.mode);
        EXPECT_EQ(get(dst.px(), 2, 2), c.want);
        EXPECT_EQ(get(dst.px(), 5, 5), c.want);
        EXPECT_EQ(get(dst.px(), 6, 6), c.dst);
        EXPECT_EQ(get(dst.px(), 1, 2), c.dst);
    }
}

TEST_F(XsdlTest, FillRectWithNegativeOrHugeSizeStaysInside)
{
    Image dst(make_rgba(10, 10));
    fill(dst.px(), {0, 0, 0, 255});
    // A width of -3 must draw nothing, neither to the right at (9, 5) nor wrapped round to the
    // left at (0, 5).
    fill_rect({5, 5, -3, 2}, &dst, 0xFFFFFFFF, 0);
    EXPECT_EQ(get(dst.px(), 9, 5), (Px{0, 0, 0, 255}));
    EXPECT_EQ(get(dst.px(), 0, 5), (Px{0, 0, 0, 255}));
    // This rectangle reaches far past both sides and the bottom; clipping keeps only rows 8 and 9
    // across the full width, so (9, 9) turns white and row 7 stays black.
    fill_rect({-1e9f, 8, 3e9f, 1e9f}, &dst, 0xFFFFFFFF, DRAW_MODE_ADD);
    EXPECT_EQ(get(dst.px(), 9, 9), (Px{255, 255, 255, 255}));
    EXPECT_EQ(get(dst.px(), 9, 7), (Px{0, 0, 0, 255}));
}

TEST_F(XsdlTest, GreyscaleTurnsEveryColourGrey)
{
    EXPECT_EQ(gray_color(0xFF0000FF), 0x4C4C4CFFu);  // (255, 0, 0) -> 76
    EXPECT_EQ(gray_color(0x00FF0080), 0x96969680u);  // 59 * 255 / 100 = 150
    EXPECT_EQ(gray_color(0x0000FF00), 0x1C1C1C00u);  // 11 * 255 / 100 = 28
    Image dst(make_rgba(4, 4));
    fill(dst.px(), {0, 0, 0, 255});
    // With grayscale set, fill_rect converts the colour before drawing, so pure red lands as the
    // grey 76 checked above.
    grayscale = 1;
    fill_rect({0, 0, 4, 4}, &dst, 0xFF0000FF, 0);
    EXPECT_EQ(get(dst.px(), 1, 1), (Px{76, 76, 76, 255}));
}

TEST_F(XsdlTest, ColorWithAlpha)
{
    struct Case {
        uint32_t color;
        float alpha;
        uint32_t want;
    } cases[] = {
        {0x00FF00FF, 1.0f, 0x00FF00FF}, {0x00FF00FF, 0.9995f, 0x00FF00FF}, {0x00FF00FF, 0.5f, 0x00FF007F},
        {0x12345680, 0.5f, 0x12345640}, {0x123456FF, 0.0f, 0x12345600}, {0x123456FF, 7.0f, 0x123456FF},
        {0x123456FF, -1.0f, 0x12345600},
    };
    // Worked values: 0.5 of 0xFF gives 0x7F and of 0x80 gives 0x40; 0.9995 keeps 0xFF; 7.0 and
    // -1.0 end at 0xFF and 0x00, so the factor is held to 0 to 1; the colour bytes never change.
    for (const Case& c : cases)
        EXPECT_EQ(color_with_alpha(c.color, c.alpha), c.want) << std::hex << c.color << " " << c.alpha;
}

TEST_F(XsdlTest, FilledRectangleRecordIsOpaqueOrBlended)
{
    Image dst(make_rgba(20, 10));
    fill(dst.px(), {0, 0, 0, 255});
    // The first record is opaque; the second, at opacity 0.5, blends green over black to about
    // 127, hence EXPECT_NEAR with 2 of slack.
    draw_fill(0, 0, 10, 10, &dst, 0x00FF00FF, 5, 1.0f, 0, 0);
    draw_fill(10, 0, 10, 10, &dst, 0x00FF00FF, 5, 0.5f, 0, 0);
    draw_list_render(&draw_list);
    EXPECT_EQ(get(dst.px(), 5, 5), (Px{0, 255, 0, 255}));
    Px half = get(dst.px(), 15, 5);
    EXPECT_EQ(half.r, 0);
    EXPECT_NEAR(half.g, 127, 2);
    EXPECT_EQ(half.b, 0);
}

TEST_F(XsdlTest, TurnedFilledRectangleIsAPolygon)
{
    Image dst(make_rgba(40, 40));
    fill(dst.px(), {0, 0, 0, 255});
    // A 20 x 20 square turned by 45 degrees about (20, 20): its corners
    // point up, down, left and right; the square's own corners stay empty.
    fill_rotated_rect({10, 10, 20, 20}, &dst, 0xFFFFFFFF, 3.14159265f / 4);
    // The turned square's half-diagonal is 20 / √2 ≈ 14.1, so its top point is near y 5.9 and (20,
    // 8) is inside; (11, 11) and (28, 28) lie 18 and 16 from the centre in x plus y, beyond 14.1,
    // so they stay black.
    EXPECT_EQ(get(dst.px(), 20, 20), (Px{255, 255, 255, 255}));
    EXPECT_EQ(get(dst.px(), 20, 8), (Px{255, 255, 255, 255}));
    EXPECT_EQ(get(dst.px(), 11, 11), (Px{0, 0, 0, 255}));
    EXPECT_EQ(get(dst.px(), 28, 28), (Px{0, 0, 0, 255}));
}

TEST_F(XsdlTest, OutlineBoxAndGlyph)
{
    Image dst(make_rgba(30, 30));
    fill(dst.px(), {0, 0, 0, 255});
    // The outline of a 10 x 6 box at (2, 2) runs from x 2 to 11 and y 2 to 7; only its border is
    // drawn.
    outline_rect({2, 2, 10, 6}, &dst, 0xFF0000FF);
    EXPECT_EQ(get(dst.px(), 2, 2), (Px{255, 0, 0, 255}));
    EXPECT_EQ(get(dst.px(), 11, 7), (Px{255, 0, 0, 255}));
    EXPECT_EQ(get(dst.px(), 5, 5), (Px{0, 0, 0, 255})) << "interior untouched";
    EXPECT_EQ(get(dst.px(), 12, 8), (Px{0, 0, 0, 255})) << "ends at x + w - 1";

    // An opaque blend_box of 5 x 5 at (20, 20) covers 20 to 24 on both axes, and (25, 25) just
    // past its end stays black.
    blend_box({20, 20, 5, 5}, &dst, 0x0000FFFF);
    EXPECT_EQ(get(dst.px(), 24, 24), (Px{0, 0, 255, 255}));
    EXPECT_EQ(get(dst.px(), 25, 25), (Px{0, 0, 0, 255}));

    // Every lit pixel must fall in the 8 x 8 cell starting at (10, 10), so the position 10.9 is
    // expected to place the cell at 10, not 11; more than 8 lit pixels show the glyph was drawn.
    draw_glyph('H', 10.9f, 10.9f, &dst, 0xFFFFFFFF);
    int lit = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x)
            if (get(dst.px(), x, y) == (Px{255, 255, 255, 255})) {
                ++lit;
                EXPECT_TRUE(x >= 10 && x < 18 && y >= 10 && y < 18) << x << "," << y;
            }
    EXPECT_GT(lit, 8);
}

// Images --------------------------------------------------------------------

TEST_F(XsdlTest, ImageBlitsAtTheRoundedPosition)
{
    Image src(make_rgba(2, 2));
    Image dst(make_rgba(8, 8));
    fill(src.px(), {9, 8, 7, 255});
    fill(dst.px(), {0, 0, 0, 255});
    // 2.5 becomes 3 and 3.4 becomes 3, so the 2 x 2 image covers 3 to 4 on both axes; (2, 3) and
    // (3, 5) are just outside.
    surface_blit(&src, nullptr, &dst, 2.5f, 3.4f, 0, 0);
    EXPECT_EQ(get(dst.px(), 3, 3), (Px{9, 8, 7, 255}));
    EXPECT_EQ(get(dst.px(), 4, 4), (Px{9, 8, 7, 255}));
    EXPECT_EQ(get(dst.px(), 2, 3), (Px{0, 0, 0, 255}));
    EXPECT_EQ(get(dst.px(), 3, 5), (Px{0, 0, 0, 255}));
}

TEST_F(XsdlTest, SourceRectangleSelectsPartOfTheImage)
{
    Image src(make_rgba(4, 1));
    Image dst(make_rgba(4, 1));
    fill(src.px(), {1, 1, 1, 255});
    fill_area(src.px(), 2, 0, 2, 1, {200, 0, 0, 255});
    fill(dst.px(), {0, 0, 0, 255});
    // Only the red right half, columns 2 and 3, is copied, and it lands at the destination's
    // columns 0 and 1.
    Rect part = {2, 0, 2, 1};
    surface_blit(&src, &part, &dst, 0, 0, 0, 0);
    EXPECT_EQ(get(dst.px(), 0, 0), (Px{200, 0, 0, 255}));
    EXPECT_EQ(get(dst.px(), 1, 0), (Px{200, 0, 0, 255}));
    EXPECT_EQ(get(dst.px(), 2, 0), (Px{0, 0, 0, 255}));
}

// An image 20 wide and 10 high, red with a green left column.
SDL_Surface* marked_image()
{
    SDL_Surface* s = make_rgba(20, 10);
    fill(s, {255, 0, 0, 255});
    fill_area(s, 0, 0, 1, 10, {0, 255, 0, 255});
    return s;
}

TEST_F(XsdlTest, TinyAngleIsNotARotation)
{
    Image src(marked_image());
    Image dst(make_rgba(40, 40));
    fill(dst.px(), {0, 0, 0, 255});
    // At angle 0.0005 the image is drawn unturned: 20 x 10 at (10, 15) covers x 10 to 29 and y 15
    // to 24, with the green column at x 10.
    draw_image(&src, &dst, 10, 15, 0, 1, 0.0005f, 0);
    draw_list_render(&draw_list);
    EXPECT_EQ(get(dst.px(), 10, 15), (Px{0, 255, 0, 255}));
    EXPECT_EQ(get(dst.px(), 29, 24), (Px{255, 0, 0, 255}));
    EXPECT_EQ(get(dst.px(), 30, 15), (Px{0, 0, 0, 255}));
    EXPECT_EQ(get(dst.px(), 10, 25), (Px{0, 0, 0, 255}));
}

TEST_F(XsdlTest, QuarterTurnClockwiseAboutTheCentre)
{
    Image src(marked_image());
    Image dst(make_rgba(40, 40));
    fill(dst.px(), {0, 0, 0, 255});
    // Centre (20, 20); turned a quarter clockwise the image is 10 wide and
    // 20 high, and its green left column becomes the top row.
    draw_image(&src, &dst, 10, 15, 0, 1, 3.14159265f / 2, 0);
    draw_list_render(&draw_list);
    // The turned image spans x 15 to 24 and y 10 to 29; the top row is checked with bounds rather
    // than an exact colour.
    EXPECT_EQ(get(dst.px(), 20, 20), (Px{255, 0, 0, 255}));
    EXPECT_EQ(get(dst.px(), 20, 11), (Px{255, 0, 0, 255}));
    EXPECT_EQ(get(dst.px(), 20, 28), (Px{255, 0, 0, 255}));
    EXPECT_EQ(get(dst.px(), 12, 20), (Px{0, 0, 0, 255})) << "no longer 20 wide";
    Px top = get(dst.px(), 20, 10);
    EXPECT_GT(top.g, 100);
    EXPECT_LT(top.r, 160);
}

TEST_F(XsdlTest, ImageRecordAlphaBlendsSurfacesThatAskForIt)
{
    Image src(make_rgba(2, 2, false));
    Image dst(make_rgba(2, 2));
    fill(src.px(), {200, 200, 200, 255});
    fill(dst.px(), {0, 0, 0, 255});
    // has_alpha is set by hand on a surface with no alpha channel; the record's opacity 0.5
    // becomes the surface alpha 127, and 200 over black gives about 100.
    src.rec.has_alpha = 1;
    draw_image(&src, &dst, 0, 0, 0, 0.5f, 0, 0);
    draw_list_render(&draw_list);
    EXPECT_EQ(src.rec.alpha, 127);
    EXPECT_NEAR(get(dst.px(), 0, 0).r, 100, 2);
}

// Lists and order -----------------------------------------------------------

TEST_F(XsdlTest, OverlayDepthSplitsTheLists)
{
    Image dst(make_rgba(4, 4));
    // Depths at or below -30000 go to the overlay list and -29999 stays in the draw list, so one
    // record lands in draw_list and three, the character included, in overlay_list.
    draw_fill(0, 0, 1, 1, &dst, 0xFFFFFFFF, -30000, 1, 0, 0);
    draw_fill(0, 0, 1, 1, &dst, 0xFFFFFFFF, -29999, 1, 0, 0);
    draw_fill(0, 0, 1, 1, &dst, 0xFFFFFFFF, static_cast<int16_t>(-32768), 1, 0, 0);
    draw_char('a', 4, 4, &dst, 0xFFFFFFFF, -30001, 1);
    EXPECT_EQ(draw_list.count, 1u);
    EXPECT_EQ(overlay_list.count, 3u);
    const DrawRecord& c = *dyn_array_rec<DrawRecord>(&overlay_list, 2);
    EXPECT_EQ(c.kind, DRAW_CHAR);
    EXPECT_FLOAT_EQ(c.x, 0);
    EXPECT_FLOAT_EQ(c.y, 0);
    EXPECT_EQ(c.flags, 0u);
}

TEST_F(XsdlTest, QueueingStoresTheModeInTheFlags)
{
    Image dst(make_rgba(4, 4));
    draw_fill(0, 0, 1, 1, &dst, 0xFFFFFFFF, 1, 1, 0, DRAW_MODE_MULTIPLY);
    draw_image(nullptr, &dst, 0, 0, 1, 1, 0, DRAW_MODE_DODGE | DRAW_MODE_ADD);
    // The flags hold the mode in the engine's own encoding; the expected 4 and 10 pin it for
    // MULTIPLY and DODGE | ADD, and the image record's colour holds 255 for opacity 1, even with a
    // null image.
    EXPECT_EQ(dyn_array_rec<DrawRecord>(&draw_list, 0)->flags, 4u);
    EXPECT_EQ(dyn_array_rec<DrawRecord>(&draw_list, 1)->flags, 10u);
    EXPECT_EQ(dyn_array_rec<DrawRecord>(&draw_list, 1)->color, 255u);
}

TEST_F(XsdlTest, EqualDepthDrawsGreaterYFirst)
{
    Image red(make_rgba(10, 300));
    Image blue(make_rgba(10, 300));
    Image dst(make_rgba(10, 700));
    fill(red.px(), {255, 0, 0, 255});
    fill(blue.px(), {0, 0, 255, 255});
    fill(dst.px(), {0, 0, 0, 255});
    // Both images share depth 10; red spans y 100 to 399 and blue y 300 to 599, so they overlap on
    // 300 to 399.
    draw_image(&red, &dst, 0, 100, 10, 1, 0, 0);
    draw_image(&blue, &dst, 0, 300, 10, 1, 0, 0);
    draw_list_sort(&draw_list);
    EXPECT_FLOAT_EQ(dyn_array_rec<DrawRecord>(&draw_list, 0)->y, 300);
    draw_list_render(&draw_list);
    // The y 100 image comes second and covers the overlap.
    EXPECT_EQ(get(dst.px(), 5, 350), (Px{255, 0, 0, 255}));
    EXPECT_EQ(get(dst.px(), 5, 450), (Px{0, 0, 255, 255}));
}

TEST_F(XsdlTest, SortOrdersByDepthThenPosition)
{
    Image dst(make_rgba(4, 4));
    // Each spot is {depth, x, y}. The expected order puts greater depth first, then greater y
    // within a depth, then greater x on equal y, as (30, 10) before (10, 10) shows.
    const float spots[][3] = {{5, 10, 10}, {20, 0, 0}, {5, 30, 10}, {5, 10, 40}, {-3, 0, 0}, {20, 1, 1}};
    for (const auto& s : spots)
        draw_fill(s[1], s[2], 1, 1, &dst, 0xFFFFFFFF, static_cast<int16_t>(s[0]), 1, 0, 0);
    draw_list_sort(&draw_list);
    const float want[][3] = {{20, 1, 1}, {20, 0, 0}, {5, 10, 40}, {5, 30, 10}, {5, 10, 10}, {-3, 0, 0}};
    ASSERT_EQ(draw_list.count, 6u);
    for (uint32_t i = 0; i < 6; ++i) {
        const DrawRecord& r = *dyn_array_rec<DrawRecord>(&draw_list, i);
        EXPECT_EQ(r.depth, static_cast<int16_t>(want[i][0])) << i;
        EXPECT_FLOAT_EQ(r.rect.x, want[i][1]) << i;
        EXPECT_FLOAT_EQ(r.rect.y, want[i][2]) << i;
    }
}

// Records that tie keep their queue order, frame after frame, whether the
// last frame's order still holds or not.
TEST_F(XsdlTest, SortKeepsTiesInQueueOrderFrameAfterFrame)
{
    Image dst(make_rgba(4, 4));
    struct Spot {
        int16_t depth;
        float y;
        uint32_t color;
    };
    struct Frame {
        const char* what;
        std::vector<Spot> queued;
        std::vector<uint32_t> want;  // colours in drawing order
    } frames[] = {
        {"ties", {{1, 0, 1}, {1, 0, 2}, {2, 0, 3}, {1, 0, 4}}, {3, 1, 2, 4}},
        {"the same again", {{1, 0, 1}, {1, 0, 2}, {2, 0, 3}, {1, 0, 4}}, {3, 1, 2, 4}},
        {"one moves behind", {{1, 0, 1}, {1, 0, 2}, {2, 0, 3}, {3, 0, 4}}, {4, 3, 1, 2}},
        {"one moves lower", {{1, 0, 1}, {1, 5, 2}, {2, 0, 3}, {1, 0, 4}}, {3, 2, 1, 4}},
        {"others queued first", {{1, 0, 4}, {1, 0, 2}, {2, 0, 3}, {1, 0, 1}}, {3, 4, 2, 1}},
        {"one more", {{1, 0, 4}, {1, 0, 2}, {2, 0, 3}, {1, 0, 1}, {1, 0, 5}}, {3, 4, 2, 1, 5}},
    };
    // Each frame starts from cleared lists and must not inherit the last frame's order: in "one
    // moves lower" colour 2 at y 5 goes ahead of 1, and in "others queued first" the ties follow
    // the new queue order 4, 2, 1.
    for (const Frame& f : frames) {
        draw_lists_clear();
        for (const Spot& s : f.queued)
            draw_fill(0, s.y, 1, 1, &dst, s.color, s.depth, 1, 0, 0);
        draw_list_sort(&draw_list);
        std::vector<uint32_t> got;
        for (uint32_t i = 0; i < draw_list.count; ++i)
            got.push_back(dyn_array_rec<DrawRecord>(&draw_list, i)->color);
        EXPECT_EQ(got, f.want) << f.what;
    }
    // Every record moved: more than the last order can settle in its budget.
    for (int pass = 0; pass < 2; ++pass) {
        draw_lists_clear();
        // Pass 0 queues depth -i, so colour 0 has the greatest depth and comes first; pass 1
        // queues depth i, which reverses the whole list to 39 down to 0.
        for (int i = 0; i < 40; ++i)
            draw_fill(0, 0, 1, 1, &dst, static_cast<uint32_t>(i), static_cast<int16_t>(pass ? i : -i), 1, 0, 0);
        draw_list_sort(&draw_list);
        ASSERT_EQ(draw_list.count, 40u);
        for (uint32_t k = 0; k < 40; ++k)
            EXPECT_EQ(dyn_array_rec<DrawRecord>(&draw_list, k)->color, pass ? 39 - k : k) << pass;
    }
}

TEST_F(XsdlTest, OverlaysAreDrawnLastInQueueOrder)
{
    Image dst(make_rgba(4, 4));
    fill(dst.px(), {0, 0, 0, 255});
    // Red and green go to the overlay list at -30000, blue stays in the draw list at -29999, and
    // white at -32768 is an overlay too; the draw list renders first, then overlays in queue
    // order, so green covers (3, 3) and the 2 x 2 white covers (0, 0).
    draw_fill(0, 0, 4, 4, &dst, 0xFF0000FF, -30000, 1, 0, 0);
    draw_fill(0, 0, 4, 4, &dst, 0x00FF00FF, -30000, 1, 0, 0);
    draw_fill(0, 0, 4, 4, &dst, 0x0000FFFF, -29999, 1, 0, 0);
    draw_fill(0, 0, 2, 2, &dst, 0xFFFFFFFF, static_cast<int16_t>(-32768), 1, 0, 0);
    draw_list_sort(&draw_list);
    draw_list_render(&draw_list);
    draw_list_render(&overlay_list);
    EXPECT_EQ(get(dst.px(), 3, 3), (Px{0, 255, 0, 255}));
    EXPECT_EQ(get(dst.px(), 0, 0), (Px{255, 255, 255, 255})) << "the nearest overlay was queued last";
}

TEST_F(XsdlTest, SkippedRecordsAreNotRendered)
{
    Image dst(make_rgba(4, 4));
    fill(dst.px(), {0, 0, 0, 255});
    draw_fill(0, 0, 4, 4, &dst, 0xFF0000FF, 1, 1, 0, 0);
    // Setting DRAW_FLAG_SKIP after queueing is enough to keep the record from being drawn.
    dyn_array_rec<DrawRecord>(&draw_list, 0)->flags |= DRAW_FLAG_SKIP;
    draw_list_render(&draw_list);
    EXPECT_EQ(get(dst.px(), 1, 1), (Px{0, 0, 0, 255}));
}

TEST_F(XsdlTest, RecordEntirelyOffTheDisplayIsNeverRendered)
{
    // The grid covers an 800 x 600 display; the target is larger, so a
    // rendered record at (1000, 1000) would show there.
    Image dst(make_rgba(1200, 1200));
    fill(dst.px(), {0, 0, 0, 255});
    // The grid is set up here because SetUp shut it down; drect_frame runs between the sort and
    // rendering, the same order as a full frame.
    drect_init(8, 8, 800, 600);
    dyn_array rects = {0, 0, 16, nullptr};
    // Three frames check that off-display records stay undrawn on later frames as well, while the
    // on-display green square is drawn each time.
    for (int frame = 0; frame < 3; ++frame) {
        draw_lists_clear();
        draw_fill(1000, 1000, 50, 50, &dst, 0xFF0000FF, 1, 1, 0, 0);
        draw_fill(10, 10, 50, 50, &dst, 0x00FF00FF, 1, 1, 0, 0);
        draw_fill(1000, 1000, 50, 50, &dst, 0x0000FFFF, -30000, 1, 0, 0);
        draw_list_sort(&draw_list);
        drect_frame(&rects);
        draw_list_render(&draw_list);
        draw_list_render(&overlay_list);
        EXPECT_EQ(get(dst.px(), 1010, 1010), (Px{0, 0, 0, 255})) << frame;
        EXPECT_EQ(get(dst.px(), 20, 20), (Px{0, 255, 0, 255})) << frame;
    }
    // rects holds storage filled by drect_frame and is freed here.
    dyn_array_clear(&rects);
}

TEST_F(XsdlTest, FramesReuseTheListStorage)
{
    Image dst(make_rgba(8, 8));
    // The first 600 records grow the list to its working size; later frames queue as many and must
    // reuse that storage without reallocating, and the capacity must be a whole multiple of
    // DRAW_LIST_GROW.
    for (int i = 0; i < 600; ++i)
        draw_fill(0, 0, 1, 1, &dst, 0xFFFFFFFF, 1, 1, 0, 0);
    void* items = draw_list.items;
    uint32_t capacity = draw_list.capacity;
    for (int frame = 0; frame < 5; ++frame) {
        draw_lists_clear();
        for (int i = 0; i < 600; ++i)
            draw_fill(static_cast<float>(i % 8), 0, 1, 1, &dst, 0xFFFFFFFF, static_cast<int16_t>(i), 1, 0, 0);
        draw_list_sort(&draw_list);
        draw_list_render(&draw_list);
    }
    EXPECT_EQ(draw_list.items, items);
    EXPECT_EQ(draw_list.capacity, capacity);
    EXPECT_EQ(capacity % DRAW_LIST_GROW, 0u);
}

// Pixels --------------------------------------------------------------------

TEST_F(XsdlTest, PixelAccessPerDepth)
{
    Image s16(make_565(2, 2));
    SDL_LockSurface(s16.px());
    pixel_put(s16.px(), 1, 1, 255, 128, 8, 255);
    uint8_t r, g, b, a;
    pixel_get(s16.px(), 1, 1, &r, &g, &b, &a);
    SDL_UnlockSurface(s16.px());
    // 255 kept in 5 bits reads back as 248 (0xF8); 128 and 8 fit exactly in 6 and 5 bits.
    EXPECT_EQ(r, 248);  // 5 bits of red
    EXPECT_EQ(g, 128);  // 6 bits of green
    EXPECT_EQ(b, 8);
    EXPECT_EQ(a, 255);  // no alpha channel: opaque

    Image s32(make_rgba(2, 2));
    SDL_LockSurface(s32.px());
    pixel_put(s32.px(), 0, 1, 1, 2, 3, 4);
    pixel_get(s32.px(), 0, 1, &r, &g, &b, &a);
    SDL_UnlockSurface(s32.px());
    EXPECT_EQ((Px{r, g, b, a}), (Px{1, 2, 3, 4}));

    // An 8-bit surface: pixel_put must leave its byte at 0, and pixel_get returns 127 in all four
    // channels here.
    Image s8(SDL_CreateRGBSurface(SDL_SWSURFACE, 2, 2, 8, 0, 0, 0, 0));
    fill(s8.px(), {0, 0, 0, 255});
    pixel_put(s8.px(), 0, 0, 1, 2, 3, 4);
    pixel_get(s8.px(), 0, 0, &r, &g, &b, &a);
    EXPECT_EQ((Px{r, g, b, a}), (Px{127, 127, 127, 127}));
    EXPECT_EQ(static_cast<Uint8*>(s8.px()->pixels)[0], 0) << "writes to 8 bits do nothing";
}

// One clip case: has_src_part chooses between src_part and a null source rectangle, at holds the
// placement (its size is 0 in every case), clip becomes the destination's clip rectangle, and
// result is 1 when something is left to copy.
struct ClipCase {
    const char* what;
    SDL_Rect src_part;
    bool has_src_part;
    SDL_Rect at;
    SDL_Rect clip;
    int result;
    SDL_Rect want_src, want_dst;
};

TEST_F(XsdlTest, CalcSrcDestRects)
{
    // Source 10 x 10, destination 20 x 20.
    const ClipCase cases[] = {
        {"inside", {}, false, {5, 5, 0, 0}, {0, 0, 20, 20}, 1, {0, 0, 10, 10}, {5, 5, 10, 10}},
        {"off the left and top", {}, false, {-3, -4, 0, 0}, {0, 0, 20, 20}, 1, {3, 4, 7, 6}, {0, 0, 7, 6}},
        {"off the right and bottom", {}, false, {15, 18, 0, 0}, {0, 0, 20, 20}, 1, {0, 0, 5, 2}, {15, 18, 5, 2}},
        {"source part", {2, 3, 4, 4}, true, {0, 0, 0, 0}, {0, 0, 20, 20}, 1, {2, 3, 4, 4}, {0, 0, 4, 4}},
        {"source part past the image", {8, 8, 5, 5}, true, {0, 0, 0, 0}, {0, 0, 20, 20}, 1, {8, 8, 2, 2}, {0, 0, 2, 2}},
        {"negative source origin", {-2, -1, 6, 6}, true, {0, 0, 0, 0}, {0, 0, 20, 20}, 1, {0, 0, 4, 5}, {2, 1, 4, 5}},
        {"clip rectangle", {}, false, {0, 0, 0, 0}, {4, 6, 3, 100}, 1, {4, 6, 3, 4}, {4, 6, 3, 4}},
        {"entirely outside", {}, false, {20, 0, 0, 0}, {0, 0, 20, 20}, 0, {}, {}},
        {"entirely left", {}, false, {-10, 0, 0, 0}, {0, 0, 20, 20}, 0, {}, {}},
    };
    // Worked cases: at (-3, -4) the first 3 columns and 4 rows are cut, leaving 7 x 6; at (15, 18)
    // only 5 x 2 fit in 20 x 20; a source origin of (-2, -1) moves to 0 and shifts the destination
    // by (2, 1); the clip {4, 6, 3, 100} meets the image at x 4 to 6 and y 6 to 9.
    Image src(make_rgba(10, 10));
    Image dst(make_rgba(20, 20));
    for (const ClipCase& c : cases) {
        SCOPED_TRACE(c.what);
        // SDL 1.2's SDL_SetClipRect takes a non-const pointer, hence the cast; it cuts the
        // rectangle to the surface before storing it.
        SDL_SetClipRect(dst.px(), const_cast<SDL_Rect*>(&c.clip));
        SDL_Rect os = {}, od = {};
        int got = _xSDL_calc_src_dest_rects(src.px(), c.has_src_part ? &c.src_part : nullptr, dst.px(), &c.at, &os,
                                            &od);
        ASSERT_EQ(got, c.result);
        if (!got)
            continue;
        EXPECT_EQ(os.x, c.want_src.x);
        EXPECT_EQ(os.y, c.want_src.y);
        EXPECT_EQ(os.w, c.want_src.w);
        EXPECT_EQ(os.h, c.want_src.h);
        EXPECT_EQ(od.x, c.want_dst.x);
        EXPECT_EQ(od.y, c.want_dst.y);
        EXPECT_EQ(od.w, c.want_dst.w);
        EXPECT_EQ(od.h, c.want_dst.h);
    }
}

TEST_F(XsdlTest, CalcSrcDestRectsRefusesNullSurfaces)
{
    SDL_Rect a, b;
    // EXPECT_EXIT runs the call in a child process; it must print this message and exit with code
    // 1.
    EXPECT_EXIT(_xSDL_calc_src_dest_rects(nullptr, nullptr, nullptr, nullptr, &a, &b),
        ::testing::ExitedWithCode(1), "_xSDL_calc_src_dest_rects: passed NULL surface\\(s\\)\\.");
}

TEST_F(XsdlTest, UnknownRecordKindIsFatal)
{
    Image target(make_rgba(4, 4));
    draw_fill(0, 0, 2, 2, &target, 0xFFFFFFFF, 0, 1, 0, 0);
    // Kind 9 is forced on a queued record so rendering reaches the unknown-kind path, which must
    // exit with code 1 and name the kind.
    dyn_array_rec<DrawRecord>(&draw_list, 0)->kind = 9;
    EXPECT_EXIT(draw_list_render(&draw_list), ::testing::ExitedWithCode(1), "unknown draw record kind 9");
}

TEST_F(XsdlTest, AverageColor)
{
    Image img(make_rgba(9, 9));
    fill(img.px(), {10, 20, 30, 255});
    fill_area(img.px(), 4, 4, 1, 1, {200, 100, 50, 40});
    fill_area(img.px(), 0, 0, 1, 1, {1, 2, 3, 0});
    // AVERAGE_CENTER with one sample gives the middle pixel (4, 4) of the 9 x 9 image, so the
    // result is its colour 200, 100, 50, 40 packed as 0xC8643228.
    EXPECT_EQ(surface_average_color(&img, AVERAGE_CENTER, 1), 0xC8643228u);
    // With no flags and 4 samples the result is the transparent top-left colour; adding
    // AVERAGE_OPAQUE drops those samples and, with none left, yields 0.
    EXPECT_EQ(surface_average_color(&img, 0, 4), 0x01020300u);
    EXPECT_EQ(surface_average_color(&img, AVERAGE_OPAQUE, 4), 0u) << "only transparent samples";
    // A null surface and a Surface record with no pixels both give 0.
    EXPECT_EQ(surface_average_color(nullptr, AVERAGE_CENTER, 1), 0u);
    Surface unloaded;
    EXPECT_EQ(surface_average_color(&unloaded, AVERAGE_CENTER, 1), 0u);

    // Random samples of a uniform opaque image average to its colour.
    Image plain(make_rgba(5, 5));
    fill(plain.px(), {7, 77, 177, 255});
    // 7, 77, 177, 255 pack to 0x074DB1FF; on a uniform image the random sample positions cannot
    // change the average.
    EXPECT_EQ(surface_average_color(&plain, AVERAGE_RANDOM | AVERAGE_OPAQUE, 10), 0x074DB1FFu);
}

}  // namespace
