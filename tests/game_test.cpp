#include "play/game.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <new>

#include "pool.h"

#include "play_fixture.h"
#include "screens/map.h"
#include "screens/panels.h"
#include "screens/scorecards.h"

namespace {

class GameTest : public PlayFixture {
protected:
    void SetUp() override
    {
        PlayFixture::SetUp();
        // A full table: a score of this game never ranks, so game over goes
        // straight back to the main menu.
        for (uint32_t i = 0; i < HIGH_SCORE_ROWS; ++i)
            high_score_insert(i, 1000000, "x");
    }

    // Level 0: one brick in the way of a ball released from the bat's start,
    // and a solid one; level 1: one brick.
    static void two_levels()
    {
        put(11, 5, 1);
        put(2, 2, 0);
        finish_level(0);
        put(5, 5, 1, 1, 1, 1);
        finish_level(1);
    }
    // A new game on the dummy display, its first level up to the ball
    // riding the new bat.
    void start_game()
    {
        open_display();
        two_levels();
        game_new(3);
        start_level();
        run_passes(85);
        ASSERT_EQ(game.ball_in_play, 1u);
    }
    static ball* the_ball()
    {
        std::vector<ball*> all = live_balls();
        return all.empty() ? nullptr : all[0];
    }
    static void click()
    {
        push_button(true);
        run_passes(1);
        push_button(false);
        run_passes(1);
    }
};

TEST_F(GameTest, ALevelStartsWithTheBatRisingAndABallRidingItAfter)
{
    open_display();
    two_levels();
    game_new(3);
    game.score = 120;
    start_level();
    EXPECT_EQ(scene_depth(), 1);
    EXPECT_EQ(game.game_running, 1u);
    EXPECT_EQ(game.ball_in_play, 0u);
    EXPECT_FALSE(bat_present());
    EXPECT_EQ(balls.count, 0u);
    EXPECT_FALSE(engine_is_idle());
    EXPECT_EQ(count_heard(heard(), "Music-In-Game-00"), 1);
    EXPECT_EQ(shown_score, 120u);
    EXPECT_EQ(life_icons.count, 2u);
    EXPECT_NE(brick_at(11, 5)->movie, nullptr);
    run_passes(75);
    EXPECT_EQ(game.ball_in_play, 0u);
    run_passes(10);  // "Bat_Arise" reports at 0.8 s
    EXPECT_EQ(game.ball_in_play, 1u);
    EXPECT_TRUE(bat_present());
    EXPECT_FLOAT_EQ(bat_position().x, BAT_START_X);
    EXPECT_FLOAT_EQ(real_clock.vmouse_x, BAT_START_X);
    ASSERT_EQ(live_balls().size(), 1u);
    EXPECT_TRUE(the_ball()->flags & BALL_RIDING);
    run_passes(2);
    EXPECT_TRUE(engine_is_idle());
    for (const char* name : INGAME_BUTTONS)
        EXPECT_EQ(movie_as<MovieMouseAction>(movie_instance(movie_lookup(name)))->variant, 0) << name;
}

TEST_F(GameTest, AClickReleasesTheBallAndBricksBreakAndScore)
{
    start_game();
    push_motion(300, 547);
    run_passes(2);
    click();
    ball* b = the_ball();
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(b->flags & BALL_RIDING);
    EXPECT_LT(ball_velocity(b).y, 0);
    // Straight up into the brick above: it breaks and the counter rolls.
    for (int i = 0; i < 300 && brick_at(11, 5)->movie; ++i)
        run_passes(1);
    EXPECT_EQ(brick_at(11, 5)->movie, nullptr);
    EXPECT_EQ(game.score, 10u);
    EXPECT_EQ(game.bricks_broken, 1u);
    run_passes(12);
    EXPECT_EQ(shown_score, 10u);
}

TEST_F(GameTest, AClickUnderADialogReleasesNothing)
{
    start_game();
    show_ready_go();
    run_passes(1);
    click();
    EXPECT_TRUE(the_ball()->flags & BALL_RIDING);
    SDL_Event ev{};
    ev.type = SDL_MOUSEBUTTONDOWN;
    ev.button.button = SDL_BUTTON_LEFT;
    game_input(nullptr, &ev);
    EXPECT_TRUE(the_ball()->flags & BALL_RIDING);
    // "go" closes the prompt; then a click releases.
    run_passes(125);
    EXPECT_EQ(scene_dialog_count(), 0);
    EXPECT_EQ(ready_go_showing, 0);
    click();
    EXPECT_FALSE(the_ball()->flags & BALL_RIDING);
}

TEST_F(GameTest, AWonLevelFreezesPlayThenTheScorecardsLeadToTheNextLevelOfTheArea)
{
    start_game();
    click();
    for (int i = 0; i < 300 && game.ball_in_play; ++i)
        run_passes(1);
    ASSERT_EQ(game.ball_in_play, 0u);
    EXPECT_TRUE(game_clock.flags & CLOCK_PAUSED);
    EXPECT_EQ(movie_as<MovieMouseAction>(movie_instance(movie_lookup("InGame_Menu_Button")))->variant, 1);
    Scorecard card{};
    ASSERT_TRUE(scorecard_showing(&card));
    EXPECT_EQ(card, Scorecard::stats);
    EXPECT_EQ(game.level, 0u);
    // Escape skips each card: statistics, gems, then the travel card (no
    // animal, no treasure), whose end starts the next level.
    for (Scorecard want : {Scorecard::stats, Scorecard::gems, Scorecard::travel}) {
        ASSERT_TRUE(scorecard_showing(&card));
        EXPECT_EQ(card, want);
        press_key(SDLK_ESCAPE, 27);
    }
    EXPECT_FALSE(scorecard_showing(nullptr));
    EXPECT_EQ(game.level, 1u);
    EXPECT_EQ(scene_depth(), 1);
    EXPECT_FALSE(game_clock.flags & CLOCK_PAUSED);
    EXPECT_NE(brick_at(5, 5)->movie, nullptr);
    EXPECT_EQ(brick_at(2, 2)->movie, nullptr);
    EXPECT_EQ(game.score, 10u);
    EXPECT_EQ(game.bricks_total, 1u);
    EXPECT_EQ(game.bricks_broken, 0u);
}

TEST_F(GameTest, TheLevelIsNotWonWhileAnItemStillFalls)
{
    start_game();
    auto* falling = static_cast<item*>(pool_alloc(sizeof(item)));
    new (falling) item{};
    falling->flags = ITEM_ALIVE;
    dyn_array_add(&item_list, falling);
    click();
    for (int i = 0; i < 300 && brick_at(11, 5)->movie; ++i)
        run_passes(1);
    ASSERT_EQ(bricks_breakable_left(), 0);
    run_passes(20);
    EXPECT_FALSE(level_complete());
    EXPECT_EQ(game.ball_in_play, 1u);
    falling->flags = 0;  // caught or lost
    run_passes(1);
    EXPECT_EQ(game.ball_in_play, 0u);
}

TEST_F(GameTest, ALostBallWithASpareLifeBringsANewBat)
{
    start_game();
    click();
    ball* b = the_ball();
    phys_set_position(b->geom, 500, 600);
    phys_set_velocity(dGeomGetBody(b->geom), 0, 250);
    heard();
    run_passes(12);
    EXPECT_EQ(game.ball_in_play, 0u);
    EXPECT_FALSE(bat_present());
    EXPECT_EQ(game.lives, 2u);
    run_passes(110);  // "Bat_Explode_0" ends at 1.1 s
    EXPECT_EQ(game.lives, 1u);
    EXPECT_EQ(life_icons.count, 1u);
    run_passes(85);  // a new bat arises
    EXPECT_EQ(game.ball_in_play, 1u);
    EXPECT_EQ(game.game_running, 1u);
    EXPECT_TRUE(the_ball()->flags & BALL_RIDING);
}

TEST_F(GameTest, TheLastLifeLostEndsTheGameAfterTheExplosion)
{
    start_game();
    game.lives = 0;
    click();
    ball* b = the_ball();
    phys_set_position(b->geom, 500, 600);
    phys_set_velocity(dGeomGetBody(b->geom), 0, 250);
    run_passes(12);
    ASSERT_EQ(game.ball_in_play, 0u);
    // During the explosion the game still runs.
    run_passes(95);
    EXPECT_EQ(game.game_running, 1u);
    EXPECT_EQ(top_movie(), "");
    run_passes(10);
    EXPECT_EQ(game.game_running, 0u);
    EXPECT_EQ(bricks_breakable_left(), 0);
    EXPECT_EQ(brick_at(2, 2)->movie, nullptr);
    // The game-over panel, then (the score did not rank) the main menu.
    ASSERT_TRUE(game_over_showing());
    press_key(SDLK_ESCAPE, 27);
    EXPECT_EQ(scene_depth(), 1);
    EXPECT_EQ(top_movie(), "Main_Menu");
}

// A saved game with more lives than this is taken for a damaged file.
TEST_F(GameTest, LivesSaturateAtTheMostASaveHolds)
{
    start_game();
    game.lives = GAME_LIVES_MAX - 1;
    lives_add_one();
    EXPECT_EQ(game.lives, GAME_LIVES_MAX);
    lives_add_one();
    EXPECT_EQ(game.lives, GAME_LIVES_MAX);
    EXPECT_EQ(life_icons.count, LIFE_ICONS_SHOWN);
    auto* last = static_cast<Movie*>(dyn_array_at(&life_icons, LIFE_ICONS_SHOWN - 1));
    EXPECT_FLOAT_EQ(last->pos.x, 646 + 30 * 4);
}

TEST_F(GameTest, PlayTimeCountsOnlyPlay)
{
    start_game();  // 0.85 s of the bat rising
    EXPECT_NEAR(game.level_time_ms, 850, 10);
    run_passes(100);
    EXPECT_NEAR(game.level_time_ms, 1850, 10);
    // Ten seconds under the main menu, then the prompt back: not play.
    report("menu_button_clicked");
    EXPECT_EQ(top_movie(), "Main_Menu");
    EXPECT_TRUE(game_clock.flags & CLOCK_PAUSED);
    run_passes(1000);
    report("backtogame");
    EXPECT_EQ(scene_dialog_count(), 1);
    EXPECT_EQ(ready_go_showing, 1);
    run_passes(125);  // "Ready-Go" reports "go" at 1.17 s
    EXPECT_EQ(scene_dialog_count(), 0);
    EXPECT_FALSE(game_clock.flags & CLOCK_PAUSED);
    run_passes(100);
    // 0.85 s + 1 s before the menu, the 80 ms after "go" and 1 s more.
    EXPECT_NEAR(game.level_time_ms, 2930, 20);
    EXPECT_EQ(game.game_time_ms, game.level_time_ms);
}

TEST_F(GameTest, InGameCommandsWaitForTheEngineAndDialogs)
{
    start_game();
    // Busy (a bat explosion running): the menu button does nothing.
    busy_begin();
    report("menu_button_clicked");
    EXPECT_EQ(scene_depth(), 1);
    busy_end();
    // The online board's commands with none of its movies in the archive
    // (these stand-ins hold none), and unknown commands: nothing.
    for (const char* c : {"qnet_icon_clicked", "qnet_max", "qnet_disconnect", "no_such_command"}) {
        report(c);
        EXPECT_EQ(scene_depth(), 1) << c;
        EXPECT_EQ(scene_dialog_count(), 0) << c;
        EXPECT_FALSE(game_clock.flags & CLOCK_PAUSED) << c;
    }
    // A stray "go" without the prompt changes nothing.
    report("go");
    EXPECT_EQ(scene_depth(), 1);
}

TEST_F(GameTest, TheKeyPFreezesTheGameClockAndShiftPResumesIt)
{
    start_game();
    press_key(SDLK_p, 'p');
    EXPECT_TRUE(game_clock.flags & CLOCK_PAUSED);
    press_key(SDLK_p, 'P', KMOD_LSHIFT);
    EXPECT_FALSE(game_clock.flags & CLOCK_PAUSED);
    // The pause panel's flag: only P matters, and clears it.
    paused = 1;
    press_key(SDLK_p, 'p', KMOD_LSHIFT);
    EXPECT_EQ(paused, 0);
    EXPECT_FALSE(game_clock.flags & CLOCK_PAUSED);
}

TEST_F(GameTest, NewGameFromTheMenuPlaysAreaZeroLevelZeroReusingThePlayScene)
{
    open_display();
    two_levels();
    show_main_menu();
    game.level = 1;
    game.score = 500;
    report("newgame");
    // The map, on area 0; one click on it chooses it, and a new game sees
    // the story first.
    EXPECT_EQ(scene_depth(), 1);
    EXPECT_EQ(top_movie(), "Map_Bare");
    EXPECT_EQ(game.level, 0u);
    EXPECT_EQ(game.score, 0u);
    EXPECT_EQ(game.lives, GAME_START_LIVES);
    EXPECT_EQ(game.game_running, 0u);
    report("map-select/0");
    EXPECT_EQ(top_movie(), "Story");
    report("continue");
    EXPECT_EQ(scene_depth(), 1);
    EXPECT_EQ(top_movie(), "");
    EXPECT_EQ(game.game_running, 1u);
    run_passes(85);
    // The in-game menu offers "Back to Game", and its new game keeps the
    // play scene under the map.
    report("menu_button_clicked");
    EXPECT_EQ(scene_depth(), 2);
    EXPECT_EQ(movie_as<MovieMouseAction>(movie_instance(movie_lookup(".mm_newgame")))->variant, 1);
    report("newgame");
    EXPECT_EQ(scene_depth(), 2);
    EXPECT_EQ(top_movie(), "Map_Bare");
    report("map-select/0");
    report("continue");
    EXPECT_EQ(scene_depth(), 1);
    EXPECT_EQ(top_movie(), "");
    EXPECT_FALSE(game_clock.flags & CLOCK_PAUSED);
}

struct LightningCase {
    const char* what;
    unsigned area;
    int bricks;             // breakable bricks left
    uint32_t quiet_ms;      // since the last brick hit
    bool ball;
    bool due;
};

TEST_F(GameTest, TheLateLightningDrop)
{
    const LightningCase cases[] = {
        {"three left, quiet a minute", 0, 3, 60001, true, true},
        {"four left", 0, 4, 60001, true, false},
        {"not quiet long enough", 0, 1, 60000, true, false},
        {"no ball", 0, 2, 90000, false, false},
        {"last area", 14, 2, 90000, true, false},
        {"area 13", 13, 2, 90000, true, true},
    };
    for (const LightningCase& c : cases) {
        clear_level();
        balls_free_all();
        for (int i = 0; i < c.bricks; ++i)
            put(2 + 2 * i, 3, 1);
        put(20, 3, 0);
        spawn();
        game.area = uint8_t(c.area);
        level_table[c.area][0] = level_table[0][0];
        game_clock.now = 100000;
        game.last_brick_hit_ms = game_clock.now - c.quiet_ms;
        if (c.ball)
            free_ball(300, 300, 100, -100);
        EXPECT_EQ(lightning_due(), c.due) << c.what;
        if (c.area != 0)
            level_table[c.area][0] = level_def{};
        game.area = 0;
    }
    game.last_brick_hit_ms = 0;
    EXPECT_FALSE(lightning_due());
}

// The same game at every update rate: the ball's path depends only on the
// game clock's time, never on how often the game is updated.
TEST_F(GameTest, TheBallTakesTheSamePathAtEveryUpdateRate)
{
    open_display();
    // Solid bricks and bricks that take many hits: the field never moves.
    for (int col = 2; col < 22; col += 3)
        put(col, 4 + col % 5, col % 2 ? 0 : 9);
    put(4, 12, 0, 3, 1);
    put(15, 10, 0, 2, 2);
    finish_level(0);
    std::map<int, std::vector<Vec2>> paths;
    for (int rate : {30, 60, 144, 240}) {
        scene_stack_reset();
        engine_movies_reset();
        game_new(11);
        // Every run starts at a whole 10 s of the clock.
        screen_test_now = (screen_test_now / 10000 + 1) * 10000;
        clock_tick();
        main_loop_begin();
        start_level();
        push_motion(250, 547);
        uint32_t start = screen_test_now;
        // 0.9 s of rising, 6 s of play; a pass at the rate, and one every
        // 100 ms where the ball is sampled.
        std::vector<uint32_t> times;
        for (int i = 1; i <= rate * 69 / 10; ++i)
            times.push_back(uint32_t(std::lround(i * 1000.0 / rate)));
        for (uint32_t t = 100; t <= 6900; t += 100)
            times.push_back(t);
        std::sort(times.begin(), times.end());
        times.erase(std::unique(times.begin(), times.end()), times.end());
        std::vector<Vec2> path;
        for (uint32_t t : times) {
            screen_test_now = start + t;
            main_loop_pass();
            if (t == 900) {
                ASSERT_EQ(game.ball_in_play, 1u) << rate;
                balls_release();
            }
            if (t > 900 && t % 100 == 0 && the_ball())
                path.push_back(ball_position(the_ball()));
        }
        paths[rate] = path;
    }
    const std::vector<Vec2>& first = paths[30];
    ASSERT_GE(first.size(), 30u);
    for (auto& [rate, path] : paths) {
        ASSERT_EQ(path.size(), first.size()) << rate;
        for (size_t i = 0; i < path.size(); ++i) {
            EXPECT_NEAR(path[i].x, first[i].x, 0.01) << rate << " sample " << i;
            EXPECT_NEAR(path[i].y, first[i].y, 0.01) << rate << " sample " << i;
        }
    }
}

// No stall: a ball sent straight up from the bat's centre under a solid
// brick, with the bat held still, does not keep to one line.
TEST_F(GameTest, ABallNeverKeepsToOneLine)
{
    start_game();
    clear_level();
    put(11, 3, 0, 2, 1);
    put(1, 1, 9);  // something left to break: the level goes on
    spawn();
    push_motion(300, 547);
    run_passes(2);
    click();
    float min_x = 1e9f, max_x = -1e9f;
    for (int i = 0; i < 600 && the_ball(); ++i) {
        run_passes(1);
        if (ball* b = the_ball()) {
            min_x = std::min(min_x, ball_position(b).x);
            max_x = std::max(max_x, ball_position(b).x);
            EXPECT_GE(speed(b), BALL_SPEED_MIN - 0.01f);
        }
    }
    EXPECT_GT(max_x - min_x, 20);
}

}  // namespace
