// The game object, start-up, the command line and shut-down.
//
// The engine knows nothing of the game it runs.  Everything a game may decide
// is a hook in a GameMethods record, and its names are one GameIdentity
// record (identity.h) in the same object.  The engine's record is complete;
// the game's record (pushed in front by register_game_methods) fills only
// what it overrides, and resolve_game_methods copies the engine's defaults
// into its empty slots once at start-up.  From then on every caller goes
// through game_methods->hook(); an override that also wants the default
// calls the `next` of its own record (`my_methods.next->hook()`), which
// stays right however many records are chained in front of it.
//
// Only this layer calls hooks.  The layers below reach the game through
// what start-up installs in them: the finder of movies by name (the
// find_movie hook), the identity, and engine_quit as the end of every fatal
// error.
#pragma once

#include <cstdint>

#include "fatal.h"
#include "identity.h"
#include "settings.h"

struct Movie;
struct Wad;

// The hooks, in slot order.  "Default" is what the engine's record does.
struct GameMethods {
    GameMethods* next = nullptr;  // the record behind this one; null for the engine's

    // engine_main's last step.  Default: the start-up sequence, then the main loop.
    int (*run)(int argc, char** argv) = nullptr;
    // First step of run.  Default: nothing.
    void (*early_init)() = nullptr;
    // Reads the command line (run).  Default: the engine's options.
    int (*parse_args)(int argc, char** argv) = nullptr;
    // Before anything opens (run).  Default: nothing; a game reads its preferences.
    void (*load_config)() = nullptr;
    // After the preferences (run).  Default: nothing; a game reads its own files.
    void (*load_data)() = nullptr;
    // Opens the archive (run).  Default: "data.wad" in the working folder, fatal when missing.
    Wad* (*open_wad)() = nullptr;
    // Before the display opens (run).  Default: nothing.
    void (*pre_video)() = nullptr;
    // Starts SDL, audio, display, icon, dirty rectangles (run).  Default: all of that.
    int (*init_system)() = nullptr;
    // After the display opened (run).  Default: nothing.
    void (*post_system)() = nullptr;
    // Reads every movie script (run).  Default: movie_library_load.
    int (*load_movies)() = nullptr;
    // Last step before the main loop (run).  Default: the splash screen.
    void (*start_splash)() = nullptr;
    // The splash reported "begin-preload".  Default: movie_library_preload.
    int (*preload)() = nullptr;
    // Right after preload.  Default: nothing; a game prepares its play field.
    void (*post_preload)() = nullptr;
    // The splash has ended.  Default: nothing; a game opens its first screen.
    void (*splash_done)() = nullptr;
    // The window lost (1) or regained (0) focus (main loop).  Default: the
    // main loop waits for events while the focus is away.
    void (*focus_changed)(int lost) = nullptr;
    // Window caption, single-instance test.  Default: the identity's title.
    const char* (*title)() = nullptr;
    // The web page's "t".  Default: the identity's short name.
    const char* (*short_name)() = nullptr;
    // The web page's "v".  Default: the identity's version.
    const char* (*version)() = nullptr;
    // Every lookup of a movie by name.  Default: movie_lookup.
    Movie* (*find_movie)(const char* name) = nullptr;
    // The player asked to quit (quit commands, closing the window).  Default:
    // save_state, then exit_game.
    void (*request_quit)() = nullptr;
    // Ends the program (request_quit).  Default: engine_quit(0).
    void (*exit_game)() = nullptr;
    // Before quitting or opening a web page.  Default: nothing; a game saves.
    void (*save_state)() = nullptr;
    // The maker's web script (open_web_page).  Default: the identity's web_url.
    const char* (*web_url)() = nullptr;
    // Opens the maker's web page for a menu tag.  Default: saves, then opens
    // the browser (kvx_splash_screen.h).
    void (*open_web_page)(const char* tag) = nullptr;
    // Prefix of the web page's tags.  Default: the identity's prefix.
    const char* (*web_tag_prefix)() = nullptr;
    // Once per drawn frame, just before it is presented.  Default: nothing.
    void (*after_frame)() = nullptr;
    // The game's names (identity.h), installed at start-up.  Default:
    // engine_identity, which names no game.
    const GameIdentity* identity = nullptr;
};

// The front of the hook chain; the engine's own record until start-up.
extern GameMethods* game_methods;
// The engine's complete record of defaults.
extern GameMethods engine_methods;

// Provided by the game: clears its record, chains it in front of
// game_methods and fills the hooks it overrides.
void register_game_methods();
// Calls register_game_methods, then fills every empty slot of the front
// record from the records behind it, and installs what the layers below
// need of the game object (identity, movie finder, engine_quit as the end
// of fatal errors).  Called once, by engine_main.
void resolve_game_methods();

// Start-up and shut-down ----------------------------------------------------

// The program's main: resolves the game object, starts HTTP, returns run().
int engine_main(int argc, char** argv);
// The engine's default hooks, callable directly by tests and overrides.
int engine_run(int argc, char** argv);
// The start-up steps of engine_run from reading the preferences to starting
// the splash screen; the caller then enters the main loop (tests drive it
// pass by pass).
void engine_start_up();
// Start-up timing for maintainers: with the environment variable
// KVX_STARTUP_TIMES set, prints to stderr the milliseconds since the process
// started (as the kernel counts it) at which `step` was reached; nothing
// otherwise.  The engine marks each start-up step and the first frame.
void startup_mark(const char* step);
int engine_parse_args(int argc, char** argv);
// Puts back the display choices the command line made ("-w", "-f", "-geom")
// over the ones the preferences loaded after it; run calls it right after
// load_config, so that an option typed for this run wins over a saved one.
void engine_apply_command_line();
Wad* engine_open_wad();
int engine_init_system();
// Orderly shut-down with the given exit status; never returns.
[[noreturn]] void engine_quit(int status);
// A function engine_quit runs after SDL has shut down (the scoreboard's
// goodbye and the HTTP library register here); at most eight.
void engine_at_quit(void (*fn)());

// For tests: restores the settings' defaults, the command line's display
// choices and the sound module's switch.
void engine_settings_reset();
