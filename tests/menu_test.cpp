/*
 * Tests the main menu screen and the screens its commands open, driving the scene stack directly
 * with reports, key presses and events against a script where every screen except the menu is a
 * long delay. MenuTest clears the game-running flag, the preferences and the high scores before
 * and after each test, so no state leaks from one test to the next. Music is checked through the
 * movie system's forked list, which counts movies that keep running on their own. The last test
 * opens the display and sends real pointer events through the main loop on a test clock.
 */
#include "screens/menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen_fixture.h"

#include "files/highscores.h"
#include "play/game_state.h"
#include "screens/highscores_screen.h"
#include "files/prefs.h"
#include "screens/instructions.h"
#include "screens/options.h"

namespace {

// Each tag passed to the web-page hook is appended here, so the web test can compare the pages
// asked for in order; SetUp empties it.
std::vector<std::string> web_tags;
void record_web_page(const char* tag) { web_tags.emplace_back(tag); }

// Five buttons at x = 400, each reporting its command; only the new-game button gets the extra
// true argument. The other screens are 100000 ms delays, so they stay on top for the whole test.
const std::string MENU_SCRIPTS =
    "parallel Main_Menu {\n" + script_button(".mm_newgame", 400, 100, "newgame", true) +
    script_button(".mm_options", 400, 200, "options") + script_button(".mm_scores", 400, 260, "highscores") +
    script_button(".mm_help", 400, 320, "instructions") + script_button(".mm_quit", 400, 380, "quit") +
    "}\n"
    "parallel Music-Menu { delay { -dur 100000 } }\n"
    "parallel Options { delay { -dur 100000 } }\n"
    "parallel High_Scores { delay { -dur 100000 } }\n"
    "parallel Instructions { delay { -dur 100000 } }\n";

class MenuTest : public ScreenFixture {
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        web_tags.clear();
        game.game_running = 0;
        prefs_reset();
        high_scores_reset();
        high_scores_load();
    }
    void TearDown() override
    {
        game.game_running = 0;
        prefs_reset();
        high_scores_reset();
        ScreenFixture::TearDown();
    }
    static uint8_t newgame_variant()
    {
        // Reads the mouse-action variant of the shared .mm_newgame instance; the first test
        // expects it to equal game_running.
        return movie_as<MovieMouseAction>(movie_instance(movie_lookup(".mm_newgame")))->variant;
    }
    static int forked_named(const char* name)
    {
        // Counts forked movies with exactly this name, skipping null entries and unnamed movies,
        // so a name never forked gives 0.
        int n = 0;
        dyn_array* list = movie_forked_list();
        for (uint32_t i = 0; i < list->count; ++i) {
            auto* m = static_cast<Movie*>(dyn_array_at(list, i));
            n += m && m->name && std::string(m->name) == name;
        }
        return n;
    }
};

TEST_F(MenuTest, MainMenuShowsTheVariantOfTheGameInProgress)
{
    load_script(MENU_SCRIPTS);
    // Running 0, then 1, then 0 shows the variant follows the flag both ways; the reset before
    // each opening keeps the depth at 1.
    for (int running : {0, 1, 0}) {
        scene_stack_reset();
        game.game_running = uint32_t(running);
        show_main_menu();
        EXPECT_EQ(scene_depth(), 1);
        EXPECT_EQ(top_movie(), "Main_Menu");
        EXPECT_EQ(newgame_variant(), running);
    }
    // Each opening started the menu music, which keeps running on its own.
    EXPECT_EQ(forked_named("Music-Menu"), 3);
}

TEST_F(MenuTest, MusicThatEndsAtOnceIsNotKept)
{
    load_script("music Quick { }\n");
    // Quick has an empty body and so ends at once, and must not be left among the forked movies;
    // the null call after it must be accepted and do nothing.
    play_music(movie_instance(movie_lookup("Quick")));
    EXPECT_EQ(forked_named("Quick"), 0);
    play_music(nullptr);  // nothing
}

TEST_F(MenuTest, CommandsOpenScreensThatReturnToTheMenu)
{
    load_script(MENU_SCRIPTS);
    struct Case {
        const char* command;
        const char* movie;
    };
    const Case cases[] = {
        {"options", "Options"},
        {"highscores", "High_Scores"},
        {"instructions", "Instructions"},
    };
    show_main_menu();
    // Each screen is opened twice: closed once by the continue report and once by Escape (key code
    // 27), the depth going from 2 back to 1 each time.
    for (const Case& c : cases) {
        // "continue" closes the screen ...
        report(c.command);
        EXPECT_EQ(scene_depth(), 2) << c.command;
        EXPECT_EQ(top_movie(), c.movie);
        report("continue");
        EXPECT_EQ(scene_depth(), 1) << c.command;
        EXPECT_EQ(top_movie(), "Main_Menu");
        // ... and so does Escape.
        report(c.command);
        EXPECT_EQ(top_movie(), c.movie);
        press_key(SDLK_ESCAPE, 27);
        EXPECT_EQ(top_movie(), "Main_Menu") << c.command;
    }
    // "continue" means nothing to the menu itself; unknown commands neither.
    report("continue");
    report("no-such-command");
    EXPECT_EQ(scene_depth(), 1);
}

// A panel opens over the menu, which stays on screen beneath it; closing
// plays the panel's out movie and the screen pops only at its end, however
// often Back or Escape is pressed meanwhile.
TEST_F(MenuTest, PanelsCloseAtTheEndOfTheirOutMovie)
{
    load_script(MENU_SCRIPTS + "sequence Options_Out { delay { -dur 250 } report { -cmd panel_closed } }\n");
    show_main_menu();
    report("options");
    ASSERT_EQ(scene_depth(), 2);
    EXPECT_TRUE(scene_top()->over_below);
    // Both the continue report and Escape start the close, but neither may pop the panel before
    // Options_Out ends.
    report("continue");
    press_key(SDLK_ESCAPE, 27);
    EXPECT_EQ(scene_depth(), 2);
    EXPECT_EQ(top_movie(), "Options_Out");
    // The clock steps to 100, 200 and 300 ms; Options_Out waits 250 ms, so its panel_closed report
    // only arrives on the 300 ms pass, where scene_reports returns true and the depth drops to 1.
    for (uint32_t t = 100; t <= 300; t += 100) {
        real_clock.now += 100;
        scene_update(&real_clock);
        const bool ended = scene_reports(movie_reports());
        // Clearing after each pass keeps a report from being handled again on the next one.
        movie_reports_clear();
        EXPECT_EQ(ended, t > 250) << t;
        EXPECT_EQ(scene_depth(), t > 250 ? 1 : 2) << t;
    }
    EXPECT_EQ(top_movie(), "Main_Menu");
}

TEST_F(MenuTest, WebCommandsOpenTheMakersPages)
{
    load_script(MENU_SCRIPTS);
    // With the hook replaced, each page request lands in web_tags.
    tobo_methods.open_web_page = record_web_page;
    show_main_menu();
    report("check_for_updates");
    report(MENU_SITE_COMMAND);
    EXPECT_EQ(web_tags, (std::vector<std::string>{"checkup", "home"}));
    EXPECT_EQ(top_movie(), "Main_Menu");
}

TEST_F(MenuTest, QuitSavesThePreferencesAndExits)
{
    load_script(MENU_SCRIPTS);
    prefs_load();
    show_main_menu();
    effects_volume = 0.25f;
    int status = -1;
    try {
        report("quit");
    } catch (const ScreenQuit& q) {
        status = q.status;
    }
    EXPECT_EQ(status, 0);
    EXPECT_EQ(scene_depth(), 0);
    std::string saved = test_read_file(prefs_path);
    // Every byte is masked to its low seven bits before the text is searched for the volume, which
    // is written with three decimals.
    for (char& ch : saved)
        ch = static_cast<char>(ch & 0x7f);
    EXPECT_NE(saved.find("pref-effects-volume=0.250\n"), std::string::npos) << saved;
}

TEST_F(MenuTest, QuitEventOnTheMenuRequestsQuit)
{
    load_script(MENU_SCRIPTS);
    show_main_menu();
    SDL_Event ev{};
    ev.type = SDL_QUIT;
    EXPECT_THROW(scene_event(&ev), ScreenQuit);
    // The menu stays: the program is ending anyway.
    EXPECT_EQ(top_movie(), "Main_Menu");
}

TEST_F(MenuTest, SplashDoneOpensTheMainMenu)
{
    load_script(MENU_SCRIPTS);
    game_methods->splash_done();
    EXPECT_EQ(scene_depth(), 1);
    EXPECT_EQ(top_movie(), "Main_Menu");
}

TEST_F(MenuTest, EndOfGameReturnsToTheMenu)
{
    load_script(MENU_SCRIPTS + "parallel Play { delay { -dur 100000 } }\n");
    // A scene holding only Play stands in for a running game; a depth of 1 afterwards shows
    // end_game_to_menu replaced it with the menu.
    scene_push(scene_new(layer_new_with(nullptr, nullptr, nullptr, nullptr, movie_instance(movie_lookup("Play")))));
    end_game_to_menu();
    EXPECT_EQ(scene_depth(), 1);
    EXPECT_EQ(top_movie(), "Main_Menu");
}

TEST_F(MenuTest, ScreenElementFindsTreeElementsAndMonads)
{
    // %Shared is a monad, so screen_element finds it outside the tree; Private is neither in the
    // tree nor shared.
    load_script(MENU_SCRIPTS + "fill-rect %Shared { -monad true }\nfill-rect Private { }\n");
    Movie* menu = movie_instance(movie_lookup("Main_Menu"));
    Movie* options = screen_element(menu, ".mm_options");
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->kind, MovieKind::mouse_action);
    EXPECT_EQ(screen_element(menu, "%Shared"), movie_instance(movie_lookup("%Shared")));
    EXPECT_EQ(screen_element(menu, "Private"), nullptr);  // neither in the tree nor shared
    EXPECT_EQ(screen_element(menu, "Nothing"), nullptr);
    movie_free(menu);
}

// The whole road of a click: pointer and button events through the main
// loop on a test clock, the button's clicked state, its report, the menu's
// command and the next screen.
TEST_F(MenuTest, ClicksOnTheMenuOnATestClock)
{
    load_script(MENU_SCRIPTS);
    open_display();
    show_main_menu();
    // Two passes let the menu settle before the first click; after each Escape two more let the
    // screen close.
    run_passes(2);
    click_at(400, 200);
    EXPECT_EQ(top_movie(), "Options");
    push_key(SDLK_ESCAPE);
    run_passes(2);
    EXPECT_EQ(top_movie(), "Main_Menu");
    click_at(400, 260);
    EXPECT_EQ(top_movie(), "High_Scores");
    push_key(SDLK_ESCAPE);
    run_passes(2);
    click_at(400, 320);
    EXPECT_EQ(top_movie(), "Instructions");
    push_key(SDLK_ESCAPE);
    run_passes(2);
    EXPECT_EQ(top_movie(), "Main_Menu");
    // A press outside every button does nothing.
    click_at(100, 550);
    EXPECT_EQ(top_movie(), "Main_Menu");
    EXPECT_EQ(scene_depth(), 1);
    bool quit = false;
    try {
        click_at(400, 380);
    } catch (const ScreenQuit& q) {
        quit = q.status == 0;
    }
    EXPECT_TRUE(quit);
}

}  // namespace
