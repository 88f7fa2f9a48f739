// Motion, tweens and random modifiers, driven on clocks built by the test.
#include <gtest/gtest.h>

#include <cmath>

#include "kvx_game.h"
#include "kvx_movie_play.h"
#include "movie.h"
#include "movie_parse.h"
#include "tween.h"

namespace {

// A new element of `kind` marked as an instance (freed with its parent).
template <typename T>
T* make()
{
    // movie_new makes an element of the kind MovieKindOf<T> names, which is what lets the result
    // be cast to T.
    Movie* m = movie_new(MovieKindOf<T>::kind);
    m->flags |= MOVIE_INSTANCE;
    return static_cast<T*>(m);
}

MovieClock clock_at(uint32_t now)
{
    // Only now is set; the tests move time by changing c.now and passing the same clock on.
    MovieClock c;
    c.now = now;
    return c;
}

void add_segment(MovieTweenBezier* b, Vec2 c1, Vec2 c2, Vec2 e)
{
    // Segment points are relative to the segment's start, which is the previous segment's end;
    // push_rec copies the record by its size.
    BezierSegment s{c1, c2, e};
    dyn_array_push_rec(&b->segments, &s, sizeof s);
}

// The cubic of one segment in Bernstein form, for comparison.
Vec2 cubic(const BezierSegment& s, float f)
{
    // The start-point term is left out because each segment starts at its own origin. At f = 0.5
    // the weights are 3/8, 3/8 and 1/8, so the segment {0,10},{10,10},{10,0} gives (5, 7.5).
    const float g = 1 - f;
    return {3 * f * g * g * s.c1.x + 3 * f * f * g * s.c2.x + f * f * f * s.e.x,
            3 * f * g * g * s.c1.y + 3 * f * f * g * s.c2.y + f * f * f * s.e.y};
}

class TweenTest : public ::testing::Test {
protected:
    // The player is reset on both sides of each test, so player state left by one test never
    // reaches the next; the fork counts below rely on this.
    void SetUp() override { movie_player_reset(); }
    void TearDown() override { movie_player_reset(); }
};

// Motion step -----------------------------------------------------------------

TEST_F(TweenTest, MotionStepIsClosedFormFromTheStartValues)
{
    Movie* m = make<MovieDelay>();
    m->pos0 = {10, 20};
    m->vel0 = {100, 0};
    m->gravity = {0, 100};
    m->force = {0, 10};
    m->mass = 2;  // force adds 5 to the acceleration
    m->spin0 = 0.5f;
    m->angle0 = 1;
    m->start_time = 1000;
    // The acceleration is gravity 100 plus force 10 over mass 2, so 105. At 1500 ms, t = 0.5 s: x
    // = 10 + 50 = 60, y = 20 + 105·0.25/2 = 33.125, and angle = 1.25.
    const float a = 105;
    for (uint32_t ms : {1500u, 3000u, 1200u}) {  // any order: nothing accumulates
        MovieClock c = clock_at(ms);
        movie_motion_step(m, &c);
        const float t = (ms - 1000) * 0.001f;
        EXPECT_NEAR(m->pos.x, 10 + 100 * t, 1e-3) << ms;
        EXPECT_NEAR(m->pos.y, 20 + a * t * t / 2, 1e-3) << ms;
        EXPECT_NEAR(m->vel.x, 100, 1e-3);
        EXPECT_NEAR(m->vel.y, a * t, 1e-3);
        EXPECT_NEAR(m->angle, 1 + 0.5f * t, 1e-4);
        EXPECT_FLOAT_EQ(m->spin, 0.5f);
        // last_update takes the clock of the latest step even when time runs backwards, as from
        // 3000 to 1200.
        EXPECT_EQ(m->last_update, ms);
    }
    movie_free(m);
}

TEST_F(TweenTest, MotionStepLeavesFrozenOrUnstartedElementsAlone)
{
    Movie* m = make<MovieDelay>();
    m->pos0 = {0, 0};
    m->pos = {7, 8};
    m->vel0 = {100, 100};
    m->start_time = 500;
    MovieClock same = clock_at(500);
    // At now == start_time no time has passed, so pos keeps its (7, 8) rather than being reset to
    // pos0.
    movie_motion_step(m, &same);
    EXPECT_FLOAT_EQ(m->pos.x, 7);
    // A frozen element ignores even two seconds of time, and last_update stays 0 because no step
    // has run.
    m->frozen = 1;
    MovieClock later = clock_at(2500);
    movie_motion_step(m, &later);
    EXPECT_FLOAT_EQ(m->pos.x, 7);
    EXPECT_FLOAT_EQ(m->pos.y, 8);
    EXPECT_EQ(m->last_update, 0u);
    movie_free(m);
}

// tween-linear ----------------------------------------------------------------

TEST_F(TweenTest, LinearFliesAParabolaThatLandsOnTheTarget)
{
    auto* t = make<MovieTweenLinear>();
    t->duration = 1000;
    t->gravity = {0, 200};
    t->to = {100, 0};
    t->vel0 = {999, 999};  // a scripted velocity is overridden
    MovieClock c = clock_at(2000);
    movie_start(t, &c);
    // The start velocity is solved so the flight lands on `to` after the duration: vx = 100/1 s =
    // 100, and vy = (0 − 200·1²/2)/1 = −100.
    EXPECT_NEAR(t->vel0.x, 100, 1e-3);
    EXPECT_NEAR(t->vel0.y, -100, 1e-3);
    struct Point {
        uint32_t ms;
        float x, y;
    };
    // Points follow x = 100t, y = −100t + 100t²: at 250 ms, y = −25 + 6.25 = −18.75; at 999 ms, y
    // = −99.9 + 99.8 ≈ −0.0999, just short of the target.
    for (Point p : {Point{0, 0, 0}, Point{500, 50, -25}, Point{250, 25, -18.75f}, Point{999, 99.9f, -0.0999f}}) {
        c.now = 2000 + p.ms;
        movie_update(t, &c);
        EXPECT_NEAR(t->pos.x, p.x, 1e-2) << p.ms;
        EXPECT_NEAR(t->pos.y, p.y, 1e-2) << p.ms;
        EXPECT_FALSE(movie_is_done(t));
    }
    // At exactly the duration the tween sits on the target and is done with no overshoot.
    c.now = 3000;
    movie_update(t, &c);
    EXPECT_NEAR(t->pos.x, 100, 1e-3);
    EXPECT_NEAR(t->pos.y, 0, 1e-3);
    EXPECT_TRUE(movie_is_done(t));
    EXPECT_EQ(t->overshoot, 0u);
    movie_free(t);
}

TEST_F(TweenTest, LinearWithoutGravityMovesAtConstantSpeed)
{
    auto* t = make<MovieTweenLinear>();
    t->pos0 = {10, 10};
    t->to = {110, 210};
    t->duration = 2000;
    MovieClock c = clock_at(0);
    movie_start(t, &c);
    // Without gravity vel0 is the distance over the duration: (100, 200) over 2 s is (50, 100), so
    // at 1 s the position is (60, 110).
    EXPECT_NEAR(t->vel0.x, 50, 1e-3);
    EXPECT_NEAR(t->vel0.y, 100, 1e-3);
    c.now = 1000;
    movie_update(t, &c);
    EXPECT_NEAR(t->pos.x, 60, 1e-3);
    EXPECT_NEAR(t->pos.y, 110, 1e-3);
    movie_free(t);
}

TEST_F(TweenTest, LinearWithoutDurationFinishesAtStartAndStartsNoChild)
{
    auto* t = make<MovieTweenLinear>();
    t->to = {100, 100};
    Movie* child = make<MovieDelay>();
    child->duration = 100;
    movie_add_child(t, child);
    MovieClock c = clock_at(4000);
    // A zero duration ends the tween at start before its child can start, so the child's
    // start_time stays 0 and a later update moves nothing.
    movie_start(t, &c);
    EXPECT_TRUE(movie_is_done(t));
    EXPECT_EQ(child->start_time, 0u);
    c.now = 4500;
    movie_update(t, &c);
    EXPECT_FLOAT_EQ(t->pos.x, 0);
    EXPECT_FLOAT_EQ(t->pos.y, 0);
    movie_free(t);
}

TEST_F(TweenTest, LinearUpdatesItsChildrenUntilItEnds)
{
    auto* t = make<MovieTweenLinear>();
    t->duration = 1000;
    Movie* child = make<MovieDelay>();
    child->duration = 300;
    movie_add_child(t, child);
    MovieClock c = clock_at(0);
    movie_start(t, &c);
    EXPECT_EQ(child->start_time, 0u);
    c.now = 400;
    movie_update(t, &c);
    EXPECT_TRUE(movie_is_done(child));
    // The 300 ms child, updated at 400, is done with 100 ms of overshoot; the parent, updated at
    // 1250, is done 250 ms past its 1000.
    EXPECT_EQ(child->overshoot, 100u);
    c.now = 1250;
    movie_update(t, &c);
    EXPECT_TRUE(movie_is_done(t));
    EXPECT_EQ(t->overshoot, 250u);
    movie_free(t);
}

// An element that keeps in step with its clock shows the clock's moment of
// its cycle wherever and whenever it starts, and a loop of it runs on
// without a jump: two screens that each start one show the same place.
TEST_F(TweenTest, InStepTweensShowTheClocksMomentWheneverTheyStart)
{
    // The sequence loops a 1000 ms tween-linear from x 0 to 1000, one pixel per millisecond,
    // marked -in-step 250.
    const char script[] = "sequence Drift { -loop forever "
                          "tween-linear { -in-step 250 -from (0, 0) -to (1000, 0) -dur 1000 delay { -dur 5000 } } }\0";
    dyn_array* templates = movie_parse_buffer(script, sizeof script, "in_step.kmv");
    ASSERT_NE(templates, nullptr);
    Movie* drift = movie_list_find_by_name(templates, "Drift");
    ASSERT_NE(drift, nullptr);
    Movie* early = movie_instance(drift);
    Movie* late = movie_instance(drift);
    // Reads x of the sequence's first child, the tween, or −1 if the sequence has no children.
    auto x_of = [](Movie* seq) { return movie_as<MovieSequence>(seq)->children.count ? static_cast<Movie*>(dyn_array_at(&movie_as<MovieSequence>(seq)->children, 0))->pos.x : -1.0f; };

    MovieClock c = clock_at(1000);
    movie_start(early, &c);
    struct Step {
        uint32_t now;
        bool start_late;  // the second screen opens now
        float x;          // (now + 250) mod 1000, one pixel a millisecond
    } steps[] = {
        {1100, false, 350}, {1300, true, 550}, {1400, false, 650},
        {1749, false, 999}, {1760, false, 10}, {2000, false, 250}, {4321, false, 571},
    };
    // early starts at 1000 and late at 1300, yet both must match: at 1749 that is 999, and at 1760
    // the loop has wrapped to 10.
    for (const Step& st : steps) {
        c.now = st.now;
        if (st.start_late)
            movie_start(late, &c);
        movie_update(early, &c);
        EXPECT_NEAR(x_of(early), st.x, 1e-2) << "at " << st.now;
        // late is updated only after the step that starts it, so at 1300 only early is checked.
        if (st.now > 1300) {
            movie_update(late, &c);
            EXPECT_NEAR(x_of(late), st.x, 1e-2) << "at " << st.now;
        }
    }
    // The same element without -in-step starts from its beginning.
    const char plain_script[] = "tween-linear Plain { -from (0, 0) -to (1000, 0) -dur 1000 delay { -dur 5000 } }\0";
    dyn_array* plain_templates = movie_parse_buffer(plain_script, sizeof plain_script, "plain.kmv");
    ASSERT_NE(plain_templates, nullptr);
    Movie* plain = movie_instance(movie_list_find_by_name(plain_templates, "Plain"));
    c.now = 1300;
    movie_start(plain, &c);
    c.now = 1400;
    movie_update(plain, &c);
    // Started at 1300 and updated at 1400, the plain tween has run 100 ms and so sits at x 100,
    // not at the clock's moment.
    EXPECT_NEAR(plain->pos.x, 100, 1e-2);

    movie_free(early);
    movie_free(late);
    movie_free(plain);
    // Each parsed template list is emptied of its elements, then the array itself is freed.
    for (dyn_array* list : {templates, plain_templates}) {
        movie_list_free(list);
        dyn_array_free(list);
    }
}

// tween-bezier ----------------------------------------------------------------

TEST_F(TweenTest, BezierEvaluatesAcrossSegments)
{
    auto* b = make<MovieTweenBezier>();
    b->owns_segments = 1;
    EXPECT_FLOAT_EQ(tween_bezier_eval(b, 0.5f).x, 0);  // no segments
    add_segment(b, {0, 10}, {10, 10}, {10, 0});
    add_segment(b, {0, -10}, {10, -10}, {20, 0});
    const auto* s0 = dyn_array_rec<BezierSegment>(&b->segments, 0);
    const auto* s1 = dyn_array_rec<BezierSegment>(&b->segments, 1);
    struct Case {
        float u;
        Vec2 expected;
    };
    const Vec2 q = cubic(*s0, 0.5f);
    const Vec2 r = cubic(*s1, 0.5f);
    // The parameter spans the whole path. With two segments, u 0..0.5 runs through the first and
    // 0.5..1 through the second, each added to the end of the one before. At 0.75 that is (10, 0)
    // plus the second segment's midpoint (6.25, −7.5); the end is (10 + 20, 0).
    const Case cases[] = {
        {0.0f, {0, 0}},
        {0.25f, q},
        {0.5f, {10, 0}},  // exactly the end of the first segment
        {0.75f, {10 + r.x, r.y}},
        {1.0f, {30, 0}},
        {1.7f, {30, 0}},  // clamped
        {-1.0f, {0, 0}},
    };
    for (const Case& c : cases) {
        const Vec2 p = tween_bezier_eval(b, c.u);
        EXPECT_NEAR(p.x, c.expected.x, 1e-4) << c.u;
        EXPECT_NEAR(p.y, c.expected.y, 1e-4) << c.u;
    }
    movie_free(b);
}

TEST_F(TweenTest, BezierUpdateFollowsThePathFromItsStartParameter)
{
    auto* b = make<MovieTweenBezier>();
    b->pos0 = {100, 100};
    b->duration = 1000;
    b->owns_segments = 1;
    add_segment(b, {0, 10}, {10, 10}, {10, 0});
    add_segment(b, {0, -10}, {10, -10}, {20, 0});
    MovieClock c = clock_at(0);
    movie_start(b, &c);
    c.now = 500;
    movie_update(b, &c);
    // At half the duration u = 0.5, the end of the first segment, (10, 0), which pos0 offsets to
    // (110, 100).
    EXPECT_NEAR(b->pos.x, 110, 1e-3);
    EXPECT_NEAR(b->pos.y, 100, 1e-3);

    // -t0 0.5: starts halfway and covers the rest in the full duration.
    b->t0 = 0.5f;
    c.now = 10000;
    // Restarting at 10000 reuses the element; at 10001 it has barely moved from u 0.5, x 110.
    movie_start(b, &c);
    c.now = 10001;
    movie_update(b, &c);
    EXPECT_NEAR(b->pos.x, 110, 0.1);
    // Halfway through the duration u = 0.5 + 0.5·0.5 = 0.75, the point compared below.
    c.now = 10500;
    movie_update(b, &c);
    const Vec2 expected = tween_bezier_eval(b, 0.75f);
    EXPECT_NEAR(b->pos.x, 100 + expected.x, 1e-3);
    EXPECT_NEAR(b->pos.y, 100 + expected.y, 1e-3);
    c.now = 11000;
    movie_update(b, &c);
    EXPECT_TRUE(movie_is_done(b));
    movie_free(b);
}

TEST_F(TweenTest, BezierWithoutDurationFinishesAtStart)
{
    auto* b = make<MovieTweenBezier>();
    add_segment(b, {0, 10}, {10, 10}, {10, 0});
    b->owns_segments = 1;
    MovieClock c = clock_at(5);
    movie_start(b, &c);
    // Like tween-linear, a bezier with no duration ends at start.
    EXPECT_TRUE(movie_is_done(b));
    movie_free(b);
}

TEST_F(TweenTest, ContinuityPassJoinsSegments)
{
    struct Case {
        uint32_t g1, c1;
        Vec2 prev_c2, own_c1, expected;
    };
    // Each case joins a first segment ending at (10, 0) to a second whose c1 is relative to that
    // end. The incoming tangent is end − c2: (10,0) − (10,10) = (0, −10). c1 mode copies it, while
    // g1 keeps its own length |(3,4)| = 5 along it, giving (0, −5). With c2 on the end there is no
    // direction, and g1 gives (0, 0).
    const Case cases[] = {
        {0, 1, {10, 10}, {5, 5}, {0, -10}},   // c1: the incoming tangent itself
        {1, 0, {10, 10}, {3, 4}, {0, -5}},    // g1: same direction, own length
        {1, 0, {10, 0}, {3, 4}, {0, 0}},      // g1 with no incoming direction
        {0, 0, {10, 10}, {3, 4}, {3, 4}},     // neither: unchanged
    };
    for (const Case& k : cases) {
        auto* b = make<MovieTweenBezier>();
        b->owns_segments = 1;
        b->g1 = k.g1;
        b->c1 = k.c1;
        add_segment(b, {0, 10}, k.prev_c2, {10, 0});
        add_segment(b, k.own_c1, {10, -10}, {20, 0});
        tween_bezier_continuity(b);
        const auto* s1 = dyn_array_rec<BezierSegment>(&b->segments, 1);
        EXPECT_NEAR(s1->c1.x, k.expected.x, 1e-4) << k.g1 << k.c1;
        EXPECT_NEAR(s1->c1.y, k.expected.y, 1e-4) << k.g1 << k.c1;
        movie_free(b);
    }
}

// tween-alpha and tween-color ------------------------------------------------

TEST_F(TweenTest, AlphaFadesLinearly)
{
    auto* a = make<MovieTweenAlpha>();
    a->from = 1;
    a->to = 0;
    a->duration = 1000;
    MovieClock c = clock_at(100);
    movie_start(a, &c);
    EXPECT_FLOAT_EQ(a->alpha, 1);
    // Starting at 100 ms, 250 ms in is a quarter of the fade: 1 − 0.25 = 0.75.
    for (auto [ms, expected] : {std::pair{350u, 0.75f}, std::pair{600u, 0.5f}, std::pair{1099u, 0.001f}}) {
        c.now = ms;
        movie_update(a, &c);
        EXPECT_NEAR(a->alpha, expected, 1e-4) << ms;
    }
    c.now = 1100;
    movie_update(a, &c);
    EXPECT_TRUE(movie_is_done(a));
    movie_free(a);
}

TEST_F(TweenTest, AlphaWithoutDurationTakesItsStartValueAndEnds)
{
    auto* a = make<MovieTweenAlpha>();
    a->from = 0.4f;
    MovieClock c = clock_at(10);
    movie_start(a, &c);
    EXPECT_FLOAT_EQ(a->alpha, 0.4f);
    EXPECT_TRUE(movie_is_done(a));
    movie_free(a);
}

TEST_F(TweenTest, ChildrenSeeTheFadeOfThisPass)
{
    // A fork copy takes the opacity of the transform it is made under: at
    // the start that is `from` (not what the last run left), at an update
    // the value of this pass.
    auto* a = make<MovieTweenAlpha>();
    a->from = 0.8f;
    a->to = 0.0f;
    a->duration = 100;
    a->alpha = 0.0f;  // left by an earlier run
    auto* at_start = make<MovieFork>();
    // at_start is a direct child of the fade, so it forks when the tween starts.
    movie_add_child(at_start, movie_new_delay(500));
    // later waits 40 ms before reaching at_update, so that fork is made by the update at 50 ms.
    Movie* later = movie_new_sequence(0, 0, 0, movie_new_delay(40), nullptr);
    auto* at_update = make<MovieFork>();
    movie_add_child(at_update, movie_new_delay(500));
    movie_add_child(later, at_update);
    movie_add_child(a, at_start);
    movie_add_child(a, later);
    MovieClock c = clock_at(0);
    movie_start(a, &c);
    ASSERT_EQ(movie_forked_list()->count, 1u);
    // The first fork takes 0.8, the `from`, not the 0 left in alpha.
    EXPECT_NEAR(static_cast<Movie*>(dyn_array_at(movie_forked_list(), 0))->alpha, 0.8f, 1e-4);
    c.now = 50;
    movie_update(a, &c);
    ASSERT_EQ(movie_forked_list()->count, 2u);
    // At 50 of 100 ms the fade is halfway, 0.8·0.5 = 0.4, and the second fork takes that.
    EXPECT_NEAR(static_cast<Movie*>(dyn_array_at(movie_forked_list(), 1))->alpha, 0.4f, 1e-4);
    movie_free(a);
}

TEST_F(TweenTest, ColorBlendFloorsEachChannel)
{
    struct Case {
        uint32_t a, b;
        float x;
        uint32_t expected;
    };
    // Each channel moves by (b − a)·x and is floored: 0 to 255 at 0.5 is 127.5, so 0x7F. In the
    // last case 0xFF falls to 191.25 → 0xBF, 0 rises to 63.75 → 0x3F, and 0x80 from 0 gives
    // exactly 32 → 0x20.
    const Case cases[] = {
        {0x000000FF, 0xFFFFFFFF, 0.5f, 0x7F7F7FFF},
        {0x000000FF, 0xFFFFFFFF, 0.0f, 0x000000FF},
        {0x000000FF, 0xFFFFFFFF, 1.0f, 0xFFFFFFFF},
        {0x000000FF, 0xFFFFFFFF, 2.0f, 0xFFFFFFFF},   // clamped
        {0x000000FF, 0xFFFFFFFF, -1.0f, 0x000000FF},  // clamped
        {0xFF000000, 0x00FF0080, 0.25f, 0xBF3F0020},  // channels fall as well as rise
    };
    for (const Case& c : cases)
        EXPECT_EQ(tween_color_blend(c.a, c.b, c.x), c.expected) << std::hex << c.a << " " << c.b << " " << c.x;
}

TEST_F(TweenTest, ColorTweenBlendsTheTint)
{
    auto* t = make<MovieTweenColor>();
    t->from = 0x000000FF;
    t->to = 0xFFFFFFFF;
    t->duration = 1000;
    MovieClock c = clock_at(0);
    movie_start(t, &c);
    EXPECT_EQ(t->current, 0x000000FFu);
    c.now = 500;
    movie_update(t, &c);
    // Halfway from black to white floors to 0x7F on each colour channel; alpha is FF at both ends,
    // so it stays FF.
    EXPECT_EQ(t->current, 0x7F7F7FFFu);
    movie_free(t);
}

// Random modifiers ------------------------------------------------------------

MovieParam pf(float f)
{
    MovieParam p;
    p.f = f;
    return p;
}
MovieParam pu(uint32_t u)
{
    MovieParam p;
    p.u = u;
    return p;
}

TEST_F(TweenTest, PositionOnACircleIsRedrawnAtEveryStart)
{
    Movie* m = make<MovieDelay>();
    // on_ellipse with both radii 50 is a circle of radius 50 about the origin.
    movie_add_modifier(m, MovieModTarget::pos0, MovieModDist::on_ellipse, pf(50), pf(50), pf(0), pf(0));
    MovieClock c = clock_at(0);
    int different = 0;
    Vec2 last{};
    for (int i = 0; i < 50; ++i) {
        // Each start draws again and copies the result into pos. More than 40 of 50 draws
        // differing from the one before shows the draw is redone, not kept.
        movie_start(m, &c);
        EXPECT_NEAR(std::hypot(m->pos0.x, m->pos0.y), 50, 1e-3);
        EXPECT_FLOAT_EQ(m->pos.x, m->pos0.x);
        EXPECT_FLOAT_EQ(m->pos.y, m->pos0.y);
        different += !vec_equal(m->pos0, last);
        last = m->pos0;
    }
    EXPECT_GT(different, 40);
    movie_free(m);
}

TEST_F(TweenTest, VectorDistributionsStayInTheirShapes)
{
    struct Case {
        MovieModDist dist;
        float a, b, c, d;
        bool (*inside)(Vec2 v);
    };
    // random_range takes x from a to c and y from b to d, both half-open; on_ellipse and
    // in_ellipse use a and b as radii; in_ring here gives a radius from 10 to 20.
    const Case cases[] = {
        {MovieModDist::random_range, 10, 20, 30, 40,
         [](Vec2 v) { return v.x >= 10 && v.x < 30 && v.y >= 20 && v.y < 40; }},
        {MovieModDist::on_ellipse, 30, 10, 0, 0,
         [](Vec2 v) { return std::fabs(v.x * v.x / 900 + v.y * v.y / 100 - 1) < 1e-3; }},
        {MovieModDist::in_ellipse, 30, 10, 0, 0,
         [](Vec2 v) { return v.x * v.x / 900 + v.y * v.y / 100 <= 1 + 1e-4; }},
        {MovieModDist::in_ring, 10, 10, 20, 20,
         [](Vec2 v) { const float r = std::hypot(v.x, v.y); return r >= 10 - 1e-3 && r < 20 + 1e-3; }},
        // random-scale multiplies the current value (3, 4) by 2..3 and 1..1.
        {MovieModDist::random_scale, 2, 1, 3, 1,
         [](Vec2 v) { return v.x >= 6 && v.x < 9 && std::fabs(v.y - 4) < 1e-4; }},
    };
    for (const Case& k : cases) {
        // Two hundred fresh elements per shape, each with vel0 (3, 4) before its modifier runs.
        for (int i = 0; i < 200; ++i) {
            Movie* m = make<MovieDelay>();
            m->vel0 = {3, 4};
            movie_add_modifier(m, MovieModTarget::vel0, k.dist, pf(k.a), pf(k.b), pf(k.c), pf(k.d));
            movie_apply_modifiers(m);
            ASSERT_TRUE(k.inside(m->vel0)) << static_cast<int>(k.dist) << " " << m->vel0.x << "," << m->vel0.y;
            movie_free(m);
        }
    }
}

TEST_F(TweenTest, RandomDurationIsAWholeNumberInRange)
{
    Movie* m = make<MovieDelay>();
    movie_add_modifier(m, MovieModTarget::duration, MovieModDist::random_range, pu(100), pu(200), pu(0), pu(0));
    MovieClock c = clock_at(0);
    // lo and hi start outside the range, so the first draw replaces both.
    uint32_t lo = 1000, hi = 0;
    for (int i = 0; i < 500; ++i) {
        movie_start(m, &c);
        lo = std::min(lo, m->duration);
        hi = std::max(hi, m->duration);
    }
    EXPECT_GE(lo, 100u);
    // The upper bound is excluded: 100..200 gives whole durations 100 to 199. lo under 120 and hi
    // over 180 after 500 draws show the range is covered.
    EXPECT_LE(hi, 199u);
    EXPECT_LT(lo, 120u);
    EXPECT_GT(hi, 180u);
    movie_free(m);
}

TEST_F(TweenTest, NumberAndColourTargetsOnlyTouchTheirKinds)
{
    auto* alpha = make<MovieTweenAlpha>();
    movie_add_modifier(alpha, MovieModTarget::alpha_from, MovieModDist::random_range, pf(0.2f), pf(0.4f), pf(0), pf(0));
    movie_add_modifier(alpha, MovieModTarget::alpha_to, MovieModDist::random_range, pf(0.6f), pf(0.8f), pf(0), pf(0));
    movie_apply_modifiers(alpha);
    EXPECT_GE(alpha->from, 0.2f);
    EXPECT_LT(alpha->from, 0.4f);
    EXPECT_GE(alpha->to, 0.6f);
    EXPECT_LT(alpha->to, 0.8f);

    auto* color = make<MovieTweenColor>();
    movie_add_modifier(color, MovieModTarget::color_to, MovieModDist::random_range, pu(0x000000FF), pu(0xFFFFFFFF),
                       pu(0), pu(0));
    auto* fill = make<MovieFillRect>();
    movie_add_modifier(fill, MovieModTarget::color, MovieModDist::random_range, pu(0x10203040), pu(0x10203040),
                       pu(0), pu(0));
    for (int i = 0; i < 50; ++i) {
        // A colour range draws one x for all channels, so a blend of black and white must be a
        // grey with alpha FF.
        movie_apply_modifiers(color);
        const uint32_t v = color->to;
        // One x for every channel: a grey on the line from black to white.
        EXPECT_EQ(v >> 24, (v >> 16) & 0xFF);
        EXPECT_EQ(v >> 24, (v >> 8) & 0xFF);
        EXPECT_EQ(v & 0xFF, 0xFFu);
    }
    // Equal bounds give exactly that colour.
    movie_apply_modifiers(fill);
    EXPECT_EQ(fill->color, 0x10203040u);

    auto* bezier = make<MovieTweenBezier>();
    movie_add_modifier(bezier, MovieModTarget::bezier_t0, MovieModDist::random_range, pf(0.5f), pf(0.5f), pf(0), pf(0));
    movie_apply_modifiers(bezier);
    EXPECT_FLOAT_EQ(bezier->t0, 0.5f);

    // Targets on the wrong kind, and unknown codes, change nothing.
    Movie* delay = make<MovieDelay>();
    movie_add_modifier(delay, MovieModTarget::color, MovieModDist::random_range, pu(1), pu(1), pu(0), pu(0));
    movie_add_modifier(delay, MovieModTarget::alpha_from, MovieModDist::random_range, pf(0.5f), pf(0.5f), pf(0), pf(0));
    movie_add_modifier(delay, static_cast<MovieModTarget>(12), MovieModDist::random_range, pf(5), pf(5), pf(0), pf(0));
    movie_apply_modifiers(delay);
    // alpha stays at 1 and duration at 0, the values they had before any modifier.
    EXPECT_FLOAT_EQ(delay->alpha, 1.0f);
    EXPECT_EQ(delay->duration, 0u);

    auto* music = make<MovieMusic>();
    // 1500..1501 is half-open, so only 1500 can be drawn.
    movie_add_modifier(music, MovieModTarget::start_offset, MovieModDist::random_range, pu(1500), pu(1501), pu(0), pu(0));
    movie_apply_modifiers(music);
    EXPECT_EQ(music->start_offset, 1500u);

    for (Movie* m : {static_cast<Movie*>(alpha), static_cast<Movie*>(color), static_cast<Movie*>(fill),
                     static_cast<Movie*>(bezier), delay, static_cast<Movie*>(music)})
        movie_free(m);
}

TEST_F(TweenTest, LinearTargetModifierAimsAtTheDrawnPoint)
{
    auto* t = make<MovieTweenLinear>();
    t->duration = 1000;
    // x ranges from 40 to 40 and y from 60 to 60, so the drawn target is exactly (40, 60).
    movie_add_modifier(t, MovieModTarget::linear_to, MovieModDist::random_range, pf(40), pf(60), pf(40), pf(60));
    MovieClock c = clock_at(0);
    movie_start(t, &c);
    EXPECT_FLOAT_EQ(t->to.x, 40);
    EXPECT_FLOAT_EQ(t->to.y, 60);
    c.now = 1000 - 1;
    // One millisecond before the end and with no gravity, the tween is 0.999 of the way to the
    // drawn target.
    movie_update(t, &c);
    EXPECT_NEAR(t->pos.x, 40 * 0.999f, 1e-3);
    EXPECT_NEAR(t->pos.y, 60 * 0.999f, 1e-3);
    movie_free(t);
}

}  // namespace
