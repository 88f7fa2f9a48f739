#include "highscores.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "pool.h"
#include "test_support.h"

namespace {

std::string le32(uint32_t v)
{
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[i] = static_cast<char>(v >> (8 * i));
    return s;
}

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
        dir = test_temp_dir("highscores");
        setenv("XDG_DATA_HOME", dir.c_str(), 1);
        char* p = high_scores_path();
        file = p;
        pool_free(p);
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
    ASSERT_EQ(bytes.size(), 4u + 3 * 40);
    EXPECT_EQ(bytes.substr(0, 4), le32(3));
    EXPECT_EQ(bytes.substr(44, 40), entry_bytes(850, "Somebody with a very long name "));
    high_scores_reset();
    high_scores_load();
    ASSERT_EQ(scores(), (std::vector<int32_t>{900, 850, 800}));
    EXPECT_STREQ(high_score_at(1)->name, "Somebody with a very long name ");
    EXPECT_STREQ(high_score_at(0)->name, "x");
}

TEST_F(HighScoresTest, MoreThanTwelveEntriesAreKept)
{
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
    EXPECT_EQ(high_scores_write(blocked.c_str()), 0);
    EXPECT_EQ(test_read_file(blocked + "/keep"), "k");
    // A missing folder: nothing can be created.
    EXPECT_EQ(high_scores_write((dir + "/missing/highscores.cnf").c_str()), 0);
    EXPECT_EQ(test_read_file(file), before);
}

}  // namespace
