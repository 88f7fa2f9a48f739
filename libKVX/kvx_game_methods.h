// The game object, start-up, the command line, settings and shut-down.
//
// The engine knows nothing of the game it runs.  Everything a game may decide
// is a hook in a GameMethods record.  The engine's record is complete; the
// game's record (pushed in front by register_game_methods) fills only what it
// overrides, and resolve_game_methods copies the engine's defaults into its
// empty slots once at start-up.  From then on every caller goes through
// game_methods->hook(); an override that also wants the default calls
// game_methods->next->hook().
//
// The process-wide settings below are set by the command line, the
// preferences and video mode changes; they live for the whole run.
#pragma once

#include <cstdint>

struct Movie;
struct Wad;

struct GameMethods {
    GameMethods* next = nullptr;  // the record behind this one; null for the engine's

    int (*run)(int argc, char** argv) = nullptr;
    void (*early_init)() = nullptr;
    int (*parse_args)(int argc, char** argv) = nullptr;
    void (*load_config)() = nullptr;
    void (*load_data)() = nullptr;
    Wad* (*open_wad)() = nullptr;
    void (*pre_video)() = nullptr;
    int (*init_system)() = nullptr;
    void (*post_system)() = nullptr;
    int (*load_movies)() = nullptr;
    void (*start_splash)() = nullptr;
    int (*preload)() = nullptr;
    void (*post_preload)() = nullptr;
    void (*splash_done)() = nullptr;
    void (*focus_changed)(int lost) = nullptr;
    const char* (*title)() = nullptr;
    const char* (*short_name)() = nullptr;
    const char* (*version)() = nullptr;
    Movie* (*find_movie)(const char* name) = nullptr;
    void (*request_quit)() = nullptr;
    void (*exit_game)() = nullptr;
    void (*save_state)() = nullptr;
    const char* (*web_url)() = nullptr;
    void (*open_web_page)(const char* tag) = nullptr;
    const char* (*web_tag_prefix)() = nullptr;
    void (*after_frame)() = nullptr;
};

// The front of the hook chain; the engine's own record until start-up.
extern GameMethods* game_methods;
// The engine's complete record of defaults.
extern GameMethods engine_methods;

// Provided by the game: clears its record, chains it in front of
// game_methods and fills the hooks it overrides.
void register_game_methods();
// Calls register_game_methods, then fills every empty slot of the front
// record from the records behind it.  Called once, by engine_main.
void resolve_game_methods();

// Settings ------------------------------------------------------------------

extern int fullscreen;        // 1: full screen; "-w"/"-f", preferences
extern int parachute;         // 0: SDL without its crash parachute ("-P")
extern int full_flip;         // 0: no full flips when dirty rectangles are off ("-F")
extern int drects_enabled;    // dirty-rectangle presentation ("-U"/"-u")
extern int drect_cols, drect_rows;
extern int noaudio;           // no audio device for the whole run
extern int audio_open;        // the mixer is open
extern float music_volume;    // 0..1
extern float effects_volume;  // 0..1, scales every sound effect
extern int audio_on;          // sound and music elements play only while set
extern int screen_width, screen_height;
extern int screen_depth;      // bits per pixel; 0 = choose
extern int grayscale;         // every colour and image converted to grey
extern int icon_resource;
extern int online_unavailable;  // the HTTP library could not start

// Start-up and shut-down ----------------------------------------------------

// The program's main: resolves the game object, starts HTTP, returns run().
int engine_main(int argc, char** argv);
// The engine's default hooks, callable directly by tests and overrides.
int engine_run(int argc, char** argv);
// The start-up steps of engine_run from reading the preferences to starting
// the splash screen; the caller then enters the main loop (tests drive it
// pass by pass).
void engine_start_up();
int engine_parse_args(int argc, char** argv);
// Puts back the display choices the command line made ("-w", "-f", "-geom")
// over the ones the preferences loaded after it; run calls it right after
// load_config, so that an option typed for this run wins over a saved one.
void engine_apply_command_line();
Wad* engine_open_wad();
int engine_init_system();
// Orderly shut-down with the given exit status; never returns.
[[noreturn]] void engine_quit(int status);
// Hook run by engine_quit after the wad is closed and before SDL shuts down
// (the scoreboard's goodbye and the HTTP library register here).
void engine_at_quit(void (*fn)());

// Reports an unrecoverable error ("Error: MSG (in function F in FILE:LINE).")
// on standard error and in a message box, then engine_quit(1).
[[noreturn]] void fatal_error(const char* func, const char* file, int line, const char* fmt, ...)
    __attribute__((format(printf, 4, 5)));
#define FATAL(...) fatal_error(__func__, __FILE__, __LINE__, __VA_ARGS__)
// Shows text in a message box titled "Error" (and always on standard error);
// with_system_error appends "System error [errno]: message".
void system_error_box(const char* text, int with_system_error);
// The warning log; writes nothing unless KVX_WARNINGS is set in the
// environment (then to standard error).
void warning_log(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// For tests: replaces the process exit of engine_quit (e.g. with a function
// that throws or longjmps) and restores the settings' defaults.
void engine_set_exit_function(void (*fn)(int status));
void engine_settings_reset();
