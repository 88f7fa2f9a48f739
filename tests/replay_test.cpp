/*
 * Tests the replay format and how recorded games play back. The codec tests encode a hand-built
 * record and decode it field by field. They also give replay_decode truncations, single-byte
 * corruptions and hand-made input tokens. Each of those must fail with a specific message and
 * leave the output record untouched. The playback tests use a fixture that builds a small level of
 * bricks and a stone, then records a bot's game through the headless loop. They check that
 * replay_play reproduces the recorded score, brick hits and ball positions exactly, reaches a win,
 * refuses another build or a changed or absent level, and reports changed inputs as a different
 * game.
 */
#include "play/replay.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "play/bot.h"
#include "play_fixture.h"

namespace {

// Codec ----------------------------------------------------------------------------

Replay sample_replay()
{
    // Builds a 1012-step record: twelve chosen steps, then 1000 copies of a still step. Every
    // header and ending field gets a value different from a default record, so a field the codec
    // drops or mixes up shows in the round trip.
    Replay r;
    r.build = tobo_build_id();
    r.area = 3;
    r.level = 5;
    r.seed = 0xDEADBEEF;
    r.lives = 4;
    r.level_checksum = 0x12345678;
    // Still, small and big moves, clicks, a run, the screen's two edges.
    int16_t xs[] = {300, 300, 300, 301, 299, 299, 0, 800, 800, 800, 800, 421};
    uint8_t clicks[] = {0, 0, 1, 0, 0, 1, 0, 0, 0, 1, 0, 1};
    // The xs and clicks arrays are read in lockstep, so they must keep the same length (twelve).
    for (size_t i = 0; i < std::size(xs); ++i)
        r.steps.push_back({xs[i], clicks[i]});
    // The twelfth step already sits at 421, so these 1000 identical steps form one still stretch
    // after it.
    for (int i = 0; i < 1000; ++i)
        r.steps.push_back({421, 0});
    r.outcome = uint8_t(HeadlessOutcome::won);
    r.score = 12345;
    r.digest = 0x0123456789ABCDEFull;
    r.faults = 2;
    return r;
}

TEST(ReplayCodecTest, WhatIsWrittenReadsBackTheSame)
{
    Replay r = sample_replay();
    std::vector<uint8_t> bytes = replay_encode(r);
    // A thousand still steps are one run: the file stays small.
    EXPECT_LT(bytes.size(), 120u);
    Replay back;
    std::string error;
    ASSERT_TRUE(replay_decode(bytes, &back, &error)) << error;
    EXPECT_EQ(back.build, r.build);
    EXPECT_EQ(back.area, 3);
    EXPECT_EQ(back.level, 5);
    EXPECT_EQ(back.seed, 0xDEADBEEFu);
    EXPECT_EQ(back.lives, 4);
    EXPECT_EQ(back.level_checksum, 0x12345678u);
    // This is an ASSERT and not an EXPECT because the loop below indexes back.steps by r's size.
    ASSERT_EQ(back.steps.size(), r.steps.size());
    for (size_t i = 0; i < r.steps.size(); ++i) {
        EXPECT_EQ(back.steps[i].bat_x, r.steps[i].bat_x) << i;
        EXPECT_EQ(back.steps[i].click, r.steps[i].click) << i;
    }
    EXPECT_EQ(back.outcome, r.outcome);
    EXPECT_EQ(back.score, 12345u);
    EXPECT_EQ(back.digest, r.digest);
    EXPECT_EQ(back.faults, 2u);
}

TEST(ReplayCodecTest, BrokenFilesAreRefusedWithAReason)
{
    std::vector<uint8_t> good = replay_encode(sample_replay());
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* says;
    };
    // Each use copies the good encoding and changes one byte, so a case differs from a valid file
    // in exactly one place.
    auto with = [&good](size_t at, uint8_t v) {
        std::vector<uint8_t> b = good;
        b[at] = v;
        return b;
    };
    size_t build_len = std::string(tobo_build_id()).size();
    // The cases treat byte 8 as the format, byte 10 as governing the build name's length and byte
    // 12 as its first character, with area right after the name. For a 20-character build id, area
    // sits at 32, lives at 38 and the step count at 46.
    size_t after_build = 12 + build_len;
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    // The outcome case reads the outcome 17 bytes from the end. Dropping 18 bytes removes that
    // whole ending plus the last input byte, so decoding breaks inside the inputs.
    std::vector<uint8_t> cut_inputs(good.begin(), good.end() - 18);
    std::vector<Case> cases = {
        {"empty", {}, "too short"},
        {"no inputs", std::vector<uint8_t>(good.begin(), good.begin() + long(after_build) + 15), "missing"},
        {"cut in the ending", std::vector<uint8_t>(good.begin(), good.end() - 3), "cut short"},
        {"cut in the inputs", cut_inputs, "not a replay"},
        {"trailing bytes", longer, "more data after the end"},
        {"magic", with(0, 'X'), "TVREPLAY"},
        {"format", with(8, 9), "format 9"},
        {"build name too long", with(10, 0xFF), "too long"},
        {"build name not text", with(12, 0x01), "not text"},
        {"area", with(after_build, 15), "no level 15"},
        {"lives", with(after_build + 6, 200), "lives"},
        {"steps", with(after_build + 14, 0xFF), "twelve hours"},
        {"outcome", with(good.size() - 17, 7), "unknown outcome"},
    };
    // Every case must fail and name its reason. The seed is set to a sentinel first, and a refused
    // file must not write into the record at all.
    for (const Case& c : cases) {
        Replay r;
        r.seed = 77;
        std::string error;
        EXPECT_FALSE(replay_decode(c.bytes, &r, &error)) << c.what;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(r.seed, 77u) << c.what << ": the record was touched";
    }
}

TEST(ReplayCodecTest, InputsThatLeaveTheScreenOrRunPastTheEndAreRefused)
{
    Replay r = sample_replay();
    r.steps.resize(3);
    std::vector<uint8_t> bytes = replay_encode(r);
    // The three steps are: a run of two (token 0b100), a click (0b10).
    // Replace the click by a move of +600 (past 800) ...
    size_t inputs = bytes.size() - 17 - 2;
    ASSERT_EQ(bytes[inputs], 0x04);
    std::vector<uint8_t> far = bytes;
    // The move is 600, doubled to 1200, shifted past the two tag bits to 4800, and tagged 1 to
    // give 4801. Its low seven bits go out with the 0x80 continuation flag, then 4801 >> 7 = 37.
    // The token therefore grows from one byte to two.
    uint64_t v = (uint64_t(600 * 2) << 2) | 1;
    far[inputs + 1] = uint8_t(v | 0x80);
    far.insert(far.begin() + long(inputs) + 2, uint8_t(v >> 7));
    Replay out;
    std::string error;
    EXPECT_FALSE(replay_decode(far, &out, &error));
    EXPECT_NE(error.find("leaves the screen"), std::string::npos) << error;
    // ... and the run of two by a run of five.
    std::vector<uint8_t> runs = bytes;
    // 4 << 2 = 16 keeps the run tag with a count field of 4. Since 0x04 (field 1) is a run of two,
    // field 4 is a run of five, which is more than the three steps.
    runs[inputs] = 4 << 2;
    EXPECT_FALSE(replay_decode(runs, &out, &error));
    EXPECT_NE(error.find("past the end"), std::string::npos) << error;
    // An unknown token.
    std::vector<uint8_t> unknown = bytes;
    // The value 3 sets both tag bits, a tag that is none of run, move or click.
    unknown[inputs] = 3;
    EXPECT_FALSE(replay_decode(unknown, &out, &error));
    EXPECT_NE(error.find("unknown input"), std::string::npos) << error;
}

// Playback ---------------------------------------------------------------------------

class ReplayTest : public PlayFixture {
protected:
    // Builds the same level for every playback test, so a game recorded in one test and played
    // back in it meets identical bricks.
    void SetUp() override
    {
        PlayFixture::SetUp();
        // The items' and shots' contact handlers, as the game's start-up has them.
        specials_register();
        lasers_register();
        open_display();
        // Two rows of bricks, some taking two hits, and a solid stone.
        for (int col = 2; col < 22; col += 2) {
            put(col, 3, 2, 2, 1);
            put(col, 6, 1, 2, 1);
        }
        put(11, 9, 0);
        // finish_level comes after every put, so the level the games start from includes all the
        // cells.
        finish_level();
    }
    // A game of the bot at skill, recorded, up to its end or max_steps.
    static Replay record(uint32_t seed, const char* skill, uint32_t max_steps)
    {
        BotSkill s;
        EXPECT_TRUE(bot_skill_named(skill, &s));
        // The bot is seeded before the level begins, and the same seed and lives go into the
        // replay header and into headless_level_begin. The recorded header therefore describes the
        // game actually played.
        bot_reset(seed, s);
        Replay r = replay_start(0, 0, seed, 3);
        headless_level_begin(0, 0, seed, 3);
        while (headless_outcome() == HeadlessOutcome::playing && r.steps.size() < max_steps) {
            // Each input is stored before it is applied, so steps[i] is exactly the input fed to
            // frame i.
            HeadlessInput in = bot_decide(game_clock.now);
            r.steps.push_back(in);
            headless_step(in);
        }
        replay_finish(&r);
        return r;
    }
    // Score, every cell, every ball's position at the end of a game.
    struct End {
        uint32_t score = 0;
        std::vector<int> cells;
        std::vector<float> balls;
    };
    static End end_state()
    {
        End e;
        e.score = game.score;
        for (const brick& b : game.bricks)
            e.cells.push_back(b.movie ? b.hits : -1);
        for (ball* b : live_balls()) {
            // Positions are flattened as x then y per ball, so the vector comparison also checks
            // ball order and count.
            e.balls.push_back(ball_position(b).x);
            e.balls.push_back(ball_position(b).y);
        }
        return e;
    }
};

TEST_F(ReplayTest, ARecordedGameReplaysToTheSameScoreBricksAndBalls)
{
    // The game is capped at 6000 steps, so this test ends even if the bot never finishes the
    // level.
    Replay r = record(21, "average", 6000);
    End recorded = end_state();
    ASSERT_GT(recorded.score, 0u);
    ASSERT_FALSE(recorded.balls.empty());

    std::string path = dir + "/game.tvr";
    std::string error;
    ASSERT_TRUE(replay_write(path, r, &error)) << error;
    Replay back;
    ASSERT_TRUE(replay_read(path, &back, &error)) << error;
    // The file size is read back to show the run-length encoding keeps a real game under a byte
    // per step.
    std::FILE* f = std::fopen(path.c_str(), "rb");
    std::fseek(f, 0, SEEK_END);
    long size = std::ftell(f);
    std::fclose(f);
    EXPECT_LT(size, long(r.steps.size()));   // under a byte a step

    // Another game in between, so nothing carries over by chance.
    record(5, "poor", 800);
    ReplayResult result;
    ASSERT_TRUE(replay_play(back, &result, &error)) << error;
    EXPECT_TRUE(result.same) << result.difference;
    End replayed = end_state();
    EXPECT_EQ(replayed.score, recorded.score);
    EXPECT_EQ(replayed.cells, recorded.cells);
    // Ball positions are floats compared exactly, so playback must match the recorded run bit for
    // bit.
    EXPECT_EQ(replayed.balls, recorded.balls);
}

TEST_F(ReplayTest, AFinishedLevelReplaysToItsWin)
{
    // A generous cap of 60000 steps lets the perfect bot clear the level before the loop stops.
    Replay r = record(4, "perfect", 60000);
    ASSERT_EQ(r.outcome, uint8_t(HeadlessOutcome::won)) << "the perfect bot did not finish the level";
    ReplayResult result;
    std::string error;
    ASSERT_TRUE(replay_play(r, &result, &error)) << error;
    EXPECT_TRUE(result.same) << result.difference;
    EXPECT_EQ(result.outcome, HeadlessOutcome::won);
}

TEST_F(ReplayTest, AnotherBuildOrAChangedLevelIsRefusedWithAClearMessage)
{
    Replay r = record(9, "good", 300);
    std::string error;
    EXPECT_TRUE(replay_playable(r, &error)) << error;

    Replay other = r;
    other.build = "0.99 0123456789ab Release";
    ReplayResult result;
    EXPECT_FALSE(replay_play(other, &result, &error));
    EXPECT_NE(error.find("recorded by build \"0.99 0123456789ab Release\""), std::string::npos) << error;
    // The refusal also names the running build, so the message shows both sides.
    EXPECT_NE(error.find(tobo_build_id()), std::string::npos) << error;

    // Adding a cell after recording changes the level, so the checksum in the record no longer
    // matches.
    put(0, 0, 1);
    finish_level();
    EXPECT_FALSE(replay_playable(r, &error));
    EXPECT_NE(error.find("has changed"), std::string::npos) << error;

    Replay missing = r;
    // Area 7 is not part of the loaded levels, which is a different refusal from a changed level.
    missing.area = 7;
    EXPECT_FALSE(replay_playable(missing, &error));
    EXPECT_NE(error.find("does not have"), std::string::npos) << error;
}

TEST_F(ReplayTest, ADifferentGameIsReportedAsDifferent)
{
    Replay r = record(13, "good", 1500);
    Replay changed = r;
    // One click earlier: the ball leaves at another moment.
    for (HeadlessInput& in : changed.steps) {
        if (in.click) {
            in.click = 0;
            break;
        }
    }
    ReplayResult result;
    std::string error;
    // The replay still runs to completion and returns true; the mismatch is reported only through
    // result.same and result.difference.
    ASSERT_TRUE(replay_play(changed, &result, &error)) << error;
    EXPECT_FALSE(result.same);
    EXPECT_FALSE(result.difference.empty());
}

}  // namespace
