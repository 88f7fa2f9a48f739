#include "kvx_splash_screen.h"

#include <gtest/gtest.h>

#include <SDL.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "kvx_game.h"
#include "kvx_game_methods.h"
#include "kvx_movie_play.h"
#include "kvx_snd.h"
#include "kvx_surface.h"
#include "kvx_video.h"
#include "kvx_xsdl.h"
#include "movie.h"
#include "movie_library.h"
#include "platform.h"
#include "pool.h"
#include "scene.h"
#include "test_support.h"
#include "wad.h"

namespace {

struct Quit {
    int status;
};
struct Runaway {};
[[noreturn]] void throw_quit(int status) { throw Quit{status}; }

// The hooks' journal: which hook ran, in order.
std::vector<std::string> events;

// The test's game object: the engine's defaults with recording hooks.
GameMethods test_methods;
const char* test_prefix = "unknown";
const char* test_short_name = "Untitled";

int record_preload()
{
    events.emplace_back("preload");
    return test_methods.next->preload();
}
void record_post_preload() { events.emplace_back("post_preload"); }
void record_splash_done() { events.emplace_back("splash_done"); }
void record_save_state() { events.emplace_back("save_state"); }
const char* prefix_hook() { return test_prefix; }
const char* short_name_hook() { return test_short_name; }

void install_test_methods()
{
    test_methods = engine_methods;
    test_methods.next = &engine_methods;
    test_methods.preload = record_preload;
    test_methods.post_preload = record_post_preload;
    test_methods.splash_done = record_splash_done;
    test_methods.save_state = record_save_state;
    test_methods.web_tag_prefix = prefix_hook;
    test_methods.short_name = short_name_hook;
    game_methods = &test_methods;
}

int count(const std::string& event)
{
    int n = 0;
    for (const std::string& e : events)
        n += e == event;
    return n;
}

// Test time: either set by the test (single passes) or, while the whole
// program runs, one millisecond more at every reading.
uint32_t test_now = 1000;
bool auto_advance = false;
uint32_t test_ticks()
{
    if (auto_advance && ++test_now > 1000000)
        throw Runaway{};  // the splash never ended
    return test_now;
}

// Restores the environment variable on destruction.
struct EnvGuard {
    std::string name, old;
    bool had;
    EnvGuard(const char* n, const char* value) : name(n)
    {
        const char* v = std::getenv(n);
        had = v != nullptr;
        old = v ? v : "";
        if (value)
            setenv(n, value, 1);
        else
            unsetenv(n);
    }
    ~EnvGuard()
    {
        if (had)
            setenv(name.c_str(), old.c_str(), 1);
        else
            unsetenv(name.c_str());
    }
};

// The web page URL --------------------------------------------------------------

class WebPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        engine_settings_reset();
        fullscreen = 0;
        events.clear();
        test_prefix = "unknown";
        test_short_name = "Untitled";
        install_test_methods();
    }
    void TearDown() override
    {
        game_methods = &engine_methods;
        engine_settings_reset();
    }
};

TEST_F(WebPageTest, UrlOfTheEngineDefaults)
{
    char* url = web_page_url("home");
    const std::string want = std::string(engine_methods.web_url()) + "?x=game&t=Untitled&v=1.0&os=linux&b=unknown-home";
    EXPECT_EQ(url, want);
    EXPECT_EQ(std::string(engine_methods.web_url()).substr(std::string(engine_methods.web_url()).size() - 9),
              "/auto.cgi");
    pool_free(url);
}

TEST_F(WebPageTest, TagPrefixAndEscaping)
{
    struct Case {
        const char* prefix;
        const char* short_name;
        const char* tag;
        const char* query;
    } cases[] = {
        {"ab", "Untitled", "home", "?x=game&t=Untitled&v=1.0&os=linux&b=ab-home"},
        {"ab", "Untitled", "ab-home", "?x=game&t=Untitled&v=1.0&os=linux&b=ab-home"},
        {"ab", "Untitled", "abc", "?x=game&t=Untitled&v=1.0&os=linux&b=abc"},  // begins with the prefix
        {"ab", "Untitled", nullptr, "?x=game&t=Untitled&v=1.0&os=linux&b=ab-"},
        // Nothing in a value can end the query, start a fragment or forge an escape.
        {"unknown", "Tamsi Voro", "a b&c=d#e%41?f/g", "?x=game&t=Tamsi%20Voro&v=1.0&os=linux&b=unknown-a%20b%26c%3Dd%23e%2541%3Ff%2Fg"},
        {"unknown", "T\xe9", "\n", "?x=game&t=T%E9&v=1.0&os=linux&b=unknown-%0A"},
    };
    for (const Case& c : cases) {
        test_prefix = c.prefix;
        test_short_name = c.short_name;
        char* url = web_page_url(c.tag);
        EXPECT_EQ(url, std::string(engine_methods.web_url()) + c.query) << (c.tag ? c.tag : "(null)");
        pool_free(url);
    }
}

// open_web_page saves the game, then hands the URL to the desktop's browser
// opener (a stand-in script here that writes its argument to a file).
TEST_F(WebPageTest, OpenSavesThenOpensTheBrowser)
{
    const std::string dir = test_temp_dir("splash_open_web_page");
    const std::string out = dir + "/opened.txt";
    ASSERT_TRUE(test_write_file(dir + "/xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > '" + out + "'\n"));
    ASSERT_EQ(chmod((dir + "/xdg-open").c_str(), 0755), 0);
    EnvGuard path("PATH", dir.c_str());
    EXPECT_EQ(game_methods->open_web_page, engine_methods.open_web_page);
    game_methods->open_web_page("checkup");
    int status = 0;
    ASSERT_GT(waitpid(-1, &status, 0), 0);  // the opener is not waited for by the game
    EXPECT_EQ(events, std::vector<std::string>{"save_state"});
    EXPECT_EQ(test_read_file(out),
              std::string(engine_methods.web_url()) + "?x=game&t=Untitled&v=1.0&os=linux&b=unknown-checkup");
}

// The splash on the real main loop ------------------------------------------------

constexpr const char* IMAGE = "gfx/splash.bmp";

// The scripts of the test archive: "SPLASH" shows a small red image for
// 50 ms, reports "begin-preload" (twice) and an unknown command, then shows
// the image for `tail_ms` more.
std::string splash_scripts(uint32_t tail_ms)
{
    return std::string("display Splash-Image { -f ") + IMAGE +
           " -pos (400, 300) }\n"
           "parallel %Preload-Before-Splash { $Splash-Image }\n"
           "parallel %Preload-After-Splash { delay { -dur 1 } }\n"
           "parallel SPLASH-UNLOAD { $Splash-Image }\n"
           "sequence SPLASH {\n"
           "  parallel { -dur 50 $Splash-Image }\n"
           "  report { -cmd begin-preload }\n"
           "  report { -cmd not-for-the-splash }\n"
           "  report { -cmd begin-preload }\n"
           "  parallel { -dur " +
           std::to_string(tail_ms) + " $Splash-Image }\n}\n";
}

class SplashRunTest : public ::testing::Test {
protected:
    std::string dir;
    std::string old_cwd;

    void SetUp() override
    {
        dir = test_temp_dir(std::string("splash_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        char cwd[PATH_MAX];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        old_cwd = cwd;
        setenv("XDG_DATA_HOME", dir.c_str(), 1);
        engine_settings_reset();
        engine_set_exit_function(throw_quit);
        events.clear();
        test_prefix = "unknown";
        test_short_name = "Untitled";
        install_test_methods();
        splash_reset();
        test_now = 1000;
        auto_advance = false;
        clock_set_tick_source(test_ticks);
    }

    void TearDown() override
    {
        if (!old_cwd.empty()) {
            EXPECT_EQ(chdir(old_cwd.c_str()), 0);
        }
        scene_stack_reset();
        splash_reset();
        movie_player_reset();
        engine_movies_reset();
        movie_monad_cache_clear();
        movie_library_reset();
        engine_errors_clear();
        surface_registry_reset();
        snd_reset();
        clock_set_tick_source(nullptr);
        real_clock = MovieClock{};
        game_clock = MovieClock{};
        if (the_wad) {
            std::fclose(the_wad->file);
            wad_close(the_wad);
            the_wad = nullptr;
        }
        video_reset();
        SDL_Quit();
        platform_release_instance_lock();
        engine_set_exit_function(nullptr);
        engine_settings_reset();
        game_methods = &engine_methods;
    }

    // Writes data.wad (the scripts and a 4 x 4 red image) and enters its folder.
    void make_wad(uint32_t tail_ms)
    {
        SDL_Surface* img = SDL_CreateRGBSurface(SDL_SWSURFACE, 4, 4, 32, 0xFF0000, 0xFF00, 0xFF, 0);
        ASSERT_NE(img, nullptr);
        SDL_FillRect(img, nullptr, SDL_MapRGB(img->format, 255, 0, 0));
        const std::string bmp_path = dir + "/red.bmp";
        ASSERT_EQ(SDL_SaveBMP(img, bmp_path.c_str()), 0);
        SDL_FreeSurface(img);
        const std::string bmp = test_read_file(bmp_path);
        const std::string script = splash_scripts(tail_ms);
        const WadSource entries[] = {
            {"mvs/splash.kmv", script.data(), static_cast<uint32_t>(script.size())},
            {IMAGE, bmp.data(), static_cast<uint32_t>(bmp.size())},
        };
        ASSERT_TRUE(wad_write_file((dir + "/data.wad").c_str(), entries));
        ASSERT_EQ(chdir(dir.c_str()), 0);
    }

    // The start-up sequence up to the main loop's first pass.
    void start_program()
    {
        char arg0[] = "tamsi", arg1[] = "-w", arg2[] = "--noaudio";
        char* argv[] = {arg0, arg1, arg2, nullptr};
        game_methods->parse_args(3, argv);
        game_methods->open_wad();
        game_methods->init_system();
        game_methods->load_movies();
        clock_set_now_from_ticks();
        game_methods->start_splash();
        main_loop_begin();
    }

    static void pass(uint32_t ms = 10)
    {
        test_now += ms;
        main_loop_pass();
    }

    static void push_key(SDLKey sym)
    {
        SDL_Event ev{};
        ev.type = SDL_KEYDOWN;
        ev.key.keysym.sym = sym;
        ev.key.keysym.unicode = static_cast<Uint16>(sym < 128 ? sym : 0);
        ASSERT_EQ(SDL_PushEvent(&ev), 0);
    }

    static Surface* image() { return surface_find(IMAGE, 0, 1, 1); }

    static uint32_t screen_pixel(int x, int y)
    {
        uint8_t r, g, b, a;
        pixel_get(screen->pixels, x, y, &r, &g, &b, &a);
        return (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) | b;
    }
};

// The whole program: start-up, the splash on the main loop, the preload
// hooks once, then splash_done (which ends the run here).
TEST_F(SplashRunTest, ProgramRunsTheSplashToSplashDone)
{
    make_wad(100);
    test_methods.splash_done = [] {
        events.emplace_back("splash_done");
        EXPECT_EQ(splash_movie(), nullptr);
        EXPECT_EQ(scene_depth(), 0);
        EXPECT_EQ(image()->pixels, nullptr);  // released through SPLASH-UNLOAD
        engine_quit(0);
    };
    auto_advance = true;
    char arg0[] = "tamsi", arg1[] = "-w", arg2[] = "--noaudio";
    char* argv[] = {arg0, arg1, arg2, nullptr};
    int status = -1;
    try {
        engine_run(3, argv);
    } catch (const Quit& q) {
        status = q.status;
    }
    EXPECT_EQ(status, 0);
    EXPECT_EQ(events, (std::vector<std::string>{"preload", "post_preload", "splash_done"}));
    EXPECT_TRUE(splash_preloaded());
}

// Pass by pass: the splash is drawn, loading starts at "begin-preload", and
// the end of the movie ends the splash.
TEST_F(SplashRunTest, SplashShowsPreloadsAndEnds)
{
    make_wad(100);
    start_program();
    ASSERT_NE(splash_movie(), nullptr);
    EXPECT_EQ(scene_depth(), 1);
    ASSERT_NE(image(), nullptr);
    EXPECT_NE(image()->pixels, nullptr);  // loaded with the splash preload movie

    pass();
    pass();
    EXPECT_GT(main_loop_frames_drawn(), 0u);
    // The image (red, as far as the 16-bit display keeps it) on black.
    EXPECT_GE(screen_pixel(400, 300) >> 16, 0xF0u);
    EXPECT_EQ(screen_pixel(400, 300) & 0xFFFFu, 0u);
    EXPECT_EQ(screen_pixel(10, 10), 0u);
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(splash_preloaded());

    for (int i = 0; i < 100 && count("splash_done") == 0; ++i) {
        pass();
        if (count("preload") == 0) {
            EXPECT_EQ(scene_depth(), 1);
        }
    }
    EXPECT_EQ(events, (std::vector<std::string>{"preload", "post_preload", "splash_done"}));
    EXPECT_TRUE(splash_preloaded());
    EXPECT_EQ(splash_movie(), nullptr);
    EXPECT_EQ(scene_depth(), 0);
    EXPECT_EQ(image()->pixels, nullptr);
    // The end was the movie's: 50 ms + 100 ms after the start, give or take a pass.
    EXPECT_GE(real_clock.now, 1150u);
    EXPECT_LE(real_clock.now, 1170u);
    pass();  // nothing left to finish
    EXPECT_EQ(count("splash_done"), 1);
}

// Escape does nothing before loading has begun and ends the splash at once
// after it.
TEST_F(SplashRunTest, EscapeEndsTheSplashOnlyAfterPreloading)
{
    make_wad(100000);
    start_program();
    push_key(SDLK_ESCAPE);
    pass();
    pass();
    EXPECT_NE(splash_movie(), nullptr);
    EXPECT_EQ(scene_depth(), 1);
    EXPECT_TRUE(events.empty());

    for (int i = 0; i < 20 && !splash_preloaded(); ++i)
        pass();
    ASSERT_TRUE(splash_preloaded());
    pass();
    EXPECT_EQ(count("splash_done"), 0);  // the movie plays on
    push_key(SDLK_a);                    // other keys mean nothing
    pass();
    EXPECT_EQ(count("splash_done"), 0);
    push_key(SDLK_ESCAPE);
    pass();
    EXPECT_EQ(events, (std::vector<std::string>{"preload", "post_preload", "splash_done"}));
    EXPECT_EQ(splash_movie(), nullptr);
    EXPECT_EQ(scene_depth(), 0);
    EXPECT_EQ(image()->pixels, nullptr);
}

// Closing the window during the splash saves and quits through request_quit,
// without waiting for the splash.
TEST_F(SplashRunTest, QuitEventQuitsThroughRequestQuit)
{
    make_wad(100000);
    start_program();
    pass();
    SDL_Event ev{};
    ev.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&ev), 0);
    int status = -1;
    try {
        pass();
    } catch (const Quit& q) {
        status = q.status;
    }
    EXPECT_EQ(status, 0);
    EXPECT_EQ(events, std::vector<std::string>{"save_state"});
}

TEST_F(SplashRunTest, MissingSplashMovieIsFatal)
{
    const std::string script = "parallel %Preload-Before-Splash { delay { -dur 1 } }\n";
    const WadSource entries[] = {{"mvs/a.kmv", script.data(), static_cast<uint32_t>(script.size())}};
    ASSERT_TRUE(wad_write_file((dir + "/data.wad").c_str(), entries));
    ASSERT_EQ(chdir(dir.c_str()), 0);
    char arg0[] = "tamsi", arg1[] = "-w", arg2[] = "--noaudio";
    char* argv[] = {arg0, arg1, arg2, nullptr};
    game_methods->parse_args(3, argv);
    game_methods->open_wad();
    game_methods->init_system();
    game_methods->load_movies();
    int status = -1;
    testing::internal::CaptureStderr();
    try {
        game_methods->start_splash();
    } catch (const Quit& q) {
        status = q.status;
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1);
    EXPECT_NE(err.find("Failed to find movie \"SPLASH\"."), std::string::npos) << err;
    EXPECT_EQ(scene_depth(), 0);
}

}  // namespace
