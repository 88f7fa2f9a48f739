// The menu screens as a person uses them: the real archive (build/data.wad),
// a real X window (run under xvfb-run) and the real main loop on a test
// clock, driven by pointer, button and key events.  From the splash to the
// main menu; the options (both sliders dragged, full screen and back), the
// high-score table and the instructions opened and closed with the mouse;
// quit; and the preferences file then holds the new values.
#include <gtest/gtest.h>

#include <string>

#include "movie_text.h"
#include "screen_fixture.h"
#include "wad.h"

#include "files/highscores.h"
#include "screens/highscores_screen.h"
#include "files/prefs.h"
#include "screens/menu.h"
#include "screens/options.h"

namespace {

class MenuXvfbTest : public ScreenFixture {
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        // The game's archive is part of the build: a missing one is a broken
        // build, not a reason to skip.
        use_game_archive(true);
    }
    void TearDown() override
    {
        updates_per_frame = 1;
        prefs_reset();
        high_scores_reset();
        ScreenFixture::TearDown();
    }
    // Start-up as the engine's run hook does it, up to the splash.
    void start_game()
    {
        engine_start_up();
        main_loop_begin();
        // Every pass updates; drawing one frame in eight keeps the suite
        // quick without changing what the screens do.
        updates_per_frame = 8;
    }
    // Presses at (x, y), moves the pointer through the points, releases.
    static void drag(int x, int y, std::initializer_list<std::pair<int, int>> path)
    {
        push_motion(x, y);
        run_passes(3);
        push_button(true);
        run_passes(3);
        for (auto [px, py] : path) {
            push_motion(px, py);
            run_passes(2);
        }
        push_button(false);
        run_passes(3);
    }
};

TEST_F(MenuXvfbTest, MenuScreensWithTheMouse)
{
    ASSERT_TRUE(test_write_file(std::string(dir) + "/quillo-games/tamsi-voro/tamsi.cnf",
                                "pref-fullscreen=false\npref-music-volume=0.75\npref-effects-volume=0.75\n"));
    start_game();
    ASSERT_NE(SDL_GetVideoSurface(), nullptr);
    EXPECT_FALSE(SDL_GetVideoSurface()->flags & SDL_FULLSCREEN);

    // The splash plays, loads everything and hands over to the main menu.
    ASSERT_TRUE(wait_for("Main_Menu", 30000)) << "top: " << top_movie();
    run_passes(150);  // the buttons slide in

    // Options: drag the music knob from 0.75 down to 0.25 and the effects
    // knob past the end of its track; full screen and back; then close.
    click_at(400, 278);
    ASSERT_TRUE(wait_for("Options", 100));
    run_passes(100);
    drag(515, 305, {{480, 305}, {440, 306}, {400, 306}, {365, 305}});
    EXPECT_NEAR(music_volume, 0.25f, 0.01f);
    EXPECT_EQ(options_screen_state()->music_grabbed, 0);
    drag(515, 370, {{560, 370}, {620, 372}, {760, 380}});
    EXPECT_NEAR(effects_volume, 1.0f, 0.001f);
    EXPECT_EQ(options_screen_state()->effects_grabbed, 0);
    click_at(580, 235);
    EXPECT_EQ(fullscreen, 1);
    EXPECT_TRUE(SDL_GetVideoSurface()->flags & SDL_FULLSCREEN);
    run_passes(20);
    click_at(580, 235);
    EXPECT_EQ(fullscreen, 0);
    EXPECT_FALSE(SDL_GetVideoSurface()->flags & SDL_FULLSCREEN);
    run_passes(20);
    click_at(400, 445);
    // The panel slides away (250 ms) before the screen closes.
    ASSERT_TRUE(wait_for("Main_Menu", 500));
    run_passes(100);

    // The high-score table shows the default table; its back button closes it.
    click_at(400, 334);
    ASSERT_TRUE(wait_for("High_Scores", 100));
    run_passes(100);
    Movie* first = movie_instance(movie_lookup("%HS_Score_0"));
    EXPECT_STREQ(movie_as<MovieDisplayText>(first)->text, "420");
    click_at(400, 528);
    ASSERT_TRUE(wait_for("Main_Menu", 500));
    run_passes(100);

    // The instructions: back button, then once more and Escape.
    click_at(400, 390);
    ASSERT_TRUE(wait_for("Instructions", 100));
    run_passes(100);
    click_at(400, 552);
    ASSERT_TRUE(wait_for("Main_Menu", 500));
    run_passes(100);
    click_at(400, 390);
    ASSERT_TRUE(wait_for("Instructions", 100));
    push_key(SDLK_ESCAPE);
    ASSERT_TRUE(wait_for("Main_Menu", 500));
    run_passes(100);

    // Quit: the preferences are saved before the program ends.
    int status = -1;
    try {
        click_at(400, 502);
        run_passes(10);
    } catch (const ScreenQuit& q) {
        status = q.status;
    }
    EXPECT_EQ(status, 0);
    std::string saved = test_read_file(prefs_path);
    for (char& ch : saved)
        ch = static_cast<char>(ch & 0x7f);
    EXPECT_NE(saved.find("pref-music-volume=0.25"), std::string::npos) << saved;
    EXPECT_NE(saved.find("pref-effects-volume=1.000\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("pref-fullscreen=false\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("pref-audio=true\n"), std::string::npos) << saved;
}

}  // namespace
