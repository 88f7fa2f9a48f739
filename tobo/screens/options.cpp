#include "screens/options.h"

#include <cmath>
#include <cstring>

#include "kvx_game.h"
#include "kvx_game_methods.h"
#include "kvx_movie_play.h"
#include "kvx_snd.h"
#include "kvx_video.h"
#include "movie.h"
#include "scene.h"

#include "screens/menu.h"

OptionsState options_state;

namespace {

// The smallest change of the music volume passed on to the mixer.
constexpr float MIXER_STEP = 1.0f / 128.0f;

// The controls of the open screen: elements of its movie (or shared
// monads), valid while the scene is on the stack.
struct OptionsControls {
    Movie* music_knob = nullptr;
    Movie* effects_knob = nullptr;
    SliderTrack music_track;
    SliderTrack effects_track;
    bool music_ok = false;    // knob and track found
    bool effects_ok = false;
};
OptionsControls controls;

float clamp01(float v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

void place_knob(Movie* knob, float x, float y)
{
    knob->pos0 = Vec2{x, y};
    knob->pos = knob->pos0;
}

// Moves a grabbed knob to the pointer and returns the new volume.
float drag_knob(Movie* knob, const SliderTrack& track)
{
    float v = slider_volume(track, real_clock.vmouse_x);
    place_knob(knob, slider_knob_x(track, v), track.y);
    return v;
}

void drag(bool music)
{
    if (!audio_on) {
        // Dragging a slider turns sound on, from silence; the mixer follows
        // so that music started later does not play at the old volume.
        audio_on = 1;
        music_volume = 0;
        effects_volume = 0;
        music_set_volume(0);
        options_state.music_applied = 0;
    }
    if (music) {
        if (!controls.music_ok)
            return;
        music_volume = drag_knob(controls.music_knob, controls.music_track);
        // Compared with what the mixer last got, so that a slow drag of many
        // small steps still reaches it.
        if (std::fabs(music_volume - options_state.music_applied) >= MIXER_STEP) {
            music_set_volume(music_volume);
            options_state.music_applied = music_volume;
        }
    } else if (controls.effects_ok) {
        effects_volume = drag_knob(controls.effects_knob, controls.effects_track);
    }
}

// Finds a knob and its track and puts the knob at the volume, keeping its y.
bool setup_slider(Movie* root, const char* knob_name, const char* params_name, float volume,
                  Movie** knob, SliderTrack* track)
{
    *knob = screen_element(root, knob_name);
    // A params element is only read, so a definition that the screen never
    // shows serves as well as an element of its tree.
    const Movie* params = screen_element(root, params_name);
    if (!params)
        params = game_methods->find_movie(params_name);
    if (!*knob || !slider_track(params, track))
        return false;
    place_knob(*knob, slider_knob_x(*track, volume), (*knob)->pos0.y);
    return true;
}

}  // namespace

bool slider_track(const Movie* params, SliderTrack* track)
{
    if (!params || params->kind != MovieKind::fill_rect)
        return false;
    const auto* r = static_cast<const MovieFillRect*>(params);
    SliderTrack t{params->pos0.x, params->pos0.y, r->rect.x};
    if (!std::isfinite(t.x0) || !std::isfinite(t.x1) || std::fabs(t.x1 - t.x0) < 0.001f)
        return false;
    *track = t;
    return true;
}

float slider_knob_x(const SliderTrack& track, float volume)
{
    return track.x0 + clamp01(volume) * (track.x1 - track.x0);
}

float slider_volume(const SliderTrack& track, float x)
{
    float lo = track.x0 < track.x1 ? track.x0 : track.x1;
    float hi = track.x0 < track.x1 ? track.x1 : track.x0;
    float cx = x < lo ? lo : x > hi ? hi : x;
    return clamp01((cx - track.x0) / (track.x1 - track.x0));
}

void options_event(const SDL_Event* ev)
{
    if (is_quit_event(ev)) {
        scene_pop();
        return;
    }
    // A release outside the knob sends no release report; no button down
    // ends every drag.
    if (real_clock.button == 0) {
        options_state.music_grabbed = 0;
        options_state.effects_grabbed = 0;
    }
    if (ev->type == SDL_MOUSEMOTION) {
        if (options_state.music_grabbed)
            drag(true);
        else if (options_state.effects_grabbed)
            drag(false);
    }
}

void options_reports(dyn_array* reports)
{
    for (uint32_t i = 0; i < reports->count; ++i) {
        const char* text = movie_report_at(reports, i)->text;
        if (!text)
            continue;
        if (!std::strcmp(text, "continue")) {
            scene_pop();
            return;
        }
        if (!std::strcmp(text, "toggle-fullscreen")) {
            video_change_mode(screen_width, screen_height, screen_depth, !fullscreen);
            return;
        }
        if (!std::strcmp(text, "music-slider-grab")) {
            options_state.music_grabbed = 1;
            options_state.effects_grabbed = 0;
        } else if (!std::strcmp(text, "music-slider-release")) {
            options_state.music_grabbed = 0;
        } else if (!std::strcmp(text, "effects-slider-grab")) {
            options_state.effects_grabbed = 1;
            options_state.music_grabbed = 0;
        } else if (!std::strcmp(text, "effects-slider-release")) {
            play_sound_movie(OPTIONS_RELEASE_SOUND);
            options_state.effects_grabbed = 0;
        }
    }
}

void show_options()
{
    Movie* root = movie_instance(require_movie(OPTIONS_MOVIE));
    options_state = OptionsState{};
    options_state.music_applied = music_volume;
    controls = OptionsControls{};
    controls.music_ok = setup_slider(root, OPTIONS_MUSIC_KNOB, OPTIONS_MUSIC_PARAMS,
                                     audio_on ? music_volume : 0.0f, &controls.music_knob, &controls.music_track);
    controls.effects_ok = setup_slider(root, OPTIONS_EFFECTS_KNOB, OPTIONS_EFFECTS_PARAMS,
                                       audio_on ? effects_volume : 0.0f, &controls.effects_knob,
                                       &controls.effects_track);
    if (auto* toggle = movie_if<MovieMouseAction>(screen_element(root, OPTIONS_FULLSCREEN_TOGGLE)))
        toggle->variant = fullscreen ? 1 : 0;
    scene_push(scene_new(layer_new_with(options_event, nullptr, nullptr, options_reports, root)));
}
