/*
 * Drives the ball code through the play fixture. Balls are placed with free_ball or put on the bat
 * with balls_reset, moved with balls_step or step, and read back as position, velocity and speed.
 * The cases pin the bat's deflection angle, the speed-up steps and their clamp, how balls pushed
 * into walls are put back, and the angle correction away from horizontal and vertical. They also
 * pin riding, release and the catch assist, the disrupt, fireball and slow power-ups, the drawing
 * position between steps, and slot reuse when dead balls are reaped. Sounds are checked by
 * counting names returned from heard().
 */
#include "play/ball.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "play_fixture.h"

namespace {

// Multiplying by this turns degrees into radians; dividing turns radians into degrees.
constexpr float DEG = std::numbers::pi_v<float> / 180;

// angle_from_up uses atan2(x, -y) because screen y grows downward: (0, -1) gives 0 and (1, 0)
// gives 90.
class BallTest : public PlayFixture {
protected:
    // Degrees from straight up, positive to the right.
    static float angle_from_up(Vec2 v) { return std::atan2(v.x, -v.y) / DEG; }
};

// The bat deflection ------------------------------------------------------------------

struct BounceCase {
    // The bat form, as passed to bat_at.
    unsigned form;
    float offset;       // ball x - bat x
    float degrees;      // expected angle from straight up
};

TEST_F(BallTest, TheBatSetsTheAngleFromWhereTheBallMeetsIt)
{
    // The largest deflection, reached at either end of the bat; offsets past the end are held to
    // it, as the 80 px case checks.
    const float end = std::atan(1 / std::sqrt(2.0f)) / DEG;  // 35.26 degrees
    // The angle is atan(o / sqrt(w*w + o*o)) for offset o on a bat of half-width w: 47 for the
    // normal and laser bats and 67 for the extended one, whose squares are 2209 and 4489. Example:
    // o 23.5 on w 47 gives atan(0.447), about 24.1 degrees.
    const BounceCase cases[] = {
        {BAT_NORMAL, 0, 0},
        {BAT_NORMAL, 47, end},
        {BAT_NORMAL, -47, -end},
        {BAT_NORMAL, 80, end},      // past the end: as at the end
        {BAT_NORMAL, 23.5f, std::atan(23.5f / std::sqrt(2209 + 23.5f * 23.5f)) / DEG},
        {BAT_LASER, 47, end},
        {BAT_EXTENDED, 67, end},
        {BAT_EXTENDED, -47, -std::atan(47 / std::sqrt(4489.0f + 47 * 47)) / DEG},
    };
    for (const BounceCase& c : cases) {
        balls_free_all();
        bat_at(300, c.form);
        ball* b = free_ball(300 + c.offset, 530, 30, -240);
        float before = speed(b);
        ball_bat_bounce(b, 30, -240);
        Vec2 v = ball_velocity(b);
        EXPECT_NEAR(angle_from_up(v), c.degrees, 0.01) << c.form << " " << c.offset;
        EXPECT_LT(v.y, 0);
        // Each bat bounce adds the small speed-up to the speed the ball had.
        EXPECT_NEAR(speed(b), before + BALL_SPEED_UP_SMALL, 0.001);
    }
    EXPECT_NEAR(end, 35.26f, 0.005);
}

TEST_F(BallTest, ABallStillMovingDownAfterTheBatKeepsGoingDown)
{
    bat_at(300);
    ball* b = free_ball(320, 530, 0, 200);
    ball_bat_bounce(b, 0, 200);
    // A bounce made while the ball still moves down must not turn it upward.
    EXPECT_GT(ball_velocity(b).y, 0);
}

// Speed ------------------------------------------------------------------------------

struct SpeedCase {
    float start;
    bool big;
    float raised;      // right after the speed-up
    float after_step;  // after the next step's speed check
};

TEST_F(BallTest, SpeedUpsAndTheClamp)
{
    // Big speed-ups add 4.4642858 and small ones 2.2321429. The next step's check then clamps to
    // the speed range: 304.46 and 301.23 fall to 300, and 122.23 rises to 175, while speeds inside
    // the range are kept.
    const SpeedCase cases[] = {
        {300, true, 304.4642858f, 300},
        {175, true, 179.4642858f, 179.4642858f},
        {200, false, 202.2321429f, 202.2321429f},
        {299, false, 301.2321429f, 300},
        {120, false, 122.2321429f, 175},
    };
    for (const SpeedCase& c : cases) {
        balls_free_all();
        // 45 degrees: no angle correction.
        ball* b = free_ball(300, 300, c.start / std::sqrt(2.0f), -c.start / std::sqrt(2.0f));
        ball_speed_up(b, c.big);
        EXPECT_NEAR(speed(b), c.raised, 0.001) << c.start;
        // The clamp runs only on a step that finds this flag, and the step clears it.
        b->flags |= BALL_SPEED_CHECK;
        balls_step();
        EXPECT_NEAR(speed(b), c.after_step, 0.001) << c.start;
        EXPECT_FALSE(b->flags & BALL_SPEED_CHECK);
        EXPECT_NEAR(angle_from_up(ball_velocity(b)), 45, 0.01);
    }
    // Three brick contacts at the lowest speed add up.
    balls_free_all();
    ball* b = free_ball(300, 300, 0, BALL_SPEED_MIN);
    for (int i = 0; i < 3; ++i)
        ball_speed_up(b, true);
    // With no step between them the contacts are not clamped: 175 + 3 × 4.4642858 is about 188.39.
    EXPECT_NEAR(speed(b), 175 + 3 * 4.4642858f, 0.001);
}

TEST_F(BallTest, AFreeBallAtRestIsSentOnItsWay)
{
    ball* b = free_ball(300, 300, 0, 0);
    ball_speed_up(b, true);
    EXPECT_EQ(speed(b), 0);
    // Scaling a zero velocity keeps it zero; the step then gives the ball the minimum speed
    // upward, turned 7.5 degrees off the vertical.
    balls_step();
    EXPECT_NEAR(speed(b), BALL_SPEED_MIN, 0.001);
    EXPECT_LT(ball_velocity(b).y, 0);
    // Not straight up: the angle correction turns it off the vertical.
    EXPECT_NEAR(std::fabs(angle_from_up(ball_velocity(b))), 7.5, 0.01);
}

// The walls -------------------------------------------------------------------------------

struct WallCase {
    const char* what;
    float x, y, vx, vy;        // the ball after a step
    float want_x, want_y;      // where the next step's rules leave it
    float sign_vx, sign_vy;    // the sign its velocity must have then (0: unchanged)
};

TEST_F(BallTest, ABallDrivenIntoAWallIsPutBackMovingAway)
{
    // Limits for the ball's centre: each wall's inner edge moved in by the ball radius.
    const float left = float(WALL_LEFT_X) + BALL_RADIUS, right = float(WALL_RIGHT_X) - BALL_RADIUS;
    const float top = float(WALL_TOP_Y) + BALL_RADIUS;
    // Balls deeper than an ordinary bounce are moved back to the limit and sent away from the
    // wall. The 2.5 px case is left as it is, and a ball already heading away is moved back with
    // its direction kept.
    const WallCase cases[] = {
        {"through the right wall", 611, 553, 173, 245, right, 553, -1, 1},
        {"deep in the left wall", left - 8, 300, -150, 200, left, 300, 1, 1},
        {"into the top wall", 300, top - 7, 150, -200, 300, top, 1, 1},
        {"into a top corner", right + 9, top - 9, 200, -150, right, top, -1, 1},
        {"an ordinary bounce's depth", right + 2.5f, 300, 200, 150, right + 2.5f, 300, 0, 0},
        {"away from the wall already", right + 8, 300, -200, 150, right, 300, -1, 1},
    };
    for (const WallCase& c : cases) {
        balls_free_all();
        ball* b = free_ball(c.x, c.y, c.vx, c.vy);
        balls_step();
        Vec2 p = ball_position(b), v = ball_velocity(b);
        EXPECT_NEAR(p.x, c.want_x, 0.01) << c.what;
        EXPECT_NEAR(p.y, c.want_y, 0.01) << c.what;
        // Putting a ball back never changes its speed.
        EXPECT_NEAR(speed(b), std::hypot(c.vx, c.vy), 0.01) << c.what;
        // A zero sign in a case means the velocity keeps the sign it came in with.
        EXPECT_EQ(v.x * (c.sign_vx ? c.sign_vx : c.vx) > 0, true) << c.what;
        EXPECT_EQ(v.y * (c.sign_vy ? c.sign_vy : c.vy) > 0, true) << c.what;
    }
}

// Angle correction ----------------------------------------------------------------------

struct AngleCase {
    const char* what;
    float vx, vy;          // unit direction in
    float out_x, out_y;    // unit direction out
};

TEST_F(BallTest, AngleCorrection)
{
    // Angles count anticlockwise from pointing right, with y negated for the screen, so dir(90) is
    // straight up.
    auto dir = [](float deg_from_right_up) {  // screen y grows downward
        return Vec2{std::cos(deg_from_right_up * DEG), -std::sin(deg_from_right_up * DEG)};
    };
    const Vec2 r5 = dir(5), r15 = dir(15), l5 = dir(175), up3r = dir(87), up3l = dir(93), r45 = dir(45);
    const Vec2 r20 = dir(20), up10 = dir(80);
    const float s75 = std::sin(7.5f * DEG), c75 = std::cos(7.5f * DEG);
    // Rightward directions within 15 degrees of horizontal are pushed out to 15, and directions
    // within 7.5 degrees of vertical out to 7.5, keeping their side; straight up goes right and
    // straight right goes below. Leftward directions 5 degrees off, and directions already outside
    // the bands, come out unchanged.
    const AngleCase cases[] = {
        {"5 deg above right -> 15", r5.x, r5.y, r15.x, r15.y},
        {"5 deg below right -> 15 below", r5.x, -r5.y, r15.x, -r15.y},
        {"5 deg above left: left alone", l5.x, l5.y, l5.x, l5.y},
        {"5 deg below left: left alone", l5.x, -l5.y, l5.x, -l5.y},
        {"3 deg right of up -> 7.5", up3r.x, up3r.y, s75, -c75},
        {"3 deg left of up -> 7.5 left", up3l.x, up3l.y, -s75, -c75},
        {"3 deg left of down -> 7.5 left", up3l.x, -up3l.y, -s75, c75},
        {"straight up -> 7.5 right", 0, -1, s75, -c75},
        {"straight right -> 15 below", 1, 0, r15.x, -r15.y},
        {"45 deg alone", r45.x, r45.y, r45.x, r45.y},
        {"20 deg alone", r20.x, r20.y, r20.x, r20.y},
        {"10 deg from up alone", up10.x, up10.y, up10.x, up10.y},
    };
    for (const AngleCase& c : cases) {
        // Each case runs at two speeds, showing that the correction turns the direction and keeps
        // the speed.
        for (float s : {175.0f, 260.0f}) {
            Vec2 out = ball_corrected_velocity({c.vx * s, c.vy * s});
            EXPECT_NEAR(out.x, c.out_x * s, 0.01) << c.what << " at " << s;
            EXPECT_NEAR(out.y, c.out_y * s, 0.01) << c.what << " at " << s;
        }
    }
}

// New balls, riding, release ------------------------------------------------------------

TEST_F(BallTest, ANewBallRidesTheBat)
{
    bat_at(250);
    balls_reset();
    ASSERT_EQ(live_balls().size(), 1u);
    ball* b = live_balls()[0];
    EXPECT_EQ(b->kind, uint32_t(KIND_BALL));
    EXPECT_TRUE(b->flags & BALL_RIDING);
    EXPECT_EQ(ball_fire_level(b), 0u);
    Vec2 p = ball_position(b);
    EXPECT_FLOAT_EQ(p.x, 250);
    EXPECT_FLOAT_EQ(p.y, BAT_Y - 24);
    EXPECT_EQ(dGeomGetCategoryBits(b->geom), 1u);
    EXPECT_EQ(dGeomGetCollideBits(b->geom), 0x57u);
    EXPECT_EQ(dBodyGetGravityMode(dGeomGetBody(b->geom)), 0);
    EXPECT_STREQ(b->movie->name, BALL_MOVIE);
    EXPECT_TRUE(b->movie->flags & MOVIE_ACTION_CLOCK);
    // It rides along when the bat moves, in the same update.
    game_clock.vmouse_x = 400;
    bat_update(&game_clock);
    balls_update(&game_clock);
    EXPECT_FLOAT_EQ(ball_position(b).x, 400);
    EXPECT_FLOAT_EQ(b->movie->pos.x, 400);
    // A step keeps it still on its spot.
    phys_set_velocity(dGeomGetBody(b->geom), 100, 100);
    step();
    EXPECT_FLOAT_EQ(ball_position(b).x, 400);
    EXPECT_EQ(speed(b), 0);
}

TEST_F(BallTest, ReleaseSendsRidingBallsUpFromTheirSpot)
{
    bat_at(300);
    balls_reset();
    ball* b = live_balls()[0];
    balls_release();
    EXPECT_FALSE(b->flags & BALL_RIDING);
    // The release speed gets the small speed-up on top, and a centred ball leaves straight up.
    EXPECT_NEAR(speed(b), BALL_RELEASE_SPEED + BALL_SPEED_UP_SMALL, 0.001);
    EXPECT_NEAR(angle_from_up(ball_velocity(b)), 0, 0.001);
    // A ball caught off-centre leaves on its side.
    balls_reset();
    b = live_balls()[0];
    // ride_dx is the ball's offset from the bat centre; the step lets the ball take up that spot
    // before the release.
    b->ride_dx = -30;
    balls_step();
    balls_release();
    EXPECT_LT(angle_from_up(ball_velocity(b)), -20);
}

TEST_F(BallTest, CatchAssistAimsAtTheRidingSpotOnce)
{
    bat_at(300);
    game.catch_on = 1;
    // With catch on: 40 px right of the bat, moving down and within reach.
    ball* b = free_ball(340, 490, 0, 220);
    balls_step();
    // Within 75 px and moving down: it heads for its riding spot.
    EXPECT_FLOAT_EQ(b->ride_dx, 40);
    Vec2 v = ball_velocity(b);
    // The target is the riding spot, bat x plus ride_dx, at the height the test gives; only the
    // direction is compared.
    Vec2 to = {300 + 40 - 340, BAT_Y - 24 + 8 - 490};
    EXPECT_NEAR(std::atan2(v.y, v.x), std::atan2(to.y, to.x), 0.01);
    EXPECT_TRUE(b->flags & BALL_CATCH_SOUNDED);
    EXPECT_TRUE(b->flags & BALL_SPEED_CHECK);
    balls_step();
    std::vector<std::string> h = heard();
    // The catch sound is counted once, though two steps ran.
    EXPECT_EQ(count_heard(h, "Audio-Catch"), 1);
    // The riding offset stays on the bat.
    balls_free_all();
    b = free_ball(365, 525, 0, 220);
    balls_step();
    // An offset of 65 px is limited to 0.45 of 94, that is 42.3 px, so the ball rides on the bat.
    EXPECT_NEAR(b->ride_dx, 0.45f * 94, 0.001);
    // Out of reach, or moving up: no assist.
    balls_free_all();
    b = free_ball(300, 450, 0, 220);
    ball* up = free_ball(320, 520, 0, -220);
    balls_step();
    EXPECT_FALSE(b->flags & BALL_CATCH_SOUNDED);
    EXPECT_FALSE(up->flags & BALL_CATCH_SOUNDED);
}

// Power-ups ------------------------------------------------------------------------------

struct DisruptCase {
    int before;
    int after;
    bool sound;
};

TEST_F(BallTest, DisruptMakesThreeBallsAndNothingAtThreeOrMore)
{
    // Ball count before and after, and whether the sound plays: one or two balls become three,
    // three or more are left as they are.
    const DisruptCase cases[] = {{1, 3, true}, {2, 3, true}, {3, 3, false}, {4, 4, false}};
    for (const DisruptCase& c : cases) {
        balls_free_all();
        // Called to drain earlier sounds, so only this case's sounds are counted.
        heard();
        bat_at(300);
        game.catch_on = 1;
        balls_reset();  // one riding
        for (int i = 1; i < c.before; ++i)
            free_ball(100 + 50 * i, 200, 120, -160);
        balls_disrupt();
        EXPECT_EQ(int(live_balls().size()), c.after) << c.before;
        EXPECT_EQ(count_heard(heard(), "Audio-Disrupt"), c.sound ? 1 : 0) << c.before;
        // A disrupt that acts also turns catch off and releases the riding ball; one that does
        // nothing leaves both as they were.
        if (c.sound) {
            EXPECT_EQ(game.catch_on, 0u);
            EXPECT_FALSE(balls_any_riding());
        } else {
            EXPECT_EQ(game.catch_on, 1u);
            EXPECT_TRUE(balls_any_riding());
        }
    }
}

TEST_F(BallTest, DisruptedBallsLeaveFromTheirSourceWithinThirtyDegrees)
{
    ball* source = free_ball(200, 300, 0, -250);
    // The new balls take the source's fire level and fire picture.
    ball_set_fire(source);
    balls_disrupt();
    std::vector<ball*> all = live_balls();
    ASSERT_EQ(all.size(), 3u);
    for (ball* b : all) {
        EXPECT_FLOAT_EQ(ball_position(b).x, 200);
        EXPECT_FLOAT_EQ(ball_position(b).y, 300);
        EXPECT_NEAR(speed(b), 250, 0.01);
        EXPECT_LE(std::fabs(angle_from_up(ball_velocity(b))), 30.001);
        EXPECT_EQ(ball_fire_level(b), 2u);
        EXPECT_STREQ(b->movie->name, BALL_FIRE_MOVIE);
    }
}

TEST_F(BallTest, TwoFireballsGiveLevelThree)
{
    ball* b = free_ball(300, 300, 100, -200);
    // Fire level after each of three fireballs: 2, then 3, and it stays at 3; the sound plays
    // every time.
    const unsigned levels[] = {2, 3, 3};
    for (unsigned want : levels) {
        balls_fireball();
        EXPECT_EQ(ball_fire_level(b), want);
        EXPECT_STREQ(b->movie->name, BALL_FIRE_MOVIE);
        EXPECT_EQ(count_heard(heard(), "Audio-Earns-Fireball"), 1);
    }
    // A riding ball is released first.
    balls_free_all();
    bat_at(300);
    balls_reset();
    balls_fireball();
    EXPECT_FALSE(balls_any_riding());
    EXPECT_EQ(ball_fire_level(live_balls()[0]), 2u);
}

TEST_F(BallTest, SlowBall)
{
    ball* fast = free_ball(200, 300, 0, -290);
    ball* slow = free_ball(400, 300, 175.5f, 0);
    // Faster balls are brought down to 176, and a ball already slower keeps its speed.
    balls_slow();
    EXPECT_NEAR(speed(fast), 176, 0.001);
    EXPECT_NEAR(speed(slow), 175.5, 0.001);
    EXPECT_EQ(count_heard(heard(), "Audio-SlowDown"), 1);
}

// Drawing --------------------------------------------------------------------------------

TEST_F(BallTest, APictureGlidesBetweenTheLastTwoSteps)
{
    ball* b = free_ball(300, 300, 200, -200);
    step();
    Vec2 a = b->step_from, z = b->step_to;
    // At 200 px/s a 2 px move means one physics step is 10 ms, which makes 4 ms past a step 40 %
    // of it.
    EXPECT_NEAR(z.x - a.x, 2, 0.01);
    // The game clock 4 ms past the step: drawn 40 % of the way.
    phys_clock_reset();
    phys_advance(1000, nullptr);
    phys_advance(1004, nullptr);
    balls_update(&game_clock);
    EXPECT_NEAR(b->movie->pos.x, a.x + 0.4f * (z.x - a.x), 0.001);
    EXPECT_NEAR(b->movie->pos.y, a.y + 0.4f * (z.y - a.y), 0.001);
}

TEST_F(BallTest, ReapFreesOnlyDeadBalls)
{
    ball* a = free_ball(100, 100, 0, 200);
    ball* b = free_ball(200, 100, 0, 200);
    a->flags &= ~BALL_ALIVE;
    balls_reap();
    EXPECT_EQ(balls_alive(), 1);
    // The dead ball's slot becomes null and the live ball keeps slot 1, so the array is not
    // compacted.
    EXPECT_EQ(dyn_array_at(&balls, 0), nullptr);
    EXPECT_EQ(dyn_array_at(&balls, 1), b);
    // A new ball takes the free slot.
    ball* c = free_ball(300, 100, 0, 200);
    EXPECT_EQ(dyn_array_at(&balls, 0), c);
}

}  // namespace
