// Runs the built level picture tool as a separate process on an archive made
// by the test, and looks at the pictures it draws.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "kvx_xsdl.h"
#include "play/level.h"
#include "test_support.h"
#include "wad.h"

namespace fs = std::filesystem;

namespace {

const std::string TOOL = std::string(KVX_TEST_BINARY_DIR) + "/tools/levelpic/levelpic";

// Runs the tool with the given words (no shell), always on SDL's dummy
// driver; returns its exit status.
int run_tool(const std::vector<std::string>& words)
{
    unsetenv("DISPLAY");
    return test_run(TOOL, words);
}

// The movies the field needs, as stand-ins: sounds that do nothing, debris
// of one fill-rect, a picture brick of one colour per hit count.
const char* SCRIPTS =
    "report Audio-Brick-Solid { -cmd ignore }\n"
    "report Audio-Brick-Crack { -cmd ignore }\n"
    "report Audio-Brick-Explode { -cmd ignore }\n"
    "parallel Brick_Debris_Tiny { -dur 500 fill-rect { -rect (4, 4) } }\n"
    "parallel Brick_Debris_Tiny_G { -dur 500 fill-rect { -rect (4, 4) } }\n"
    "fill-rect B0050 { -rect (49, 24) -color #ff00ff }\n"
    "fill-rect B0051 { -rect (49, 24) -color #880088 }\n";

// What a broken plain brick can release: a gem of any kind or a bouncer.
std::string item_stand_ins()
{
    std::string s;
    for (int k = 0; k < 15; ++k)
        s += "fill-rect Gem_" + std::string(k < 10 ? "0" : "") + std::to_string(k) + " { -rect (12, 12) }\n";
    for (int level = 0; level < 3; ++level)
        s += "fill-rect Bouncer_" + std::to_string(level) + " { -rect (26, 26) }\n";
    return s;
}

constexpr uint32_t ORANGE = 0xFF8000FF;

// Level 03_2: an orange 2 x 1 brick at (4, 5) and a 2 x 1 picture 5 at (10, 5).
std::vector<uint8_t> level_bytes()
{
    level_def def{};
    auto cell = [&](int col, int row) -> brick_def& { return def.cells[level_cell_index(col, row)]; };
    cell(4, 5).rgba = ORANGE;
    cell(4, 5).width = 2;
    cell(4, 5).height = 1;
    cell(4, 5).nhits = 1;
    cell(10, 5).movie_id = 5;
    cell(10, 5).width = 2;
    cell(10, 5).height = 1;
    cell(10, 5).nhits = 2;
    std::vector<uint8_t> bytes(LEVEL_FILE_SIZE);
    level_encode(def, std::span<uint8_t, LEVEL_FILE_SIZE>(bytes.data(), LEVEL_FILE_SIZE));
    return bytes;
}

class LevelPicTest : public ::testing::Test {
protected:
    std::string dir, wad;

    void SetUp() override
    {
        dir = test_temp_dir("levelpic");
        wad = dir + "/test.wad";
        std::string scripts = SCRIPTS + item_stand_ins();
        std::string palette = "5 w=2 h=1 nhits=2\n__END__\n";
        std::vector<uint8_t> level = level_bytes();
        const WadSource entries[] = {
            {"mvs/field.kmv", scripts.data(), uint32_t(scripts.size())},
            {"editor/palette.txt", palette.data(), uint32_t(palette.size())},
            {"levels/03_2.lv", level.data(), uint32_t(level.size())},
        };
        ASSERT_TRUE(wad_write_file(wad.c_str(), entries));
    }

    // Colour (0xRRGGBB) of a pixel of a PNG written by the tool (which is
    // 24 bits deep, so it is read through a 32-bit copy).
    static uint32_t pixel(SDL_Surface* s, int x, int y)
    {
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
        return uint32_t(r) << 16 | uint32_t(g) << 8 | b;
    }
};

TEST_F(LevelPicTest, DrawsALevelWithItsBricksInPlace)
{
    ASSERT_EQ(run_tool({"-w", wad, "-o", dir, "3", "2"}), 0);
    SDL_Surface* s = IMG_Load((dir + "/level_03_2.png").c_str());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->w, 800);
    EXPECT_EQ(s->h, 600);
    // The plain brick: cells (4..5, 5) start at (109, 135): a black frame
    // around orange.
    EXPECT_EQ(pixel(s, 109, 135), 0x000000u);
    EXPECT_EQ(pixel(s, 120, 146), 0xFF8000u);
    // The picture brick at its first picture, centred on (270.5, 146.5).
    EXPECT_EQ(pixel(s, 270, 146), 0xFF00FFu);
    // Elsewhere the field's backdrop.
    EXPECT_EQ(pixel(s, 300, 400), 0x1B3F7Au);
    SDL_FreeSurface(s);
    EXPECT_FALSE(fs::exists(dir + "/area_03.png"));
}

TEST_F(LevelPicTest, WithoutLevelsDrawsEveryLevelAndAContactSheetPerArea)
{
    ASSERT_EQ(run_tool({"-w", wad, "-o", dir}), 0);
    EXPECT_TRUE(fs::exists(dir + "/level_03_2.png"));
    SDL_Surface* sheet = IMG_Load((dir + "/area_03.png").c_str());
    ASSERT_NE(sheet, nullptr);
    EXPECT_GT(sheet->w, 4 * 300);
    SDL_FreeSurface(sheet);
    // Areas without levels get no sheet.
    EXPECT_FALSE(fs::exists(dir + "/area_00.png"));
}

TEST_F(LevelPicTest, ShowWritesTheLevelComingToLife)
{
    ASSERT_EQ(run_tool({"-w", wad, "-o", dir, "--show", "3", "2"}), 0);
    std::vector<std::string> frames;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind("show_", 0) == 0)
            frames.push_back(e.path().filename().string());
    std::sort(frames.begin(), frames.end());
    std::vector<std::string> want = {"show_00_cascade.png", "show_01_field.png", "show_02_breathing.png",
                                     "show_03_hit.png",     "show_04_break.png", "show_05_nudge.png",
                                     "show_06_debris.png",  "show_07_after.png"};
    EXPECT_EQ(frames, want);
    // The picture brick took the hit: its second picture shows.
    SDL_Surface* hit = IMG_Load((dir + "/show_03_hit.png").c_str());
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(pixel(hit, 270, 146), 0x880088u);
    SDL_FreeSurface(hit);
}

TEST_F(LevelPicTest, RefusesWhatItCannotDraw)
{
    EXPECT_EQ(run_tool({"-w", dir + "/missing.wad", "-o", dir, "0", "0"}), 1);
    EXPECT_EQ(run_tool({"-w", wad, "-o", dir, "15", "0"}), 1);
    EXPECT_EQ(run_tool({"-w", wad, "-o", dir, "3"}), 2);
}

}  // namespace
