/*
 * Tests the items a broken brick can drop, and the lasers and shields they bring: catching,
 * losing, scoring, career records, and launch and shot speeds. Each test builds its scene with the
 * fixture's helpers. It then drives either the event queue directly or physics steps and item
 * updates. resting drops an item with its launch velocity cancelled, catch_now feeds in the caught
 * event a bat contact would make and processes it at once, and fall steps physics and items until
 * none is alive. The rate tests set game_clock.now by hand and call phys_advance, so the same span
 * of game time is cut into 30 to 240 updates.
 */
#include "play/tobo-specials.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "files/save.h"
#include "play/rescue.h"
#include "play/calls.h"
#include "play_fixture.h"

namespace {

// Extends the play fixture: registers specials and lasers and starts a fresh career record, then
// clears lasers and shields afterwards.
class SpecialsTest : public PlayFixture {
protected:
    void SetUp() override
    {
        PlayFixture::SetUp();
        // Registration follows the base setup; career gets a value-initialized record, so rescue
        // and treasure flags from one test never show in the next.
        specials_register();
        lasers_register();
        career = career_record{};
    }
    void TearDown() override
    {
        // Lasers and shields a test left behind are cleared before the base fixture tears down.
        lasers_clear_all();
        shields_clear_all();
        PlayFixture::TearDown();
    }
    // An item resting at (x, y), not moving.
    static item* resting(uint32_t type, uint32_t k, float x, float y)
    {
        // item_drop gives the item a launch velocity, as the launch-speed test shows; stopping its
        // body keeps it where it was put, so any contact or catch happens at a known spot.
        item* it = item_drop(type, k, x, y);
        phys_stop_body(dGeomGetBody(it->geom));
        return it;
    }
    static void catch_now(item* it)
    {
        // Builds the same event a bat contact would push; processing the queue at once applies the
        // catch without a physics step, so its effect can be checked on the next line.
        collision_event e;
        e.type = EVENT_ITEM_CAUGHT;
        e.handler = event_item_caught;
        e.item = it;
        events_push(e);
        events_process();
    }
    static int listed_alive()
    {
        // Counts slots holding an item flagged alive; slots emptied by reaping hold null and are
        // skipped.
        int n = 0;
        for (uint32_t i = 0; i < item_list.count; ++i)
            if (auto* it = static_cast<item*>(dyn_array_at(&item_list, i)); it && (it->flags & ITEM_ALIVE))
                ++n;
        return n;
    }
    // Steps until no item is alive or `steps` have run.
    static void fall(int steps)
    {
        // Stops early once items_any_alive is false, so `steps` is an upper bound, not a fixed
        // count.
        for (int i = 0; i < steps && items_any_alive(); ++i) {
            step();
            items_update(&game_clock);
        }
    }
};

TEST_F(SpecialsTest, ATouchRecordedTwiceInOneStepIsCaughtOnce)
{
    bat_at(300);
    uint8_t lives = game.lives;
    item* it = resting(ITEM_EXTRA_LIFE, 0, 300, 300);
    // Both caught events for one item are queued before a single events_process; the checks below
    // show the second one changes nothing.
    for (int i = 0; i < 2; ++i) {
        collision_event e;
        e.type = EVENT_ITEM_CAUGHT;
        e.handler = event_item_caught;
        e.item = it;
        events_push(e);
    }
    // Drains the messages heard so far, so the count below sees only this catch.
    heard();
    events_process();
    EXPECT_EQ(game.lives, lives + 1);
    EXPECT_EQ(game.specials_caught, 1);
    EXPECT_EQ(count_heard(heard(), "ExtraLife_Caught_Msg"), 1);
    EXPECT_FALSE(items_any_alive());
    EXPECT_EQ(dyn_array_at(&item_list, 0), nullptr);  // reaped after the events
}

TEST_F(SpecialsTest, AnItemFallingOntoTheBatIsCaughtByTheContact)
{
    bat_at(300);
    Vec2 bat = bat_position();
    // The item starts 60 px above the bat with no velocity, so gravity alone brings it down and
    // the catch must come from the physics contact, not from catch_now.
    resting(ITEM_CATCH, 0, bat.x, bat.y - 60);
    fall(300);
    EXPECT_FALSE(items_any_alive());
    EXPECT_EQ(game.catch_on, 1u);
    EXPECT_EQ(game.specials_caught, 1);
}

TEST_F(SpecialsTest, AnItemBouncesOffTheSideWallsAndIsLostAtTheLineWithoutEffect)
{
    item* it = resting(ITEM_EXTRA_LIFE, 0, 40, 300);  // no bat on screen
    // At x 40 and moving left at 200 px/s the item soon meets the left wall; any positive x
    // velocity afterwards is the bounce.
    phys_set_velocity(dGeomGetBody(it->geom), -200, 0);
    uint8_t lives = game.lives;
    bool went_right = false;
    for (int i = 0; i < 400 && items_any_alive(); ++i) {
        step();
        items_update(&game_clock);
        if (items_any_alive())
            went_right |= phys_get_velocity(dGeomGetBody(it->geom)).x > 0;
    }
    // With no bat the item must bounce, then fall past the line without granting a life or
    // counting a catch.
    EXPECT_TRUE(went_right);
    EXPECT_FALSE(items_any_alive());
    EXPECT_EQ(game.lives, lives);
    EXPECT_EQ(game.specials_caught, 0);
}

TEST_F(SpecialsTest, TheLastBricksDropDelaysTheWinUntilItIsGone)
{
    // The only brick carries an ITEM_EXTEND special; spawning without a bat lets the drop fall out
    // of play.
    put(3, 2).special_id = ITEM_EXTEND;
    spawn();  // no bat: the drop falls past the line
    brick* b = brick_at(3, 2);
    ASSERT_NE(b, nullptr);
    brick_hit(b, 100, 60, 0, 0, 1);
    // The brick is gone, yet the living drop holds back level completion until it has left play.
    EXPECT_EQ(bricks_breakable_left(), 0);
    EXPECT_EQ(listed_alive(), 1);
    EXPECT_FALSE(level_complete());
    fall(600);
    EXPECT_FALSE(items_any_alive());
    EXPECT_TRUE(level_complete());
}

TEST_F(SpecialsTest, PlainBricksDropBouncersAndGemsFromTheGamesGenerator)
{
    // The same seed gives the same drops.
    auto drops = [](uint32_t seed) {
        game_random_seed(seed);
        std::vector<int> out;
        for (int i = 0; i < 40; ++i) {
            brick_def def{};
            def.col = 5;
            def.row = 5;
            def.width = def.height = 1;
            brick_drop(nullptr, def, 100, 100);
        }
        for (uint32_t i = 0; i < item_list.count; ++i)
            if (auto* it = static_cast<item*>(dyn_array_at(&item_list, i)))
                out.push_back(int(it->type) * 100 + it->sub);
        items_clear_all();
        return out;
    };
    std::vector<int> a = drops(7), b = drops(7);
    EXPECT_EQ(a, b);
    EXPECT_GT(a.size(), 5u);
    // Every drop must be a gem of any sub or a bouncer with sub 0; d/100 gives back the type as
    // long as sub stays below 100.
    for (int d : a)
        EXPECT_TRUE(d / 100 == ITEM_GEM || d == ITEM_BOUNCER * 100) << d;
}

TEST_F(SpecialsTest, LaunchSpeedIsTheSameAtThirtyAndAHundredFortyFourUpdatesASecond)
{
    auto launch = [&](int rate) {
        // Each run reseeds to 3 so the launch draws the same random velocity, then resets the
        // physics clock and advances it to 5000 ms with no event callback before the drop.
        game_random_seed(3);
        phys_clock_reset();
        game_clock.now = 5000;
        phys_advance(game_clock.now, nullptr);
        item* it = item_drop(ITEM_LASERS, 0, 300, 300);
        Vec2 start = phys_get_position(it->geom);
        uint32_t t0 = game_clock.now;
        // Half a second of updates at `rate`.
        for (int i = 1; i <= rate / 2; ++i) {
            // Times are whole milliseconds: at 144 updates i runs to 72 and 72*1000/144 = 500; at
            // 30, i runs to 15 and 15000/30 = 500. Every rate therefore ends exactly half a second
            // after t0, while the steps in between differ.
            game_clock.now = t0 + uint32_t(i * 1000 / rate);
            phys_advance(game_clock.now, events_process);
        }
        Vec2 v = phys_get_velocity(dGeomGetBody(it->geom));
        Vec2 p = phys_get_position(it->geom);
        items_clear_all();
        return std::pair{v, Vec2{p.x - start.x, p.y - start.y}};
    };
    auto [v30, d30] = launch(30);
    auto [v144, d144] = launch(144);
    // Horizontal speed must agree within 0.5 px/s; vertical speed and vertical distance get 2 px
    // of slack.
    EXPECT_NEAR(v30.x, v144.x, 0.5f);
    EXPECT_NEAR(v30.y, v144.y, 2.0f);
    EXPECT_NEAR(d30.y, d144.y, 2.0f);
    for (int rate : {60, 240}) {
        auto [v, d] = launch(rate);
        EXPECT_NEAR(v.x, v30.x, 0.5f) << rate;
        EXPECT_NEAR(v.y, v30.y, 2.0f) << rate;
        EXPECT_NEAR(d.y, d30.y, 2.0f) << rate;
    }
    // The launch speed is 120..240 px/s; half a second of gravity (298) adds 149 downward.
    float vy0 = v30.y - 149.0f;
    float s = std::hypot(v30.x, vy0);
    // The 120..240 range gets 2 px/s of slack on each side.
    EXPECT_GE(s, 118.0f);
    EXPECT_LE(s, 242.0f);
    EXPECT_LT(vy0, 0.0f);
}

// Updates at `rate` per second on the game clock from t0 for `ms`.
void run_updates(int rate, uint32_t t0, uint32_t ms)
{
    // Assumes game_clock.now starts at t0. std::min clamps the last update onto t0 + ms: at 144
    // per second and ms 100, i = 15 gives 104, which is clamped to 100 and also ends the loop.
    for (int i = 1; game_clock.now < t0 + ms; ++i) {
        game_clock.now = t0 + std::min(ms, uint32_t(i * 1000 / rate));
        phys_advance(game_clock.now, events_process);
    }
}

// Runs the laser tests once for each update rate listed in INSTANTIATE_TEST_SUITE_P below.
class LaserRateTest : public SpecialsTest, public ::testing::WithParamInterface<int> {};

TEST_P(LaserRateTest, AShotLeavesAt1700PxPerSecond)
{
    phys_clock_reset();
    game_clock.now = 5000;
    phys_advance(game_clock.now, nullptr);
    // At laser level 0 a single gun fires, the left one first.
    game.laser_level = 0;
    ASSERT_EQ(lasers_fire(300, 560, game_clock.now), LASER_GUN_LEFT);
    auto* s = static_cast<laser_shot*>(dyn_array_at(&laser_shots, 0));
    Vec2 start = phys_get_position(s->geom);
    run_updates(GetParam(), game_clock.now, 100);
    // After 100 ms at any rate the shot must still be alive, moving straight up at 1700 px/s with
    // no sideways drift.
    ASSERT_TRUE(s->flags & LASER_ALIVE);
    Vec2 v = phys_get_velocity(dGeomGetBody(s->geom));
    Vec2 p = phys_get_position(s->geom);
    EXPECT_NEAR(v.x, 0.0f, 0.01f);
    EXPECT_NEAR(v.y, -1700.0f, 1.0f);
    EXPECT_NEAR(p.x, start.x, 0.01f);
    EXPECT_NEAR(start.y - p.y, 170.0f, 1.0f);  // a tenth of a second at 1700 px/s
}

TEST_P(LaserRateTest, AShotNeverPassesThroughABrickRow)
{
    // A column of five bricks in column 10, rows 2 to 6; row 6 is the lowest, the first an upward
    // shot meets.
    for (int row = 2; row <= 6; ++row)
        put(10, row);
    spawn();
    phys_clock_reset();
    game_clock.now = 5000;
    phys_advance(game_clock.now, nullptr);
    Vec2 c = phys_get_position(brick_at(10, 6)->geom);
    game.laser_level = 0;
    // Offsetting by LASER_GUN_DX puts the left gun under the column's centre.
    ASSERT_EQ(lasers_fire(c.x + LASER_GUN_DX, 560, game_clock.now), LASER_GUN_LEFT);
    // At 30 updates a second one update spans about 33 ms, some 57 px of shot travel. Even so,
    // only the row-6 brick may break and no shot may remain alive.
    run_updates(GetParam(), game_clock.now, 500);
    EXPECT_EQ(brick_at(10, 6)->movie, nullptr);
    for (int row = 2; row <= 5; ++row)
        EXPECT_NE(brick_at(10, row)->movie, nullptr) << row;
    EXPECT_EQ(game.bricks_broken, 1);
    int alive_shots = 0;
    for (uint32_t i = 0; i < laser_shots.count; ++i)
        if (auto* s = static_cast<laser_shot*>(dyn_array_at(&laser_shots, i)))
            alive_shots += (s->flags & LASER_ALIVE) != 0;
    EXPECT_EQ(alive_shots, 0);
}

INSTANTIATE_TEST_SUITE_P(UpdatesPerSecond, LaserRateTest, ::testing::Values(30, 60, 144, 240));

TEST_F(SpecialsTest, LightningGoesStraightUp)
{
    item* it = item_drop(ITEM_LIGHTNING, 0, 300, 300);
    // One physics step is enough for the launch to show: lightning's x velocity is exactly 0, and
    // it moves up faster than 110 px/s.
    phys_step();
    Vec2 v = phys_get_velocity(dGeomGetBody(it->geom));
    EXPECT_FLOAT_EQ(v.x, 0.0f);
    EXPECT_LT(v.y, -110.0f);
}

// One row of the power-up table: the item type, the message its catch must show once, and a check
// run right after the catch.
struct PowerUpCase {
    uint32_t type;
    const char* message;
    bool (*effect)();
};

// Extend and Lasers also accept a nonzero bat_changing, because the form change may still be
// running. SlowBall's check is always true, so for it only the message and the count are tested.
const PowerUpCase POWER_UPS[] = {
    {ITEM_EXTEND, "Extend_Caught_Msg", [] { return bat_changing != 0 || game.bat_size == BAT_EXTENDED; }},
    {ITEM_LASERS, "Lasers_Caught_Msg", [] { return bat_changing != 0 || game.bat_size == BAT_LASER; }},
    {ITEM_CATCH, "Catch_Caught_Msg", [] { return game.catch_on == 1; }},
    {ITEM_DISRUPT, "Disrupt_Caught_Msg", [] { return balls.count >= 3; }},
    {ITEM_EXTRA_LIFE, "ExtraLife_Caught_Msg", [] { return game.lives == GAME_START_LIVES + 1; }},
    {ITEM_FIREBALL, "Fireball_Caught_Msg",
     [] { return ball_fire_level(static_cast<ball*>(dyn_array_at(&balls, 0))) > 0; }},
    {ITEM_SLOW_BALL, "SlowBall_Caught_Msg", [] { return true; }},
    {ITEM_SHIELDS, "Shields_Caught_Msg", [] { return shields_count() == 1 && game.shields_on == 1; }},
};

TEST_F(SpecialsTest, EveryPowerUpCountsShowsItsMessageAndTakesEffect)
{
    for (const PowerUpCase& c : POWER_UPS) {
        SCOPED_TRACE(c.message);
        // Each case starts from a reset game, lasers, shields and balls, a bat at 300 and one ball
        // moving up, so the checks see only this catch.
        game_state_reset();
        lasers_clear_all();
        shields_clear_all();
        balls_free_all();
        bat_at(300);
        free_ball(300, 300, 0, -300);
        heard();
        item* it = resting(c.type, 0, 300, 300);
        catch_now(it);
        std::vector<std::string> h = heard();
        EXPECT_EQ(count_heard(h, c.message), 1);
        EXPECT_EQ(game.specials_caught, 1);
        EXPECT_TRUE(c.effect());
        EXPECT_FALSE(items_any_alive());
        for (int i = 0; i < 40; ++i) {  // let a form change finish
            // Forty 10 ms updates give a form change 400 ms of game time, driving bat_update and
            // running the calls its movies report.
            game_clock.now += 10;
            bat_update(&game_clock);
            game_calls_run(movie_reports());
        }
    }
}

TEST_F(SpecialsTest, LasersOnTheLaserBatRaiseTheLaserLevelUpToTwo)
{
    // With the bat already in laser form, each further Lasers catch raises the level. It stops at
    // 2 although three are caught, and every catch still counts.
    bat_at(300, BAT_LASER);
    for (int i = 0; i < 3; ++i)
        catch_now(resting(ITEM_LASERS, 0, 300, 300));
    EXPECT_EQ(game.laser_level, 2u);
    EXPECT_EQ(game.specials_caught, 3);
}

TEST_F(SpecialsTest, LasersCaughtDuringAFormChangeCountAndShowButDoNotChangeTheBat)
{
    bat_at(300);
    // Starting a change to the extended form sets bat_changing; a Lasers catch during it must
    // count and show its message yet leave the bat out of laser form.
    bat_change_size(BAT_EXTENDED, 0, false);
    ASSERT_NE(bat_changing, 0);
    heard();
    catch_now(resting(ITEM_LASERS, 0, 300, 300));
    EXPECT_EQ(game.specials_caught, 1);
    EXPECT_EQ(count_heard(heard(), "Lasers_Caught_Msg"), 1);
    EXPECT_NE(game.bat_size, BAT_LASER);
}

TEST_F(SpecialsTest, LightningWithOnlySolidBricksBreaksNothingButCounts)
{
    // Both bricks are placed with a third argument of 0, which the test's name treats as solid;
    // lightning then breaks neither, but the catch still counts.
    put(2, 2, 0);
    put(4, 2, 0);
    spawn();
    bat_at(300);
    catch_now(resting(ITEM_LIGHTNING, 0, 300, 300));
    EXPECT_EQ(game.specials_caught, 1);
    EXPECT_NE(brick_at(2, 2)->movie, nullptr);
    EXPECT_NE(brick_at(4, 2)->movie, nullptr);
    EXPECT_EQ(game.bricks_broken, 0);
}

TEST_F(SpecialsTest, AFourthShieldAddsNothingButStillCounts)
{
    bat_at(300);
    for (int i = 0; i < 4; ++i)
        catch_now(resting(ITEM_SHIELDS, 0, 300, 300));
    // Shields stop at three, and the fourth catch adds none but still counts. They sit 10 px apart
    // from 575: 575, 585, 595.
    EXPECT_EQ(shields_count(), 3);
    EXPECT_EQ(game.specials_caught, 4);
    for (int i = 0; i < 3; ++i) {
        auto* sh = static_cast<shield*>(dyn_array_at(&shields, uint32_t(i)));
        EXPECT_FLOAT_EQ(sh->movie->pos0.y, 575.0f + 10.0f * float(i));
    }
}

TEST_F(SpecialsTest, ABallBreaksTheTopShieldAndTheOthersMoveUp)
{
    for (int i = 0; i < 3; ++i)
        shields_from_power_up();
    // Keeps the second shield's pointer to check that it moves into slot 0 once the top one
    // breaks.
    auto* second = static_cast<shield*>(dyn_array_at(&shields, 1));
    // A ball falling onto the shields.
    free_ball(200, 560, 0, 400);
    // Twenty steps take the ball from y 560 down onto the top shield and back up.
    for (int i = 0; i < 20; ++i)
        step();
    EXPECT_EQ(shields_count(), 2);
    EXPECT_EQ(game.shields_on, 1u);
    EXPECT_EQ(dyn_array_at(&shields, 0), second);
    // The two remaining shields are checked both as drawn, by movie position, and as physics
    // planes; the plane's negated fourth parameter must match the drawn y.
    for (int i = 0; i < 2; ++i) {
        auto* sh = static_cast<shield*>(dyn_array_at(&shields, uint32_t(i)));
        EXPECT_FLOAT_EQ(sh->movie->pos0.y, 575.0f + 10.0f * float(i));
        dVector4 plane;
        dGeomPlaneGetParams(sh->geom, plane);
        EXPECT_FLOAT_EQ(float(-plane[3]), 575.0f + 10.0f * float(i));
    }
    ASSERT_EQ(live_balls().size(), 1u);
    EXPECT_LT(ball_velocity(live_balls()[0]).y, 0.0f);
}

TEST_F(SpecialsTest, ABouncerPaysAtMostEvery200MsAnd1350OverThreeCatches)
{
    bat_at(300);
    item* it = resting(ITEM_BOUNCER, 0, 300, 300);
    uint32_t score = game.score;
    // The payments run 100 on the first catch, nothing 150 ms later, 250 at 200 ms, then 1000 more
    // on the full catch 200 ms after that, 1350 in all; the too-soon call leaves sub at 1.
    bouncer_caught(it);
    EXPECT_EQ(game.score, score + 100);
    game_clock.now += 150;
    bouncer_caught(it);  // too soon
    EXPECT_EQ(game.score, score + 100);
    EXPECT_EQ(it->sub, 1);
    game_clock.now += 50;
    bouncer_caught(it);
    EXPECT_EQ(game.score, score + 350);
    game_clock.now += 200;
    catch_now(it);
    EXPECT_EQ(game.score, score + 1350);
    EXPECT_FALSE(items_any_alive());
}

TEST_F(SpecialsTest, ABouncerLyingOnTheBatForASecondCountsAtMostOncePer200Ms)
{
    bat_at(300);
    Vec2 bat = bat_position();
    // Resting 26 px above the bat, the bouncer stays on it over a hundred 10 ms steps, one second
    // of game time.
    resting(ITEM_BOUNCER, 0, bat.x, bat.y - 26);
    uint32_t score = game.score;
    int counted = 0;
    uint32_t last = game.score;
    for (int i = 0; i < 100; ++i) {
        game_clock.now += 10;
        step();
        items_update(&game_clock);
        if (game.score != last) {
            ++counted;
            last = game.score;
        }
    }
    EXPECT_GE(game.score, score + 100);
    // Scoring at most once per 200 ms allows at most five score changes in that second.
    EXPECT_LE(counted, 5);
}

TEST_F(SpecialsTest, LaserCooldownsAndAlternatingGuns)
{
    // At level 0 one gun fires per shot and the guns alternate; a shot 300 ms after the last is
    // refused with 0, while one 400 ms after is allowed.
    game.laser_level = 0;
    EXPECT_EQ(lasers_fire(300, 560, 1000), LASER_GUN_LEFT);
    EXPECT_EQ(lasers_fire(300, 560, 1300), 0);
    EXPECT_EQ(lasers_fire(300, 560, 1400), LASER_GUN_RIGHT);
    EXPECT_EQ(lasers_fire(300, 560, 1800), LASER_GUN_LEFT);
    // At level 2 both guns fire together; 1900, only 100 ms after 1800, is refused, while 1950 and
    // 2100 are allowed.
    game.laser_level = 2;
    EXPECT_EQ(lasers_fire(300, 560, 1900), 0);
    EXPECT_EQ(lasers_fire(300, 560, 1950), LASER_GUN_LEFT | LASER_GUN_RIGHT);
    EXPECT_EQ(lasers_fire(300, 560, 2100), LASER_GUN_LEFT | LASER_GUN_RIGHT);
    int shots = 0;
    for (uint32_t i = 0; i < laser_shots.count; ++i)
        shots += dyn_array_at(&laser_shots, i) != nullptr;
    // Seven shots in all: one each at 1000, 1400 and 1800, and two each at 1950 and 2100.
    EXPECT_EQ(shots, 7);
}

TEST_F(SpecialsTest, ALaserShotBreaksTheFirstBrickAboveItAndStops)
{
    // Row 5 lies below row 4, so an upward shot reaches it first.
    put(10, 5);
    put(10, 4);
    spawn();
    brick* low = brick_at(10, 5);
    brick* high = brick_at(10, 4);
    Vec2 c = phys_get_position(low->geom);
    game.laser_level = 0;
    lasers_fire(c.x + LASER_GUN_DX, 560, 1000);  // the left gun fires at the brick
    // Sixty steps give the shot time to reach and break the lower brick; its slot is then empty,
    // and the brick above stays.
    for (int i = 0; i < 60; ++i)
        step();
    EXPECT_EQ(low->movie, nullptr);
    EXPECT_NE(high->movie, nullptr);
    int alive_shots = 0;
    for (uint32_t i = 0; i < laser_shots.count; ++i)
        alive_shots += dyn_array_at(&laser_shots, i) != nullptr;
    EXPECT_EQ(alive_shots, 0);
}

TEST_F(SpecialsTest, AKind12GemScores40)
{
    bat_at(300);
    uint32_t score = game.score;
    // A gem with sub 12 scores 40 and is tallied in gems_caught[3] and gems_total.
    catch_now(resting(ITEM_GEM, 12, 300, 300));
    EXPECT_EQ(game.score, score + 40);
    EXPECT_EQ(game.gems_caught[3], 1);
    EXPECT_EQ(game.gems_total, 1u);
}

TEST_F(SpecialsTest, GemPickFrequenciesFollowTheWeights)
{
    game_random_seed(11);
    int counts[GEM_KINDS] = {};
    constexpr int N = 50000;
    // With 50,000 seeded picks, each kind from 10 up should come out N/25 = 2000 times within 333.
    // Kinds 0 to 9 together should make 20/25 of N, 40,000 within 1000.
    for (int i = 0; i < N; ++i)
        ++counts[gem_pick()];
    for (int g = 10; g < GEM_KINDS; ++g)
        EXPECT_NEAR(counts[g], N / 25, N / 25 / 6) << g;
    int small = 0;
    for (int g = 0; g < 10; ++g)
        small += counts[g];
    EXPECT_NEAR(small, N * 20 / 25, N / 50);
    // The same seed, the same gems.
    auto picks = [] {
        // Reseeding to 11 on each call makes the two sequences of 50 picks comparable.
        game_random_seed(11);
        std::vector<int> out;
        for (int i = 0; i < 50; ++i)
            out.push_back(gem_pick());
        return out;
    };
    EXPECT_EQ(picks(), picks());
}

TEST_F(SpecialsTest, TwoAnimalsInOneLevelAreBothRecorded)
{
    bat_at(300);
    // Two animals caught in one level fill animal_first and animal_second in catch order and set
    // each one's career flag; a treasure is recorded the same way.
    catch_now(resting(ITEM_ANIMAL, 7, 300, 300));
    catch_now(resting(ITEM_ANIMAL, 21, 300, 300));
    EXPECT_EQ(game.animals_rescued, 2);
    EXPECT_EQ(game.animal_first, 7);
    EXPECT_EQ(game.animal_second, 21);
    EXPECT_EQ(career.animal_rescued[7], 1u);
    EXPECT_EQ(career.animal_rescued[21], 1u);
    catch_now(resting(ITEM_TREASURE, 4, 300, 300));
    EXPECT_EQ(game.treasure_caught, 1u);
    EXPECT_EQ(game.treasure_id, 4);
    EXPECT_EQ(career.treasure_found[4], 1u);
}

TEST_F(SpecialsTest, ATreasureFoundAgainInALaterGameKeepsItsCareerFlag)
{
    bat_at(300);
    catch_now(resting(ITEM_TREASURE, 11, 300, 300));
    ASSERT_EQ(career.treasure_found[11], 1u);
    game_state_reset();  // a new game: the level's record starts over, the career does not
    EXPECT_EQ(game.treasure_caught, 0u);
    EXPECT_EQ(career.treasure_found[11], 1u);
    bat_at(300);
    // Catching the same treasure again sets the new game's record, while its career flag stays 1
    // rather than growing, and no other treasure flag is set.
    catch_now(resting(ITEM_TREASURE, 11, 300, 300));
    EXPECT_EQ(game.treasure_caught, 1u);
    EXPECT_EQ(game.treasure_id, 11);
    EXPECT_EQ(career.treasure_found[11], 1u);
    for (int k = 0; k < CAREER_TREASURES; ++k) {
        if (k != 11) {
            EXPECT_EQ(career.treasure_found[k], 0u) << k;
        }
    }
}

TEST_F(SpecialsTest, AnAnimalLostPastTheLineRecordsNothing)
{
    heard();
    resting(ITEM_ANIMAL, 9, 100, 500);  // no bat on screen
    // The animal's message is heard as soon as it is dropped, before it falls; losing it past the
    // line then records no rescue.
    EXPECT_EQ(count_heard(heard(), "Audio-AnimalFree"), 1);
    fall(400);
    EXPECT_FALSE(items_any_alive());
    EXPECT_EQ(game.animals_rescued, 0);
    EXPECT_EQ(career.animal_rescued[9], 0u);
}

TEST_F(SpecialsTest, ATypeAboveTwelveIsAProgramError)
{
    try {
        // Type 13 is refused with a fatal error thrown as ScreenQuit with status 1. ADD_FAILURE is
        // reached only if nothing is thrown, and the item list must stay empty.
        item_drop(13, 0, 300, 300);
        ADD_FAILURE() << "no fatal error";
    } catch (const ScreenQuit& q) {
        EXPECT_EQ(q.status, 1);
    }
    EXPECT_EQ(item_list.count, 0u);
}

}  // namespace
