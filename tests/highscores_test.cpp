/*
 * Tests the high-score table, its file, and the two screens that show and extend it. The first
 * fixture points XDG_DATA_HOME at a temporary folder, so that high_scores_path lands there. Small
 * helpers build the file layout by hand: a little-endian 32-bit count, then 40-byte entries of
 * score, reserved word and a 32-byte name. These tests cover the default table, the rank rule,
 * save and load, damaged or oversized files, leftovers of an interrupted save, and failed writes.
 * The second fixture loads a script of text rows and panels, so that show_high_scores and
 * enter_high_score can be driven with reports, key presses and a test clipboard.
 */
#include "files/highscores.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "movie_text.h"
#include "pool.h"
#include "screen_fixture.h"
#include "test_support.h"
#include "text.h"

#include "screens/highscores_screen.h"
#include "screens/menu.h"

namespace {

// The low byte comes first: 0x01020304 becomes the bytes 04 03 02 01.
std::string le32(uint32_t v)
{
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[i] = static_cast<char>(v >> (8 * i));
    return s;
}

// Yields 40 bytes: the score's two's-complement bits, the reserved word, and the name cut to 32
// bytes or padded with NULs up to 32.
std::string entry_bytes(int32_t score, const std::string& name, uint32_t reserved = 0)
{
    std::string s = le32(static_cast<uint32_t>(score)) + le32(reserved);
    std::string n = name.substr(0, 32);
    n.resize(32, '\0');
    return s + n;
}

class HighScoresTest : public ::testing::Test {
protected:
    std::string dir;
    std::string file;
    void SetUp() override
    {
        // The variable is set before high_scores_path is called, so the path is built inside the
        // temporary folder.
        dir = test_temp_dir("highscores");
        setenv("XDG_DATA_HOME", dir.c_str(), 1);
        // The path comes from the pool, so it is copied and then released with pool_free.
        char* p = high_scores_path();
        file = p;
        pool_free(p);
        // Starts from an empty table, whatever an earlier test left behind.
        high_scores_reset();
    }
    void TearDown() override { high_scores_reset(); }

    std::vector<int32_t> scores() const
    {
        std::vector<int32_t> v;
        for (uint32_t i = 0; i < high_scores.count; ++i)
            v.push_back(high_score_at(i)->score);
        return v;
    }
    // Each score is inserted at its own index, so the table keeps the vector's order even when
    // that order is unsorted, as with 420, 320, 330, 101; every name is "x".
    void fill(const std::vector<int32_t>& s)
    {
        high_scores_reset();
        for (uint32_t i = 0; i < s.size(); ++i)
            high_score_insert(i, s[i], "x");
    }
};

TEST_F(HighScoresTest, PathLivesInTheTestDataFolder)
{
    EXPECT_EQ(file.rfind(dir, 0), 0u) << file;
    EXPECT_TRUE(file.ends_with("/quillo-games/tamsi-voro/highscores.cnf")) << file;
}

TEST_F(HighScoresTest, FirstRunBuildsTheDefaultTable)
{
    // Eight runs must give the same defaults; the scores keep a fixed order, while the names are
    // sorted before comparing, so their order is left unchecked.
    for (int run = 0; run < 8; ++run) {
        high_scores_reset();
        high_scores_load();
        ASSERT_EQ(scores(), (std::vector<int32_t>{420, 320, 330, 101}));
        std::vector<std::string> names;
        for (uint32_t i = 0; i < high_scores.count; ++i)
            names.emplace_back(high_score_at(i)->name);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"Enzo", "Ivo", "Piet", "Rudolfo"}));
    }
    // The defaults are not written until a save.
    EXPECT_EQ(test_read_file(file), "");
}

TEST_F(HighScoresTest, EmptyFileAlsoGivesDefaults)
{
    // A file holding only a count of 0 also falls back to the defaults.
    ASSERT_TRUE(test_write_file(file, le32(0)));
    high_scores_load();
    EXPECT_EQ(scores(), (std::vector<int32_t>{420, 320, 330, 101}));
}

TEST_F(HighScoresTest, RankRule)
{
    struct Case {
        std::vector<int32_t> table;
        int32_t score;
        uint32_t rank;
    };
    // A rank is the index of the first entry not above the score, looked at among the first 12
    // entries only; 12 means no place. For 325 in 420, 320, 330, 101, 420 is above it and 320 is
    // not, so the rank is 1 and the later 330 is never looked at.
    const Case cases[] = {
        {{}, 0, 0},
        {{}, -5, 0},
        {{420, 320, 330, 101}, 500, 0},
        {{420, 320, 330, 101}, 420, 0},   // in front of an equal score
        {{420, 320, 330, 101}, 320, 1},   // equal to the second: becomes the second
        {{420, 320, 330, 101}, 325, 1},   // the first entry not above it
        {{420, 320, 330, 101}, 100, 4},   // below all: the count
        {{12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}, 0, 12},  // full table: no entry
        {{12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}, 1, 11},
        {{12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0}, 0, 12},  // entries past 12 do not count
        {{-3, -7}, -5, 1},
    };
    for (const Case& c : cases) {
        fill(c.table);
        EXPECT_EQ(high_score_rank(c.score), c.rank) << "score " << c.score << " table size " << c.table.size();
    }
}

TEST_F(HighScoresTest, SaveAndLoadRoundTrip)
{
    fill({900, 800});
    high_score_insert(1, 850, "Somebody with a very long name indeed, too long");
    high_scores_save();
    std::string bytes = test_read_file(file);
    // 4 bytes of count plus 3 entries of 40 bytes give 124 bytes, and the second entry starts at
    // offset 44.
    ASSERT_EQ(bytes.size(), 4u + 3 * 40);
    EXPECT_EQ(bytes.substr(0, 4), le32(3));
    // The long name keeps 31 characters ("Somebody with a very long name ", trailing space
    // included) and the 32nd byte is the terminator.
    EXPECT_EQ(bytes.substr(44, 40), entry_bytes(850, "Somebody with a very long name "));
    high_scores_reset();
    high_scores_load();
    ASSERT_EQ(scores(), (std::vector<int32_t>{900, 850, 800}));
    EXPECT_STREQ(high_score_at(1)->name, "Somebody with a very long name ");
    EXPECT_STREQ(high_score_at(0)->name, "x");
}

TEST_F(HighScoresTest, MoreThanTwelveEntriesAreKept)
{
    // The save keeps all 15 entries, although ranks only look at the first 12.
    std::vector<int32_t> s;
    for (int i = 0; i < 15; ++i)
        s.push_back(1000 - i);
    fill(s);
    high_scores_save();
    high_scores_reset();
    high_scores_load();
    EXPECT_EQ(scores(), s);
}

TEST_F(HighScoresTest, DamagedFiles)
{
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<int32_t> expected;
    };
    // The loader reads the smaller of the count and the number of whole entries present; the 17
    // bytes of the cut third entry are dropped. With no whole entry, or fewer than 4 bytes of
    // count, it uses the defaults.
    const Case cases[] = {
        {"count larger than entries, last entry cut", le32(5) + entry_bytes(7, "a") + entry_bytes(6, "b") +
                                                          entry_bytes(5, "c").substr(0, 17),
         {7, 6}},
        {"huge count", le32(0xFFFFFFFFu) + entry_bytes(3, "a") + entry_bytes(2, "b"), {3, 2}},
        {"count smaller than entries", le32(1) + entry_bytes(3, "a") + entry_bytes(2, "b"), {3}},
        {"no whole entry: defaults", le32(3) + std::string(39, 'z'), {420, 320, 330, 101}},
        {"short count: defaults", std::string("\x01\x00", 2), {420, 320, 330, 101}},
        {"negative scores", le32(2) + entry_bytes(-1, "n") + entry_bytes(-2000000000, "m"), {-1, -2000000000}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(test_write_file(file, c.bytes));
        high_scores_reset();
        high_scores_load();
        EXPECT_EQ(scores(), c.expected) << c.what;
    }
}

TEST_F(HighScoresTest, ReadingStopsAtTheLimitAndTakesStorageOnce)
{
    // More entries than any real table: the first HIGH_SCORE_MAX_ENTRIES are
    // read, into storage taken once for them.
    const uint32_t n = HIGH_SCORE_MAX_ENTRIES + 10;
    std::string bytes = le32(n);
    // Scores run n down to 1, so entry 0 holds the highest score, n.
    bytes.reserve(4 + size_t{n} * 40);
    for (uint32_t i = 0; i < n; ++i)
        bytes += entry_bytes(static_cast<int32_t>(n - i), "p" + std::to_string(i));
    ASSERT_TRUE(test_write_file(file, bytes));
    high_scores_load();
    ASSERT_EQ(high_scores.count, HIGH_SCORE_MAX_ENTRIES);
    // Capacity stays under the limit plus 32, so storage was taken for the limit and not grown
    // step by step.
    EXPECT_LT(high_scores.capacity, HIGH_SCORE_MAX_ENTRIES + 32);
    EXPECT_EQ(high_score_at(0)->score, static_cast<int32_t>(n));
    EXPECT_STREQ(high_score_at(HIGH_SCORE_MAX_ENTRIES - 1)->name, ("p" + std::to_string(HIGH_SCORE_MAX_ENTRIES - 1)).c_str());
    // The count of a short file decides nothing about the storage.
    ASSERT_TRUE(test_write_file(file, le32(0xFFFFFFFFu) + entry_bytes(3, "a")));
    high_scores_reset();
    high_scores_load();
    EXPECT_EQ(scores(), (std::vector<int32_t>{3}));
    // Even with a count of 0xFFFFFFFF and one entry, capacity stays under 64, so the storage is
    // not sized from the count.
    EXPECT_LT(high_scores.capacity, 64u);
}

TEST_F(HighScoresTest, LoadRemovesWhatACrashedSaveLeft)
{
    ASSERT_TRUE(test_write_file(file, le32(1) + entry_bytes(77, "kept")));
    // A second file next to the table, with a suffix on its name, stands for a save that stopped
    // before its rename; load removes it and reads only the table file.
    ASSERT_TRUE(test_write_file(file + ".9fGh2K", le32(1) + entry_bytes(5, "half")));
    high_scores_load();
    EXPECT_FALSE(std::filesystem::exists(file + ".9fGh2K"));
    EXPECT_EQ(scores(), (std::vector<int32_t>{77}));
}

TEST_F(HighScoresTest, StreamsWithoutASizeAreReadToTheirEnd)
{
    // A stream whose size is unknown (no file behind it) still stops at its
    // end and at the limit.
    std::string bytes = le32(0xFFFFFFFFu) + entry_bytes(9, "a") + entry_bytes(8, "b") + "cut";
    // A memory stream has no file size, so reading must stop when the data runs out: two whole
    // entries are read and the trailing "cut" is dropped.
    FILE* f = fmemopen(bytes.data(), bytes.size(), "rb");
    ASSERT_NE(f, nullptr);
    high_scores_read_stream(f);
    std::fclose(f);
    EXPECT_EQ(scores(), (std::vector<int32_t>{9, 8}));
    // A null stream leaves an empty table, not the defaults.
    high_scores_read_stream(nullptr);
    EXPECT_EQ(high_scores.count, 0u);
}

TEST_F(HighScoresTest, NamesFromTheFileAreTerminated)
{
    // A name field with no terminator and a reserved word that is not 0.
    std::string e = le32(55) + le32(0xDEADBEEF) + std::string(32, 'Q');
    std::string e2 = le32(44) + le32(0) + std::string("ab\0garbage", 10) + std::string(22, 'G');
    ASSERT_TRUE(test_write_file(file, le32(2) + e + e2));
    high_scores_load();
    ASSERT_EQ(high_scores.count, 2u);
    EXPECT_EQ(std::string(high_score_at(0)->name), std::string(31, 'Q'));
    EXPECT_EQ(high_score_at(0)->reserved, 0u);
    EXPECT_STREQ(high_score_at(1)->name, "ab");
    // Bytes after the terminator are written back as zeros.
    high_scores_save();
    // The save writes the name field as "ab" padded with zeros, without the garbage that followed
    // the terminator in the file.
    EXPECT_EQ(test_read_file(file).substr(44, 40), entry_bytes(44, "ab"));
}

TEST_F(HighScoresTest, FailedWriteKeepsTheOldFile)
{
    fill({5, 4});
    high_scores_save();
    std::string before = test_read_file(file);
    fill({9});
    // A folder instead of a file name: the rename cannot replace it.
    std::string blocked = dir + "/blocked";
    ASSERT_TRUE(test_write_file(blocked + "/keep", "k"));
    // high_scores_write returns 0 when it fails, and the blocking folder's contents survive.
    EXPECT_EQ(high_scores_write(blocked.c_str()), 0);
    EXPECT_EQ(test_read_file(blocked + "/keep"), "k");
    // A missing folder: nothing can be created.
    EXPECT_EQ(high_scores_write((dir + "/missing/highscores.cnf").c_str()), 0);
    // The table file still holds the earlier 5, 4 save, since the 9 table was only ever written to
    // the two paths that failed.
    EXPECT_EQ(test_read_file(file), before);
}

// Screens ------------------------------------------------------------------------

std::string rows_script(const char* format, int rows, const char* text)
{
    std::string s;
    for (int i = 0; i < rows; ++i)
        s += "display-text " + std::string(text_format(format, i)) + " { -monad true -text \"" + text +
             "\" $Font }\n";
    return s;
}

// Builds one "$name" line per row, so a parallel element plays all the rows together.
std::string refs(const char* format, int rows)
{
    std::string s;
    for (int i = 0; i < rows; ++i)
        s += "$" + std::string(text_format(format, i)) + "\n";
    return s;
}

// 13 rows of each element, so that a row past the twelfth can be watched.
const std::string HS_SCRIPTS =
    "glyph-set Font { -usegfx true }\n" + rows_script("%%HS_Name_%d", 13, "-") +
    rows_script("%%HS_Score_%d", 13, "-") + rows_script("%%HS_Input_Name_%d", 13, "-") +
    rows_script("%%HS_Input_Score_%d", 13, "-") +
    "parallel High_Scores {\n" + refs("%%HS_Name_%d", 13) + refs("%%HS_Score_%d", 13) + "}\n"
    "parallel Preload-highscoreInput { delay { -dur 1 } }\n"
    "parallel NHS_Background { delay { -dur 100000 } }\n"
    "parallel NHS_Dialog_In {\n" + refs("%%HS_Input_Name_%d", 13) + refs("%%HS_Input_Score_%d", 13) +
    "  sequence { delay { -dur 100 } report { -cmd in-done } }\n}\n"
    "parallel NHS_Dialog {\n" + refs("%%HS_Input_Name_%d", 13) + refs("%%HS_Input_Score_%d", 13) + "}\n"
    "parallel NHS_Dialog_Out { sequence { delay { -dur 100 } report { -cmd out-done } } }\n"
    "parallel Main_Menu { delay { -dur 100000 } }\n"
    "parallel Music-Menu { delay { -dur 100000 } }\n"
    "parallel Play { delay { -dur 100000 } }\n";

// When null, the hook returns text_dup of null, which the paste test treats as an empty clipboard.
const char* clipboard_value = nullptr;
char* test_clipboard() { return text_dup(clipboard_value); }

const char* text_of(const char* name)
{
    // A display text with no text yet reads as "".
    auto* t = movie_as<MovieDisplayText>(movie_instance(movie_lookup(name)));
    return t->text ? t->text : "";
}
std::string row_text(const char* format, int row) { return text_of(text_format(format, row)); }

class HighScoreScreensTest : public ScreenFixture {
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        high_scores_reset();
        display_text_set_clipboard(test_clipboard);
        clipboard_value = nullptr;
        load_script(HS_SCRIPTS);
    }
    void TearDown() override
    {
        display_text_set_clipboard(nullptr);
        high_scores_reset();
        ScreenFixture::TearDown();
    }
    // Scores run best, best - step and so on: table(15, 15000, 1000) gives 15000 down to 1000,
    // with names P0 to P14.
    void table(int n, int32_t best, int32_t step)
    {
        high_scores_reset();
        for (int i = 0; i < n; ++i)
            high_score_insert(static_cast<uint32_t>(i), best - i * step, text_format("P%d", i));
    }
    void push_play_scene()
    {
        // The play scene is the one that a finished or skipped entry replaces with the main menu,
        // leaving a scene depth of 1.
        scene_push(scene_new(layer_new_with(nullptr, nullptr, nullptr, nullptr, movie_instance(movie_lookup("Play")))));
    }
    static MovieDisplayText* input_name(uint32_t row)
    {
        return movie_as<MovieDisplayText>(movie_instance(movie_lookup(text_format("%%HS_Input_Name_%d", row))));
    }
    static void type(const std::string& s)
    {
        for (char c : s)
            press_key(c, c);
    }
    static std::string file_path()
    {
        char* p = high_scores_path();
        std::string s = p;
        pool_free(p);
        return s;
    }
    static std::string saved_name(uint32_t row)
    {
        return high_scores.count > row ? high_score_at(row)->name : "<none>";
    }
};

TEST_F(HighScoreScreensTest, TableShowsTwelveRows)
{
    table(15, 15000, 1000);
    show_high_scores();
    EXPECT_EQ(top_movie(), "High_Scores");
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(row_text("%%HS_Name_%d", i), "P" + std::to_string(i));
        // Scores are grouped by thousands: 15000 - 3 * 1000 shows as "12,000".
        EXPECT_EQ(row_text("%%HS_Score_%d", i), std::to_string(15 - i) + ",000");
    }
    EXPECT_EQ(row_text("%%HS_Name_%d", 12), "-");  // never shown
    EXPECT_EQ(row_text("%%HS_Score_%d", 12), "-");
    // Both the "continue" report and Escape close the table and leave no scene.
    report("continue");
    EXPECT_EQ(scene_depth(), 0);
    show_high_scores();
    press_key(SDLK_ESCAPE, 27);
    EXPECT_EQ(scene_depth(), 0);
}

TEST_F(HighScoreScreensTest, NegativeScoresKeepTheirSign)
{
    table(2, -1500, 1000);
    show_high_scores();
    EXPECT_EQ(row_text("%%HS_Score_%d", 0), "-1,500");
    EXPECT_EQ(row_text("%%HS_Score_%d", 1), "-2,500");
}

TEST_F(HighScoreScreensTest, TypingANameAndPressingEnter)
{
    high_scores_load();  // the default table: 420, 320, 330, 101
    push_play_scene();
    // The rank is 1: the new row 1 is editable and empty, the old 320 moves to row 2, 330 to row
    // 3, and 101 to row 4, with row 5 still "-".
    enter_high_score(320);  // equal to the second entry: goes in front of it
    ASSERT_TRUE(high_score_entry_active());
    EXPECT_EQ(scene_dialog_count(), 1);
    MovieDisplayText* t = input_name(1);
    EXPECT_TRUE(t->text_flags & TEXT_EDITABLE);
    EXPECT_EQ(t->max_len, HIGH_SCORE_NAME_MAX);
    ASSERT_NE(t->allowed, nullptr);
    EXPECT_STREQ(t->allowed, HIGH_SCORE_NAME_CHARS);
    // The rows show the table with the new entry in it.
    EXPECT_EQ(row_text("%%HS_Input_Name_%d", 1), "");
    EXPECT_EQ(row_text("%%HS_Input_Score_%d", 0), "420");
    EXPECT_EQ(row_text("%%HS_Input_Score_%d", 1), "320");
    EXPECT_EQ(row_text("%%HS_Input_Score_%d", 2), "320");
    EXPECT_EQ(row_text("%%HS_Input_Score_%d", 4), "101");
    EXPECT_EQ(row_text("%%HS_Input_Name_%d", 5), "-");

    type("Ann-Li!");           // the hyphen is not allowed
    press_key('e', 233);        // a character of 128 or more does nothing
    press_key(SDLK_BACKSPACE, 8);
    type(" 2,b.");
    // The hyphen is refused but '!' is taken, and it is the character that backspace removes:
    // "AnnLi!" becomes "AnnLi", and adding " 2,b." gives 10 characters.
    EXPECT_STREQ(t->text, "AnnLi 2,b.");
    type("0123456789abc");      // up to 20 characters
    // Ten more digits reach the 20-character limit, and "abc" is refused.
    EXPECT_EQ(std::string(t->text), "AnnLi 2,b.0123456789");
    // Delete also removes the last character here, leaving 19.
    press_key(SDLK_DELETE, 127);
    EXPECT_EQ(std::string(t->text), "AnnLi 2,b.012345678");

    // Return ends the entry, swaps the play scene for the menu, and saves the table; the reload
    // below shows that the name reached the file.
    press_key(SDLK_RETURN, 13);
    EXPECT_FALSE(high_score_entry_active());
    EXPECT_FALSE(t->text_flags & TEXT_EDITABLE);
    EXPECT_EQ(scene_depth(), 1);  // the play scene is gone, the menu is up
    EXPECT_EQ(top_movie(), "Main_Menu");
    ASSERT_EQ(high_scores.count, 5u);
    EXPECT_EQ(high_score_at(1)->score, 320);
    EXPECT_EQ(saved_name(1), "AnnLi 2,b.012345678");
    EXPECT_EQ(high_score_at(2)->score, 320);
    // The table was saved.
    high_scores_reset();
    high_scores_load();
    ASSERT_EQ(high_scores.count, 5u);
    EXPECT_EQ(saved_name(1), "AnnLi 2,b.012345678");
}

TEST_F(HighScoreScreensTest, EnterWithAnEmptyNameStoresAnEmptyName)
{
    table(3, 3000, 1000);
    push_play_scene();
    // 5000 tops the three entries, so it goes in at rank 0.
    enter_high_score(5000);
    SDL_Event quit{};
    quit.type = SDL_QUIT;  // a quit event finishes the entry too
    scene_event(&quit);
    EXPECT_FALSE(high_score_entry_active());
    ASSERT_EQ(high_scores.count, 4u);
    EXPECT_EQ(high_score_at(0)->score, 5000);
    EXPECT_EQ(saved_name(0), "");
    EXPECT_EQ(top_movie(), "Main_Menu");
}

TEST_F(HighScoreScreensTest, ScoreThatDoesNotRankGoesStraightToTheMenu)
{
    table(12, 12000, 1000);
    push_play_scene();
    // With 12 entries down to 1000, 999 ranks 12, so no entry opens and nothing is inserted or
    // saved.
    enter_high_score(999);
    EXPECT_FALSE(high_score_entry_active());
    EXPECT_EQ(high_scores.count, 12u);
    EXPECT_EQ(scene_depth(), 1);
    EXPECT_EQ(top_movie(), "Main_Menu");
    EXPECT_EQ(test_read_file(file_path()), "");  // nothing saved
}

TEST_F(HighScoreScreensTest, PanelFollowsItsReports)
{
    table(2, 2000, 1000);
    push_play_scene();
    // 1500 falls between 2000 and 1000, so the name goes to row 1.
    enter_high_score(1500);
    ASSERT_NE(high_score_entry_panel(), nullptr);
    EXPECT_STREQ(high_score_entry_panel()->name, "NHS_Dialog_In");
    report("in-done");
    EXPECT_STREQ(high_score_entry_panel()->name, "NHS_Dialog");
    type("Bo");
    report("continue");
    EXPECT_STREQ(high_score_entry_panel()->name, "NHS_Dialog_Out");
    Movie* out = high_score_entry_panel();
    // Once the panel is NHS_Dialog_Out, another "continue" is ignored; only "out-done" finishes
    // the entry and saves it.
    report("continue");  // only once
    EXPECT_EQ(high_score_entry_panel(), out);
    EXPECT_TRUE(high_score_entry_active());
    report("out-done");
    EXPECT_FALSE(high_score_entry_active());
    EXPECT_EQ(saved_name(1), "Bo");
    EXPECT_EQ(top_movie(), "Main_Menu");
}

TEST_F(HighScoreScreensTest, PanelPlaysThroughTheMainLoop)
{
    table(2, 2000, 1000);
    open_display();
    push_play_scene();
    enter_high_score(2500);
    // The passes have to carry the game clock past the 100 ms delay in NHS_Dialog_In before the
    // editable panel is up.
    run_passes(15);  // NHS_Dialog_In reports "in-done" after 100 ms
    ASSERT_NE(high_score_entry_panel(), nullptr);
    EXPECT_STREQ(high_score_entry_panel()->name, "NHS_Dialog");
    push_key('Z');
    push_key(SDLK_RETURN);
    run_passes(3);
    EXPECT_FALSE(high_score_entry_active());
    // 2500 beats both entries, so "Z" lands at row 0.
    EXPECT_EQ(saved_name(0), "Z");
    EXPECT_EQ(top_movie(), "Main_Menu");
}

TEST_F(HighScoreScreensTest, PasteKeepsOnlyAllowedCharacters)
{
    table(1, 100, 0);
    push_play_scene();
    enter_high_score(200);
    MovieDisplayText* t = input_name(0);
    clipboard_value = "Jean-Luc \xc3\xa9 #1";
    // Key 'v' with character 22 and Ctrl pastes the clipboard through the same filter as typing:
    // the hyphen, '#' and the bytes of 128 or more are dropped, while the two spaces and '1' stay.
    press_key('v', 22, KMOD_LCTRL);
    EXPECT_STREQ(t->text, "JeanLuc  1");
    // Paste stops at the maximum length.
    clipboard_value = "abcdefghijklmnopqrstuvwxyz";
    press_key('v', 22, KMOD_RCTRL);
    // Ten characters are already there, so only ten letters fit before the 20-character limit.
    EXPECT_EQ(std::string(t->text), "JeanLuc  1abcdefghij");
    // An empty clipboard changes nothing.
    clipboard_value = nullptr;
    press_key(SDLK_BACKSPACE, 8);
    press_key('v', 22, KMOD_LCTRL);
    EXPECT_EQ(std::string(t->text), "JeanLuc  1abcdefghi");
}

TEST_F(HighScoreScreensTest, EntryKeyCaseRulesAndSets)
{
    struct Case {
        uint32_t flags;
        const char* allowed;
        uint32_t max_len;
        const char* typed;
        const char* result;
    };
    // A max_len of 0 sets no limit; case mapping happens before the allowed set is checked, so 'd'
    // maps to 'D' and is refused by "ABC".
    const Case cases[] = {
        {0, nullptr, 0, "aB-~", "aB-~"},            // no set: everything below 128
        {TEXT_UPPERCASE, nullptr, 0, "aB1", "AB1"},
        {TEXT_LOWERCASE, nullptr, 0, "aB1", "ab1"},
        {TEXT_LOWERCASE | TEXT_UPPERCASE, nullptr, 0, "aB", "ab"},  // lower wins
        {TEXT_UPPERCASE, "ABC", 0, "abcd", "ABC"},   // the case maps before the set
        {0, nullptr, 3, "abcdef", "abc"},
    };
    for (const Case& c : cases) {
        auto* t = movie_as<MovieDisplayText>(movie_new(MovieKind::display_text));
        t->text_flags = c.flags;
        t->allowed = c.allowed ? text_dup(c.allowed) : nullptr;
        t->max_len = c.max_len;
        for (const char* p = c.typed; *p; ++p) {
            SDL_Event ev = key_event(*p, *p);
            const uint32_t before = t->text_len;
            const bool taken = display_text_key(&ev, t);
            // A key is taken exactly when the rules let it into the text.
            EXPECT_EQ(taken, t->text_len > before) << *p;
        }
        EXPECT_STREQ(t->text ? t->text : "", c.result) << c.typed;
        movie_free(t);
    }
    // Events that are not key presses, and elements that are not texts.
    auto* t = movie_new(MovieKind::display_text);
    // A key release, a key with character 0, an element of another kind, and a null movie or event
    // are all refused.
    SDL_Event up = key_event('a', 'a');
    up.type = SDL_KEYUP;
    EXPECT_FALSE(display_text_key(&up, t));
    SDL_Event zero = key_event(SDLK_LSHIFT, 0);
    EXPECT_FALSE(display_text_key(&zero, t));
    SDL_Event a = key_event('a', 'a');
    Movie* d = movie_new(MovieKind::delay);
    EXPECT_FALSE(display_text_key(&a, d));
    EXPECT_FALSE(display_text_key(&a, nullptr));
    EXPECT_FALSE(display_text_key(nullptr, t));
    movie_free(d);
    movie_free(t);
}

}  // namespace
