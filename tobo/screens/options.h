// The options screen: a full-screen toggle and two volume sliders.
//
// Changes apply at once and live in the engine's settings (fullscreen,
// audio_on, music_volume, effects_volume); they reach the preferences file
// at the next save.  A slider is a knob element moved along a track that a
// params element describes: the track starts at the params element's pos0
// and ends at the x held in its rect's width (the params element is a
// fill-rect; an element of the screen's tree or a definition of its own that
// is never shown).  Knobs and tracks are positioned in the pointer's frame:
// every parent of a knob sits at the origin.
#pragma once

#include <SDL.h>
#include <cstdint>

#include "dyn_array.h"

struct Movie;
struct MovieClock;

constexpr const char* OPTIONS_MOVIE = "Options";
constexpr const char* OPTIONS_OUT_MOVIE = "Options_Out";
constexpr const char* OPTIONS_FULLSCREEN_TOGGLE = "%Fullscreen-Toggle";
constexpr const char* OPTIONS_MUSIC_KNOB = "%Music-Slider";
constexpr const char* OPTIONS_EFFECTS_KNOB = "%Effects-Slider";
constexpr const char* OPTIONS_MUSIC_PARAMS = "%Music-Slider-Params";
constexpr const char* OPTIONS_EFFECTS_PARAMS = "%Effects-Slider-Params";
constexpr const char* OPTIONS_MUSIC_FILL = "%Music-Slider-Fill";
constexpr const char* OPTIONS_EFFECTS_FILL = "%Effects-Slider-Fill";
constexpr const char* OPTIONS_MUSIC_VALUE = "%Music-Slider-Value";
constexpr const char* OPTIONS_EFFECTS_VALUE = "%Effects-Slider-Value";
// How far Left and Right move a focused knob.
constexpr float OPTIONS_KEY_STEP = 0.05f;
constexpr const char* OPTIONS_RELEASE_SOUND = "Audio-Button";

// A horizontal track from (x0, y) to (x1, y), in the pointer's units.
struct SliderTrack {
    float x0 = 0, y = 0;
    float x1 = 0;
};

// The screen's state while it is open: its layer's `state`, freed with it.
// The knobs are elements of the screen's movie (or shared monads), valid
// while the scene is on the stack.
struct OptionsState {
    int music_grabbed = 0;    // the music knob is being dragged
    int effects_grabbed = 0;  // the effects knob is being dragged
    float music_applied = 0;  // the music volume last given to the mixer
    Movie* music_knob = nullptr;
    Movie* effects_knob = nullptr;
    Movie* music_fill = nullptr;     // the level bars and the per-cent texts;
    Movie* effects_fill = nullptr;   // any of them may be missing
    Movie* music_value = nullptr;
    Movie* effects_value = nullptr;
    SliderTrack music_track;
    SliderTrack effects_track;
    bool music_ok = false;    // knob and track found
    bool effects_ok = false;
};

// The state of the open options screen (the top scene's base layer), or
// null when the top scene is another screen.  For tests.
OptionsState* options_screen_state();

// Pushes the options scene, with the knobs placed from the current volumes
// (0 while sound is off) and the toggle showing the display mode.
void show_options();

// The track a params element describes; false when it describes none (not
// a fill-rect, or a track of no length).
bool slider_track(const Movie* params, SliderTrack* track);
// The knob x for a volume (clamped to 0..1) on a track.
float slider_knob_x(const SliderTrack& track, float volume);
// The volume for a pointer x: the x clamped to the track, as 0..1.
float slider_volume(const SliderTrack& track, float x);
// Shows a volume on its slider: the knob at its place on the track (at
// height knob_y), the level bar up to the knob and the per-cent text
// ("75%").  Missing pieces are skipped.
void slider_show(Movie* knob, Movie* fill, Movie* value, const SliderTrack& track, float volume, float knob_y);

