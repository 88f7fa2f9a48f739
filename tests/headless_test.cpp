#include "play/headless.h"

#include <gtest/gtest.h>

#include <time.h>

#include <cmath>
#include <vector>

#include "play/bot.h"
#include "play_fixture.h"

namespace {

class HeadlessTest : public PlayFixture {
protected:
    void SetUp() override
    {
        PlayFixture::SetUp();
        // The items' and shots' contact handlers, as the game's start-up has them.
        specials_register();
        lasers_register();
        open_display();
    }

    // A field that keeps a ball busy: rows of bricks that take many hits,
    // single-hit bricks whose bursts nudge their neighbours, two breathing
    // bricks, solid stones.
    static void busy_level()
    {
        for (int col = 0; col < LEVEL_COLS; col += 2) {
            put(col, 2, 6, 2, 1);
            put(col, 4, 1, 2, 1);
            put(col, 5, 1, 2, 1);
        }
        brick_def& a = put(4, 9, 30, 2, 1);
        a.breath_dur = 1300;
        a.breath_x = 12;
        a.breath_y = 6;
        brick_def& b = put(16, 10, 30, 2, 2);
        b.breath_dur = 900;
        b.breath_phase = 300;
        b.breath_x = 9;
        put(10, 12, 0);
        put(20, 7, 0);
        finish_level();
    }
    // Same, with a floor of solid stones along the bottom row, so a ball
    // put inside bounces among the bricks for ever and never needs the bat.
    static void closed_level()
    {
        for (int col = 0; col < LEVEL_COLS; ++col)
            put(col, LEVEL_ROWS - 1, 0);
        busy_level();
    }
};

// The digest after every step of a game the bot plays, and the inputs it gave.
struct Played {
    std::vector<uint64_t> digests;
    std::vector<HeadlessInput> inputs;
};

Played play_with_bot(uint32_t seed, int steps, const char* skill)
{
    BotSkill s;
    EXPECT_TRUE(bot_skill_named(skill, &s));
    bot_reset(seed, s);
    headless_level_begin(0, 0, seed, 5);
    Played p;
    for (int i = 0; i < steps && headless_outcome() == HeadlessOutcome::playing; ++i) {
        HeadlessInput in = bot_decide(game_clock.now);
        p.inputs.push_back(in);
        headless_step(in);
        p.digests.push_back(headless_state_digest());
    }
    return p;
}

std::vector<uint64_t> play_inputs(uint32_t seed, const std::vector<HeadlessInput>& inputs)
{
    headless_level_begin(0, 0, seed, 5);
    std::vector<uint64_t> out;
    for (const HeadlessInput& in : inputs) {
        headless_step(in);
        out.push_back(headless_state_digest());
    }
    return out;
}

TEST_F(HeadlessTest, TheSameSeedAndInputsGiveTheSameGameStepForStep)
{
    busy_level();
    Played first = play_with_bot(7, 4000, "average");
    ASSERT_GT(first.inputs.size(), 1000u);
    EXPECT_GT(game.score, 0u) << "the bot broke nothing";
    // Again in the same process, after another game has run in between.
    play_with_bot(99, 500, "good");
    std::vector<uint64_t> again = play_inputs(7, first.inputs);
    ASSERT_EQ(again.size(), first.digests.size());
    for (size_t i = 0; i < again.size(); ++i)
        ASSERT_EQ(again[i], first.digests[i]) << "the games part at step " << i;
    // Another seed, the same inputs: the game's own dice make it another game.
    std::vector<uint64_t> other = play_inputs(8, first.inputs);
    EXPECT_NE(other.back(), first.digests.back());
}

TEST_F(HeadlessTest, TheGameIsTheSameAtEveryUpdateRate)
{
    closed_level();
    struct Rate {
        int per_second;
        std::vector<uint64_t> each_second;
        uint32_t score = 0;
    };
    Rate rates[] = {{30, {}}, {60, {}}, {144, {}}, {240, {}}, {100, {}}};
    constexpr int SECONDS = 25;
    for (Rate& r : rates) {
        headless_level_begin(0, 0, 11, 2);
        HeadlessInput still;   // the bat stays at 300; nobody clicks
        // Passes fall at round(i * 1000 / rate) ms, so every rate has one at
        // each whole second.
        uint32_t start = game_clock.now;
        int64_t i = 0;
        auto run_to = [&](int second) {
            for (;;) {
                int64_t t_next = ((i + 1) * 1000 + r.per_second / 2) / r.per_second;
                if (t_next > int64_t(second) * 1000)
                    break;
                int64_t t_now = (i * 1000 + r.per_second / 2) / r.per_second;
                headless_pass(still, uint32_t(t_next - t_now));
                ++i;
            }
        };
        run_to(1);
        ASSERT_EQ(game_clock.now - start, 1000u);
        ASSERT_EQ(game.ball_in_play, 1u) << "the bat has risen";
        // A ball inside the closed field, heading up and to the left.
        free_ball(300, 300, -120, -170);
        for (int s = 2; s <= SECONDS; ++s) {
            run_to(s);
            ASSERT_EQ(game_clock.now - start, uint32_t(s) * 1000);
            r.each_second.push_back(headless_state_digest());
        }
        r.score = game.score;
        EXPECT_GT(r.score, 0u) << r.per_second << " updates a second: nothing broke";
    }
    for (const Rate& r : rates) {
        EXPECT_EQ(r.score, rates[0].score) << r.per_second;
        for (size_t s = 0; s < r.each_second.size(); ++s)
            ASSERT_EQ(r.each_second[s], rates[0].each_second[s])
                << r.per_second << " updates a second part from 30 at second " << s + 2;
    }
}

TEST_F(HeadlessTest, TheWatchSeesLostBallsAndFaults)
{
    busy_level();
    headless_level_begin(0, 0, 3, 1);
    // The bat rises; every ball is released and left to fall.
    for (int i = 0; i < 100; ++i)
        headless_step(HeadlessInput{580, 0});
    ASSERT_EQ(game.ball_in_play, 1u);
    // Each new ball is let go at the left and the bat waits at the right.
    while (headless_outcome() == HeadlessOutcome::playing && headless_steps() < 6000) {
        bool riding = game.ball_in_play && balls_any_riding();
        headless_step(HeadlessInput{int16_t(riding ? 40 : 580), uint8_t(riding && bat_position().x < 100)});
    }
    EXPECT_EQ(headless_outcome(), HeadlessOutcome::lost);
    EXPECT_EQ(headless_watch().balls_lost, 2u);
    EXPECT_TRUE(headless_watch().faults.empty());

    // A ball parked in a pocket of solid stones touches nothing that counts:
    // it is at rest, then stalled.
    headless_level_begin(0, 0, 3, 1);
    for (int i = 0; i < 100; ++i)
        headless_step(HeadlessInput{300, 0});
    ball* b = free_ball(100, 300, 0, 0);
    dBodySetLinearVel(dGeomGetBody(b->geom), 0, 0, 0);
    // Held in place as a stuck ball would be.
    for (int i = 0; i < 3100; ++i) {
        phys_set_position(b->geom, 100, 300);
        phys_set_velocity(dGeomGetBody(b->geom), 0, 0);
        headless_step(HeadlessInput{300, 0});
    }
    bool rest = false, stall = false;
    for (const HeadlessFaultRecord& f : headless_watch().faults) {
        rest |= f.fault == HeadlessFault::at_rest;
        stall |= f.fault == HeadlessFault::stall;
    }
    EXPECT_TRUE(rest);
    EXPECT_TRUE(stall);
    // A ball through the left wall is outside.  (The game's own steps put a
    // ball driven into a wall back; with the clock held nothing steps, and
    // the watch still looks.)
    game_clock.flags |= CLOCK_PAUSED;
    phys_set_position(b->geom, 2, 300);
    headless_step(HeadlessInput{300, 0});
    game_clock.flags &= ~CLOCK_PAUSED;
    EXPECT_EQ(headless_watch().faults.back().fault, HeadlessFault::outside);
}

TEST_F(HeadlessTest, PlaysThousandsOfStepsASecond)
{
    busy_level();
    BotSkill s;
    ASSERT_TRUE(bot_skill_named("good", &s));
    bot_reset(5, s);
    headless_level_begin(0, 0, 5, 9);
    // The process's own CPU time: other work on a shared machine does not
    // count against it.
    auto cpu_s = [] {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
    };
    double t0 = cpu_s();
    int steps = 0;
    for (; steps < 3000 && headless_outcome() == HeadlessOutcome::playing; ++steps)
        headless_step(bot_decide(game_clock.now));
    double s_cpu = cpu_s() - t0;
    double rate = steps / s_cpu;
    std::printf("%d steps in %.3f s of CPU: %.0f steps a second\n", steps, s_cpu, rate);
    // Loose enough for the sanitizers' build.
    EXPECT_GT(rate, 300.0);
}

}  // namespace
