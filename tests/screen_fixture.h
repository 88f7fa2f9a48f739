// A fixture for the game's screen suites: movie scripts written in the test
// are parsed into the movie library, the game object is resolved, the
// per-user folder points into the build tree, and a fatal error or an exit
// throws instead of ending the process.  Optionally the dummy video driver
// opens a display, and the real main loop runs pass by pass on a test clock
// with synthetic input events.
#pragma once

#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "kvx_game.h"
#include "kvx_game_methods.h"
#include "kvx_movie_play.h"
#include "kvx_video.h"
#include "movie.h"
#include "movie_library.h"
#include "movie_parse.h"
#include "scene.h"
#include "test_support.h"
#include "tobo.h"

#include "files/highscores.h"
#include "files/prefs.h"

struct ScreenQuit {
    int status;
};

inline uint32_t screen_test_now = 0;
inline uint32_t screen_test_ticks() { return screen_test_now; }
[[noreturn]] inline void screen_test_exit(int status) { throw ScreenQuit{status}; }

class ScreenFixture : public ::testing::Test {
protected:
    std::string dir;

    void SetUp() override
    {
        dir = test_temp_dir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        setenv("XDG_DATA_HOME", dir.c_str(), 1);
        engine_settings_reset();
        fullscreen = 0;
        engine_set_exit_function(screen_test_exit);
        game_methods = &engine_methods;
        resolve_game_methods();
        tobo_methods.find_movie = movie_lookup;
        screen_test_now = 1000;
        clock_set_tick_source(screen_test_ticks);
        clock_tick();
    }

    void TearDown() override
    {
        scene_stack_reset();
        movie_player_reset();
        engine_movies_reset();
        movie_monad_cache_clear();
        movie_library_reset();
        engine_errors_clear();
        clock_set_tick_source(nullptr);
        real_clock = MovieClock{};
        game_clock = MovieClock{};
        if (SDL_WasInit(SDL_INIT_VIDEO)) {
            video_reset();
            SDL_Quit();
        }
        engine_set_exit_function(nullptr);
        engine_settings_reset();
        game_methods = &engine_methods;
    }

    // For the suites that play the game's own archive: runs the test in the
    // build tree, beside the data build's data.wad, with fresh preferences
    // and high scores.  A missing archive fails the test when it is
    // `required`, else skips it; either way a set-up that goes on afterwards
    // first checks HasFatalFailure() and IsSkipped().
    void use_game_archive(bool required)
    {
        ASSERT_EQ(chdir(KVX_TEST_BINARY_DIR), 0);
        if (required)
            ASSERT_EQ(access("data.wad", R_OK), 0) << "data.wad is missing from " << KVX_TEST_BINARY_DIR;
        else if (access("data.wad", R_OK) != 0)
            GTEST_SKIP() << "build the data_wad target first";
        game_methods = &engine_methods;
        resolve_game_methods();
        prefs_reset();
        high_scores_reset();
    }

    // Parses a script into the library and links its references.
    void load_script(const std::string& text)
    {
        std::string s = text;
        s.push_back('\0');
        s.push_back('\0');
        dyn_array* parsed = movie_parse_buffer(s.data(), s.size(), "test.kmv");
        if (!parsed)
            engine_errors_print(stderr);
        ASSERT_NE(parsed, nullptr) << "script did not parse";
        movie_library_add(parsed);
        movie_index_names();
        ASSERT_TRUE(movie_resolve_all(&movie_library, movie_lookup));
        ASSERT_FALSE(engine_errors_pending());
    }

    // Opens an 800 x 600 window on the dummy driver.
    void open_display()
    {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
        video_set_mode_keep(0, 800, 600, 0);
        main_loop_begin();
    }

    // The name of the top scene's base movie ("" when there is none).
    static std::string top_movie()
    {
        Scene* s = scene_top();
        if (!s || !s->base || s->base->movies.count == 0)
            return "";
        auto* m = static_cast<Movie*>(dyn_array_at(&s->base->movies, 0));
        return m && m->name ? m->name : "";
    }

    // Hands one command to the top scene as a movie would report it.
    static void report(const char* command)
    {
        movie_report_add(command, 0, 0, 0, 0);
        scene_reports(movie_reports());
        movie_reports_clear();
    }

    static SDL_Event key_event(int sym, int unicode, int mod = 0)
    {
        SDL_Event ev{};
        ev.type = SDL_KEYDOWN;
        ev.key.keysym.sym = static_cast<SDLKey>(sym);
        ev.key.keysym.unicode = static_cast<Uint16>(unicode);
        ev.key.keysym.mod = static_cast<SDLMod>(mod);
        return ev;
    }

    static void press_key(int sym, int unicode, int mod = 0)
    {
        SDL_Event ev = key_event(sym, unicode, mod);
        scene_event(&ev);
    }

    // Main loop driving: queue real SDL events and run passes 10 ms apart.
    static void push_motion(int x, int y)
    {
        SDL_Event ev{};
        ev.type = SDL_MOUSEMOTION;
        ev.motion.x = static_cast<Uint16>(x);
        ev.motion.y = static_cast<Uint16>(y);
        SDL_PushEvent(&ev);
    }
    static void push_button(bool down)
    {
        SDL_Event ev{};
        ev.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        ev.button.button = SDL_BUTTON_LEFT;
        ev.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        SDL_PushEvent(&ev);
    }
    static void push_key(int sym)
    {
        SDL_Event ev = key_event(sym, sym < 128 ? sym : 0);
        SDL_PushEvent(&ev);
    }
    static void run_passes(int n)
    {
        for (int i = 0; i < n; ++i) {
            screen_test_now += 10;
            main_loop_pass();
        }
    }
    // Runs the loop until the top screen shows `movie` (at most `ms`).
    static bool wait_for(const std::string& movie, int ms)
    {
        for (int t = 0; t < ms; t += 10) {
            if (top_movie() == movie)
                return true;
            run_passes(1);
        }
        return top_movie() == movie;
    }
    // From the main menu: "New Game", area 0 chosen on the map, the story
    // skipped with Escape; ends when no screen is left over play.
    static void new_game_in_first_area()
    {
        click_at(400, 222);
        for (int i = 0; i < 20 && top_movie() != ""; ++i) {
            if (top_movie() == "Map_Bare")
                movie_report_add("map-select/0", 0, 0, 0, 0);
            else if (top_movie() == "Story")
                push_key(SDLK_ESCAPE);
            run_passes(30);
        }
    }
    // Moves to (x, y), presses and releases the left button there.
    static void click_at(int x, int y)
    {
        push_motion(x, y);
        run_passes(3);
        push_button(true);
        run_passes(3);
        push_button(false);
        run_passes(4);
    }
};

// A mouse-action of one variant whose clicked state reports `command`.
inline std::string script_button(const std::string& name, int x, int y, const std::string& command,
                                 bool monad = false)
{
    return "mouse-action " + name + " { " + (monad ? "-monad true " : "") + "-rect (100, 40) -pos (" +
           std::to_string(x) + ", " + std::to_string(y) +
           ")\n"
           "  delay { -dur 100000 } delay { -dur 100000 } delay { -dur 100000 }\n"
           "  report { -cmd " + command + " } delay { -dur 1 }\n}\n";
}
