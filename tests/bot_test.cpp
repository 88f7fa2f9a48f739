#include "play/bot.h"

#include <gtest/gtest.h>

#include <cmath>

#include "play_fixture.h"

namespace {

class BotTest : public PlayFixture {
protected:
    void SetUp() override
    {
        PlayFixture::SetUp();
        // The items' and shots' contact handlers, as the game's start-up has them.
        specials_register();
        lasers_register();
        open_display();
    }
    // Plays with the bot until the level ends or max_steps; returns the outcome.
    static HeadlessOutcome play(const char* skill, uint32_t seed, uint32_t max_steps)
    {
        BotSkill s;
        EXPECT_TRUE(bot_skill_named(skill, &s));
        bot_reset(seed, s);
        headless_level_begin(0, 0, seed, 9);
        while (headless_outcome() == HeadlessOutcome::playing && headless_steps() < max_steps)
            headless_step(bot_decide(game_clock.now));
        return headless_outcome();
    }
};

TEST_F(BotTest, ABallsWayDownFollowsTheWallsAndTheBricks)
{
    put(4, 4, 1, 6, 1);   // x 109..258, y 110..134
    finish_level();
    bricks_spawn_level(game_clock.now);
    struct Case {
        const char* what;
        Vec2 p, v;
        float x, t;
    };
    const float line = 525;
    const Case cases[] = {
        {"straight down", {300, 300}, {0, 100}, 300, 2.25f},
        {"open field, no wall", {300, 300}, {100, 100}, 525, 2.25f},
        {"off the right wall", {500, 300}, {200, 100}, 246, 2.25f},
        {"off the left wall", {100, 300}, {-200, 100}, 386, 2.25f},
        // Up into the brick's bottom (y 134 + radius), back down.
        {"off a brick's underside", {200, 300}, {0, -200}, 200, (300 - 144 + 525 - 144) / 200.0f},
        // Up past the brick to the top wall (y 7 + radius), back down.
        {"off the top wall", {400, 300}, {0, -200}, 400, (300 - 17 + 525 - 17) / 200.0f},
    };
    for (const Case& c : cases) {
        float x = 0, t = 0;
        ASSERT_TRUE(bot_ball_crossing(c.p, c.v, line, 10, false, &x, &t)) << c.what;
        EXPECT_NEAR(x, c.x, 3) << c.what;
        EXPECT_NEAR(t, c.t, 0.03) << c.what;
    }
    // A fire ball goes through the breakable brick to the top wall.
    float x = 0, t = 0;
    ASSERT_TRUE(bot_ball_crossing({200, 300}, {0, -200}, line, 10, true, &x, &t));
    EXPECT_NEAR(t, (300 - 17 + 525 - 17) / 200.0f, 0.03);
    // The first brick up from below is the one above.
    EXPECT_EQ(bot_first_brick({200, 300}, {0, -200}, 4, false, &t), level_cell_index(4, 4));
    EXPECT_EQ(bot_first_brick({400, 300}, {0, -200}, 4, false, &t), -1);
}

TEST_F(BotTest, TheBatSendsTheBallAsTheGameDoes)
{
    struct Case {
        float e;
        int width;
        float degrees;   // from straight up, to the right
    };
    const Case cases[] = {{0, 94, 0}, {47, 94, 35.26f}, {-47, 94, -35.26f}, {67, 134, 35.26f}, {200, 94, 35.26f}};
    for (const Case& c : cases) {
        Vec2 d = bot_bat_direction(c.e, c.width);
        EXPECT_NEAR(std::atan2(d.x, -d.y) * 180 / 3.14159265f, c.degrees, 0.05) << c.e;
        EXPECT_NEAR(std::hypot(d.x, d.y), 1, 1e-5);
    }
    // The game's own bounce agrees.
    put(0, 0, 1);
    finish_level();
    bat_at(300);
    ball* b = free_ball(330, 520, 0, 200);
    ball_bat_bounce(b, 0, -200);   // as the physics bounced it
    Vec2 v = ball_velocity(b);
    Vec2 d = bot_bat_direction(30, bat_ball_width(BAT_NORMAL));
    EXPECT_NEAR(v.x / std::hypot(v.x, v.y), d.x, 1e-4);
    EXPECT_NEAR(v.y / std::hypot(v.x, v.y), d.y, 1e-4);
}

// The bot aims by the path the ball really takes: near the bat's middle the
// game turns a path that is too steep to 7.5 degrees from straight up at the
// ball's next update, and a bot that aimed by the bat's bounce alone sent
// such a ball up past the bricks it meant, back to the same place, for ever.
TEST_F(BotTest, TheBotAimsByThePathTheGameGivesTheBall)
{
    put(0, 0, 1);
    finish_level();
    bat_at(300);
    const int width = bat_ball_width(BAT_NORMAL);
    struct Case {
        float e;
        float degrees;   // from straight up, to the right
    };
    const Case cases[] = {{0, 7.5f}, {3, 7.5f}, {-4, -7.5f}, {-30, -28.28f}, {40, 32.95f}};
    for (const Case& c : cases) {
        ball* b = free_ball(300 + c.e, 520, 0, 200);
        ball_bat_bounce(b, 0, -200);   // as the physics bounced it
        b->flags |= BALL_SPEED_CHECK;  // as the bat's contact marks it
        balls_step();                  // the rules after the physics step
        Vec2 v = ball_velocity(b);
        Vec2 path = bot_bat_path(c.e, width);
        EXPECT_NEAR(std::atan2(path.x, -path.y) * 180 / 3.14159265f, c.degrees, 0.3) << c.e;
        EXPECT_NEAR(v.x / std::hypot(v.x, v.y), path.x, 1e-3) << c.e;
        EXPECT_NEAR(v.y / std::hypot(v.x, v.y), path.y, 1e-3) << c.e;
        balls_free_all();
    }
}

TEST_F(BotTest, EverySkillFinishesASmallLevelThePerfectOneWithoutLosingABall)
{
    for (int col = 3; col < 21; col += 2)
        put(col, 4, 1, 2, 1);
    put(6, 8, 2, 2, 1);
    put(16, 8, 2, 2, 1);
    finish_level();
    for (const BotSkill& s : BOT_SKILLS) {
        HeadlessOutcome o = play(s.name, 17, 60000);
        int items = 0;
        for (uint32_t i = 0; i < item_list.count; ++i)
            if (auto* it = static_cast<item*>(dyn_array_at(&item_list, i)); it && (it->flags & ITEM_ALIVE)) {
                ++items;
            }
        EXPECT_EQ(o, HeadlessOutcome::won) << s.name << " after " << headless_steps() << " steps: "
                                           << bricks_breakable_left() << " bricks and " << items
                                           << " items left, " << balls_alive() << " balls";
        if (std::string(s.name) == "perfect") {
            EXPECT_EQ(headless_watch().balls_lost, 0u);
        }
        EXPECT_TRUE(headless_watch().faults.empty()) << s.name;
    }
}

TEST_F(BotTest, ARidingBallIsCarriedUnderTheBricksBeforeItIsReleased)
{
    // Bricks only at the far left.
    for (int row = 2; row < 8; ++row)
        put(1, row, 1, 2, 1);
    finish_level();
    bot_reset(2, BOT_SKILLS[0]);
    headless_level_begin(0, 0, 2, 3);
    float released_at = -1;
    for (int i = 0; i < 600 && released_at < 0; ++i) {
        bool riding = game.ball_in_play && balls_any_riding();
        HeadlessInput in = bot_decide(game_clock.now);
        headless_step(in);
        if (riding && !balls_any_riding())
            released_at = bat_position().x;
    }
    ASSERT_GE(released_at, 0) << "never released";
    EXPECT_LT(released_at, 120);
}

TEST_F(BotTest, TheLaserBatFiresOnlyWithABreakableBrickAbove)
{
    put(4, 3, 1, 2, 1);    // above x 109..158
    put(16, 3, 0, 2, 1);   // a solid stone above x 409..458
    finish_level();
    bot_reset(3, BOT_SKILLS[0]);
    headless_level_begin(0, 0, 3, 3);
    for (int i = 0; i < 100; ++i)
        headless_step(HeadlessInput{300, 0});
    ASSERT_EQ(game.ball_in_play, 1u);
    balls_release();
    // Keep the ball out of the way, high up and going sideways.
    ball* b = live_balls()[0];
    phys_set_position(b->geom, 300, 300);
    phys_set_velocity(dGeomGetBody(b->geom), 0, -200);
    bat_change_size(BAT_LASER, 0, true);
    struct Case {
        float bat_x;
        bool fires;
    };
    // Guns at x - 42 and x + 42.
    const Case cases[] = {{175, true}, {92, true}, {475, false}, {300, false}};
    for (const Case& c : cases) {
        bat_at(c.bat_x, BAT_LASER);
        bot_reset(3, BOT_SKILLS[0]);
        HeadlessInput in = bot_decide(game_clock.now);
        EXPECT_EQ(in.click != 0, c.fires) << c.bat_x;
    }
}

TEST_F(BotTest, TheHandActsOnWhatItSawAReactionEarlier)
{
    put(10, 3, 1, 2, 1);
    finish_level();
    BotSkill slow{"slow", 200, 0, 0};
    bot_reset(4, slow);
    headless_level_begin(0, 0, 4, 3);
    for (int i = 0; i < 100; ++i)
        headless_step(HeadlessInput{300, 0});
    balls_release();
    ball* b = live_balls()[0];
    // A ball coming down far to the left.
    phys_set_position(b->geom, 100, 300);
    phys_set_velocity(dGeomGetBody(b->geom), 0, 150);
    uint32_t t0 = game_clock.now;
    int16_t first = bot_decide(t0).bat_x;
    EXPECT_NEAR(first, 300, 1) << "moved before reacting";
    int16_t x = first;
    for (uint32_t t = t0 + 10; t <= t0 + 250; t += 10)
        x = bot_decide(t).bat_x;
    EXPECT_LT(x, 160) << "did not follow after 200 ms";
}

}  // namespace
