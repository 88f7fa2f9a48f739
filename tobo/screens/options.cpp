#include "screens/options.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "kvx_game.h"
#include "kvx_game_methods.h"
#include "kvx_movie_play.h"
#include "kvx_snd.h"
#include "kvx_video.h"
#include "movie.h"
#include "movie_mouse.h"
#include "movie_text.h"
#include "pool.h"
#include "scene.h"

#include "screens/menu.h"
#include "screens/panel.h"

namespace {

// The smallest change of the music volume passed on to the mixer.
constexpr float MIXER_STEP = 1.0f / 128.0f;

float clamp01(float v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

void place_knob(Movie* knob, float x, float y)
{
    knob->pos0 = Vec2{x, y};
    knob->pos = knob->pos0;
}

// Turns sound on when a slider moves while it is off: from silence, and
// the mixer follows so that music started later does not play at the old
// volume.
void sound_on_from_silence(OptionsState* st)
{
    if (audio_on)
        return;
    audio_on = 1;
    music_volume = 0;
    effects_volume = 0;
    music_set_volume(0);
    st->music_applied = 0;
    slider_show(st->music_knob, st->music_fill, st->music_value, st->music_track, 0, st->music_track.y);
    slider_show(st->effects_knob, st->effects_fill, st->effects_value, st->effects_track, 0, st->effects_track.y);
}

// A new music volume: shown, and passed to the mixer when it moved by at
// least one of the mixer's steps since the mixer last got one (so that a
// slow drag of many small steps still reaches it).
void set_music(OptionsState* st, float v)
{
    music_volume = clamp01(v);
    slider_show(st->music_knob, st->music_fill, st->music_value, st->music_track, music_volume, st->music_track.y);
    if (std::fabs(music_volume - st->music_applied) >= MIXER_STEP) {
        music_set_volume(music_volume);
        st->music_applied = music_volume;
    }
}

void set_effects(OptionsState* st, float v)
{
    effects_volume = clamp01(v);
    slider_show(st->effects_knob, st->effects_fill, st->effects_value, st->effects_track, effects_volume,
                st->effects_track.y);
}

void drag(OptionsState* st, bool music)
{
    sound_on_from_silence(st);
    if (music) {
        if (st->music_ok)
            set_music(st, slider_volume(st->music_track, real_clock.vmouse_x));
    } else if (st->effects_ok) {
        set_effects(st, slider_volume(st->effects_track, real_clock.vmouse_x));
    }
}

// Left and Right on a focused knob move its volume by one step.
bool key_on_knob(OptionsState* st, const SDL_Event* ev)
{
    if (ev->type != SDL_KEYDOWN || (ev->key.keysym.sym != SDLK_LEFT && ev->key.keysym.sym != SDLK_RIGHT))
        return false;
    Movie* focused = mouse_focused();
    if (!focused || (focused != st->music_knob && focused != st->effects_knob))
        return false;
    const float step = ev->key.keysym.sym == SDLK_RIGHT ? OPTIONS_KEY_STEP : -OPTIONS_KEY_STEP;
    sound_on_from_silence(st);
    if (focused == st->music_knob && st->music_ok)
        set_music(st, music_volume + step);
    else if (focused == st->effects_knob && st->effects_ok)
        set_effects(st, effects_volume + step);
    return true;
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
    // Left and Right are the knob's own while it has the keyboard focus.
    if (auto* a = movie_if<MovieMouseAction>(*knob))
        a->adjustable = 1;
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

void slider_show(Movie* knob, Movie* fill, Movie* value, const SliderTrack& track, float volume, float knob_y)
{
    const float x = slider_knob_x(track, volume);
    if (knob)
        place_knob(knob, x, knob_y);
    if (auto* bar = movie_if<MovieFillRect>(fill))
        bar->rect.x = std::max(0.0f, x - fill->pos0.x);
    if (value && value->kind == MovieKind::display_text)
        display_text_set_int(value, static_cast<int32_t>(std::lround(clamp01(volume) * 100.0f)), "%d%%");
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
        panel_close(self, OPTIONS_OUT_MOVIE);
        return;
    }
    OptionsState* st = state_of(self);
    if (key_on_knob(st, ev))
        return;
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

bool close_options(Layer* self, const MovieReportRecord*) { return panel_close(self, OPTIONS_OUT_MOVIE); }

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
    {PANEL_CLOSED_COMMAND, panel_closed},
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
    st->music_fill = screen_element(root, OPTIONS_MUSIC_FILL);
    st->effects_fill = screen_element(root, OPTIONS_EFFECTS_FILL);
    st->music_value = screen_element(root, OPTIONS_MUSIC_VALUE);
    st->effects_value = screen_element(root, OPTIONS_EFFECTS_VALUE);
    // The knobs keep their own height until they are moved.
    if (st->music_ok)
        slider_show(st->music_knob, st->music_fill, st->music_value, st->music_track,
                    audio_on ? music_volume : 0.0f, st->music_knob->pos0.y);
    if (st->effects_ok)
        slider_show(st->effects_knob, st->effects_fill, st->effects_value, st->effects_track,
                    audio_on ? effects_volume : 0.0f, st->effects_knob->pos0.y);
    if (auto* toggle = movie_if<MovieMouseAction>(screen_element(root, OPTIONS_FULLSCREEN_TOGGLE)))
        toggle->variant = fullscreen ? 1 : 0;
    Layer* layer = layer_new_with(options_event, nullptr, nullptr, options_reports, root);
    layer->state = st;
    layer->free_state = free_options_state;
    panel_push(layer);
}
