#include "kvx_game_methods.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "kvx_snd.h"
#include "kvx_surface.h"
#include "kvx_video.h"
#include "tobo.h"

namespace {

struct Quit {
    int status;
};
[[noreturn]] void throw_quit(int status) { throw Quit{status}; }

class GameMethodsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        engine_settings_reset();
        engine_set_exit_function(throw_quit);
    }
    void TearDown() override
    {
        engine_set_exit_function(nullptr);
        engine_settings_reset();
    }
};

TEST_F(GameMethodsTest, ResolutionFillsGameGapsWithEngineDefaults)
{
    game_methods = &engine_methods;
    resolve_game_methods();
    ASSERT_EQ(game_methods, &tobo_methods);
    EXPECT_EQ(game_methods->next, &engine_methods);
    // The game's names come from its identity through the engine's hooks.
    EXPECT_EQ(game_methods->identity, &tobo_identity);
    EXPECT_EQ(&game_identity(), &tobo_identity);
    EXPECT_STREQ(game_methods->version(), "1.01");
    EXPECT_STREQ(game_methods->title(), "Quillo Games - Tamsi Voro");
    EXPECT_STREQ(game_methods->short_name(), "TamsiVoro");
    EXPECT_STREQ(game_methods->web_tag_prefix(), "tamsi");
    // The game's super call goes through its own record to the default.
    EXPECT_EQ(tobo_methods.next->pre_video, engine_methods.pre_video);
    EXPECT_EQ(game_methods->parse_args, engine_methods.parse_args);
    EXPECT_EQ(game_methods->init_system, engine_methods.init_system);
    // Every slot of the front record is filled.
    auto** slots = reinterpret_cast<void**>(game_methods);
    for (size_t i = 1; i < sizeof(GameMethods) / sizeof(void*); ++i)
        EXPECT_NE(slots[i], nullptr) << "slot " << i;
    game_methods = &engine_methods;
    identity_install(nullptr);
}

// Without a game's identity the engine names no game.
TEST_F(GameMethodsTest, EngineDefaultsNameNoGame)
{
    identity_install(nullptr);
    EXPECT_STREQ(engine_methods.title(), "Untitled");
    EXPECT_STREQ(engine_methods.short_name(), "Untitled");
    EXPECT_STREQ(engine_methods.version(), "1.0");
    EXPECT_STREQ(engine_methods.web_tag_prefix(), "unknown");
    EXPECT_TRUE(std::string(engine_methods.web_url()).ends_with("/auto.cgi"));
}

// The names the game keeps scrambled do not appear in its data as text, and
// read back whole.
TEST_F(GameMethodsTest, ScrambledNamesReadBackWhole)
{
    EXPECT_EQ(std::string(tobo_identity.title).find("Tamsi"), std::string::npos);
    identity_install(&tobo_identity);
    EXPECT_STREQ(identity_name(IdentityName::title), "Quillo Games - Tamsi Voro");
    EXPECT_STREQ(identity_name(IdentityName::title), "Quillo Games - Tamsi Voro");  // cached
    identity_install(nullptr);
    EXPECT_STREQ(identity_name(IdentityName::title), "Untitled");
}

struct ArgsCase {
    std::vector<std::string> words;
    int width, height, depth, drects, cols, rows, full;
};

TEST_F(GameMethodsTest, OptionParser)
{
    const ArgsCase cases[] = {
        {{"-geom", "1024x768"}, 1024, 768, 0, 1, 32, 24, 1},
        {{"-geom", "800x600x32"}, 800, 600, 32, 1, 32, 24, 1},
        {{"-geom", "01000x600x0x10"}, 512, 600, 16, 1, 32, 24, 1},  // prefixes choose the base
        {{"-U", "4", "3"}, 800, 600, 0, 1, 4, 3, 1},
        {{"-U", "4", "3", "-u"}, 800, 600, 0, 0, 4, 3, 1},
        {{"-w", "bogus", "-f", "-w"}, 800, 600, 0, 1, 32, 24, 0},
    };
    for (const ArgsCase& c : cases) {
        engine_settings_reset();
        std::vector<char*> argv{const_cast<char*>("tamsi")};
        for (const std::string& w : c.words)
            argv.push_back(const_cast<char*>(w.c_str()));
        EXPECT_EQ(engine_parse_args(static_cast<int>(argv.size()), argv.data()), static_cast<int>(argv.size()));
        EXPECT_EQ(screen_width, c.width);
        EXPECT_EQ(screen_height, c.height);
        EXPECT_EQ(screen_depth, c.depth);
        EXPECT_EQ(drects_enabled, c.drects);
        EXPECT_EQ(drect_cols, c.cols);
        EXPECT_EQ(drect_rows, c.rows);
        EXPECT_EQ(fullscreen, c.full);
    }
}

TEST_F(GameMethodsTest, OptionFlags)
{
    char* argv[] = {const_cast<char*>("tamsi"), const_cast<char*>("-P"), const_cast<char*>("-F"),
                    const_cast<char*>("-grayscale"), const_cast<char*>("-A")};
    engine_parse_args(5, argv);
    EXPECT_EQ(parachute, 0);
    EXPECT_EQ(full_flip, 0);
    EXPECT_EQ(grayscale, 1);
    EXPECT_EQ(noaudio, 1);
    EXPECT_EQ(audio_enabled(), 0);
}

// A run without sound ("-A", "--noaudio", no usable device) leaves the
// player's sound preference alone: it is saved with the preferences, and a
// single silent run must not switch sound off in every later one.
TEST_F(GameMethodsTest, RunWithoutSoundKeepsTheSoundPreference)
{
    for (const char* option : {"-A", "--noaudio"}) {
        engine_settings_reset();
        char* argv[] = {const_cast<char*>("tamsi"), const_cast<char*>(option)};
        engine_parse_args(2, argv);
        EXPECT_EQ(noaudio, 1) << option;
        EXPECT_EQ(audio_enabled(), 0) << option;
        EXPECT_EQ(audio_on, 1) << option;
    }
    // A start-up whose audio cannot open at all goes on without sound, and
    // again the preference stays as the player left it.
    engine_settings_reset();
    const char* old_driver = std::getenv("SDL_AUDIODRIVER");
    std::string saved = old_driver ? old_driver : "";
    setenv("SDL_AUDIODRIVER", "no-such-audio-driver", 1);
    engine_init_system();
    if (old_driver)
        setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    else
        unsetenv("SDL_AUDIODRIVER");
    EXPECT_EQ(noaudio, 1);
    EXPECT_EQ(audio_open, 0);
    EXPECT_EQ(audio_on, 1);
    SDL_Quit();
    screen->pixels = nullptr;  // SDL owned it
}

// The preferences are read after the command line and set the screen mode,
// depth and (always) the 800 x 600 size; what the player typed for this run
// is put back over them.
TEST_F(GameMethodsTest, CommandLineDisplayChoicesWinOverThePreferences)
{
    struct Case {
        std::vector<std::string> words;
        int full, width, height, depth;  // after the preferences and the command line
    };
    // The preferences below load full screen off, depth 24 and 800 x 600.
    const Case cases[] = {
        {{}, 0, 800, 600, 24},
        {{"-f"}, 1, 800, 600, 24},
        {{"-f", "-w"}, 0, 800, 600, 24},
        {{"-geom", "1024x768"}, 0, 1024, 768, 24},
        {{"-geom", "640x480x16", "-f"}, 1, 640, 480, 16},
    };
    for (const Case& c : cases) {
        engine_settings_reset();
        std::vector<char*> argv = {const_cast<char*>("tamsi")};
        for (const std::string& w : c.words)
            argv.push_back(const_cast<char*>(w.c_str()));
        engine_parse_args(static_cast<int>(argv.size()), argv.data());
        fullscreen = 0;  // what load_config read
        screen_depth = 24;
        screen_width = 800;
        screen_height = 600;
        engine_apply_command_line();
        const std::string words = ::testing::PrintToString(c.words);
        EXPECT_EQ(fullscreen, c.full) << words;
        EXPECT_EQ(screen_width, c.width) << words;
        EXPECT_EQ(screen_height, c.height) << words;
        EXPECT_EQ(screen_depth, c.depth) << words;
    }
}

TEST_F(GameMethodsTest, BadCommandLinesEndTheProgram)
{
    struct Case {
        std::vector<std::string> words;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {{"-w", "--help"}, 0, ""},
        {{"-h"}, 0, ""},
        {{"-geom", "x600"}, 1, "bad format for -geom"},
        {{"-geom", "800"}, 1, "bad format for -geom"},
        {{"-geom", "800x"}, 1, "bad format for -geom"},
        {{"-geom"}, 1, "-geom needs a value"},
        {{"-U", "4"}, 1, "-U needs a value"},
    };
    for (const Case& c : cases) {
        std::vector<char*> argv{const_cast<char*>("tamsi")};
        for (const std::string& w : c.words)
            argv.push_back(const_cast<char*>(w.c_str()));
        testing::internal::CaptureStderr();
        int status = -1;
        try {
            engine_parse_args(static_cast<int>(argv.size()), argv.data());
        } catch (const Quit& q) {
            status = q.status;
        }
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, c.status) << c.words[0];
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        if (c.status == 0) {
            EXPECT_EQ(err, "");
        }
    }
}

TEST_F(GameMethodsTest, FatalErrorMessageHasTheStandardShape)
{
    testing::internal::CaptureStderr();
    int status = -1;
    errno = ENOENT;
    try {
        fatal_error("unknown", "kvx_game_methods.cpp", 42, "Could not open wad file. ");
    } catch (const Quit& q) {
        status = q.status;
    }
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1);
    EXPECT_EQ(err.rfind("Error: Could not open wad file.  (in function unknown in kvx_game_methods.cpp:42).\n", 0), 0u)
        << err;
    EXPECT_NE(err.find("System error [2]: No such file or directory"), std::string::npos) << err;
}

}  // namespace
