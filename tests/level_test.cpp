// Level files: the codec, the checks, span linking and reading from the archive.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kvx_game_methods.h"
#include "play/level.h"
#include "test_support.h"
#include "wad.h"

namespace {

// Carries the exit status out of the engine's exit hook, so a fatal error in level_load unwinds
// into the test instead of ending the test process.
struct Quit {
    int status;
};
// Installed as the exit function in SetUp. Since it is noreturn it must throw, and load_fails
// catches the Quit to read the status it carries.
[[noreturn]] void throw_quit(int status) { throw Quit{status}; }

using LevelBytes = std::array<uint8_t, LEVEL_FILE_SIZE>;

// Zero-fills the buffer before encoding, so any byte the encoder leaves alone still reads as 0 in
// the byte-level checks below.
LevelBytes encode(const level_def& def)
{
    LevelBytes b{};
    level_encode(def, b);
    return b;
}

// Sets only these five fields and leaves the rest at brick_def's defaults. So plain(c) is a 1x1,
// one-hit coloured brick with no picture, drop or breathing.
brick_def plain(uint32_t rgba, uint8_t w = 1, uint8_t h = 1, uint8_t nhits = 1)
{
    brick_def d;
    d.rgba = rgba;
    d.width = w;
    d.height = h;
    d.nhits = nhits;
    return d;
}

// Cells are column-major: index = col * LEVEL_ROWS + row. For example, (1,2) gives 1 * 18 + 2 =
// 20, and (23,17) gives the last cell, 431.
brick_def& cell(level_def& def, int col, int row) { return def.cells[level_cell_index(col, row)]; }

// Opens an archive of the given entries as the_wad for one test.
class LevelLoadTest : public ::testing::Test {
protected:
    // Must take effect before any level_load call, so that fatal errors throw Quit rather than end
    // the run.
    void SetUp() override { engine_set_exit_function(throw_quit); }
    // Closes the archive before clearing the exit hook. A loop test may leave one open, and
    // the_wad must be null again for NoArchiveLoadsNothing.
    void TearDown() override
    {
        close_wad();
        engine_set_exit_function(nullptr);
    }
    // Writes the entries as a fresh archive in the test's temp directory and reopens it for
    // reading as the_wad. src holds only c_str pointers, so the entry strings must stay alive
    // through wad_write_file. A failed ASSERT returns from this helper only, leaving the_wad null.
    void open_wad(const std::vector<std::pair<std::string, std::string>>& entries)
    {
        // Loop tests reopen the archive once per case, so the previous one is dropped first.
        close_wad();
        std::vector<WadSource> src;
        for (const auto& [name, data] : entries)
            src.push_back({name.c_str(), data.data(), static_cast<uint32_t>(data.size())});
        std::string path = test_temp_dir("level_load") + "/data.wad";
        ASSERT_TRUE(wad_write_file(path.c_str(), src));
        FILE* f = std::fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        the_wad = wad_open(f);
    }
    void close_wad()
    {
        // Reads the FILE* from the_wad before wad_close, then nulls the_wad so that a later call
        // does nothing.
        if (the_wad) {
            std::fclose(the_wad->file);
            wad_close(the_wad);
            the_wad = nullptr;
        }
    }
    // Runs level_load expecting a fatal error; returns its text.
    std::string load_fails(int area, int level)
    {
        static level_def def;
        // Captures stderr so the fatal message can be matched. GetCapturedStderr sits after the
        // try block so it runs whether or not a Quit was thrown.
        testing::internal::CaptureStderr();
        // Stays -1 if level_load returns normally, which the EXPECT below reports as "no fatal
        // error".
        int status = -1;
        try {
            level_load(&def, area, level);
        } catch (const Quit& q) {
            status = q.status;
        }
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, 1) << "no fatal error";
        return err;
    }
};

// Copies all LEVEL_FILE_SIZE bytes, including zero bytes; std::string keeps embedded NULs, so the
// entry size is exact.
std::string as_string(const LevelBytes& b) { return std::string(b.begin(), b.end()); }

// A small sound level: a row of plain bricks and a 3 x 2 picture brick.
level_def sample_level()
{
    level_def def;
    // Row 2 gets 24 one-cell bricks whose colours fall by one per column, from 0xff8000ff at col 0
    // to 0xff8000e8 at col 23, so a wrong column shows as a wrong colour.
    for (int col = 0; col < LEVEL_COLS; ++col)
        cell(def, col, 2) = plain(0xff8000ffu - col);
    // The picture anchor covers cols 4..6 and rows 5..6. special_k 29 is the top animal number,
    // and check_cases spoils exactly this cell.
    brick_def& pic = cell(def, 4, 5);
    pic.movie_id = 12;
    pic.width = 3;
    pic.height = 2;
    pic.nhits = 3;
    pic.special_id = SPECIAL_ANIMAL;
    pic.special_k = 29;
    pic.breath_dur = 2000;
    pic.breath_phase = 500;
    pic.breath_x = 10;
    pic.breath_y = 0x1234;
    return def;
}

}  // namespace

// Codec ---------------------------------------------------------------------------

TEST(LevelCodec, PlanesAreBigEndianAndColumnMajor)
{
    level_def def;
    brick_def& d = cell(def, 1, 2);  // k = 1 * 18 + 2 = 20
    d = plain(0x11223344u, 2, 3, 4);
    d.movie_id = 0x0102;
    d.special_id = 5;
    d.special_k = 6;
    d.breath_dur = 0x0708;
    d.breath_phase = 0x090a;
    d.breath_x = 0x0b0c;
    d.breath_y = 0x0d0e;
    LevelBytes b = encode(def);
    const int k = 20;
    // n = 432 cells. One-byte fields take n bytes, two-byte fields 2n and rgba 4n. So planes start
    // at 0, 4n, 5n, 6n, 7n, 9n, 10n, 11n, 13n, 15n and 17n, and the file ends at 19n = 8208.
    const int n = LEVEL_CELLS;
    EXPECT_EQ(b[4 * k + 0], 0x11);
    EXPECT_EQ(b[4 * k + 3], 0x44);
    EXPECT_EQ(b[4 * n + k], 2);             // width
    EXPECT_EQ(b[5 * n + k], 3);             // height
    EXPECT_EQ(b[6 * n + k], 4);             // nhits
    EXPECT_EQ(b[7 * n + 2 * k], 0x01);      // movie_id, high byte first
    EXPECT_EQ(b[7 * n + 2 * k + 1], 0x02);
    EXPECT_EQ(b[9 * n + k], 5);             // special_id
    EXPECT_EQ(b[10 * n + k], 6);            // special_k
    EXPECT_EQ(b[11 * n + 2 * k], 0x07);     // breath_dur
    EXPECT_EQ(b[17 * n + 2 * k + 1], 0x0e); // breath_y, the last plane
    // Counting nonzero bytes shows nothing else was written: 4 rgba, 3 one-byte sizes and hits, 2
    // movie_id, 2 special fields and 8 from the four breathing fields, 19 in all.
    int nonzero = 0;
    for (uint8_t byte : b)
        nonzero += byte != 0;
    EXPECT_EQ(nonzero, 4 + 3 + 2 + 2 + 2 * 4);

    level_def back;
    // flags is preset to show that decode writes only the cells.
    back.flags = 77;
    level_decode(b, &back);
    const brick_def& r = cell(back, 1, 2);
    EXPECT_EQ(r.rgba, 0x11223344u);
    EXPECT_EQ(r.movie_id, 0x0102);
    EXPECT_EQ(r.breath_y, 0x0d0e);
    // col and row are not stored in the file; decode derives them from each cell's index,
    // including the last cell (23,17).
    EXPECT_EQ(r.col, 1);
    EXPECT_EQ(r.row, 2);
    EXPECT_EQ(cell(back, 23, 17).col, 23);
    EXPECT_EQ(cell(back, 23, 17).row, 17);
    EXPECT_EQ(back.flags, 77u) << "decode leaves the record's own fields alone";
}

TEST(LevelCodec, EncodeDecodeEncodeIsIdentical)
{
    LevelBytes first = encode(sample_level());
    level_def back;
    level_decode(first, &back);
    EXPECT_EQ(encode(back), first);
}

TEST(LevelCodec, DecodeClearsShapeAndOwner)
{
    level_def def = sample_level();
    LevelBytes b = encode(def);
    level_def back;
    // shape and owner are runtime fields. They are poisoned here so the test shows decode resets
    // them rather than keeping old values.
    cell(back, 4, 5).shape = 1;
    cell(back, 5, 5).owner = &cell(back, 4, 5);
    level_decode(b, &back);
    EXPECT_EQ(cell(back, 4, 5).shape, 0);
    EXPECT_EQ(cell(back, 5, 5).owner, nullptr);
}

// Checks --------------------------------------------------------------------------

TEST(LevelCheck, SoundLevelPasses)
{
    level_def def = sample_level();
    LevelFault f;
    EXPECT_TRUE(level_check(def, &f));
}

TEST(LevelCheck, EmptyCellsAreNotLookedAt)
{
    level_def def = sample_level();
    // (20,17) has neither rgba nor movie_id, so it counts as empty and its out-of-range fields are
    // never checked.
    brick_def& junk = cell(def, 20, 17);
    junk.special_id = 200;
    junk.nhits = 99;
    junk.special_k = 200;
    EXPECT_TRUE(level_check(def, nullptr));
}

// spoil breaks the sample picture brick at (4,5), and text is a substring the fault text must
// contain. BadDataIsFatalNamingEntryCellAndField reuses these cases for the loader.
struct CheckCase {
    const char* what;
    void (*spoil)(brick_def&);
    const char* text;
};

const CheckCase check_cases[] = {
    {"width 0", [](brick_def& d) { d.width = 0; }, "cell (4,5): width 0 (a brick is at least 1 cell wide)"},
    {"height 0", [](brick_def& d) { d.height = 0; }, "cell (4,5): height 0 (a brick is at least 1 cell high)"},
    {"picture 167", [](brick_def& d) { d.movie_id = 167; },
     "cell (4,5): movie_id 167 (brick pictures are numbered below 167)"},
    {"picture 65535", [](brick_def& d) { d.movie_id = 65535; }, "cell (4,5): movie_id 65535"},
    {"16 hits on a picture", [](brick_def& d) { d.nhits = 16; },
     "cell (4,5): nhits 16 (a picture brick takes at most 15 hits)"},
    {"special 13", [](brick_def& d) { d.special_id = 13; }, "cell (4,5): special_id 13 (specials are numbered 0..12)"},
    {"animal 30", [](brick_def& d) { d.special_k = 30; }, "cell (4,5): special_k 30 (animals are numbered 0..29)"},
    {"treasure 15",
     [](brick_def& d) {
         // Switching the drop to treasure moves the limit from 0..29 to 0..14.
         d.special_id = SPECIAL_TREASURE;
         d.special_k = 15;
     },
     "cell (4,5): special_k 15 (treasures are numbered 0..14)"},
    {"bouncer 3",
     [](brick_def& d) {
         d.special_id = SPECIAL_BOUNCER;
         d.special_k = 3;
     },
     "cell (4,5): special_k 3 (bouncer levels are 0..2)"},
};

TEST(LevelCheck, RefusalsNameTheCellAndTheField)
{
    for (const CheckCase& c : check_cases) {
        SCOPED_TRACE(c.what);
        level_def def = sample_level();
        c.spoil(cell(def, 4, 5));
        LevelFault f;
        ASSERT_FALSE(level_check(def, &f));
        // level_fault_text formats the fault into this buffer and returns it as a C string.
        char text[160];
        EXPECT_NE(std::string(level_fault_text(f, text, sizeof text)).find(c.text), std::string::npos) << text;
    }
}

TEST(LevelCheck, LimitsThemselvesPass)
{
    level_def def;
    brick_def& d = cell(def, 0, 0);
    // Each value sits exactly at its limit: BRICK_PICTURE_HITS is 15 hits and BRICK_PICTURES - 1
    // is picture 166. Both are accepted, so the checks use strict bounds.
    d = plain(0, 1, 1, BRICK_PICTURE_HITS);
    d.movie_id = BRICK_PICTURES - 1;
    d.special_id = SPECIAL_ANIMAL;
    d.special_k = ANIMALS - 1;
    // A 255x255 brick at (1,0) also passes, so level_check does not compare brick size with the
    // grid edges. That case belongs to span linking.
    cell(def, 1, 0) = plain(0xffu, 255, 255, 255);  // a plain brick may take 255 hits
    cell(def, 1, 0).special_id = SPECIAL_MAX;
    cell(def, 1, 0).special_k = BOUNCER_LEVELS - 1;
    EXPECT_TRUE(level_check(def, nullptr));
}

// Spans ---------------------------------------------------------------------------

TEST(LevelSpans, ThreeByTwoBrickAtFourFive)
{
    level_def def;
    cell(def, 4, 5) = plain(0x00ff00ffu, 3, 2);
    level_link_spans(&def);
    brick_def* anchor = &cell(def, 4, 5);
    EXPECT_EQ(anchor->owner, nullptr);
    // These are the five cells of the 3x2 span other than the anchor itself, which keeps a null
    // owner.
    const int owned[][2] = {{5, 5}, {6, 5}, {4, 6}, {5, 6}, {6, 6}};
    for (auto [col, row] : owned) {
        EXPECT_EQ(cell(def, col, row).owner, anchor) << col << "," << row;
        EXPECT_EQ(cell(def, col, row).rgba, 0x00ff00ffu);
    }
    int total = 0;
    for (const brick_def& d : def.cells)
        total += d.owner != nullptr;
    EXPECT_EQ(total, 5);
}

TEST(LevelSpans, SpansStopAtTheGridEdge)
{
    level_def def;
    // The 4x4 brick is clipped to cols 22..23 and rows 16..17, leaving three owned cells.
    cell(def, 22, 16) = plain(0x123456ffu, 4, 4);
    level_link_spans(&def);
    int total = 0;
    for (const brick_def& d : def.cells)
        total += d.owner != nullptr;
    EXPECT_EQ(total, 3);  // (23,16), (22,17), (23,17)
    EXPECT_EQ(cell(def, 23, 17).owner, &cell(def, 22, 16));
}

TEST(LevelSpans, BrickUnderALargerEarlierBrickIsAbsorbed)
{
    level_def def;
    cell(def, 0, 0) = plain(0x111111ffu, 2, 2);
    // (0,0) comes first in column-major order and claims (1,1). The absorbed brick takes the
    // anchor's colour, and its own 2x1 span is not linked.
    cell(def, 1, 1) = plain(0x222222ffu, 2, 1);  // lies under the first
    level_link_spans(&def);
    EXPECT_EQ(cell(def, 1, 1).owner, &cell(def, 0, 0));
    EXPECT_EQ(cell(def, 1, 1).rgba, 0x111111ffu);
    EXPECT_EQ(cell(def, 2, 1).owner, nullptr) << "the absorbed brick owns nothing";
}

TEST(LevelSpans, RelinkingClearsOldOwners)
{
    level_def def;
    cell(def, 0, 0) = plain(0x111111ffu, 2, 1);
    level_link_spans(&def);
    ASSERT_NE(cell(def, 1, 0).owner, nullptr);
    // Shrinking the anchor and relinking must drop the stale owner on (1,0).
    cell(def, 0, 0).width = 1;
    level_link_spans(&def);
    EXPECT_EQ(cell(def, 1, 0).owner, nullptr);
}

// Loading -------------------------------------------------------------------------

TEST_F(LevelLoadTest, LoadsAnEntry)
{
    // Entry names use a two-digit area and a one-digit level, as in levels/03_5.lv.
    open_wad({{"levels/03_5.lv", as_string(encode(sample_level()))}});
    level_def def;
    level_load(&def, 3, 5);
    EXPECT_EQ(def.flags & LEVEL_LOADED, LEVEL_LOADED);
    EXPECT_EQ(def.area, 3);
    EXPECT_EQ(def.level, 5);
    EXPECT_EQ(cell(def, 4, 5).movie_id, 12);
    EXPECT_EQ(cell(def, 4, 5).col, 4);
    EXPECT_EQ(cell(def, 4, 5).row, 5);
    // Loading also links spans, so covered cells point at their anchor straight away.
    EXPECT_EQ(cell(def, 6, 6).owner, &cell(def, 4, 5));
    EXPECT_EQ(cell(def, 7, 2).rgba, 0xff8000ffu - 7);
}

TEST_F(LevelLoadTest, MissingEntryLeavesTheSlotNotLoaded)
{
    open_wad({{"levels/03_5.lv", as_string(encode(sample_level()))}});
    // The record starts populated and flagged. A missing entry must clear both the flag and every
    // cell.
    level_def def = sample_level();
    def.flags = LEVEL_LOADED;
    level_load(&def, 3, 4);
    EXPECT_EQ(def.flags, 0u);
    for (const brick_def& d : def.cells)
        EXPECT_TRUE(brick_def_is_empty(d));
}

TEST_F(LevelLoadTest, BytesAfterTheLastPlaneAreIgnored)
{
    // The entry holds 8208 level bytes plus extra text, and only the first LEVEL_FILE_SIZE bytes
    // are read.
    open_wad({{"levels/00_0.lv", as_string(encode(sample_level())) + "trailing"}});
    level_def def;
    level_load(&def, 0, 0);
    EXPECT_TRUE(def.flags & LEVEL_LOADED);
}

struct ShortCase {
    uint32_t size;
    const char* plane;
};
// Sizes sit at plane starts and one byte before plane ends. For example, 1728 = 4 * 432 completes
// rgba, so width is the first short plane, and 8207 leaves breath_y one byte short.
const ShortCase short_cases[] = {
    {0, "rgba"},          {1727, "rgba"},     {1728, "width"},    {2160, "height"},
    {2591, "height"},     {2592, "nhits"},      {3024, "movie_id"}, {3887, "movie_id"}, {3888, "special_id"},
    {4320, "special_k"},  {4752, "breath_dur"}, {5616, "breath_phase"}, {6480, "breath_x"},
    {7344, "breath_y"},   {8207, "breath_y"},
};

TEST_F(LevelLoadTest, ShortEntryNamesThePlaneAndNeverReadsTheNextEntry)
{
    const std::string full = as_string(encode(sample_level()));
    for (const ShortCase& c : short_cases) {
        SCOPED_TRACE(c.size);
        // The next entry holds a whole level: reading on into it would
        // complete every plane.
        open_wad({{"levels/02_1.lv", full.substr(0, c.size)}, {"levels/02_2.lv", full}});
        std::string err = load_fails(2, 1);
        EXPECT_NE(err.find(std::string("fread returned bad count while reading ") + c.plane + " plane."),
                  std::string::npos)
            << err;
        EXPECT_NE(err.find("levels/02_1.lv"), std::string::npos) << err;
    }
}

TEST_F(LevelLoadTest, BadDataIsFatalNamingEntryCellAndField)
{
    for (const CheckCase& c : check_cases) {
        SCOPED_TRACE(c.what);
        level_def def = sample_level();
        c.spoil(cell(def, 4, 5));
        open_wad({{"levels/14_7.lv", as_string(encode(def))}});
        std::string err = load_fails(14, 7);
        EXPECT_NE(err.find("Bad level file levels/14_7.lv"), std::string::npos) << err;
        EXPECT_NE(err.find(c.text), std::string::npos) << err;
    }
}

TEST_F(LevelLoadTest, LoadAllFillsPresentSlotsOnly)
{
    level_def other;
    cell(other, 0, 0) = plain(0xabcdefffu);
    // 15_0 names an area past the last one (area_name(15) is empty), so levels_load_all does not
    // load it.
    open_wad({{"levels/00_0.lv", as_string(encode(sample_level()))},
              {"levels/14_7.lv", as_string(encode(other))},
              {"levels/15_0.lv", as_string(encode(other))}});
    level_table[5][5].flags = LEVEL_LOADED;  // stale from an earlier run
    levels_load_all();
    int loaded = 0;
    for (auto& area : level_table)
        for (level_def& def : area)
            loaded += (def.flags & LEVEL_LOADED) != 0;
    EXPECT_EQ(loaded, 2);
    EXPECT_EQ(level_table[14][7].cells[0].rgba, 0xabcdefffu);
    EXPECT_EQ(level_table[14][7].area, 14);
    EXPECT_EQ(level_table[0][0].cells[level_cell_index(4, 5)].movie_id, 12);
    // The stale flag in an absent slot is cleared, because every slot is reset before loading.
    EXPECT_EQ(level_table[5][5].flags, 0u);
}

TEST_F(LevelLoadTest, NoArchiveLoadsNothing)
{
    // No open_wad ran, so the_wad is null from the previous TearDown; the slot is still reset.
    level_def def;
    def.flags = LEVEL_LOADED;
    level_load(&def, 0, 0);
    EXPECT_EQ(def.flags, 0u);
}

// Names ---------------------------------------------------------------------------

TEST(LevelNames, TableAndRange)
{
    char name[30];
    level_entry_name(name, sizeof name, 3, 5);
    EXPECT_STREQ(name, "levels/03_5.lv");
    EXPECT_STREQ(level_name(0, 0), "Welcome to Tamsi Voro!");
    EXPECT_STREQ(level_name(7, 2), "Someone's Watching");
    EXPECT_STREQ(level_name(14, 7), "Final Conflict");
    // Out-of-range area, out-of-range level and negative indices all give an empty string rather
    // than a fatal error.
    EXPECT_STREQ(level_name(15, 0), "");
    EXPECT_STREQ(level_name(0, 8), "");
    EXPECT_STREQ(level_name(-1, 0), "");
    EXPECT_STREQ(area_name(0), "PICO PICO HARBOR");
    EXPECT_STREQ(area_name(14), "GOLDEN TEMPLE");
    EXPECT_STREQ(area_name(15), "");
}
