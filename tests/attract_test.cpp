#include "screens/attract.h"

#include <gtest/gtest.h>

#include "files/prefs.h"
#include "files/save.h"
#include "play_fixture.h"

namespace {

class AttractTest : public PlayFixture {
protected:
    void SetUp() override
    {
        PlayFixture::SetUp();
        // The items' and shots' contact handlers, as the game's start-up has them.
        specials_register();
        lasers_register();
        load_script("parallel Attract_Menu { -loop forever fill-rect { -pos (400, 300) -rect (800, 600) -z 950 } }\n");
        open_display();
        prefs_reset();
        attract_reset();
        for (int col = 2; col < 22; col += 2) {
            put(col, 3, 2, 2, 1);
            put(col, 5, 1, 2, 1);
        }
        finish_level();
        show_main_menu();
        run_passes(2);
    }
    void TearDown() override
    {
        attract_stop();
        attract_reset();
        prefs_reset();
        PlayFixture::TearDown();
    }
    static void idle_for(uint32_t ms) { run_passes(int(ms / 10)); }
};

TEST_F(AttractTest, AMinuteWithoutInputOnTheMenuStartsTheDemoWhichPlays)
{
    idle_for(59000);
    EXPECT_FALSE(attract_running());
    EXPECT_EQ(top_movie(), "Main_Menu");
    idle_for(1100);
    ASSERT_TRUE(attract_running());
    EXPECT_EQ(scene_depth(), 3);   // the menu, the demo, the menu over it
    EXPECT_EQ(top_movie(), "Attract_Menu");
    EXPECT_TRUE(scene_top()->over_below);
    EXPECT_GT(bricks_breakable_left(), 0);
    // The bot plays: the bat rises, the ball leaves it, bricks break.
    idle_for(20000);
    EXPECT_EQ(game.ball_in_play, 1u);
    EXPECT_GT(game.score, 0u);
    EXPECT_FALSE(balls_any_riding());
    // It is no game: nothing would be saved, no game is there to go back to.
    EXPECT_EQ(game.game_running, 0u);
}

TEST_F(AttractTest, AnyInputEndsTheDemoAndTheMenuIsAsItWas)
{
    struct Case {
        const char* what;
        void (*input)();
    };
    const Case cases[] = {
        {"a key", [] { push_key(SDLK_a); }},
        {"the pointer", [] { push_motion(500, 100); }},
        {"a click", [] { push_button(true); }},
    };
    for (const Case& c : cases) {
        idle_for(61000);
        ASSERT_TRUE(attract_running()) << c.what;
        idle_for(3000);
        c.input();
        run_passes(2);
        EXPECT_FALSE(attract_running()) << c.what;
        EXPECT_EQ(scene_depth(), 1) << c.what;
        EXPECT_EQ(top_movie(), "Main_Menu") << c.what;
        EXPECT_EQ(bricks_breakable_left(), 0) << c.what << ": the demo's field is still there";
        EXPECT_TRUE(live_balls().empty()) << c.what;
        EXPECT_EQ(real_clock.button, 0) << c.what << ": the press would reach the menu";
        push_button(false);
        run_passes(2);
        // The menu waits another minute.
        idle_for(50000);
        EXPECT_FALSE(attract_running()) << c.what;
        push_motion(10, 10);
        run_passes(1);
    }
}

TEST_F(AttractTest, InputOnTheMenuPutsTheDemoOff)
{
    idle_for(50000);
    push_motion(200, 200);
    run_passes(1);
    idle_for(50000);
    EXPECT_FALSE(attract_running());
    idle_for(11000);
    EXPECT_TRUE(attract_running());
}

// A busy machine, or a window without the focus (its loop waits for
// events), updates the menu seconds apart: that is no input, and the demo
// still starts a minute after the last.
TEST_F(AttractTest, TheMinuteCountsOnASlowLoopToo)
{
    struct Case {
        const char* what;
        uint32_t gap_ms;
    };
    const Case cases[] = {{"updates 0.7 s apart", 700}, {"updates 5 s apart", 5000}};
    for (const Case& c : cases) {
        push_motion(20, 20);
        run_passes(1);
        uint32_t waited = 0;
        while (waited + c.gap_ms < 59000) {
            screen_test_now += c.gap_ms;
            main_loop_pass();
            waited += c.gap_ms;
        }
        EXPECT_FALSE(attract_running()) << c.what;
        for (int i = 0; i < 3 && !attract_running(); ++i) {
            screen_test_now += c.gap_ms;
            main_loop_pass();
        }
        ASSERT_TRUE(attract_running()) << c.what;
        push_key(SDLK_a);
        run_passes(2);
        EXPECT_FALSE(attract_running()) << c.what;
    }
}

// Time with a panel or a dialog over the menu is not time on the menu: the
// minute starts when the menu is the screen again.
TEST_F(AttractTest, APanelOrDialogOverTheMenuStartsTheMinuteAgain)
{
    struct Case {
        const char* what;
        bool dialog;
    };
    const Case cases[] = {{"a panel", false}, {"a dialog", true}};
    for (const Case& c : cases) {
        idle_for(30000);
        if (c.dialog) {
            dialog_push(layer_new(nullptr, nullptr, nullptr, nullptr));
        } else {
            Scene* panel = scene_new(layer_new(nullptr, nullptr, nullptr, nullptr));
            panel->over_below = true;
            scene_push(panel);
        }
        idle_for(90000);
        EXPECT_FALSE(attract_running()) << c.what;
        if (c.dialog)
            dialog_pop();
        else
            scene_pop();
        idle_for(50000);
        EXPECT_FALSE(attract_running()) << c.what << ": the time under it counted";
        idle_for(11000);
        ASSERT_TRUE(attract_running()) << c.what;
        push_key(SDLK_a);
        run_passes(2);
    }
}

TEST_F(AttractTest, ThePreferenceTurnsTheDemoOff)
{
    std::string path = dir + "/prefs";
    std::FILE* f = std::fopen(path.c_str(), "w");
    std::fputs("pref-attract=0\n", f);
    std::fclose(f);
    ASSERT_EQ(config_file_read(path.c_str(), CONFIG_STRIP, &prefs_table), 1);
    EXPECT_FALSE(attract_enabled());
    idle_for(130000);
    EXPECT_FALSE(attract_running());
    EXPECT_EQ(scene_depth(), 1);
}

TEST_F(AttractTest, NoDemoOverAGameInProgress)
{
    scene_stack_reset();
    game_new(5);
    start_level();
    run_passes(100);
    ASSERT_EQ(game.game_running, 1u);
    game_clock_pause();
    show_main_menu();
    idle_for(130000);
    EXPECT_FALSE(attract_running());
    EXPECT_EQ(game.game_running, 1u);
}

TEST_F(AttractTest, TheDemoLeavesTheCareerAsItWas)
{
    career.animal_rescued[3] = 1;
    career_record before = career;
    idle_for(61000);
    ASSERT_TRUE(attract_running());
    career.treasure_found[2] = 1;   // as a caught treasure would
    idle_for(100);
    EXPECT_EQ(career.treasure_found[2], 0u);
    push_key(SDLK_SPACE);
    run_passes(2);
    EXPECT_EQ(std::memcmp(&career, &before, sizeof career), 0);
}

TEST_F(AttractTest, ALostOrClearedDemoGivesWayToTheNextLevel)
{
    put(3, 3, 1, 1, 1, 1);
    finish_level(1);
    idle_for(61000);
    ASSERT_TRUE(attract_running());
    ASSERT_EQ(game.level, 0u);
    // The demo's last ball falls past the bat.
    idle_for(2000);
    for (ball* b : live_balls()) {
        b->flags &= ~BALL_RIDING;
        phys_set_position(b->geom, 300, 600);
        phys_set_velocity(dGeomGetBody(b->geom), 0, 300);
    }
    idle_for(500);
    ASSERT_TRUE(attract_running());
    EXPECT_EQ(game.level, 1u);
    EXPECT_EQ(scene_depth(), 3);
}

}  // namespace
