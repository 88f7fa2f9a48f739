// The engine's settings: the process-wide values that the command line, the
// game's preferences and video mode changes set, and that every layer reads.
//
// They are one record whose defaults are written once, in its declaration,
// so that settings_reset cannot forget one.  Each field is also reachable
// under its own name (`fullscreen`, `music_volume`, ...), a reference into
// the record.  The record lives for the whole run.
#pragma once

struct EngineSettings {
    int fullscreen = 1;            // full screen; "-w"/"-f", preferences, mode changes
    int parachute = 1;             // 0: SDL without its crash parachute ("-P")
    int full_flip = 1;             // 0: no full flips while dirty rectangles are off ("-F")
    int drects_enabled = 1;        // dirty-rectangle presentation ("-U"/"-u")
    // Dirty-rectangle grid ("-U" C R).  32 x 24 divides both window sizes
    // exactly (cells of 25 x 25 pixels at 800 x 600, 32 x 32 at 1024 x 768)
    // and cost least of the grids measured on the game's screens
    // (bench/play_bench BM_ScreenGrid, bench/draw_bench BM_DrawFrame).
    int drect_cols = 32;
    int drect_rows = 24;
    int noaudio = 0;               // no audio device for the whole run ("-A", a failed start)
    int audio_open = 0;            // the mixer is open
    float music_volume = 0.75f;    // 0..1; preferences
    float effects_volume = 0.75f;  // 0..1, scales every sound effect; preferences
    int audio_on = 1;              // sound and music elements play only while set
    int screen_width = 800;        // requested display size ("-geom")
    int screen_height = 600;
    int screen_depth = 0;          // bits per pixel; 0 = choose
    int grayscale = 0;             // every colour and image turned grey ("-grayscale")
    int icon_resource = 0;         // the game has a window icon (its pre_video sets it)
    int online_unavailable = 0;    // the HTTP library could not start
};

// The record.
extern EngineSettings engine_settings;

// Each setting by its own name.
extern int& fullscreen;
extern int& parachute;
extern int& full_flip;
extern int& drects_enabled;
extern int& drect_cols;
extern int& drect_rows;
extern int& noaudio;
extern int& audio_open;
extern float& music_volume;
extern float& effects_volume;
extern int& audio_on;
extern int& screen_width;
extern int& screen_height;
extern int& screen_depth;
extern int& grayscale;
extern int& icon_resource;
extern int& online_unavailable;

// Puts every setting back to its default (tests).
void settings_reset();
