#include "screens/options.h"

#include <cmath>
#include <new>

#include "kvx_game.h"
#include "kvx_game_methods.h"
#include "kvx_movie_play.h"
#include "kvx_snd.h"
#include "kvx_video.h"
#include "movie.h"
#include "pool.h"
#include "scene.h"

#include "screens/menu.h"

namespace {

// The smallest change of the music volume passed on to the mixer.
constexpr float MIXER_STEP = 1.0f / 128.0f;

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

void drag(OptionsState* st, bool music)
{
    if (!audio_on) {
        // Dragging a slider turns sound on, from silence; the mixer follows
        // so that music started later does not play at the old volume.
        audio_on = 1;
        music_volume = 0;
        effects_volume = 0;
        music_set_volume(0);
        st->music_applied = 0;
    }
    if (music) {
        if (!st->music_ok)
            return;
        music_volume = drag_knob(st->music_knob, st->music_track);
        // Compared with what the mixer last got, so that a slow drag of many
        // small steps still reaches it.
        if (std::fabs(music_volume - st->music_applied) >= MIXER_STEP) {
            music_set_volume(music_volume);
            st->music_applied = music_volume;
        }
    } else if (st->effects_ok) {
        effects_volume = drag_knob(st->effects_knob, st->effects_track);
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

namespace {

OptionsState* state_of(Layer* self) { return static_cast<OptionsState*>(self->state); }

void free_options_state(void* state) { pool_free(state); }

void options_event(Layer* self, const SDL_Event* ev)
{
    if (is_quit_event(ev)) {
        scene_pop();
        return;
    }
    OptionsState* st = state_of(self);
    // A release outside the knob sends no release report; no button down
    // ends every drag.
    if (real_clock.button == 0) {
        st->music_grabbed = 0;
        st->effects_grabbed = 0;
    }
    if (ev->type == SDL_MOUSEMOTION) {
        if (st->music_grabbed)
            drag(st, true);
        else if (st->effects_grabbed)
            drag(st, false);
    }
}

bool close_options(Layer*, const MovieReportRecord*)
{
    scene_pop();
    return true;
}

// The display mode changes at once; the rest of this pass's reports wait.
bool toggle_fullscreen(Layer*, const MovieReportRecord*)
{
    video_change_mode(screen_width, screen_height, screen_depth, !fullscreen);
    return true;
}

bool grab_music(Layer* self, const MovieReportRecord*)
{
    state_of(self)->music_grabbed = 1;
    state_of(self)->effects_grabbed = 0;
    return false;
}

bool release_music(Layer* self, const MovieReportRecord*)
{
    state_of(self)->music_grabbed = 0;
    return false;
}

bool grab_effects(Layer* self, const MovieReportRecord*)
{
    state_of(self)->effects_grabbed = 1;
    state_of(self)->music_grabbed = 0;
    return false;
}

bool release_effects(Layer* self, const MovieReportRecord*)
{
    play_sound_movie(OPTIONS_RELEASE_SOUND);
    state_of(self)->effects_grabbed = 0;
    return false;
}

constexpr LayerCommand OPTIONS_COMMANDS[] = {
    {"continue", close_options},
    {"toggle-fullscreen", toggle_fullscreen},
    {"music-slider-grab", grab_music},
    {"music-slider-release", release_music},
    {"effects-slider-grab", grab_effects},
    {"effects-slider-release", release_effects},
};

void options_reports(Layer* self, dyn_array* reports) { layer_dispatch_reports(self, reports, OPTIONS_COMMANDS, false); }

}  // namespace

OptionsState* options_screen_state()
{
    Scene* top = scene_top();
    return top && top->base && top->base->on_event == options_event ? state_of(top->base) : nullptr;
}

void show_options()
{
    Movie* root = movie_instance(require_movie(OPTIONS_MOVIE));
    auto* st = new (pool_alloc(sizeof(OptionsState))) OptionsState{};
    st->music_applied = music_volume;
    st->music_ok = setup_slider(root, OPTIONS_MUSIC_KNOB, OPTIONS_MUSIC_PARAMS, audio_on ? music_volume : 0.0f,
                                &st->music_knob, &st->music_track);
    st->effects_ok = setup_slider(root, OPTIONS_EFFECTS_KNOB, OPTIONS_EFFECTS_PARAMS,
                                  audio_on ? effects_volume : 0.0f, &st->effects_knob, &st->effects_track);
    if (auto* toggle = movie_if<MovieMouseAction>(screen_element(root, OPTIONS_FULLSCREEN_TOGGLE)))
        toggle->variant = fullscreen ? 1 : 0;
    Layer* layer = layer_new_with(options_event, nullptr, nullptr, options_reports, root);
    layer->state = st;
    layer->free_state = free_options_state;
    scene_push(scene_new(layer));
}
