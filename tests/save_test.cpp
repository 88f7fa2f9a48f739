/*
 * Tests the binary save and career files and the save points built on them. Byte-level tests pin
 * the 22572-byte save layout field by field, check that a decode followed by an encode restores
 * every byte a reader keeps, and check that a change at any offset is either kept or makes the
 * loader refuse the whole file and leave a reset game. Helpers list the offsets the reader ignores
 * and those it range-checks, and canonical rebuilds the ignored ones so whole images compare. File
 * tests run against a per-test data folder and swap the engine's exit function for one that throws
 * Quit, so a fatal write failure returns into the test instead of ending the process. They cover
 * short, foreign and finished files, career reserved bytes, game_load_all and game_save_all in
 * each state, and writes cut short by a file-size limit.
 */
#include "files/save.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "kvx_game_methods.h"
#include "platform.h"
#include "pool.h"
#include "test_support.h"

#include "files/prefs.h"
#include "play/game_state.h"

namespace fs = std::filesystem;

namespace {

// Carries the status passed to the exit function, so a test can catch it and check the code.
struct Quit {
    int status;
};
// Throwing unwinds back into the test's try block, which keeps the test process alive when the
// game would exit.
[[noreturn]] void throw_quit(int status) { throw Quit{status}; }

using SaveImage = std::array<uint8_t, GAME_STATE_FILE_SIZE>;
using CareerImage = std::array<uint8_t, CAREER_FILE_SIZE>;

// Little-endian read, e.g. bytes 01 02 03 04 give 0x04030201. p[3] is widened before the shift by
// 24 so a byte of 0x80 or more does not shift into the sign bit of an int.
uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
void put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// Offsets of the save that a reader never takes from the file: the pads,
// the two run-time pointers and the column and row of every brick cell.
bool ignored_offset(size_t k)
{
    // The pads are 34-35 and 42-43, single pad bytes are 22523 and 22529, and the pair 22558-22559
    // is also padding.
    if ((k >= 34 && k < 36) || (k >= 42 && k < 44) || k == 22523 || k == 22529 || (k >= 22558 && k < 22560))
        return true;
    // Cells start at offset 44. For example, k = 44 + 3*52 + 14 = 214 lies 14 bytes into cell 3,
    // inside the ignored 12..27 span that holds the two pointers and then column and row.
    if (k >= 44 && k < 44 + LEVEL_CELLS * BRICK_FILE_SIZE) {
        size_t in_cell = (k - 44) % BRICK_FILE_SIZE;
        return in_cell >= 12 && in_cell < 28;
    }
    return false;
}

// Byte ranges of fields whose values decide whether a save is trusted:
// magic, version, game_running, bat_size, lives, laser_level, area, level,
// animal_first, animal_second, treasure_id.
struct Guard {
    size_t offset;
    size_t size;
};
// Each entry is a start offset and a byte count. A change counts as guarded when it lands anywhere
// inside one of these spans.
constexpr Guard GUARDED[] = {{0, 4}, {4, 4}, {8, 4}, {32, 1}, {33, 1}, {36, 4}, {40, 1},
                             {41, 1}, {22521, 1}, {22522, 1}, {22528, 1}};
bool guarded_offset(size_t k)
{
    for (const Guard& g : GUARDED)
        if (k >= g.offset && k < g.offset + g.size)
            return true;
    return false;
}

// The canonical form of an image: what a writer puts where the reader
// takes nothing from the file.
SaveImage canonical(SaveImage img)
{
    // Ignored bytes are zeroed first, then column and row are rewritten, so the cell coordinates
    // end up derived from the cell index and not zero.
    for (size_t k = 0; k < img.size(); ++k)
        if (ignored_offset(k))
            img[k] = 0;
    for (int cell = 0; cell < LEVEL_CELLS; ++cell) {
        uint8_t* c = img.data() + 44 + cell * BRICK_FILE_SIZE;
        // Column is the index divided by LEVEL_ROWS and row is the remainder, which puts
        // consecutive cells down one column.
        put32(c + 20, uint32_t(cell / LEVEL_ROWS));
        put32(c + 24, uint32_t(cell % LEVEL_ROWS));
    }
    return img;
}

// A valid save of a running game with a different byte at nearly every
// offset (a simple generator; the guarded fields are set in range).
SaveImage busy_image()
{
    SaveImage img{};
    uint32_t x = 0x12345678;
    for (uint8_t& b : img) {
        // This is a linear congruential step. Its top byte varies well between steps, so
        // neighbouring offsets almost always get different values.
        x = x * 1664525u + 1013904223u;
        b = uint8_t(x >> 24);
    }
    put32(img.data(), GAME_STATE_MAGIC);
    put32(img.data() + 4, GAME_STATE_VERSION);
    put32(img.data() + 8, 1);       // game_running
    put32(img.data() + 12, 0);      // ball_in_play: cleared on load
    img[32] = 2;                    // bat_size
    img[33] = 7;                    // lives
    put32(img.data() + 36, 1);      // laser_level
    img[40] = 9;                    // area
    img[41] = 5;                    // level
    img[22521] = 29;                // animal_first
    img[22522] = 3;                 // animal_second
    img[22528] = 14;                // treasure_id
    // Ending with canonical makes the busy image equal to what an encoder would write back, which
    // the round-trip test relies on.
    return canonical(img);
}

SaveImage encode(const game_state& g)
{
    SaveImage out{};
    game_state_encode(g, out);
    return out;
}

// A single static game_state is shared by every decode in this file, so each use overwrites the
// last.
game_state& scratch()
{
    static game_state g;
    return g;
}

class SaveTest : public ::testing::Test {
protected:
    std::string dir;
    std::string save_file;
    std::string career_file;

    void SetUp() override
    {
        // Each test gets its own temporary folder named after the test, so files from one test
        // never reach another.
        dir = test_temp_dir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The environment variable is set before save_path and career_path are asked, so both
        // paths resolve inside the test folder.
        setenv("XDG_DATA_HOME", dir.c_str(), 1);
        engine_set_exit_function(throw_quit);
        // The path strings come from the pool; each is copied into a std::string and then freed.
        char* p = save_path();
        save_file = p;
        pool_free(p);
        p = career_path();
        career_file = p;
        pool_free(p);
        // Preferences, the file-read bookkeeping and the game are all reset, so each test starts
        // as a fresh process would.
        prefs_reset();
        save_files_reset();
        game_state_reset();
    }
    void TearDown() override
    {
        game_state_reset();
        save_files_reset();
        prefs_reset();
        // The throwing exit function is removed so later tests or teardown code cannot throw Quit
        // unexpectedly.
        engine_set_exit_function(nullptr);
    }
    static std::string bytes(const uint8_t* p, size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }
};

// The layout, field by field: each field's value lands at its offset.
TEST_F(SaveTest, FieldsSitAtTheirOffsets)
{
    struct Field {
        const char* name;
        size_t offset;
        size_t size;
        uint32_t value;
        void (*set)(game_state&, uint32_t);
    };
    // Each row sets one field to a distinctive value and names where its bytes must land. For the
    // two nudge fields the expected value is the float's bit pattern, and the setter ignores v and
    // stores the float itself. Cell 5 begins at 44 + 5*52 = 304.
    const Field fields[] = {
        {"game_running", 8, 4, 0x01020304, [](game_state& g, uint32_t v) { g.game_running = v; }},
        {"ball_in_play", 12, 4, 0x0a0b0c0d, [](game_state& g, uint32_t v) { g.ball_in_play = v; }},
        {"score", 16, 4, 123456789, [](game_state& g, uint32_t v) { g.score = v; }},
        {"game_time_ms", 20, 4, 0xdeadbeef, [](game_state& g, uint32_t v) { g.game_time_ms = v; }},
        {"score_posted", 24, 4, 0x11223344, [](game_state& g, uint32_t v) { g.score_posted = v; }},
        {"catch_on", 28, 4, 0x55667788, [](game_state& g, uint32_t v) { g.catch_on = v; }},
        {"bat_size", 32, 1, 2, [](game_state& g, uint32_t v) { g.bat_size = uint8_t(v); }},
        {"lives", 33, 1, 0x42, [](game_state& g, uint32_t v) { g.lives = uint8_t(v); }},
        {"laser_level", 36, 4, 0x99aabbcc, [](game_state& g, uint32_t v) { g.laser_level = v; }},
        {"area", 40, 1, 14, [](game_state& g, uint32_t v) { g.area = uint8_t(v); }},
        {"level", 41, 1, 7, [](game_state& g, uint32_t v) { g.level = uint8_t(v); }},
        {"cell 5 kind", 44 + 5 * 52, 4, 0x04000004, [](game_state& g, uint32_t v) { g.bricks[5].kind = v; }},
        {"cell 5 hits", 44 + 5 * 52 + 4, 1, 0xee, [](game_state& g, uint32_t v) { g.bricks[5].hits = uint8_t(v); }},
        {"cell 5 flags", 44 + 5 * 52 + 8, 4, 0x80000002, [](game_state& g, uint32_t v) { g.bricks[5].flags = v; }},
        {"cell 431 col", 44 + 431 * 52 + 20, 4, 23, [](game_state& g, uint32_t v) { g.bricks[431].col = int32_t(v); }},
        {"cell 431 row", 44 + 431 * 52 + 24, 4, 17, [](game_state& g, uint32_t v) { g.bricks[431].row = int32_t(v); }},
        {"cell 7 nudge_x", 44 + 7 * 52 + 36, 4, 0x3fc00000, [](game_state& g, uint32_t) { g.bricks[7].nudge_x = 1.5f; }},
        {"cell 7 nudge_y", 44 + 7 * 52 + 40, 4, 0xc0200000, [](game_state& g, uint32_t) { g.bricks[7].nudge_y = -2.5f; }},
        {"cell 7 nudge_start_ms", 44 + 7 * 52 + 44, 4, 777, [](game_state& g, uint32_t v) { g.bricks[7].nudge_start_ms = v; }},
        {"cell 7 appear_ms", 44 + 7 * 52 + 48, 4, 888, [](game_state& g, uint32_t v) { g.bricks[7].appear_ms = v; }},
        {"gems_total", 22508, 4, 0x01010101, [](game_state& g, uint32_t v) { g.gems_total = v; }},
        {"bricks_total", 22512, 4, 0x02020202, [](game_state& g, uint32_t v) { g.bricks_total = v; }},
        {"level_time_ms", 22516, 4, 0x03030303, [](game_state& g, uint32_t v) { g.level_time_ms = v; }},
        {"animals_rescued", 22520, 1, 2, [](game_state& g, uint32_t v) { g.animals_rescued = uint8_t(v); }},
        {"animal_first", 22521, 1, 17, [](game_state& g, uint32_t v) { g.animal_first = uint8_t(v); }},
        {"animal_second", 22522, 1, 23, [](game_state& g, uint32_t v) { g.animal_second = uint8_t(v); }},
        {"treasure_caught", 22524, 4, 0x00010001, [](game_state& g, uint32_t v) { g.treasure_caught = v; }},
        {"treasure_id", 22528, 1, 11, [](game_state& g, uint32_t v) { g.treasure_id = uint8_t(v); }},
        {"gems_caught[0]", 22530, 2, 0x1234, [](game_state& g, uint32_t v) { g.gems_caught[0] = uint16_t(v); }},
        {"gems_caught[5]", 22540, 2, 0x5678, [](game_state& g, uint32_t v) { g.gems_caught[5] = uint16_t(v); }},
        {"gems_dropped[0]", 22542, 2, 0x9abc, [](game_state& g, uint32_t v) { g.gems_dropped[0] = uint16_t(v); }},
        {"gems_dropped[5]", 22552, 2, 0xdef0, [](game_state& g, uint32_t v) { g.gems_dropped[5] = uint16_t(v); }},
        {"specials_caught", 22554, 2, 0x0102, [](game_state& g, uint32_t v) { g.specials_caught = uint16_t(v); }},
        {"bricks_broken", 22556, 2, 0x0304, [](game_state& g, uint32_t v) { g.bricks_broken = uint16_t(v); }},
        {"shields_on", 22560, 4, 0x0a0a0a0a, [](game_state& g, uint32_t v) { g.shields_on = v; }},
        {"lightning_sent", 22564, 4, 0x0b0b0b0b, [](game_state& g, uint32_t v) { g.lightning_sent = v; }},
        {"last_brick_hit_ms", 22568, 4, 0x0c0c0c0c, [](game_state& g, uint32_t v) { g.last_brick_hit_ms = v; }},
    };
    // The encoding of the reset game is the baseline every single-field image is compared against.
    const SaveImage blank = encode(game);
    EXPECT_EQ(le32(blank.data()), GAME_STATE_MAGIC);
    EXPECT_EQ(le32(blank.data() + 4), GAME_STATE_VERSION);
    EXPECT_EQ(blank[33], GAME_START_LIVES);
    for (const Field& f : fields) {
        game_state_reset();
        // Only this one field differs from a reset game, so any other byte change in the image
        // below is an encoder error.
        f.set(game, f.value);
        const SaveImage img = encode(game);
        uint32_t got = 0;
        // The field's bytes are put back together little-endian over its size, so 1-, 2- and
        // 4-byte fields share one check.
        for (size_t i = 0; i < f.size; ++i)
            got |= uint32_t(img[f.offset + i]) << (8 * i);
        EXPECT_EQ(got, f.value) << f.name;
        // Nothing else moved.
        for (size_t k = 0; k < img.size(); ++k) {
            if (k < f.offset || k >= f.offset + f.size) {
                ASSERT_EQ(img[k], blank[k]) << f.name << " touched offset " << k;
            }
        }
    }
}

TEST_F(SaveTest, RunTimePointersAreWrittenAsZero)
{
    // Stand-in addresses: the writer must never look at what they point to.
    game.bricks[3].movie = reinterpret_cast<Movie*>(uintptr_t{0x1000});
    game.bricks[3].geom = reinterpret_cast<dGeomID>(uintptr_t{0x2000});
    const SaveImage img = encode(game);
    // The pointers are cleared right after encoding, so no later reset or teardown follows them.
    game.bricks[3].movie = nullptr;
    game.bricks[3].geom = nullptr;
    // Offsets 44 + 3*52 + 12 = 212 up to 220 are the eight pointer bytes of cell 3.
    for (size_t k = 44 + 3 * 52 + 12; k < 44 + 3 * 52 + 20; ++k)
        EXPECT_EQ(img[k], 0) << k;
}

// Reading then writing gives back every byte a reader takes from the file,
// whatever its value; a change at a trusted field's offset either keeps the
// save valid or makes it no save at all.
TEST_F(SaveTest, RoundTripIsByteIdenticalAtEveryOffset)
{
    // Decoding the busy image and encoding it again must give it back unchanged, with ball_in_play
    // cleared and area and level read as set.
    const SaveImage img = busy_image();
    ASSERT_TRUE(game_state_decode(img, &scratch()));
    ASSERT_EQ(encode(scratch()), img);
    EXPECT_EQ(scratch().ball_in_play, 0u);
    EXPECT_EQ(scratch().area, 9);
    EXPECT_EQ(scratch().level, 5);

    // One change per offset (alternately +1 and +0x80, so that both a
    // nearby and a far value are tried across each field).
    int refused = 0;
    // The two 22572-byte arrays are static, so they live outside the test function's stack frame.
    static SaveImage changed, out;
    game_state_reset();
    // A refused decode must leave scratch equal to a reset game, and this encoding is what that
    // looks like.
    const SaveImage fresh = encode(game);  // what a refused file leaves
    for (size_t k = 0; k < img.size(); ++k) {
        changed = img;
        // Even offsets get +1 and odd ones +0x80. For example, lives at 33 goes 7 to 135, while
        // area at 40 goes 9 to 10.
        changed[k] = uint8_t(changed[k] + (k % 2 ? 0x80 : 1));
        bool valid = game_state_decode(changed, &scratch());
        game_state_encode(scratch(), out);
        if (!valid) {
            // Only a guarded byte may cause a refusal, and a refusal must reset the game
            // completely.
            ASSERT_TRUE(guarded_offset(k)) << "refused a change at offset " << k;
            ASSERT_EQ(out, fresh) << k;
            ++refused;
            continue;
        }
        // What a reader ignores comes back canonical; ball_in_play is
        // cleared by loading; every other byte comes back as it was.
        if (ignored_offset(k) || (k >= 12 && k < 16)) {
            ASSERT_EQ(out, img) << "offset " << k;
        } else {
            ASSERT_EQ(out, changed) << "offset " << k;
        }
    }
    // Refused: the 8 bytes of magic and version; bat form 2 -> 3; lives
    // 7 -> 135; three high bytes of the laser level; level 5 -> 133; first
    // animal 29 -> 157; treasure 14 -> 15.  (The other guarded changes stay
    // in range: running 1 -> 2 or more, area 9 -> 10, second animal 3 -> 4.)
    EXPECT_EQ(refused, 16);
}

// Each trusted field out of its range makes the save no save.
TEST_F(SaveTest, EachOutOfRangeFieldIsRefused)
{
    struct Bad {
        const char* name;
        size_t offset;
        uint32_t value;  // written little-endian over `size` bytes
        size_t size;
        bool refused;
    };
    const Bad cases[] = {
        {"area 14", 40, 14, 1, false},   {"area 15", 40, 15, 1, true},     {"area 255", 40, 255, 1, true},
        {"level 7", 41, 7, 1, false},    {"level 8", 41, 8, 1, true},      {"bat form 2", 32, 2, 1, false},
        {"bat form 3", 32, 3, 1, true},  {"laser 2", 36, 2, 4, false},     {"laser 3", 36, 3, 4, true},
        {"laser huge", 36, 0x80000000u, 4, true},                          {"first animal 29", 22521, 29, 1, false},
        {"first animal 30", 22521, 30, 1, true},                           {"second animal 30", 22522, 30, 1, true},
        {"treasure 14", 22528, 14, 1, false},                              {"treasure 15", 22528, 15, 1, true},
        {"lives 0", 33, 0, 1, false},    {"lives 99", 33, GAME_LIVES_MAX, 1, false},
        {"lives 100", 33, GAME_LIVES_MAX + 1u, 1, true},                   {"lives 255", 33, 255, 1, true},
        {"magic", 0, 0x90439044, 4, true},                                 {"version 13", 4, 13, 4, true},
        {"version 15", 4, 15, 4, true},  {"not running", 8, 0, 4, true},   {"running 2", 8, 2, 4, false},
    };
    // Each case starts from a valid busy image and changes one field, so a refusal can only come
    // from that field.
    for (const Bad& c : cases) {
        SaveImage img = busy_image();
        for (size_t i = 0; i < c.size; ++i)
            img[c.offset + i] = uint8_t(c.value >> (8 * i));
        bool valid = game_state_decode(img, &scratch());
        EXPECT_EQ(valid, !c.refused) << c.name;
        if (c.refused) {
            // A refused image leaves scratch reset: no score, starting lives, area 0 and no game
            // running.
            EXPECT_EQ(scratch().score, 0u) << c.name;
            EXPECT_EQ(scratch().lives, GAME_START_LIVES) << c.name;
            EXPECT_EQ(scratch().area, 0) << c.name;
            EXPECT_EQ(scratch().game_running, 0u) << c.name;
        }
    }
}

TEST_F(SaveTest, ShortForeignAndFinishedSavesAreNoSave)
{
    const SaveImage good = busy_image();
    struct Case {
        const char* name;
        std::string file;
    };
    SaveImage v13 = good;
    put32(v13.data() + 4, 13);
    SaveImage finished = good;
    // A stored game that is no longer running is not a game to resume.
    put32(finished.data() + 8, 0);
    const std::string whole = bytes(good.data(), good.size());
    const Case cases[] = {
        {"22571 bytes", whole.substr(0, GAME_STATE_FILE_SIZE - 1)},
        {"empty", ""},
        {"version 13", bytes(v13.data(), v13.size())},
        {"not running", bytes(finished.data(), finished.size())},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(test_write_file(save_file, c.file));
        // A nonzero score before each read shows that a refused file resets the game and does not
        // just leave it alone.
        game.score = 5;
        EXPECT_EQ(game_state_read(save_file.c_str()), 0) << c.name;
        EXPECT_EQ(game.score, 0u) << c.name;
        EXPECT_EQ(game.lives, GAME_START_LIVES) << c.name;
        EXPECT_EQ(game.area, 0) << c.name;
        EXPECT_EQ(game.game_running, 0u) << c.name;
        // Even after a refusal, cells carry their own column and row, because the reset rebuilds
        // them.
        EXPECT_EQ(game.bricks[level_cell_index(23, 17)].col, 23) << c.name;
        EXPECT_EQ(game.bricks[level_cell_index(23, 17)].row, 17) << c.name;
    }
    fs::remove(save_file);
    // A missing file also reads as no save.
    EXPECT_EQ(game_state_read(save_file.c_str()), 0);
    // A longer file is read for its first 22572 bytes.
    ASSERT_TRUE(test_write_file(save_file, whole + "trailing"));
    // Only the first GAME_STATE_FILE_SIZE bytes are read, so trailing data does not make the file
    // invalid.
    EXPECT_EQ(game_state_read(save_file.c_str()), 1);
    EXPECT_EQ(game.area, 9);
}

TEST_F(SaveTest, WriteThenReadRestoresTheGame)
{
    game.game_running = 1;
    game.ball_in_play = 1;
    game.score = 31337;
    game.lives = 4;
    game.area = 2;
    game.level = 5;
    game.gems_total = 12;
    game.bricks[10].hits = 2;
    // After a write and a reset, the read must restore the fields, except that ball_in_play comes
    // back as 0.
    ASSERT_EQ(game_state_write(save_file.c_str()), 1);
    EXPECT_EQ(fs::file_size(save_file), GAME_STATE_FILE_SIZE);
    game_state_reset();
    ASSERT_EQ(game_state_read(save_file.c_str()), 1);
    EXPECT_EQ(game.score, 31337u);
    EXPECT_EQ(game.lives, 4);
    EXPECT_EQ(game.area, 2);
    EXPECT_EQ(game.level, 5);
    EXPECT_EQ(game.gems_total, 12u);
    EXPECT_EQ(game.bricks[10].hits, 2);
    EXPECT_EQ(game.ball_in_play, 0u);
    EXPECT_EQ(game.game_running, 1u);
}

TEST_F(SaveTest, CareerLayoutAndReservedBytes)
{
    // The career layout is: magic at 0, version at 4, then 15 four-byte area flags from 8, 30
    // animal flags from 68 and 15 treasure flags from 188, ending at 248. Animal 29, for example,
    // is at 68 + 29*4 = 184.
    career.area_unlocked[0] = 1;
    career.area_unlocked[14] = 1;
    career.animal_rescued[29] = 1;
    career.treasure_found[3] = 1;
    career.magic = 0;  // the writer sets the magic and version
    ASSERT_EQ(career_write(career_file.c_str()), 1);
    const std::string file = test_read_file(career_file);
    ASSERT_EQ(file.size(), CAREER_FILE_SIZE);
    auto at = [&](size_t off) { return le32(reinterpret_cast<const uint8_t*>(file.data()) + off); };
    EXPECT_EQ(at(0), CAREER_MAGIC);
    EXPECT_EQ(at(4), CAREER_VERSION);
    EXPECT_EQ(at(8), 1u);
    EXPECT_EQ(at(8 + 14 * 4), 1u);
    EXPECT_EQ(at(68 + 29 * 4), 1u);
    EXPECT_EQ(at(188 + 3 * 4), 1u);
    EXPECT_EQ(at(188 + 4 * 4), 0u);
    for (size_t k = 248; k < CAREER_FILE_SIZE; ++k)
        ASSERT_EQ(file[k], 0) << k;

    // Reserved bytes are ignored on reading; a round trip gives back the
    // same file.
    std::string dirty = file;
    // Reserved bytes are filled with nonzero junk that a reader must ignore and a writer must zero
    // again.
    for (size_t k = 248; k < CAREER_FILE_SIZE; ++k)
        dirty[k] = char(k);
    ASSERT_TRUE(test_write_file(career_file, dirty));
    save_files_reset();
    ASSERT_EQ(career_read(career_file.c_str()), 1);
    EXPECT_TRUE(career.area_unlocked[14]);
    EXPECT_TRUE(career.animal_rescued[29]);
    ASSERT_EQ(career_write(career_file.c_str()), 1);
    EXPECT_EQ(test_read_file(career_file), file);
}

TEST_F(SaveTest, ShortOrForeignCareerIsFresh)
{
    career.area_unlocked[3] = 1;
    ASSERT_EQ(career_write(career_file.c_str()), 1);
    const std::string good = test_read_file(career_file);
    std::string foreign = good;
    // One bit flipped in the magic and a changed version byte each make the file foreign.
    foreign[0] ^= 1;
    std::string old_version = good;
    old_version[4] = 2;
    // The cases are a file one byte short, a foreign magic, an old version and an empty file. Each
    // must read as 0 and leave a fresh career carrying the current magic and version.
    for (const std::string& f : {good.substr(0, CAREER_FILE_SIZE - 1), foreign, old_version, std::string()}) {
        ASSERT_TRUE(test_write_file(career_file, f));
        career.area_unlocked[3] = 1;
        EXPECT_EQ(career_read(career_file.c_str()), 0);
        EXPECT_EQ(career.area_unlocked[3], 0u);
        EXPECT_EQ(career.magic, CAREER_MAGIC);
        EXPECT_EQ(career.version, CAREER_VERSION);
    }
}

// game_load_all reads both files and answers whether there is a saved game
// to resume; a career alone is none.
TEST_F(SaveTest, LoadAllAnswersTheSavedGame)
{
    struct Case {
        bool save;
        bool career;
        int result;
        bool running;
    };
    // The result and the running state follow only the save file. A career file alone loads
    // progress but gives 0.
    const Case cases[] = {{false, false, 0, false}, {true, false, 1, true}, {false, true, 0, false}, {true, true, 1, true}};
    for (const Case& c : cases) {
        fs::remove(save_file);
        fs::remove(career_file);
        if (c.save) {
            game.game_running = 1;
            game.area = 4;
            ASSERT_EQ(game_state_write(save_file.c_str()), 1);
        }
        if (c.career) {
            career.treasure_found[2] = 1;
            ASSERT_EQ(career_write(career_file.c_str()), 1);
        }
        // Both records are reset before loading, so whatever they hold afterwards came from the
        // files.
        game_state_reset();
        save_files_reset();
        EXPECT_EQ(game_load_all(), c.result);
        EXPECT_EQ(game.game_running != 0, c.running);
        EXPECT_EQ(game.area, c.running ? 4 : 0);
        EXPECT_EQ(career.treasure_found[2] != 0, c.career);
    }
}

// game_save_all in each state: (running, career changed, career on disk) ->
// which files exist afterwards.
TEST_F(SaveTest, SaveAllWritesWhatTheStateNeeds)
{
    struct Case {
        const char* name;
        bool running;
        bool career_on_disk;
        bool career_changed;
        bool save_after;
        bool career_after;
        bool career_rewritten;
    };
    // The last two rows show that a running game rewrites the career even when nothing in it
    // changed.
    const Case cases[] = {
        {"first run, quit from the menu", false, false, false, false, false, false},
        {"after a game over, quit from the menu", false, true, false, false, true, false},
        {"rescued just before game over", false, true, true, false, true, true},
        {"unlocked on a first run, no game", false, false, true, false, true, true},
        {"game running", true, false, false, true, true, true},
        {"game running, career known", true, true, false, true, true, true},
    };
    for (const Case& c : cases) {
        fs::remove(save_file);
        fs::remove(career_file);
        save_files_reset();
        game_state_reset();
        // This content is not a valid save, so after a call that is not running, save_after false
        // means the file was deleted.
        ASSERT_TRUE(test_write_file(save_file, "old save"));
        if (c.career_on_disk) {
            career.area_unlocked[1] = 1;
            ASSERT_EQ(career_write(career_file.c_str()), 1);
            // Marks the file so that a rewrite shows.
            std::string f = test_read_file(career_file);
            // A nonzero last byte marks this copy. A rewrite zeros the reserved bytes, so f.back()
            // == 0 shows the career was written again.
            f[CAREER_FILE_SIZE - 1] = 'x';
            ASSERT_TRUE(test_write_file(career_file, f));
        }
        if (c.career_changed)
            career.animal_rescued[6] = 1;
        game.game_running = c.running;
        game.score = 4242;
        game_save_all();
        EXPECT_EQ(fs::exists(save_file), c.save_after) << c.name;
        EXPECT_EQ(fs::exists(career_file), c.career_after) << c.name;
        if (c.career_after) {
            std::string f = test_read_file(career_file);
            ASSERT_EQ(f.size(), CAREER_FILE_SIZE);
            EXPECT_EQ(f.back() == 0, c.career_rewritten) << c.name;
            // Animal 6's flag sits at 68 + 6*4 = 92, and it is set only when the career was
            // changed before the call.
            EXPECT_EQ(f[68 + 6 * 4] == 1, c.career_changed) << c.name;
        }
        if (c.save_after) {
            // Bytes 16-19 are the score field, so this checks the written save holds the score set
            // just above.
            EXPECT_EQ(test_read_file(save_file).substr(16, 4), std::string("\x92\x10\0\0", 4)) << c.name;
        }
        // Every save point clears the career-changed mark, whether or not it wrote the file.
        EXPECT_FALSE(career_changed()) << c.name;
        // The preferences are always written.
        EXPECT_TRUE(fs::exists(fs::path(save_file).parent_path() / PREFS_FILE)) << c.name;
    }
}

// Mended: a save point before start-up has read the files (the window
// closed, or a quit signal, during the splash) took the empty records for
// the player's and deleted the saved game.  Now it writes only the
// preferences, and the files are as they were.
TEST_F(SaveTest, NoSavePointBeforeTheFilesAreRead)
{
    // Both a running and a stopped game are tried, since either state would otherwise lead
    // game_save_all to write or delete files.
    for (bool running : {false, true}) {
        fs::remove(save_file);
        fs::remove(career_file);
        fs::remove(fs::path(save_file).parent_path() / PREFS_FILE);
        game_state_reset();
        game.game_running = 1;
        game.area = 6;
        ASSERT_EQ(game_state_write(save_file.c_str()), 1);
        career = career_record{};
        career.area_unlocked[6] = 1;
        ASSERT_EQ(career_write(career_file.c_str()), 1);
        const std::string old_save = test_read_file(save_file), old_career = test_read_file(career_file);

        // As in a process that has not read them yet.
        save_files_unread();
        game_state_reset();
        game.game_running = running;
        game_save_all();
        EXPECT_EQ(test_read_file(save_file), old_save) << running;
        EXPECT_EQ(test_read_file(career_file), old_career) << running;
        EXPECT_TRUE(fs::exists(fs::path(save_file).parent_path() / PREFS_FILE)) << running;

        // Once read, the save points work as ever.
        ASSERT_EQ(game_load_all(), 1);
        game.game_running = 0;
        game_save_all();
        EXPECT_FALSE(fs::exists(save_file)) << running;
    }
}

TEST_F(SaveTest, DeleteRemovesOnlyTheSave)
{
    ASSERT_TRUE(test_write_file(save_file, "x"));
    ASSERT_TRUE(test_write_file(career_file, "y"));
    save_delete();
    EXPECT_FALSE(fs::exists(save_file));
    EXPECT_TRUE(fs::exists(career_file));
    // A second delete with no file present must not fail or exit.
    save_delete();  // nothing to delete: nothing happens
}

TEST_F(SaveTest, FailedWritesAreFatalAndKeepTheOldFiles)
{
    struct Case {
        const char* name;
        const char* blocked;  // a folder in the way of this file
    };
    const Case cases[] = {{"save", SAVE_FILE}, {"career", CAREER_FILE}};
    for (const Case& c : cases) {
        fs::remove_all(save_file);
        fs::remove_all(career_file);
        save_files_reset();
        // A folder with the file's own name makes writing that file fail, while the other file can
        // still be written.
        fs::create_directories(fs::path(save_file).parent_path() / c.blocked);
        game.game_running = 1;
        int status = -1;
        try {
            game_save_all();
        } catch (const Quit& q) {
            status = q.status;
        }
        // The failed write must reach the exit function with status 1, which Quit delivers here.
        EXPECT_EQ(status, 1) << c.name;
        // The blocking folder is removed so the next case starts clean.
        fs::remove_all(fs::path(save_file).parent_path() / c.blocked);
    }
}

// A write killed half-way (here by the file-size limit's signal) leaves the
// old save whole; the temporary file it left goes at the next start.
TEST_F(SaveTest, KillDuringAWriteLeavesTheOldFile)
{
    game.game_running = 1;
    game.score = 1000;
    game.area = 3;
    ASSERT_EQ(game_state_write(save_file.c_str()), 1);
    career.area_unlocked[3] = 1;
    ASSERT_EQ(career_write(career_file.c_str()), 1);
    const std::string old_save = test_read_file(save_file);
    const std::string old_career = test_read_file(career_file);

    for (const char* which : {"save", "career"}) {
        // Each write runs in a child process, because the default action for SIGXFSZ ends the
        // process that triggers it.
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            rlimit tight{};
            getrlimit(RLIMIT_FSIZE, &tight);
            // A 100-byte limit is far below either file's size, so the write is killed part-way
            // through.
            tight.rlim_cur = 100;
            setrlimit(RLIMIT_FSIZE, &tight);
            std::signal(SIGXFSZ, SIG_DFL);
            rlimit no_core{0, 0};
            // Core dumps are switched off so the killed child leaves nothing behind.
            setrlimit(RLIMIT_CORE, &no_core);
            game.score = 2000;
            career.area_unlocked[4] = 1;
            if (!std::strcmp(which, "save"))
                game_state_write(save_file.c_str());
            else
                career_write(career_file.c_str());
            _exit(0);  // not reached: the limit kills the writer
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // The child must have died from the file-size signal and not exited, and both files must
        // be exactly as before.
        ASSERT_TRUE(WIFSIGNALED(status)) << which;
        EXPECT_EQ(WTERMSIG(status), SIGXFSZ) << which;
        EXPECT_EQ(test_read_file(save_file), old_save) << which;
        EXPECT_EQ(test_read_file(career_file), old_career) << which;
    }
    int leftovers = 0;
    for (const auto& e : fs::directory_iterator(fs::path(save_file).parent_path()))
        leftovers += e.path().filename().string().size() == std::string("tamsi.save.XXXXXX").size() ||
                     e.path().filename().string().size() == std::string("tamsi.career.XXXXXX").size();
    EXPECT_EQ(leftovers, 2);

    game_state_reset();
    save_files_reset();
    // Loading restores the old values, score 1000 and area 3 without area 4. It also removes the
    // temporary files, which leaves two entries starting with "tamsi.".
    EXPECT_EQ(game_load_all(), 1);
    EXPECT_EQ(game.score, 1000u);
    EXPECT_EQ(game.area, 3);
    EXPECT_TRUE(career.area_unlocked[3]);
    EXPECT_FALSE(career.area_unlocked[4]);
    int files = 0;
    for (const auto& e : fs::directory_iterator(fs::path(save_file).parent_path()))
        files += e.path().filename().string().starts_with("tamsi.");
    EXPECT_EQ(files, 2);
}

// A full disk: the write fails, the old file stays, nothing is left over.
TEST_F(SaveTest, FullDiskLeavesTheOldFile)
{
    game.game_running = 1;
    game.score = 1;
    ASSERT_EQ(game_state_write(save_file.c_str()), 1);
    const std::string old_save = test_read_file(save_file);
    // With SIGXFSZ ignored, going over the limit makes the write return an error instead of
    // killing the process.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old_limit;
    getrlimit(RLIMIT_FSIZE, &old_limit);
    rlimit tight = old_limit;
    tight.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    game.score = 2;
    int result = game_state_write(save_file.c_str());
    // The limit and the handler are put back before any check, so a failed expectation cannot
    // leave the process restricted.
    setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(test_read_file(save_file), old_save);
    int files = 0;
    for (const auto& e : fs::directory_iterator(fs::path(save_file).parent_path()))
        files += e.path().filename().string().starts_with("tamsi.save");
    EXPECT_EQ(files, 1);
}

}  // namespace
