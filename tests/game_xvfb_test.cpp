// A game as a person plays it: the real archive (build/data.wad), a real X
// window (run under xvfb-run) and the real main loop on a test clock.  From
// the main menu "New Game" starts level 0 of area 0; the pointer, moved by a
// tireless player (play_autopilot.h), keeps the ball in play until every
// brick is broken and the next level starts; then the player lets every
// ball fall, the game ends and the high-score entry leads back to the menu.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "screen_fixture.h"
#include "wad.h"

#include "files/highscores.h"
#include "files/prefs.h"
#include "play/ball.h"
#include "play/bat.h"
#include "play/game.h"
#include "play/game_state.h"
#include "play/score.h"
#include "play/tobo-brick.h"
#include "play_autopilot.h"
#include "screens/highscores_screen.h"
#include "screens/panels.h"

namespace {

class GameXvfbTest : public ScreenFixture {
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        use_game_archive(false);
    }
    void TearDown() override
    {
        updates_per_frame = 1;
        scene_stack_reset();
        balls_free_all();
        bricks_clear_all();
        prefs_reset();
        high_scores_reset();
        game_state_reset();
        ScreenFixture::TearDown();
    }
    // One pass with the player's hand on the mouse: the pointer goes where
    // the bat should be (or `away` pixels beside it), a riding ball is
    // released with a click.
    static void play_pass(float away = 0)
    {
        float x = autopilot_target(game_clock.now, bat_position().x) + away;
        push_motion(int(std::clamp(x, 0.0f, 799.0f)), 547);
        if (game.ball_in_play && balls_any_riding()) {
            push_button(true);
            run_passes(1);
            push_button(false);
        }
        run_passes(1);
    }
};

TEST_F(GameXvfbTest, NewGamePlaysTheFirstLevelToItsEndAndLosingEveryBallEndsTheGame)
{
    engine_start_up();
    main_loop_begin();
    updates_per_frame = 4;  // every pass updates; one in four draws
    ASSERT_TRUE(wait_for("Main_Menu", 30000)) << "top: " << top_movie();
    run_passes(150);

    new_game_in_first_area();
    ASSERT_EQ(scene_depth(), 1);
    ASSERT_EQ(game.game_running, 1u);
    EXPECT_EQ(game.area, 0u);
    EXPECT_EQ(game.level, 0u);
    int bricks = bricks_breakable_left();
    ASSERT_GT(bricks, 20);
    for (int i = 0; i < 200 && !game.ball_in_play; ++i)
        run_passes(1);
    ASSERT_EQ(game.ball_in_play, 1u);

    // With PLAY_FRAMES_DIR set, the first two seconds of play are kept as
    // pictures 50 ms of the game clock apart (frame-NN.bmp): the ball
    // leaving the bat, bricks breaking, the bat under the pointer.
    if (const char* dir = std::getenv("PLAY_FRAMES_DIR")) {
        updates_per_frame = 5;
        for (int i = 0; i < 40; ++i) {
            for (int k = 0; k < 5; ++k)
                play_pass();
            char path[512];
            std::snprintf(path, sizeof path, "%s/frame-%02d.bmp", dir, i);
            ASSERT_EQ(SDL_SaveBMP(SDL_GetVideoSurface(), path), 0) << path;
        }
        updates_per_frame = 4;
    }

    // Play until the level is won (at most ten game minutes).
    uint32_t start = game_clock.now;
    uint32_t score_rolls = 0, last_shown = shown_score;
    while (game.level == 0 && !(game.ball_in_play == 0 && bricks_breakable_left() == 0) &&
           game_clock.now - start < 600000) {
        play_pass();
        if (shown_score != last_shown) {
            EXPECT_GT(shown_score, last_shown);
            EXPECT_LE(shown_score, game.score);
            ++score_rolls;
            last_shown = shown_score;
        }
    }
    ASSERT_TRUE(game.level == 1 || bricks_breakable_left() == 0)
        << "after " << (game_clock.now - start) / 1000 << " game seconds";
    EXPECT_EQ(game.bricks_total, uint32_t(bricks));
    EXPECT_GE(game.score, uint32_t(10 * bricks));  // bricks, plus what gems and bouncers paid
    EXPECT_GT(score_rolls, uint32_t(bricks));
    std::printf("level 0 of area 0 played in %u game seconds, %u lives left\n",
                (game_clock.now - start) / 1000, unsigned(game.lives));

    // The scorecards (Escape skips each) lead to the next level of the area.
    for (int i = 0; i < 20 && game.level == 0; ++i) {
        push_key(SDLK_ESCAPE);
        run_passes(30);
    }
    run_passes(110);
    EXPECT_EQ(game.level, 1u);
    EXPECT_GT(bricks_breakable_left(), 0);

    // Every ball lost: the game ends after the last explosion and the
    // high-score entry after the game-over panel takes the player back to
    // the main menu.
    uint32_t lives = game.lives;
    for (int i = 0; i < 60000 && game.game_running; ++i)
        play_pass(250);
    EXPECT_EQ(game.game_running, 0u);
    EXPECT_EQ(game.lives, 0u);
    EXPECT_LE(lives, 2u);
    // The game-over panel first (Escape closes it), then the entry.
    run_passes(60);
    ASSERT_TRUE(game_over_showing());
    push_key(SDLK_ESCAPE);
    run_passes(10);
    ASSERT_TRUE(high_score_entry_active());
    run_passes(100);
    push_key(SDLK_RETURN);
    ASSERT_TRUE(wait_for("Main_Menu", 3000)) << "top: " << top_movie();
    EXPECT_EQ(scene_depth(), 1);
}

}  // namespace
