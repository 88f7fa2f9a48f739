/*
 * Checks the ODE-based physics layer: world settings and the four boundary planes, the
 * collision-class masks and the per-kind contact handler table, bouncing and speed helpers, and
 * the fixed-step clock in `phys_advance`. `PhysTest` builds a fresh world in `SetUp` for each
 * space kind and frees every geom it made before `phys_shutdown`. The steps are 10 ms each, which
 * is why gravity 298 adds 2.98 per step. `PhysRateTest` then runs one game second of a mixed scene
 * through the main loop at several frame rates and expects the same final positions.
 */
#include "play/phys.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "screen_fixture.h"

namespace {

// A world of its own for every test, in each kind of space; the geoms a test
// makes are freed with it.
class PhysTest : public ::testing::TestWithParam<PhysSpaceKind> {
protected:
    // Every geom made by the helpers goes here so that `TearDown` can destroy it; a test that
    // destroys one early must pop it, or it would be destroyed twice.
    std::vector<dGeomID> made;

    void SetUp() override { phys_init(GetParam()); }
    void TearDown() override
    {
        for (dGeomID g : made)
            phys_destroy(phys_world, phys_space, g);
        phys_shutdown();
    }

    // A body sphere of `kind` at (x, y), gravity off unless asked.
    dGeomID sphere(PhysObject* record, float x, float y, float radius = 10, bool gravity = false)
    {
        // A sphere of mass 10 with a body; the record set as geom data is what `phys_kind_of` and
        // the contact handlers read back.
        dGeomID g = phys_sphere_body(phys_world, phys_space, 10, radius);
        dGeomSetData(g, record);
        phys_set_class(g, static_cast<PhysKind>(record->kind));
        // Gravity is off by default so that a ball keeps a straight line unless a case asks for
        // gravity.
        dBodySetGravityMode(dGeomGetBody(g), gravity);
        phys_set_position(g, x, y);
        made.push_back(g);
        return g;
    }
    dGeomID box(PhysObject* record, float x, float y, float w, float h)
    {
        dGeomID g = phys_box_geom(phys_world, phys_space, w, h, 100);
        dGeomSetData(g, record);
        phys_set_class(g, static_cast<PhysKind>(record->kind));
        phys_set_position(g, x, y);
        made.push_back(g);
        return g;
    }
};

// Shared records that only tag geoms with a kind; several geoms may point at the same one.
PhysObject ball_a{KIND_BALL}, brick_a{KIND_BRICK}, brick_b{KIND_BRICK}, item_a{KIND_ITEM};

TEST_P(PhysTest, WorldParametersAndWalls)
{
    dVector3 g;
    dWorldGetGravity(phys_world, g);
    // Gravity points along +y, 298 units/s², which is 2.98 per 10 ms step; +y is toward the floor
    // plane at y 620.
    EXPECT_DOUBLE_EQ(g[1], 298.0);
    EXPECT_DOUBLE_EQ(dWorldGetContactSurfaceLayer(phys_world), 0.1);
    EXPECT_EQ(dWorldGetQuickStepNumIterations(phys_world), 20);

    struct Wall {
        double a, b, c, d;
        PhysObject* record;
    };
    // ODE planes keep a·x + b·y + c·z ≥ d. So (0,1,0,7) is the top at y 7, (1,0,0,8) is the left
    // at x 8, (-1,0,0,-608) is the right at x 608, and (0,-1,0,-620) is the floor at y 620, which
    // alone carries `floor_object`.
    const Wall want[4] = {
        {0, 1, 0, 7, &wall_object}, {1, 0, 0, 8, &wall_object}, {-1, 0, 0, -608, &wall_object}, {0, -1, 0, -620, &floor_object}};
    for (int i = 0; i < 4; ++i) {
        dVector4 p;
        dGeomPlaneGetParams(wall_geoms[i], p);
        EXPECT_DOUBLE_EQ(p[0], want[i].a) << i;
        EXPECT_DOUBLE_EQ(p[1], want[i].b) << i;
        EXPECT_DOUBLE_EQ(p[3], want[i].d) << i;
        EXPECT_EQ(dGeomGetData(wall_geoms[i]), want[i].record);
        EXPECT_EQ(dGeomGetCategoryBits(wall_geoms[i]), 16u);
        // 41 is bits 1, 8 and 32, so each wall is tested only against the kinds whose categories
        // hold those bits.
        EXPECT_EQ(dGeomGetCollideBits(wall_geoms[i]), 41u);
        EXPECT_EQ(phys_kind_of(wall_geoms[i]), KIND_WALL);
    }
}

TEST_P(PhysTest, CollisionClassesTestExactlyTheGamesPairs)
{
    // Which kinds each kind is ever tested against.
    const char* partners[PHYS_KIND_COUNT] = {
        "", "ball bat wall brick shield", "ball item", "ball item laser", "ball laser", "bat wall", "wall brick", "ball"};
    const char* names[PHYS_KIND_COUNT] = {"none", "ball", "bat", "wall", "brick", "item", "laser", "shield"};
    for (int a = 1; a < PHYS_KIND_COUNT; ++a) {
        for (int b = 1; b < PHYS_KIND_COUNT; ++b) {
            // A pair is tested when either side's category meets the other's mask, which is how
            // the space filters pairs.
            bool tested = (phys_classes[a].category & phys_classes[b].mask) ||
                          (phys_classes[b].category & phys_classes[a].mask);
            // Padding the list with spaces makes the match whole-word. For brick, " ball laser "
            // contains " ball " but would not match a name that only contains "ball" inside a
            // longer word.
            bool listed = std::string(" ") .append(partners[a]).append(" ").find(std::string(" ") + names[b] + " ") !=
                          std::string::npos;
            EXPECT_EQ(tested, listed) << names[a] << " x " << names[b];
        }
    }
}

TEST_P(PhysTest, ContactTableIsSymmetricWithPlainMakers)
{
    for (int a = 0; a < PHYS_KIND_COUNT; ++a) {
        for (int b = 0; b < PHYS_KIND_COUNT; ++b) {
            // Only pairs drawn from bat and wall use `contact_stick`; every other pair, kind 0
            // included, defaults to `contact_bounce`.
            bool sticks = (a == KIND_BAT || a == KIND_WALL) && (b == KIND_BAT || b == KIND_WALL);
            EXPECT_EQ(contact_handlers[a][b], sticks ? contact_stick : contact_bounce) << a << "," << b;
        }
    }
    // A captureless lambda converts to the handler's function-pointer type, so its address can be
    // compared against the table entry.
    auto named = [](dGeomID, dGeomID, dContact*, int) {};
    phys_contact_handler_set(KIND_BAT, KIND_ITEM, named);
    EXPECT_EQ(contact_handlers[KIND_BAT][KIND_ITEM], named);
    EXPECT_EQ(contact_handlers[KIND_ITEM][KIND_BAT], named);
    // The reset restores the bounce default for both orders of the pair.
    contact_handlers_reset();
    EXPECT_EQ(contact_handlers[KIND_ITEM][KIND_BAT], contact_bounce);
}

TEST_P(PhysTest, StaticPairsNeverReachTheCollider)
{
    // Overlapping bricks, and a brick through the left wall.
    dGeomID b1 = box(&brick_a, 100, 100, 49, 24);
    dGeomID b2 = box(&brick_b, 110, 100, 49, 24);
    box(&brick_b, 10, 300, 49, 24);
    for (int i = 0; i < 5; ++i)
        phys_step();
    // Straight to the callback too, as a space that ignored the masks would.
    phys_near_callback(nullptr, b1, b2);
    phys_near_callback(nullptr, b1, wall_geoms[1]);
    phys_near_callback(nullptr, wall_geoms[0], wall_geoms[1]);
    EXPECT_EQ(phys_stats.collide_calls[KIND_BRICK][KIND_BRICK], 0u);
    EXPECT_EQ(phys_stats.collide_calls[KIND_BRICK][KIND_WALL] + phys_stats.collide_calls[KIND_WALL][KIND_BRICK], 0u);
    EXPECT_EQ(phys_stats.collide_calls[KIND_WALL][KIND_WALL], 0u);
    // `phys_stats` starts from zero in each world, so five calls to `phys_step` count exactly 5.
    EXPECT_EQ(phys_stats.steps, 5u);
}

std::vector<dGeomID> wall_contacts;
// The wall may arrive as either o1 or o2, so the kind decides which one is recorded; the contact
// is then handled as the default bounce.
void record_ball_wall(dGeomID o1, dGeomID o2, dContact* contacts, int n)
{
    wall_contacts.push_back(phys_kind_of(o1) == KIND_WALL ? o1 : o2);
    contact_bounce(o1, o2, contacts, n);
}

TEST_P(PhysTest, BallInTheCornerTouchesBothWallsInOneStep)
{
    wall_contacts.clear();
    phys_contact_handler_set(KIND_BALL, KIND_WALL, record_ball_wall);
    // At (17, 16) with radius 10, the ball is 9 from the left plane (x 8) and 9 from the top plane
    // (y 7), so it overlaps both at once.
    sphere(&ball_a, 17, 16);
    phys_step();
    ASSERT_EQ(wall_contacts.size(), 2u);
    EXPECT_NE(wall_contacts[0], wall_contacts[1]);
    for (dGeomID w : wall_contacts)
        EXPECT_TRUE(w == wall_geoms[0] || w == wall_geoms[1]);
}

TEST_P(PhysTest, BallsBounceOffWallsAndBricksKeepingTheirSpeed)
{
    struct Case {
        float x, y, vx, vy;
        bool brick;  // a brick to the right instead of a wall
    };
    const Case cases[] = {
        {30, 300, -200, 0, false},  // left wall
        {590, 300, 200, 0, false},  // right wall
        {300, 30, 0, -200, false},  // top wall
        {300, 300, 200, 0, true},   // a brick's side
    };
    for (const Case& c : cases) {
        if (c.brick)
            box(&brick_a, 345, 300, 49, 24);
        dGeomID g = sphere(&ball_a, c.x, c.y);
        dBodyID b = dGeomGetBody(g);
        phys_set_velocity(b, c.vx, c.vy);
        // At 200 units/s a ball moves 2 per step. Thirty steps are enough for it to reach the wall
        // or brick and come back, and flattening each step keeps the motion in the plane.
        for (int i = 0; i < 30; ++i) {
            phys_step();
            phys_flatten(g, 1, 1, 0);
        }
        Vec2 v = phys_get_velocity(b);
        EXPECT_NEAR(v.x, -c.vx, 0.5) << c.x << "," << c.y;
        EXPECT_NEAR(v.y, -c.vy, 0.5) << c.x << "," << c.y;
        // The ball is destroyed here and popped from `made`, so the next case starts clean; a
        // brick box stays in `made` until `TearDown`.
        phys_destroy(phys_world, phys_space, g);
        made.pop_back();
    }
}

TEST_P(PhysTest, BatStaysPutAgainstItemsThroughTheOneSidedMaker)
{
    // make_contacts with a null side attaches the joint to the other body only.
    static PhysObject bat_record{KIND_BAT};
    phys_contact_handler_set(KIND_BAT, KIND_ITEM, [](dGeomID o1, dGeomID o2, dContact* c, int n) {
        // The bat's side is passed as null, so the joint acts on the item's body only and the
        // contact cannot push the bat.
        make_contacts(phys_kind_of(o1) == KIND_BAT ? nullptr : o1, phys_kind_of(o2) == KIND_BAT ? nullptr : o2, c, n, 1);
    });
    dGeomID bat = box(&bat_record, 300, 547, 95, 24);
    dGeomID item = sphere(&item_a, 300, 520, 10, false);
    phys_set_velocity(dGeomGetBody(item), 0, 150);
    for (int i = 0; i < 20; ++i)
        phys_step();
    // The item started at +150 (downward), so a y velocity below -100 means it rebounded with most
    // of its speed.
    EXPECT_LT(phys_get_velocity(dGeomGetBody(item)).y, -100);
    EXPECT_NEAR(phys_get_position(bat).y, 547, 0.001);
}

TEST_P(PhysTest, SpeedClamp)
{
    struct Case {
        float speed, want;
    };
    // The speed is clamped into [175, 300]: 200 stays, 100 rises to 175, 350 drops to 300, and 0
    // stays 0 because there is no direction to scale.
    const Case cases[] = {{200, 200}, {100, 175}, {350, 300}, {0, 0}};
    dGeomID g = sphere(&ball_a, 300, 300);
    dBodyID b = dGeomGetBody(g);
    for (const Case& c : cases) {
        // A direction of (3, -4) / 5 is kept.
        phys_set_velocity(b, c.speed * 0.6f, -c.speed * 0.8f);
        phys_clamp_speed(b, 175, 300);
        Vec2 v = phys_get_velocity(b);
        EXPECT_NEAR(v.x, c.want * 0.6f, 0.001) << c.speed;
        EXPECT_NEAR(v.y, -c.want * 0.8f, 0.001) << c.speed;
    }
}

TEST_P(PhysTest, AimKeepsTheSpeed)
{
    dGeomID g = sphere(&ball_a, 100, 100);
    dBodyID b = dGeomGetBody(g);
    phys_set_velocity(b, 0, 250);
    // The speed of 250 is kept and the direction toward (30, 40) is (0.6, 0.8), giving (150, 200).
    phys_aim_velocity(b, 130, 140);  // (30, 40) away
    Vec2 v = phys_get_velocity(b);
    EXPECT_NEAR(v.x, 150, 0.001);
    EXPECT_NEAR(v.y, 200, 0.001);
    phys_aim_velocity(b, 100, 100);  // the body's own position: no direction
    v = phys_get_velocity(b);
    EXPECT_NEAR(v.x, 0, 0.001);
    EXPECT_NEAR(v.y, 0, 0.001);
}

TEST_P(PhysTest, LaunchChangesTheVelocityByImpulseOverMassInOneStep)
{
    struct Case {
        float mass, iy;
        bool gravity;
        float want_vy;
    };
    // Velocity change is impulse divided by mass: -2000/10 = -200, -1700/1 = -1700, and -1200/10 =
    // -120 plus 2.98 of gravity.
    const Case cases[] = {
        {10, -2000, false, -200},         // an item's throw
        {1, -1700, false, -1700},         // a laser shot
        {10, -1200, true, -120 + 2.98f},  // with gravity, felt during the same step
    };
    for (const Case& c : cases) {
        dGeomID g = phys_sphere_body(phys_world, phys_space, c.mass, 4);
        dBodyID b = dGeomGetBody(g);
        dBodySetGravityMode(b, c.gravity);
        phys_set_position(g, 300, 300);
        phys_launch(b, 0, c.iy);
        phys_step();
        EXPECT_NEAR(phys_get_velocity(b).y, c.want_vy, 0.001) << c.iy;
        // The impulse is applied once. The second step only adds gravity's 2.98, or nothing when
        // gravity is off.
        phys_step();  // the force acted for one step only
        EXPECT_NEAR(phys_get_velocity(b).y, c.want_vy + (c.gravity ? 2.98f : 0), 0.001) << c.iy;
        phys_destroy(phys_world, phys_space, g);
    }
}

TEST_P(PhysTest, FlattenAndStop)
{
    dGeomID g = sphere(&ball_a, 100, 100);
    dBodyID b = dGeomGetBody(g);
    dGeomSetPosition(g, 100, 100, 5);
    dBodySetLinearVel(b, 10, 20, 30);
    dBodyAddForce(b, 1, 2, 3);
    // Only the z parts of position, velocity and force are cleared; x and y survive, as the 20 and
    // the 1 show.
    phys_flatten(g, 1, 1, 0);
    EXPECT_DOUBLE_EQ(dGeomGetPosition(g)[2], 0);
    EXPECT_DOUBLE_EQ(dBodyGetLinearVel(b)[2], 0);
    EXPECT_DOUBLE_EQ(dBodyGetLinearVel(b)[1], 20);
    EXPECT_DOUBLE_EQ(dBodyGetForce(b)[2], 0);
    EXPECT_DOUBLE_EQ(dBodyGetForce(b)[0], 1);
    phys_stop_body(b);
    EXPECT_DOUBLE_EQ(dBodyGetLinearVel(b)[0], 0);
    EXPECT_DOUBLE_EQ(dBodyGetForce(b)[1], 0);
}

// Counts callback runs, so the total can be compared with what `phys_advance` returned.
int steps_after = 0;
void count_step() { ++steps_after; }

TEST_P(PhysTest, AdvanceRunsWholeStepsOfGameTime)
{
    struct Case {
        uint32_t now;
        int steps;
    };
    // The first call starts the clock; remainders carry; a stall runs at most
    // five steps and drops the rest; a paused clock (same time) runs none.
    const Case cases[] = {{5000, 0}, {5015, 1}, {5020, 1}, {5029, 0}, {5030, 1}, {5030, 0},
                          {5400, PHYS_MAX_STEPS_PER_UPDATE}, {5405, 0}, {5410, 1}};
    // With 10 ms steps: 5015 gives 1 step with 5 left over, and 5020 uses that 5 plus the new 5.
    // At 5400, 37 steps are owed but only the maximum runs, and the clock drops the rest, so 5405
    // gives none.
    steps_after = 0;
    int total = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(phys_advance(c.now, count_step), c.steps) << c.now;
        total += c.steps;
    }
    EXPECT_EQ(steps_after, total);
    EXPECT_EQ(phys_stats.steps, uint32_t(total));
    // After a reset the next call only restarts the clock. The callback may be null, and 20 ms
    // later two steps run.
    phys_clock_reset();
    EXPECT_EQ(phys_advance(9000, nullptr), 0);
    EXPECT_EQ(phys_advance(9020, nullptr), 2);
}

std::string space_name(const ::testing::TestParamInfo<PhysSpaceKind>& info)
{
    // The labels are in the enum's value order, so the parameter's integer picks its name.
    const char* names[] = {"simple", "hash", "sweep_and_prune"};
    return names[int(info.param)];
}
// Each `TEST_P` runs once per space kind, in a world built by `phys_init` for that kind.
INSTANTIATE_TEST_SUITE_P(Spaces, PhysTest,
                         ::testing::Values(PhysSpaceKind::sweep_and_prune, PhysSpaceKind::simple, PhysSpaceKind::hash),
                         space_name);

// The same scene on the real main loop at several update rates ----------------

class PhysRateTest : public ScreenFixture {};

struct Scene3 {
    std::vector<dGeomID> geoms;
    // Static records outlive `build`, so the geom data pointers stay valid while the scene runs.
    static inline PhysObject ball{KIND_BALL}, item{KIND_ITEM}, brick{KIND_BRICK};

    void build()
    {
        for (int i = 0; i < 6; ++i) {
            dGeomID g = phys_box_geom(phys_world, phys_space, 49, 24, 100);
            dGeomSetData(g, &brick);
            phys_set_class(g, KIND_BRICK);
            // Six bricks at x 120 to 495, 75 apart, in rows y 140, 160 and 180 that repeat every
            // three bricks.
            phys_set_position(g, 120 + 75 * i, 140 + 20 * (i % 3));
            geoms.push_back(g);
        }
        // Initial speeds are about 294, 250 and 294, already inside the 175–300 clamp.
        const float balls[3][4] = {{300, 400, 170, -240}, {100, 300, -200, -150}, {500, 200, 90, 280}};
        for (const auto& b : balls) {
            dGeomID g = phys_sphere_body(phys_world, phys_space, 10, 10);
            dGeomSetData(g, &ball);
            phys_set_class(g, KIND_BALL);
            dBodySetGravityMode(dGeomGetBody(g), 0);
            phys_set_position(g, b[0], b[1]);
            phys_set_velocity(dGeomGetBody(g), b[2], b[3]);
            geoms.push_back(g);
        }
        for (int i = 0; i < 4; ++i) {
            dGeomID g = phys_sphere_body(phys_world, phys_space, 10, 12);
            dGeomSetData(g, &item);
            phys_set_class(g, KIND_ITEM);
            phys_set_position(g, 60 + 130 * i, 260);
            // With mass 10, the x impulses of -600, -300, 0 and 300 give x speeds of -60 to 30,
            // and the y impulse gives a launch of -180; gravity stays on for items.
            phys_launch(dGeomGetBody(g), 300.0f * (i - 2), -1800);
            geoms.push_back(g);
        }
    }
    void free_all()
    {
        for (dGeomID g : geoms)
            phys_destroy(phys_world, phys_space, g);
        geoms.clear();
    }
};

Scene3 rate_scene;

// The per-step rules a game runs: z pinned, ball speeds kept in range.
void scene_after_step()
{
    // Geoms without a body, here the bricks, are skipped because there is nothing to flatten or
    // clamp.
    for (dGeomID g : rate_scene.geoms) {
        if (!dGeomGetBody(g))
            continue;
        phys_flatten(g, 1, 1, 0);
        if (phys_kind_of(g) == KIND_BALL)
            phys_clamp_speed(dGeomGetBody(g), 175, 300);
    }
}

// The layer's update hands physics the game time each pass, and the step clock turns it into whole
// 10 ms steps.
void scene_update(Layer*, MovieClock*) { phys_advance(game_clock.now, scene_after_step); }

TEST_F(PhysRateTest, OneGameSecondLooksTheSameAtEveryUpdateRate)
{
    open_display();
    std::vector<std::vector<Vec2>> results;
    for (int rate : {30, 60, 144, 240}) {
        phys_init();
        rate_scene.build();
        scene_stack_reset();
        scene_push(scene_new(layer_new(nullptr, scene_update, nullptr, nullptr)));
        // Pass times are rounded from i·1000/rate, so the last pass always lands exactly 1000 ms
        // after the start.
        uint32_t start = screen_test_now;
        // Without this call, the first pass would only start the clock and the steps for its
        // interval would be lost; at 30 passes per second that is 3 of the 100.
        phys_advance(game_clock.now, nullptr);  // starts the step clock
        uint32_t steps_before = phys_stats.steps;
        for (int i = 1; i <= rate; ++i) {
            screen_test_now = start + uint32_t(std::lround(i * 1000.0 / rate));
            main_loop_pass();
        }
        // One second of game time is 100 steps at every rate. At 30 passes per second each pass of
        // about 33 ms runs 3 steps and the remainders carry, staying under the per-update cap.
        EXPECT_EQ(phys_stats.steps - steps_before, 100u) << rate;
        std::vector<Vec2> pos;
        for (dGeomID g : rate_scene.geoms)
            pos.push_back(phys_get_position(g));
        results.push_back(pos);
        scene_stack_reset();
        rate_scene.free_all();
        phys_shutdown();
    }
    // Every rate is compared with the first rate, 30, within 0.01 per coordinate.
    for (size_t r = 1; r < results.size(); ++r) {
        for (size_t i = 0; i < results[0].size(); ++i) {
            EXPECT_NEAR(results[r][i].x, results[0][i].x, 0.01) << "rate " << r << " geom " << i;
            EXPECT_NEAR(results[r][i].y, results[0][i].y, 0.01) << "rate " << r << " geom " << i;
        }
    }
    // The items fell under gravity and the balls moved: the scene did something.
    EXPECT_GT(std::fabs(results[0][6].x - 300) + std::fabs(results[0][6].y - 400), 100);
}

}  // namespace
