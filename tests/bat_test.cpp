/*
 * Tests the bat's three forms (normal, extended, laser), each with its own box and movie in
 * `bats`. The tests cover following the mouse between the walls, changing form through transition
 * movies, and forced changes. They also cover the explosion, the arise and the laser's firing
 * cooldown. The helpers read the current form's movie from `game.bat_size`. `run_bat` steps the
 * game clock as the play scene does: update the bat, run the calls its movies reported, then clear
 * the reports.
 */
#include "play/bat.h"

#include <gtest/gtest.h>

#include "play/calls.h"
#include "play_fixture.h"

namespace {

class BatTest : public PlayFixture {
protected:
    // A form's box takes part in collisions only while it sits in a space; the tests expect
    // exactly one form's box to be in one at a time.
    static bool in_space(unsigned form) { return dGeomGetSpace(bats[form].geom) != nullptr; }
    static std::string picture() { Movie* m = bats[game.bat_size].movie; return m && m->name ? m->name : ""; }
    // The names of the children of the running form-change sequence.
    static std::vector<std::string> transition()
    {
        std::vector<std::string> out;
        Movie* m = bats[game.bat_size].movie;
        if (!m || m->kind != MovieKind::sequence)
            return out;
        dyn_array* kids = movie_children(m);
        for (uint32_t i = 0; i < kids->count; ++i) {
            auto* k = static_cast<Movie*>(dyn_array_at(kids, i));
            // Report elements carry no name, so they show as "call"; this lets an expected list
            // end with the call that finishes the change.
            out.emplace_back(k->name ? k->name : (k->kind == MovieKind::report ? "call" : "?"));
        }
        return out;
    }
    // Advances the bat on the game clock by ms, 10 ms an update, running the
    // calls the bat's movie reports as the play scene would.
    static void run_bat(uint32_t ms)
    {
        for (uint32_t t = 0; t < ms; t += 10) {
            game_clock.now += 10;
            bat_update(&game_clock);
            game_calls_run(movie_reports());
            // Clearing after each run keeps a report from being run again on a later step.
            movie_reports_clear();
        }
    }
};

TEST_F(BatTest, BoxesAreMadeOnceOutOfTheSpace)
{
    const float lengths[] = {95, 134, 95};
    for (unsigned form = 0; form < BAT_FORMS; ++form) {
        dVector3 len;
        dGeomBoxGetLengths(bats[form].geom, len);
        EXPECT_EQ(len[0], lengths[form]);
        EXPECT_EQ(len[1], 24);
        EXPECT_EQ(len[2], 500);
        EXPECT_EQ(bats[form].kind, uint32_t(KIND_BAT));
        EXPECT_EQ(bats[form].index, form);
        EXPECT_EQ(dGeomGetData(bats[form].geom), &bats[form]);
        EXPECT_EQ(dGeomGetCategoryBits(bats[form].geom), 2u);
        EXPECT_EQ(dGeomGetCollideBits(bats[form].geom), 9u);
        // The boxes are made outside the space, yet each is already at (300, 547).
        EXPECT_FALSE(in_space(form));
        Vec2 p = phys_get_position(bats[form].geom);
        EXPECT_EQ(p.x, 300);
        EXPECT_EQ(p.y, 547);
    }
    // The width a ball bounces off is one less than the box for the normal and laser forms (95
    // gives 94), but equals the box for the extended form (134).
    EXPECT_EQ(bat_ball_width(BAT_NORMAL), 94);
    EXPECT_EQ(bat_ball_width(BAT_EXTENDED), 134);
    EXPECT_EQ(bat_ball_width(BAT_LASER), 94);
}

struct RangeCase {
    unsigned form;
    float mouse_x;
    float bat_x;
};

TEST_F(BatTest, TheBatFollowsTheMouseWithinTheWalls)
{
    // The walls bound the bat's centre to x 8 + half its width through 608 - half its width. For
    // the normal form, 8 + 47.5 = 55.5 and 608 - 47.5 = 560.5. For the extended form, 8 + 67 = 75
    // and 608 - 67 = 541.
    const RangeCase cases[] = {
        {BAT_NORMAL, 20, 55.5f},   {BAT_NORMAL, 700, 560.5f},  {BAT_NORMAL, 300.25f, 300.25f},
        {BAT_EXTENDED, 20, 75},    {BAT_EXTENDED, 700, 541},   {BAT_EXTENDED, 100, 100},
        {BAT_LASER, 20, 55.5f},    {BAT_LASER, 560, 560},
    };
    for (const RangeCase& c : cases) {
        bat_at(300, c.form);
        game_clock.vmouse_x = c.mouse_x;
        bat_update(&game_clock);
        EXPECT_FLOAT_EQ(bat_position().x, c.bat_x) << c.form << " " << c.mouse_x;
        EXPECT_FLOAT_EQ(bat_position().y, 547);
        EXPECT_FLOAT_EQ(bats[c.form].movie->pos.x, c.bat_x);
        for (unsigned form = 0; form < BAT_FORMS; ++form)
            EXPECT_EQ(in_space(form), form == c.form);
    }
    // A paused game clock holds the bat still.
    bat_at(300);
    game_clock_pause();
    game_clock.vmouse_x = 400;
    bat_update(&game_clock);
    EXPECT_FLOAT_EQ(bat_position().x, 300);
    game_clock_resume();
    bat_update(&game_clock);
    EXPECT_FLOAT_EQ(bat_position().x, 400);
}

struct ChangeCase {
    unsigned from, to;
    std::vector<std::string> movies;
    uint32_t ms;
};

TEST_F(BatTest, FormChangesPlayTheirTransitionsThenFinish)
{
    // A change between extended and laser passes through the normal form, so its time is the sum
    // of both transitions: 1_to_0 takes 210 ms and 0_to_2 takes 240 ms, giving 450 ms.
    const ChangeCase cases[] = {
        {BAT_NORMAL, BAT_EXTENDED, {"Bat_0_to_1", "call"}, 210},
        {BAT_EXTENDED, BAT_NORMAL, {"Bat_1_to_0", "call"}, 210},
        {BAT_EXTENDED, BAT_LASER, {"Bat_1_to_0", "Bat_0_to_2", "call"}, 450},
        {BAT_LASER, BAT_EXTENDED, {"Bat_2_to_0", "Bat_0_to_1", "call"}, 450},
        {BAT_NORMAL, BAT_LASER, {"Bat_0_to_2", "call"}, 240},
    };
    for (const ChangeCase& c : cases) {
        bat_at(200, c.from);
        game.laser_level = 2;
        bat_change_size(c.to, 0, false);
        EXPECT_EQ(bat_changing, 1);
        EXPECT_EQ(transition(), c.movies) << c.from << " -> " << c.to;
        // The old box collides until the end.
        EXPECT_EQ(game.bat_size, c.from);
        EXPECT_TRUE(in_space(c.from));
        // Changing into the laser form from another form resets the laser level to 0; any other
        // change keeps it at 2.
        EXPECT_EQ(game.laser_level, c.to == BAT_LASER && c.from != BAT_LASER ? 0u : 2u);
        // Another change meanwhile is ignored.
        bat_change_size(BAT_NORMAL, 0, false);
        // At ms - 10 the finishing call has not run yet; 20 ms later it has run, so the switch
        // lands within that window.
        run_bat(c.ms - 10);
        EXPECT_EQ(game.bat_size, c.from) << c.from << " -> " << c.to;
        run_bat(20);
        EXPECT_EQ(game.bat_size, c.to) << c.from << " -> " << c.to;
        EXPECT_EQ(bat_changing, 0);
        EXPECT_EQ(picture(), "Bat_" + std::to_string(c.to) + "_0");
        EXPECT_FALSE(in_space(c.from));
        EXPECT_TRUE(in_space(c.to));
        EXPECT_FLOAT_EQ(bat_position().x, 200);
        // The old form's movie is freed once the change finishes.
        EXPECT_EQ(bats[c.from].movie, nullptr);
    }
}

TEST_F(BatTest, AForcedChangeOrTheSameFormFinishesAtOnce)
{
    bat_at(250);
    bat_change_size(BAT_EXTENDED, 0, false);
    ASSERT_EQ(bat_changing, 1);
    // A forced change places the new bat by the real clock's mouse x, not the game clock's.
    real_clock.vmouse_x = 260;
    bat_change_size(BAT_LASER, 0, true);
    EXPECT_EQ(bat_changing, 0);
    EXPECT_EQ(game.bat_size, BAT_LASER);
    EXPECT_EQ(picture(), "Bat_2_0");
    // The new bat jumps under the pointer.
    EXPECT_FLOAT_EQ(bat_position().x, 260);
    bat_change_size(BAT_LASER, 0, false);
    EXPECT_EQ(bat_changing, 0);
    EXPECT_EQ(picture(), "Bat_2_0");
    // A late call of a change that was overtaken changes nothing.
    bat_finish_size_change(BAT_NORMAL, 0);
    EXPECT_EQ(game.bat_size, BAT_LASER);
}

TEST_F(BatTest, ExplodeLeavesNoBatAndReportsWhenDone)
{
    bat_at(320, BAT_EXTENDED);
    bat_change_size(BAT_NORMAL, 0, false);
    // Exploding during a change cancels the change and removes the bat's movie. Only the explosion
    // remains, on the blocking list, which keeps the engine busy.
    bat_explode();
    EXPECT_EQ(bat_changing, 0);
    EXPECT_FALSE(bat_present());
    EXPECT_EQ(bats[BAT_EXTENDED].movie, nullptr);
    EXPECT_FALSE(engine_is_idle());
    dyn_array* blocking = movie_blocking_list();
    ASSERT_EQ(blocking->count, 1u);
    auto* m = static_cast<Movie*>(dyn_array_at(blocking, 0));
    EXPECT_STREQ(m->name, "Bat_Explode_1");
    EXPECT_FLOAT_EQ(m->pos.x, 320);
    EXPECT_FLOAT_EQ(m->pos.y, 547);
    // The explosion runs on the real clock and reports "bat_explode_done" between 1090 and 1110 ms
    // after its start.
    real_clock.now += 1090;
    movie_list_update(blocking, &real_clock);
    EXPECT_TRUE(heard().empty());
    real_clock.now += 20;
    movie_list_update(blocking, &real_clock);
    EXPECT_EQ(heard(), std::vector<std::string>{"bat_explode_done"});
}

TEST_F(BatTest, AriseFreesTheBallsAndShowsNoBatUntilDone)
{
    bat_at(300);
    balls_reset();
    // Arising frees every ball and plays "Bat_Arise" in place of the bat.
    bat_arise();
    EXPECT_EQ(balls.count, 0u);
    EXPECT_FALSE(bat_present());
    EXPECT_EQ(bats[BAT_NORMAL].movie, nullptr);
    ASSERT_EQ(movie_blocking_list()->count, 1u);
    EXPECT_STREQ(static_cast<Movie*>(dyn_array_at(movie_blocking_list(), 0))->name, "Bat_Arise");
}

TEST_F(BatTest, FiringWithinTheCooldownLeavesTheLaserBatAsItIs)
{
    bat_at(300, BAT_LASER);
    bat_fire();
    EXPECT_EQ(picture(), "Bat_2_1");
    Movie* before = bats[BAT_LASER].movie;
    // A second shot 100 ms after the first falls within the cooldown, so the laser bat's movie
    // stays the same object.
    game_clock.now += 100;
    bat_fire();
    EXPECT_EQ(bats[BAT_LASER].movie, before);
    bat_at(300, BAT_NORMAL);
    // Firing from the normal form leaves its resting picture unchanged.
    bat_fire();
    EXPECT_EQ(picture(), "Bat_0_0");
}

}  // namespace
