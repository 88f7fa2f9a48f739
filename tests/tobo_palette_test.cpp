// The brick palette: colours, picture lines, refusals and where the file comes from.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "kvx_game_methods.h"
#include "play/tobo-palette.h"
#include "test_support.h"
#include "wad.h"

namespace {

// Carries the exit status out of the engine's exit function as an exception, so a failed load can
// be caught and checked instead of ending the test run.
struct Quit {
    int status;
};
[[noreturn]] void throw_quit(int status) { throw Quit{status}; }

// Value-initialised, so any slot the parser does not fill keeps movie_id 0 and zero offsets.
struct Parsed {
    int count = 0;
    std::array<brick_def, PALETTE_PICTURES> pictures{};
    std::array<brick_nudge, BRICK_PICTURES> nudges{};
    PaletteFault fault;
};

Parsed parse(const std::string& text)
{
    Parsed p;
    // palette_parse returns the number of pictures read, or −1 with fault filled in when a line is
    // refused.
    p.count = palette_parse(text, p.pictures, p.nudges, &p.fault);
    return p;
}

}  // namespace

TEST(PaletteColours, CubeFromWhiteToBlack)
{
    // The 216 colours form a 6-level cube: with n = 215 − index written in base 6, red, green and
    // blue are its three digits times 0x33, so index 1 gives n = 214 = 5·36 + 5·6 + 4 and blue 4 ×
    // 51 = 0xcc.
    EXPECT_EQ(palette_colour(0).rgba, 0xffffffffu);
    EXPECT_EQ(palette_colour(215).rgba, 0x000000ffu);
    EXPECT_EQ(palette_colour(1).rgba, 0xffffccffu);    // n = 214: blue steps down first
    EXPECT_EQ(palette_colour(6).rgba, 0xffccffffu);    // n = 209: then green
    EXPECT_EQ(palette_colour(36).rgba, 0xccffffffu);   // n = 179: then red
    // Colour entries, here index 100, are one-cell, one-hit plain bricks with no picture.
    brick_def d = palette_colour(100);
    EXPECT_EQ(d.width, 1);
    EXPECT_EQ(d.height, 1);
    EXPECT_EQ(d.nhits, 1);
    EXPECT_EQ(d.movie_id, 0);
}

struct LineCase {
    const char* line;
    uint16_t number;
    uint8_t w, h, nhits, shape;
    int16_t nx, ny;
};

// Each case is one line with the number, size, hits, shape and offsets it must give. Reading stops
// at a field that is malformed, out of range or out of order: fields before it keep their values
// and the rest keep defaults. A line without a number gives picture 0.
const LineCase line_cases[] = {
    {"12 w=2 h=1 nhits=3", 12, 2, 1, 3, 0, 0, 0},
    {"7 nudges=-3,4", 7, 1, 1, 1, 0, -3, 4},
    {"  20 w=3 h=2 nhits=4 nudges=1,-2 s=1  ", 20, 3, 2, 4, 1, 1, -2},
    {"5", 5, 1, 1, 1, 0, 0, 0},
    {"9 s=1", 9, 1, 1, 1, 1, 0, 0},
    {"9\tw=2\th=2", 9, 2, 2, 1, 0, 0, 0},
    {"11 h=2 w=3", 11, 1, 2, 1, 0, 0, 0},          // out of order: parsing stops at w=
    {"13 w=x h=2", 13, 1, 1, 1, 0, 0, 0},          // malformed w: the rest keeps its defaults
    {"14 w=2 junk h=3", 14, 2, 1, 1, 0, 0, 0},
    {"15 w=999 h=2", 15, 1, 1, 1, 0, 0, 0},        // beyond a byte: malformed, not wrapped
    {"16 nudges=40000,1", 16, 1, 1, 1, 0, 0, 0},   // beyond 16 bits
    {"17 nudges=5 s=1", 17, 1, 1, 1, 0, 5, 0},     // the x is read, the y is not there
    {"w=2 h=2", 0, 1, 1, 1, 0, 0, 0},              // no number: picture 0 with defaults
    {"166 w=1", 166, 1, 1, 1, 0, 0, 0},
    {"18 w=2\r", 18, 2, 1, 1, 0, 0, 0},
};

TEST(PaletteParse, LinesAndTheirDefaults)
{
    for (const LineCase& c : line_cases) {
        SCOPED_TRACE(c.line);
        // Offsets are checked by picture number, not by slot; colour and owner stay zero for
        // picture entries.
        Parsed p = parse(c.line);
        ASSERT_EQ(p.count, 1);
        const brick_def& d = p.pictures[0];
        EXPECT_EQ(d.movie_id, c.number);
        EXPECT_EQ(d.width, c.w);
        EXPECT_EQ(d.height, c.h);
        EXPECT_EQ(d.nhits, c.nhits);
        EXPECT_EQ(d.shape, c.shape);
        EXPECT_EQ(d.rgba, 0u);
        EXPECT_EQ(d.owner, nullptr);
        EXPECT_EQ(p.nudges[c.number].x, c.nx);
        EXPECT_EQ(p.nudges[c.number].y, c.ny);
    }
}

TEST(PaletteParse, EndMarkEmptyLinesAndOrder)
{
    // Blank and whitespace-only lines are skipped and __END__ ends the text, so the slot after the
    // last picture stays zeroed.
    Parsed p = parse("\n   \n3 w=2\n\n4 nhits=2\n__END__\n5 w=9\n");
    ASSERT_EQ(p.count, 2);
    EXPECT_EQ(p.pictures[0].movie_id, 3);
    EXPECT_EQ(p.pictures[1].movie_id, 4);
    EXPECT_EQ(p.pictures[1].nhits, 2);
    EXPECT_EQ(p.pictures[2].movie_id, 0) << "nothing after __END__ is read";

    // __END__ still counts with spaces around it.
    EXPECT_EQ(parse("\n  __END__  \n3 w=2\n").count, 0);
    EXPECT_EQ(parse("").count, 0);
    EXPECT_EQ(parse("3 w=2").count, 1) << "the last line needs no newline";
}

TEST(PaletteParse, EveryPictureNumberFits)
{
    std::string text;
    // Numbers run from 166 down to 0 while each offset x is the line's index, showing that slots
    // follow file order and offsets follow the picture number.
    for (int i = 0; i < PALETTE_PICTURES; ++i)
        text += std::to_string(PALETTE_PICTURES - 1 - i) + " nudges=" + std::to_string(i) + ",-1\n";
    Parsed p = parse(text);
    ASSERT_EQ(p.count, PALETTE_PICTURES);
    EXPECT_EQ(p.pictures[0].movie_id, 166);
    EXPECT_EQ(p.nudges[166].x, 0);
    EXPECT_EQ(p.nudges[0].x, 166);
    EXPECT_EQ(p.nudges[0].y, -1);
}

struct RefusalCase {
    std::string text;
    int line;
    uint32_t number;
    const char* what;
};

TEST(PaletteParse, RefusalsNameTheLine)
{
    std::string full;
    for (int i = 0; i < PALETTE_PICTURES; ++i)
        full += std::to_string(i % 10) + "\n";
    // Blank lines count toward the line number, and a number too large for 32 bits is reported as
    // 4294967295.
    const RefusalCase cases[] = {
        {"1 w=2\n\n167 w=1\n", 3, 167, "out of range"},
        {"3\n4000000000000 w=2\n", 2, 4294967295u, "out of range"},
        {"65536 nhits=2\n", 1, 65536, "out of range"},
        {full + "\n7 w=2\n", PALETTE_PICTURES + 2, 7, "more than 167 brick pictures"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.line);
        Parsed p = parse(c.text);
        EXPECT_EQ(p.count, -1);
        EXPECT_EQ(p.fault.line, c.line);
        EXPECT_EQ(p.fault.number, c.number);
        EXPECT_NE(std::string(p.fault.text).find(c.what), std::string::npos) << p.fault.text;
    }
}

// palette_load: where the text comes from ----------------------------------------

class PaletteLoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The test runs inside its own temporary folder so the relative editor/palette.txt is
        // looked up there; the old folder is restored in TearDown.
        old_dir_ = std::filesystem::current_path();
        dir_ = test_temp_dir("palette_load");
        std::filesystem::current_path(dir_);
        // The exit function throws Quit, so a fatal load returns control to load_fails.
        engine_set_exit_function(throw_quit);
    }
    void TearDown() override
    {
        close_wad();
        std::filesystem::current_path(old_dir_);
        engine_set_exit_function(nullptr);
    }
    void open_wad(const std::string& palette_text)
    {
        std::string path = dir_ + "/data.wad";
        // An archive with a single entry, editor/palette.txt, holding the given text.
        const WadSource src[] = {{"editor/palette.txt", palette_text.data(), static_cast<uint32_t>(palette_text.size())}};
        ASSERT_TRUE(wad_write_file(path.c_str(), src));
        the_wad = wad_open(std::fopen(path.c_str(), "rb"));
    }
    void close_wad()
    {
        if (the_wad) {
            std::fclose(the_wad->file);
            wad_close(the_wad);
            the_wad = nullptr;
        }
    }
    std::string load_fails()
    {
        // stderr is captured around the load so the fatal message can be checked, and the exit
        // status must be 1.
        testing::internal::CaptureStderr();
        int status = -1;
        try {
            palette_load();
        } catch (const Quit& q) {
            status = q.status;
        }
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, 1);
        return err;
    }
    std::filesystem::path old_dir_;
    std::string dir_;
};

TEST_F(PaletteLoadTest, ReadsTheArchiveCopy)
{
    open_wad("12 w=2 h=1 nhits=3\n7 nudges=-3,4\n");
    // Loading resets picture offsets the file does not set, so this stale value must be gone.
    brick_nudges[100] = {5, 5};  // stale from an earlier load
    palette_load();
    EXPECT_EQ(palette_pictures, 2);
    // Colours fill entries 0 to 215 and pictures follow from 216 in file order.
    EXPECT_EQ(palette[0].rgba, 0xffffffffu);
    EXPECT_EQ(palette[215].rgba, 0x000000ffu);
    EXPECT_EQ(palette[216].movie_id, 12);
    EXPECT_EQ(palette[216].width, 2);
    EXPECT_EQ(palette[216].nhits, 3);
    EXPECT_EQ(palette[217].movie_id, 7);
    EXPECT_EQ(palette[218].movie_id, 0);
    EXPECT_EQ(brick_nudges[7].x, -3);
    EXPECT_EQ(brick_nudges[7].y, 4);
    EXPECT_EQ(brick_nudges[12].x, 0);
    EXPECT_EQ(brick_nudges[100].x, 0);
}

TEST_F(PaletteLoadTest, CurrentFolderTakesPrecedence)
{
    open_wad("12 w=2\n");
    // A file in the current folder is read instead of the archive's copy.
    ASSERT_TRUE(test_write_file(dir_ + "/editor/palette.txt", "30 w=3\n31\n"));
    palette_load();
    EXPECT_EQ(palette_pictures, 2);
    EXPECT_EQ(palette[216].movie_id, 30);
    EXPECT_EQ(palette[216].width, 3);
}

TEST_F(PaletteLoadTest, EndFirstLeavesOnlyTheColours)
{
    open_wad("\n__END__\n12 w=2\n");
    palette_load();
    EXPECT_EQ(palette_pictures, 0);
    EXPECT_EQ(palette[216].movie_id, 0);
    // Picture slots keep movie_id and width 0, while colour entries keep width 1.
    EXPECT_EQ(palette[216].width, 0);
    EXPECT_EQ(palette[215].width, 1);
}

TEST_F(PaletteLoadTest, MissingEverywhereIsFatal)
{
    std::string err = load_fails();
    EXPECT_NE(err.find("Failed to open editor/palette.txt for reading."), std::string::npos) << err;
}

TEST_F(PaletteLoadTest, RefusedLineIsFatalNamingTheLine)
{
    ASSERT_TRUE(test_write_file(dir_ + "/editor/palette.txt", "1\n2\n300 w=1\n"));
    std::string err = load_fails();
    // The fault names the file, where it came from, the line and the picture number.
    EXPECT_NE(err.find("editor/palette.txt (in the current folder), line 3, picture 300"), std::string::npos) << err;
}
