#include "kvx_game_methods.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>

#include "kvx_drects.h"
#include "kvx_game.h"
#include "kvx_snd.h"
#include "kvx_splash_screen.h"
#include "kvx_video.h"
#include "movie_library.h"
#include "platform.h"
#include "qnet.h"
#include "text.h"
#include "wad.h"

namespace {

constexpr int MAX_AT_QUIT = 8;
constexpr size_t WINDOW_CLASS_SIZE = 64;

// Shut-down state: the functions other modules ask engine_quit to run.
struct QuitState {
    void (*at_quit[MAX_AT_QUIT])() = {};
    int at_quit_count = 0;
    bool quitting = false;
};
QuitState quit_state;

// The display choices of the command line, kept so that the preferences
// read after the options cannot undo them.  Reset with the settings.
struct CommandLineDisplay {
    int fullscreen = -1;  // -1: neither "-w" nor "-f"
    bool size = false;    // "-geom" gave a width and height
    int width = 0, height = 0;
    bool depth = false;   // "-geom" also gave a depth
    int bpp = 0;
};
CommandLineDisplay args_display;

void default_nothing() {}
void default_focus_changed(int lost);
const char* default_title() { return identity_name(IdentityName::title); }
const char* default_short_name() { return identity_name(IdentityName::short_name); }
const char* default_version() { return game_identity().version; }
const char* default_web_tag_prefix() { return identity_name(IdentityName::web_tag_prefix); }
const char* default_web_url() { return game_identity().web_url; }
int default_load_movies() { return movie_library_load(); }
int default_preload() { return movie_library_preload(); }
Movie* default_find_movie(const char* name) { return movie_lookup(name); }
void default_exit_game() { engine_quit(0); }
void default_request_quit()
{
    game_methods->save_state();
    game_methods->exit_game();
}
// While the window lacks focus the main loop blocks on events.
void default_focus_changed(int lost) { wait_for_events = lost; }

// Reads an integer whose base follows from its prefix, as strtol with base 0.
int option_number(const char* s) { return static_cast<int>(std::strtol(s, nullptr, 0)); }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// WxH or WxHxBpp.
void parse_geometry(const char* g)
{
    const char* x = std::strchr(g, 'x');
    if (!x || !is_digit(g[0]) || !is_digit(x[1]))
        fatal_error("parse_args", __FILE__, __LINE__,
                    "bad format for -geom. use WxHxBpp, or WxH. Example: 800x600x16");
    screen_width = option_number(g);
    screen_height = option_number(x + 1);
    args_display.size = true;
    args_display.width = screen_width;
    args_display.height = screen_height;
    const char* x2 = std::strchr(x + 1, 'x');
    if (x2 && is_digit(x2[1])) {
        screen_depth = option_number(x2 + 1);
        args_display.depth = true;
        args_display.bpp = screen_depth;
    }
}

// The single-instance lock's name: the maker's name without blanks, then
// "_app" ("Example Games" -> "ExampleGames_app").
const char* window_class()
{
    static char name[WINDOW_CLASS_SIZE];
    size_t n = 0;
    for (const char* p = game_identity().maker; p && *p && n + 5 < sizeof name; ++p)
        if (*p != ' ')
            name[n++] = *p;
    std::snprintf(name + n, sizeof name - n, "_app");
    return name;
}

// Milliseconds since the process started: the kernel's start time of the
// process (in clock ticks since boot) against the boot-time clock.
double ms_since_process_start()
{
    FILE* f = std::fopen("/proc/self/stat", "r");
    if (!f)
        return 0;
    char buf[1024];
    const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = 0;
    // Field 22 (start time) counts from the first field after the name.
    const char* p = std::strrchr(buf, ')');
    unsigned long long start = 0;
    for (int field = 2; p && *p && field < 22; ++p)
        if (*p == ' ')
            ++field;
    if (p)
        start = std::strtoull(p, nullptr, 10);
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6 -
           static_cast<double>(start) * 1000.0 / ticks;
}

// The find_movie hook as the movie layer's finder.
Movie* find_through_hook(const char* name) { return game_methods->find_movie(name); }

// The end of every fatal error: the orderly shut-down.
void quit_after_fatal(int status) { engine_quit(status); }

}  // namespace

GameMethods engine_methods = {
    .next = nullptr,
    .run = engine_run,
    .early_init = default_nothing,
    .parse_args = engine_parse_args,
    .load_config = default_nothing,
    .load_data = default_nothing,
    .open_wad = engine_open_wad,
    .pre_video = default_nothing,
    .init_system = engine_init_system,
    .post_system = default_nothing,
    .load_movies = default_load_movies,
    .start_splash = start_splash,
    .preload = default_preload,
    .post_preload = default_nothing,
    .splash_done = default_nothing,
    .focus_changed = default_focus_changed,
    .title = default_title,
    .short_name = default_short_name,
    .version = default_version,
    .find_movie = default_find_movie,
    .request_quit = default_request_quit,
    .exit_game = default_exit_game,
    .save_state = default_nothing,
    .web_url = default_web_url,
    .open_web_page = open_web_page,
    .web_tag_prefix = default_web_tag_prefix,
    .after_frame = default_nothing,
    .identity = &engine_identity,
};

GameMethods* game_methods = &engine_methods;

void resolve_game_methods()
{
    register_game_methods();
    GameMethods* front = game_methods;
    // Every hook slot, in order: the first filled slot along the chain wins.
    auto fill = [front](auto GameMethods::*slot) {
        for (GameMethods* node = front; node && !(front->*slot); node = node->next)
            front->*slot = node->*slot;
    };
    fill(&GameMethods::run);
    fill(&GameMethods::early_init);
    fill(&GameMethods::parse_args);
    fill(&GameMethods::load_config);
    fill(&GameMethods::load_data);
    fill(&GameMethods::open_wad);
    fill(&GameMethods::pre_video);
    fill(&GameMethods::init_system);
    fill(&GameMethods::post_system);
    fill(&GameMethods::load_movies);
    fill(&GameMethods::start_splash);
    fill(&GameMethods::preload);
    fill(&GameMethods::post_preload);
    fill(&GameMethods::splash_done);
    fill(&GameMethods::focus_changed);
    fill(&GameMethods::title);
    fill(&GameMethods::short_name);
    fill(&GameMethods::version);
    fill(&GameMethods::find_movie);
    fill(&GameMethods::request_quit);
    fill(&GameMethods::exit_game);
    fill(&GameMethods::save_state);
    fill(&GameMethods::web_url);
    fill(&GameMethods::open_web_page);
    fill(&GameMethods::web_tag_prefix);
    fill(&GameMethods::after_frame);
    fill(&GameMethods::identity);
    identity_install(front->identity);
    movie_set_finder(find_through_hook);
    fatal_set_shutdown(quit_after_fatal);
}
static_assert(sizeof(GameMethods) == 28 * sizeof(void*), "resolve_game_methods must fill every slot");

int engine_main(int argc, char** argv)
{
    resolve_game_methods();
    // libcurl is loaded by the first connection to the scoreboard, not here:
    // without it the game still runs, only the online board is missing.
    // Says goodbye to the scoreboard (bounded) and releases libcurl.
    engine_at_quit(qnet_at_quit);
    return game_methods->run(argc, argv);
}

int engine_parse_args(int argc, char** argv)
{
    // An option that takes values and stands last is an error, not a read
    // past the end of argv.
    auto value = [&](int i, const char* option) -> const char* {
        if (i >= argc)
            fatal_error("parse_args", __FILE__, __LINE__, "option %s needs a value", option);
        return argv[i];
    };
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (!std::strcmp(a, "-h") || !std::strcmp(a, "--help")) {
            engine_quit(0);
        } else if (!std::strcmp(a, "-w")) {
            fullscreen = args_display.fullscreen = 0;
        } else if (!std::strcmp(a, "-f")) {
            fullscreen = args_display.fullscreen = 1;
        } else if (!std::strcmp(a, "-P")) {
            parachute = 0;
        } else if (!std::strcmp(a, "-F")) {
            full_flip = 0;
        } else if (!std::strcmp(a, "-geom")) {
            parse_geometry(value(++i, "-geom"));
        } else if (!std::strcmp(a, "-grayscale")) {
            grayscale = 1;
        } else if (!std::strcmp(a, "-U")) {
            int c = option_number(value(i + 1, "-U"));
            int r = option_number(value(i + 2, "-U"));
            i += 2;
            drects_enabled = 1;
            drect_cols = c;
            drect_rows = r;
        } else if (!std::strcmp(a, "-u")) {
            drects_enabled = 0;
        } else if (!std::strcmp(a, "--noaudio") || !std::strcmp(a, "-A")) {
            // audio_on is the player's preference and is saved with the
            // preferences: a run without sound must not turn it off for good.
            noaudio = 1;
            audio_set_enabled(0);
        } else {
            warning_log("bogus argument \"%s\"", a);
        }
    }
    return argc;
}

void engine_apply_command_line()
{
    if (args_display.fullscreen >= 0)
        fullscreen = args_display.fullscreen;
    if (args_display.size) {
        screen_width = args_display.width;
        screen_height = args_display.height;
    }
    if (args_display.depth)
        screen_depth = args_display.bpp;
}

Wad* engine_open_wad()
{
    // The archive stays open for the whole run; engine_quit closes it.
    FILE* file = std::fopen("data.wad", "rb");
    if (!file) {
        // The archive is read from the working directory: say which one, as
        // a start from another folder is the usual cause.
        const int err = errno;
        char dir[PATH_MAX];
        const char* where = getcwd(dir, sizeof dir) ? dir : "an unknown working directory";
        errno = err;
        fatal_error("unknown", __FILE__, __LINE__,
                    "Could not open wad file. Looked for data.wad in %s; start the program in the folder that holds "
                    "it. ",
                    where);
    }
    the_wad = wad_open(file);
    // Said here, where it is known, rather than later as a missing movie.
    if (the_wad->count == 0 || the_wad->damaged) {
        const uint32_t i = the_wad->damaged_entry;
        const char* name = i < the_wad->count ? the_wad->entries[i]->name : nullptr;
        const char* before = i > 0 && i <= the_wad->count ? the_wad->entries[i - 1]->name : nullptr;
        errno = 0;  // no system call failed
        if (the_wad->count == 0)
            fatal_error("open_wad", __FILE__, __LINE__, "The archive data.wad is damaged: it holds no entries.");
        else if (name)
            fatal_error("open_wad", __FILE__, __LINE__,
                        "The archive data.wad is damaged: entry %u (\"%s\") runs past the end of the file.", i + 1, name);
        else
            fatal_error("open_wad", __FILE__, __LINE__,
                        "The archive data.wad is damaged after entry %u (\"%s\").", i, before ? before : "");
    }
    return the_wad;
}

int engine_init_system()
{
    Uint32 flags = SDL_INIT_VIDEO | (noaudio ? 0 : SDL_INIT_AUDIO) | (parachute ? 0 : SDL_INIT_NOPARACHUTE);
    if (SDL_Init(flags) < 0) {
        noaudio = 1;
        audio_set_enabled(0);
        if (SDL_Init(SDL_INIT_VIDEO | (parachute ? 0 : SDL_INIT_NOPARACHUTE)) < 0)
            fatal_error("init_system", __FILE__, __LINE__, "Init failed");
    }
    if (!noaudio) {
        // A machine without a sound device plays silently rather than not at all.
        if (Mix_OpenAudio(22050, AUDIO_S16LSB, 2, 1024) < 0) {
            std::fprintf(stderr, "Audio disabled: %s\n", Mix_GetError());
            noaudio = 1;
            audio_set_enabled(0);
        } else {
            audio_open = 1;
            music_set_volume(music_volume);
        }
    }
    SDL_EnableKeyRepeat(500, 30);
    SDL_EnableUNICODE(1);
    clock_set_now_from_ticks();
    SDL_WM_SetCaption(game_methods->title(), nullptr);
    Geometry g;
    g.width = static_cast<uint16_t>(screen_width);
    g.height = static_cast<uint16_t>(screen_height);
    g.depth = static_cast<uint8_t>(screen_depth);
    SDL_Surface* video = video_set_mode(g);
    set_window_icon(nullptr, icon_resource);
    if (drects_enabled)
        drect_init(drect_cols, drect_rows, video->w, video->h);
    return 0;
}

int engine_run(int argc, char** argv)
{
    game_methods->early_init();
    set_env("SDL_VIDEO_CENTERED", "1");
    set_env("MALLOC_OPTIONS", "A");
    video_prefer_renderer();
    game_methods->parse_args(argc, argv);
    if (activate_existing(game_methods->title(), window_class()))
        return 0;
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    // Before SDL starts, which then leaves these signals to us.
    quit_signals_install();
    engine_start_up();
    main_loop();
    engine_quit(0);
}

void startup_mark(const char* step)
{
    static const bool wanted = std::getenv("KVX_STARTUP_TIMES") != nullptr;
    if (wanted)
        std::fprintf(stderr, "startup: %7.1f ms  %s\n", ms_since_process_start(), step);
}

void engine_start_up()
{
    startup_mark("main");
    game_methods->load_config();
    engine_apply_command_line();
    game_methods->load_data();
    startup_mark("preferences and data");
    game_methods->open_wad();
    game_methods->pre_video();
    startup_mark("archive opened");
    game_methods->init_system();
    startup_mark("SDL, sound and video mode");
    game_methods->post_system();
    game_methods->load_movies();
    startup_mark("movie library and first preload");
    clock_set_now_from_ticks();
    game_methods->start_splash();
    startup_mark("splash started");
}

void engine_at_quit(void (*fn)())
{
    if (quit_state.at_quit_count < MAX_AT_QUIT)
        quit_state.at_quit[quit_state.at_quit_count++] = fn;
}

void engine_quit(int status)
{
    if (!quit_state.quitting) {
        // A fatal error raised while shutting down must not shut down twice.
        quit_state.quitting = true;
        if (audio_open) {
            Mix_CloseAudio();
            audio_open = 0;
        }
        if (the_wad) {
            std::fclose(the_wad->file);
            wad_close(the_wad);
            the_wad = nullptr;
        }
        SDL_Quit();
        for (int i = 0; i < quit_state.at_quit_count; ++i)
            quit_state.at_quit[i]();
        quit_state.quitting = false;
    }
    process_exit(status);
}

void engine_settings_reset()
{
    settings_reset();
    audio_set_enabled(1);
    args_display = {};
}
