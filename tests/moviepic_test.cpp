// Runs the built movie picture tool as a separate process on an archive made
// by the test, and looks at the pictures it draws and the reports it prints.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>
#include <string>
#include <vector>

#include "kvx_xsdl.h"
#include "test_support.h"
#include "wad.h"

namespace {

const std::string TOOL = std::string(KVX_TEST_BINARY_DIR) + "/tools/moviepic/moviepic";

// Runs the tool with the given words (no shell), its standard output into
// `out`; returns its exit status.
int run_tool(const std::vector<std::string>& words, const std::string& out)
{
    return test_run(TOOL, words, out);
}

// A red square that slides right and reports when it arrives; a green box
// whose cargo slot "THUMB" shows a plain blue square unless bound; a yellow
// square for placing.  The text slot uses the built-in font.
const char* SCRIPTS =
    "sequence Slide {\n"
    "    tween-linear { -from (100, 100) -to (300, 100) -dur 200 fill-rect { -rect (20, 20) -color #ff0000 } }\n"
    "    report { -cmd arrived }\n"
    "    fill-rect { -pos (300, 100) -rect (20, 20) -color #ff0000 }\n"
    "}\n"
    "fill-rect THUMB { -rect (40, 40) -color #0000ff }\n"
    "fill-rect Purple { -rect (40, 40) -color #ff00ff }\n"
    "parallel Framed { -loop forever cargo { $THUMB } box { -pos (500, 400) $THUMB } }\n"
    "fill-rect Dot { -pos (50, 50) -rect (10, 10) -color #ffff00 }\n";

class MoviePicTest : public ::testing::Test {
protected:
    std::string dir, wad, log;

    void SetUp() override
    {
        dir = test_temp_dir("moviepic");
        wad = dir + "/test.wad";
        log = dir + "/out.txt";
        std::string scripts = SCRIPTS;
        const WadSource entries[] = {{"mvs/test.kmv", scripts.data(), uint32_t(scripts.size())}};
        ASSERT_TRUE(wad_write_file(wad.c_str(), entries));
    }

    std::string printed() const { return test_read_file(log); }

    // Colour (0xRRGGBB) of a pixel of a PNG written by the tool.
    static uint32_t pixel(const std::string& path, int x, int y)
    {
        SDL_Surface* s = IMG_Load(path.c_str());
        EXPECT_NE(s, nullptr) << path;
        if (!s)
            return 0xDEAD;
        SDL_PixelFormat format{};
        format.BitsPerPixel = 32;
        format.BytesPerPixel = 4;
        format.Rmask = 0xFF0000, format.Gmask = 0xFF00, format.Bmask = 0xFF;
        format.Rshift = 16, format.Gshift = 8;
        SDL_Surface* c = SDL_ConvertSurface(s, &format, SDL_SWSURFACE);
        uint8_t r, g, b, a;
        SDL_LockSurface(c);
        pixel_get(c, x, y, &r, &g, &b, &a);
        SDL_UnlockSurface(c);
        SDL_FreeSurface(c);
        SDL_FreeSurface(s);
        return uint32_t(r) << 16 | uint32_t(g) << 8 | b;
    }
};

TEST_F(MoviePicTest, DrawsAMovieAtEachTimeAndPrintsItsReports)
{
    ASSERT_EQ(run_tool({"-w", wad, "-o", dir, "slide=Slide@0,100,400"}, log), 0);
    // At 0 ms the square is at its start, half-way at 100 ms, arrived later.
    EXPECT_EQ(pixel(dir + "/slide_0.png", 100, 100), 0xFF0000u);
    EXPECT_EQ(pixel(dir + "/slide_100.png", 200, 100), 0xFF0000u);
    EXPECT_NE(pixel(dir + "/slide_100.png", 100, 100), 0xFF0000u);
    EXPECT_EQ(pixel(dir + "/slide_400.png", 300, 100), 0xFF0000u);
    EXPECT_NE(printed().find("slide: 200 ms: report \"arrived\""), std::string::npos) << printed();
}

TEST_F(MoviePicTest, BindsCargoAndPlacesMovies)
{
    ASSERT_EQ(run_tool({"-w", wad, "-o", dir, "plain=Framed@10"}, log), 0);
    EXPECT_EQ(pixel(dir + "/plain.png", 500, 400), 0x0000FFu);
    ASSERT_EQ(run_tool({"-w", wad, "-o", dir, "--cargo", "THUMB=Purple", "bound=Framed+Dot:600:200:-5@10"}, log), 0);
    EXPECT_EQ(pixel(dir + "/bound.png", 500, 400), 0xFF00FFu);
    EXPECT_EQ(pixel(dir + "/bound.png", 600, 200), 0xFFFF00u);
    EXPECT_NE(pixel(dir + "/bound.png", 50, 50), 0xFFFF00u);
}

TEST_F(MoviePicTest, RefusesWhatItCannotDraw)
{
    EXPECT_EQ(run_tool({"-w", dir + "/missing.wad", "-o", dir, "a=Slide@0"}, log), 1);
    EXPECT_EQ(run_tool({"-w", wad, "-o", dir, "a=NoSuchMovie@0"}, log), 1);
    EXPECT_EQ(run_tool({"-w", wad, "-o", dir, "a=Slide"}, log), 2);
    EXPECT_EQ(run_tool({"-w", wad, "-o", dir, "a=Slide@soon"}, log), 2);
    EXPECT_EQ(run_tool({"-w", wad, "-o", dir}, log), 2);
}

}  // namespace
