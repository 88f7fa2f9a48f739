/*
 * Exercises the collision event stack. A physics step records collision_event records into
 * collision_events, and events_process runs their handlers last-in first-out and leaves the stack
 * empty. The scenes are built with the fixture's helpers and cover brick-and-bat order,
 * ball-to-ball contact, bat bounces, catch mode, the loss line and walls, brick push direction,
 * fireballs, speed-up and shields. Some tests inspect the recorded events between phys_step and
 * events_process; others use step to run both.
 */
#include "play/events.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "play_fixture.h"

namespace {

class EventsTest : public PlayFixture {};

// The order the events of one step were handled in, by type.
std::vector<uint32_t> handled;
// Holds each event's own handler, indexed by event type, so spy can log the type and then delegate
// to it. Types must therefore stay below 8.
void (*real_handler[8])(collision_event*) = {};

void spy(collision_event* e)
{
    handled.push_back(e->type);
    real_handler[e->type](e);
}

TEST_F(EventsTest, BallTouchingABrickAndTheBatInOneStepHandlesTheBatFirst)
{
    // A ball squeezed between a brick right over the bat and the bat.
    put(11, 17, 2);
    spawn();
    brick* br = brick_at(11, 17);
    phys_set_position(br->geom, 300, 505);
    bat_at(300);
    ball* b = free_ball(300, 526, 0, 200);
    phys_step();
    ASSERT_EQ(collision_events.count, 2u);
    std::vector<uint32_t> recorded;
    for (uint32_t i = 0; i < collision_events.count; ++i) {
        auto* e = dyn_array_rec<collision_event>(&collision_events, i);
        recorded.push_back(e->type);
        // The original handler is saved before spy replaces it, so the game's effect still happens
        // during processing.
        real_handler[e->type] = e->handler;
        e->handler = spy;
    }
    handled.clear();
    events_process();
    ASSERT_EQ(handled.size(), 2u);
    std::vector<uint32_t> types = recorded;
    std::sort(types.begin(), types.end());
    EXPECT_EQ(types, (std::vector<uint32_t>{EVENT_BRICK_HIT, EVENT_BALL_BAT}));
    // The handling order is the reverse of the recording order, so the second recorded event, the
    // bat contact, runs first.
    EXPECT_EQ(handled[0], recorded[1]);
    EXPECT_EQ(handled[1], recorded[0]);
    EXPECT_EQ(br->hits, 1);
    // Processing consumes every event on the stack.
    EXPECT_EQ(collision_events.count, 0u);
    (void)b;
}

TEST_F(EventsTest, TheStackIsLastInFirstOut)
{
    handled.clear();
    for (uint32_t type : {EVENT_BRICK_HIT, EVENT_BALL_SHIELD, EVENT_BALL_BAT}) {
        collision_event e;
        e.type = type;
        // The lambda must be captureless to fit the handler's plain function pointer, so it writes
        // to the global handled.
        e.handler = [](collision_event* ev) { handled.push_back(ev->type); };
        events_push(e);
    }
    events_process();
    EXPECT_EQ(handled, (std::vector<uint32_t>{EVENT_BALL_BAT, EVENT_BALL_SHIELD, EVENT_BRICK_HIT}));
}

TEST_F(EventsTest, RidingBallsTouching)
{
    bat_at(300);
    balls_reset();
    ball* a = live_balls()[0];
    ball* b = ball_new(nullptr);  // a second rider on the same spot
    // Drains the sounds heard so far, so the later count sees only this step's sounds.
    heard();
    step();
    EXPECT_EQ(count_heard(heard(), "Audio-Ball-x-Ball"), 0);
    EXPECT_FLOAT_EQ(ball_position(a).x, 300);
    EXPECT_FLOAT_EQ(ball_position(b).x, 300);
    // One riding, one free: the sound, but no bounce.
    balls_free_all();
    balls_reset();
    // 12 px right of the riding ball at 300 and moving left into it: the contact sounds, but the
    // free ball keeps its velocity and gets no speed check.
    ball* free = free_ball(312, 523, -100, 0);
    heard();
    phys_step();
    EXPECT_EQ(count_heard(heard(), "Audio-Ball-x-Ball"), 1);
    EXPECT_NEAR(ball_velocity(free).x, -100, 0.001);
    EXPECT_NEAR(ball_velocity(free).y, 0, 0.001);
    EXPECT_FALSE(free->flags & BALL_SPEED_CHECK);
    // Two free balls bounce off each other and are checked.
    balls_free_all();
    ball* c = free_ball(200, 300, 200, 0);
    // The centres are 19 px apart and closing at 200 each way: both reverse and are both flagged
    // for a speed check.
    ball* d = free_ball(219, 300, -200, 0);
    phys_step();
    EXPECT_LT(ball_velocity(c).x, 0);
    EXPECT_GT(ball_velocity(d).x, 0);
    EXPECT_TRUE(c->flags & BALL_SPEED_CHECK);
    EXPECT_TRUE(d->flags & BALL_SPEED_CHECK);
}

TEST_F(EventsTest, BatContactBouncesWithASparkAndTheBatRule)
{
    bat_at(300);
    ball* b = free_ball(330, 525, 0, 200);
    heard();
    step();
    EXPECT_LT(ball_velocity(b).y, 0);
    // Contact at x 330, 30 px right of the bat centre at 300, sends the ball right.
    EXPECT_GT(ball_velocity(b).x, 0);  // struck right of centre
    EXPECT_EQ(count_heard(heard(), "Audio-Ball-x-Bat"), 1);
    bool spark = false;
    for (uint32_t i = 0; i < movie_fx_list()->count; ++i)
        if (auto* m = static_cast<Movie*>(dyn_array_at(movie_fx_list(), i)); m && m->name)
            spark |= std::string(m->name) == "Bat_Debris";
    EXPECT_TRUE(spark);
}

TEST_F(EventsTest, CatchModeCatchesOneBallAtATime)
{
    bat_at(300);
    game.catch_on = 1;
    ball* b = free_ball(320, 525, 0, 200);
    // CATCH_SOUNDED is preset to show that the catch clears it, and ride_dx of 20 should hold the
    // ball at 300 + 20 = 320 on the next step.
    b->flags |= BALL_CATCH_SOUNDED;
    b->ride_dx = 20;
    step();
    EXPECT_TRUE(b->flags & BALL_RIDING);
    EXPECT_FALSE(b->flags & BALL_CATCH_SOUNDED);
    step();
    EXPECT_FLOAT_EQ(ball_position(b).x, 320);
    EXPECT_FLOAT_EQ(ball_position(b).y, BAT_Y - 24);
    // Another ball meeting the bat while one rides bounces normally.
    ball* other = free_ball(260, 525, 0, 200);
    step();
    EXPECT_FALSE(other->flags & BALL_RIDING);
    EXPECT_LT(ball_velocity(other).y, 0);
}

TEST_F(EventsTest, TheLossLineEndsABallAndWallsBounceIt)
{
    // One ball is past y 600 and moving down; the other is near the right side and moving right.
    ball* lost = free_ball(300, 605, 0, 250);
    ball* wall = free_ball(597, 300, 200, -100);
    heard();
    for (int i = 0; i < 8; ++i)
        step();
    EXPECT_EQ(balls_alive(), 1);
    // The lost ball's slot is set to null, not removed, so index 0 stays in place.
    EXPECT_EQ(dyn_array_at(&balls, 0), nullptr);  // reaped after the events
    EXPECT_LT(ball_velocity(wall).x, 0);
    EXPECT_GE(count_heard(heard(), "Audio-Ball-x-Wall"), 1);
    (void)lost;
}

TEST_F(EventsTest, ABrickHitPushesFromTheBallIntoTheBrick)
{
    put(10, 8, 4);
    spawn();
    Vec2 c = brick_centre(10, 8, 1, 1);
    // The four approaches come from left, right, below and above, each 21 px from the centre and
    // heading into the brick. Each must give a unit push whose dot product with the ball's
    // velocity is positive.
    for (auto [from_x, from_y, vx, vy] : {std::tuple{c.x - 21, c.y, 200.0f, 30.0f}, {c.x + 21, c.y, -200.0f, 30.0f},
                                         {c.x, c.y + 21, 30.0f, -200.0f}, {c.x, c.y - 21, 30.0f, 200.0f}}) {
        balls_free_all();
        free_ball(from_x, from_y, vx, vy);
        phys_step();
        ASSERT_EQ(collision_events.count, 1u);
        auto* e = dyn_array_rec<collision_event>(&collision_events, 0);
        EXPECT_EQ(e->type, uint32_t(EVENT_BRICK_HIT));
        EXPECT_EQ(e->brick, brick_at(10, 8));
        // The push points along the ball's travel into the brick.
        EXPECT_GT(e->dx * vx + e->dy * vy, 0) << from_x << "," << from_y;
        EXPECT_NEAR(std::hypot(e->dx, e->dy), 1, 0.001);
        events_process();
    }
    // After the four hits the brick of 4 is broken, and the score reads 10.
    EXPECT_EQ(brick_at(10, 8)->movie, nullptr);  // four hits broke it
    EXPECT_EQ(game.score, 10u);
}

TEST_F(EventsTest, ALevelThreeFireballBouncesOffABrickItCannotBreakAndPassesOneItCan)
{
    put(10, 8, 5);
    spawn();
    brick* br = brick_at(10, 8);
    br->hits = 1;
    Vec2 c = brick_centre(10, 8, 1, 1);
    ball* b = free_ball(c.x, c.y + 21, 0, -200);
    // The assert confirms that these two calls reach fire level 3.
    ball_set_fire(b);
    ball_set_fire(b);
    ASSERT_EQ(ball_fire_level(b), 3u);
    // 1 + 3 < 5: it bounces and deals 3; the brick survives with 4.
    phys_step();
    ASSERT_EQ(collision_events.count, 1u);
    auto* e = dyn_array_rec<collision_event>(&collision_events, 0);
    // The ball is below the brick and moving up, so the push is straight up (dy -1) and the ball
    // bounces downward.
    EXPECT_NEAR(e->dy, -1, 0.001);
    EXPECT_GT(ball_velocity(b).y, 0);
    events_process();
    EXPECT_EQ(br->hits, 4);
    EXPECT_NE(br->movie, nullptr);
    // Next contact: 4 + 3 >= 5, it passes through and the brick breaks.
    phys_set_position(b->geom, c.x, c.y + 21);
    phys_set_velocity(dGeomGetBody(b->geom), 0, -200);
    phys_step();
    ASSERT_EQ(collision_events.count, 1u);
    e = dyn_array_rec<collision_event>(&collision_events, 0);
    // A pass-through event carries a zero push, and the ball keeps moving up.
    EXPECT_EQ(e->dx, 0);
    EXPECT_EQ(e->dy, 0);
    EXPECT_LT(ball_velocity(b).y, 0);
    events_process();
    EXPECT_EQ(br->movie, nullptr);
    // A brick of 5 with 2 hits taken: passed and broken at once.
    put(4, 4, 5);
    spawn();
    // 2 + 3 >= 5, so this contact both passes and breaks the brick.
    brick_at(4, 4)->hits = 2;
    c = brick_centre(4, 4, 1, 1);
    phys_set_position(b->geom, c.x, c.y + 21);
    phys_set_velocity(dGeomGetBody(b->geom), 0, -200);
    step();
    EXPECT_EQ(brick_at(4, 4)->movie, nullptr);
    EXPECT_LT(ball_velocity(b).y, 0);
    // A solid brick stops any fireball.
    put(16, 4, 0);
    spawn();
    c = brick_centre(16, 4, 1, 1);
    phys_set_position(b->geom, c.x, c.y + 21);
    phys_set_velocity(dGeomGetBody(b->geom), 0, -200);
    phys_step();
    EXPECT_GT(ball_velocity(b).y, 0);
}

TEST_F(EventsTest, ABrickHitSpeedsTheBallUp)
{
    put(10, 8, 3);
    spawn();
    Vec2 c = brick_centre(10, 8, 1, 1);
    ball* b = free_ball(c.x + 7, c.y + 21, 60, -190);
    float before = speed(b);
    step();
    // One brick hit adds BALL_SPEED_UP_BIG to the speed, within 0.05.
    EXPECT_NEAR(speed(b), before + BALL_SPEED_UP_BIG, 0.05);
    EXPECT_GT(ball_velocity(b).y, 0);
}

TEST_F(EventsTest, ShieldsBounceOnlyWhileUpAndLoseOneShieldPerStep)
{
    PhysObject shield{KIND_SHIELD};
    // The plane lies at y 560 with its normal pointing up the screen, 9 px below balls that are
    // moving down at 200.
    dGeomID plane = dCreatePlane(phys_space, 0, -1, 0, -560);
    dGeomSetData(plane, &shield);
    phys_set_class(plane, KIND_SHIELD);
    ball* a = free_ball(200, 551, 0, 200);
    ball* b = free_ball(400, 551, 0, 200);
    phys_step();
    // With shields_on at 0, the plane makes no event and the ball keeps falling.
    EXPECT_EQ(collision_events.count, 0u);
    EXPECT_GT(ball_velocity(a).y, 0);  // shields down: they pass
    phys_set_position(a->geom, 200, 551);
    phys_set_position(b->geom, 400, 551);
    game.shields_on = 1;
    phys_step();
    // Both balls bounce, but only one event is recorded for the step.
    EXPECT_EQ(collision_events.count, 1u);
    EXPECT_LT(ball_velocity(a).y, 0);
    EXPECT_LT(ball_velocity(b).y, 0);
    events_process();
    // No shields exist to break: the flag follows the count.
    EXPECT_EQ(game.shields_on, 0u);
    // The plane is destroyed here because its data points at the stack-held shield object.
    phys_destroy(phys_world, phys_space, plane);
}

}  // namespace
