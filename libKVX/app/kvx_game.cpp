#include "kvx_game.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "kvx_drects.h"
#include "kvx_game_methods.h"
#include "kvx_movie_play.h"
#include "kvx_surface.h"
#include "kvx_video.h"
#include "kvx_xsdl.h"
#include "movie.h"
#include "movie_library.h"
#include "platform.h"
#include "scene.h"
#include "wad.h"

float measured_fps = 14.0f;
int16_t fps_quick_count = 0;
int16_t updates_per_frame = 1;

int wait_for_events = 0;

namespace {

// With dirty rectangles, the whole frame is still rendered and flipped this
// often (ms of real_clock), as a repair of anything a cell could have
// missed.  The SDL 1.2 layer keeps the last picture and shows it again by
// itself (a covered window is repainted from it, and SDL reports an expose
// that makes the next frame full anyway), so the repair is rare: each one
// costs a full render and a full copy into the layer's texture, which at 16
// frames apart was a third of the idle main menu's drawing.
constexpr uint32_t FULL_FLIP_EVERY_MS = 2000;
// Measuring windows of the frame rate, ms.
constexpr uint32_t FPS_WINDOW = 2500;
constexpr uint32_t FPS_QUICK_WINDOW = 100;
// While the main loop waits for events, how often it looks for a quit
// signal, ms (SDL 1.2's own wait polls as often).
constexpr uint32_t EVENT_WAIT_POLL_MS = 10;
// Room for a formatted movie name; longer names are cut.
constexpr uint32_t NAME_BUFFER = 512;

// The loop's private state: set up by main_loop_begin, lives until exit.
struct LoopState {
    int steps_left = 1;
    uint32_t frames_drawn = 0;       // in the current measuring window
    uint32_t fps_window_start = 0;
    uint32_t last_full_flip = 0;     // real_clock.now at the last full flip
    int waited = 0;
    int button_seen = 0;             // the last event reading ended on a button change
    bool restarted = false;          // the last pass ended early on a stack change
    uint32_t last_activity = 0;      // real_clock.now of the last event read or stack change
    const Scene* last_top = nullptr; // the top scene at the last pass
    double next_pass_at = 0;         // ms of the tick source when the next pass is due
    dyn_array rects;                 // SDL_Rect records of the current frame
    uint32_t total_frames = 0;       // statistics and tests
    uint32_t rendered_frames = 0;
    uint32_t full_flips = 0;
    uint64_t pixels_presented = 0;
};
LoopState loop;

// The engine's free-running lists: live for the whole run.
struct EngineMovies {
    dyn_array fx;        // movies started with movie_play_fx
    dyn_array blocking;  // movies started with movie_play_blocking
    int busy_count = 0;
};
EngineMovies engine_movies;

void set_modifier(int sym, bool down)
{
    uint32_t bit = 0;
    if (sym == SDLK_RSHIFT || sym == SDLK_LSHIFT)
        bit = CLOCK_SHIFT;
    else if (sym == SDLK_RCTRL || sym == SDLK_LCTRL)
        bit = CLOCK_CTRL;
    else if (sym == SDLK_RALT || sym == SDLK_LALT)
        bit = CLOCK_ALT;
    if (!bit)
        return;
    for (MovieClock* c : {&real_clock, &game_clock}) {
        if (down)
            c->flags |= bit;
        else
            c->flags &= ~bit;
    }
}

void set_mouse_motion(const SDL_MouseMotionEvent& motion)
{
    const Vec2 v = screen_to_virtual(motion.x, motion.y);
    for (MovieClock* c : {&real_clock, &game_clock}) {
        c->mouse_x = motion.x;
        c->mouse_y = motion.y;
        c->rel_x = motion.xrel;
        c->rel_y = motion.yrel;
        c->vmouse_x = v.x;
        c->vmouse_y = v.y;
    }
}

void set_button(uint8_t button)
{
    real_clock.button = button;
    game_clock.button = button;
    loop.button_seen = 1;
}

// Focus and activity changes; returns false when the event is not to be
// dispatched.  Whatever covered the window may have left its marks, so any
// change repaints the whole display.  A loss shortly after a mode change is
// the mode change's own doing and is not acted on; a gain always is, or a
// window that lost focus to a quick switch would wait for events, unpainted,
// until the next switch.
bool handle_activation(const SDL_ActiveEvent& active)
{
    if (!(active.state & (SDL_APPINPUTFOCUS | SDL_APPACTIVE)))
        return true;
    full_redraw = 1;
    if (active.gain) {
        game_methods->focus_changed(0);
        return false;
    }
    if (real_clock.now <= mode_set_time)
        return true;
    game_methods->focus_changed(1);
    if (fullscreen)
        video_change_mode(display_width(), display_height(), screen_depth, 0);
    return true;
}

// The loop's sleep; replaceable by tests.  Lives for the whole run.
void (*loop_sleep)(uint32_t ms) = nullptr;  // null: SDL_Delay

void draw_frame()
{
    draw_lists_clear();
    scene_draw(screen);
    movie_list_draw(movie_forked_list(), screen);
    draw_list_sort(&draw_list);
    const bool compared = drects_enabled && drect_grid_cols() > 0;
    uint32_t rect_count = 0;
    if (compared)
        rect_count = drect_frame(&loop.rects);
    // With dirty rectangles every screen cell compares its records with the
    // last frame's: the display already shows the cells that did not change,
    // and shows the whole frame when none did.  A frame that will be flipped
    // whole is rendered whole, so anything a cell could miss is repaired.
    const bool flip_whole = full_redraw || real_clock.now - loop.last_full_flip >= FULL_FLIP_EVERY_MS;
    const bool changed = !compared || rect_count > 0 || full_redraw;
    if (changed) {
        dyn_array* lists[] = {&draw_list, &overlay_list};
        if (!compared || flip_whole || !drect_render(lists, &loop.rects, screen)) {
            draw_list_render(&draw_list);
            draw_list_render(&overlay_list);
        }
        if (game_methods->after_frame)
            game_methods->after_frame();
        ++loop.rendered_frames;
    }

    SDL_Surface* display = screen ? screen->pixels : nullptr;
    if (flip_whole) {
        if (display) {
            SDL_Flip(display);
            loop.pixels_presented += static_cast<uint64_t>(display->w) * static_cast<uint64_t>(display->h);
        }
        full_redraw = 0;
        loop.last_full_flip = real_clock.now;
        ++loop.full_flips;
    } else if (drects_enabled) {
        if (display && rect_count > 0) {
            SDL_UpdateRects(display, static_cast<int>(rect_count), dyn_array_rec<SDL_Rect>(&loop.rects, 0));
            for (uint32_t i = 0; i < rect_count; ++i) {
                const SDL_Rect& r = *dyn_array_rec<SDL_Rect>(&loop.rects, i);
                loop.pixels_presented += static_cast<uint64_t>(r.w) * r.h;
            }
        }
    } else if (full_flip) {
        if (display) {
            SDL_Flip(display);
            loop.pixels_presented += static_cast<uint64_t>(display->w) * static_cast<uint64_t>(display->h);
        }
    }
    if (changed && loop.rendered_frames == 1)
        startup_mark("first frame presented");
    ++loop.frames_drawn;
    ++loop.total_frames;
    loop.steps_left = updates_per_frame;
    clock_tick();
}

void measure_frame_rate()
{
    const uint32_t now = real_clock.now;
    const uint32_t start = loop.fps_window_start;
    if (now <= start)
        return;
    const bool due = (fps_quick_count > 0 && now >= start + FPS_QUICK_WINDOW) || now >= start + FPS_WINDOW;
    if (!due)
        return;
    measured_fps = static_cast<float>(loop.frames_drawn) * 1000.0f / static_cast<float>(now - start);
    loop.frames_drawn = 0;
    loop.fps_window_start = now;
    if (fps_quick_count > 0)
        --fps_quick_count;
}

// Waits for the next event (true), or until a quit signal is recorded
// (false): SDL's own wait would go on waiting through a signal.
bool wait_event(SDL_Event* ev)
{
    while (!SDL_PollEvent(ev)) {
        if (quit_signal_pending())
            return false;
        SDL_Delay(EVENT_WAIT_POLL_MS);
    }
    return true;
}

void read_events()
{
    for (;;) {
        SDL_Event ev;
        if (wait_for_events && !loop.waited) {
            loop.waited = 1;
            if (!wait_event(&ev))
                return;
        } else if (!SDL_PollEvent(&ev)) {
            loop.waited = 0;
            return;
        }
        loop.last_activity = real_clock.now;
        switch (ev.type) {
        case SDL_VIDEOEXPOSE:
            full_redraw = 1;
            break;
        case SDL_ACTIVEEVENT:
            if (!handle_activation(ev.active))
                continue;
            break;
        case SDL_KEYDOWN:
            set_modifier(ev.key.keysym.sym, true);
            break;
        case SDL_KEYUP:
            set_modifier(ev.key.keysym.sym, false);
            break;
        case SDL_MOUSEMOTION:
            if (SDL_GetVideoSurface())
                set_mouse_motion(ev.motion);
            break;
        case SDL_MOUSEBUTTONDOWN:
            set_button(ev.button.button);
            break;
        case SDL_MOUSEBUTTONUP:
            set_button(0);
            break;
        default:
            break;
        }
        scene_event(&ev);
        clock_tick();
        // Every button change is seen by one full update.
        if (loop.button_seen)
            return;
    }
}

// A new top scene counts as activity (as does every pass the stack
// restarted): a screen that has just opened plays its entrance at the full
// rate.
void note_stack_change()
{
    const Scene* top = scene_top();
    if (top != loop.last_top) {
        loop.last_top = top;
        loop.last_activity = real_clock.now;
    }
}

// True when an event waits in SDL's queue (after reading the system's).
bool event_waiting()
{
    SDL_PumpEvents();
    SDL_Event ev;
    return SDL_PeepEvents(&ev, 1, SDL_PEEKEVENT, SDL_ALLEVENTS) > 0;
}

void rest_for(uint32_t ms)
{
    if (loop_sleep)
        loop_sleep(ms);
    else
        SDL_Delay(ms);
}

// The element whose place and start decide a reap: what the movie plays,
// or the movie itself when its references lead nowhere.
Movie* reap_subject(Movie* m)
{
    Movie* e = movie_follow(m);
    return e ? e : m;
}

}  // namespace

// The loop --------------------------------------------------------------------

void main_loop_begin()
{
    loop.steps_left = 1;
    loop.frames_drawn = 0;
    loop.waited = 0;
    loop.button_seen = 0;
    loop.restarted = false;
    loop.last_top = nullptr;
    loop.total_frames = 0;
    loop.rendered_frames = 0;
    loop.full_flips = 0;
    loop.pixels_presented = 0;
    dyn_array_reset(&loop.rects);
    clock_tick();
    loop.last_full_flip = real_clock.now;
    loop.fps_window_start = real_clock.now;
    loop.next_pass_at = real_clock.now;
    loop.last_activity = real_clock.now;
}

void main_loop_pass()
{
    // 0. A quit signal (a kill, Ctrl-C, the session's end) is answered as
    // the window's close button is on the screens around play: the game
    // saves and the process ends.  No screen is asked, as some of them take
    // a close for something else (a resume, a skip).
    if (quit_signal_pending()) {
        quit_signal_clear();
        game_methods->request_quit();
        return;
    }
    // 1. Update.  A button change read by the last pass is seen by this
    // update even when no millisecond has passed: a press and its release
    // in the same millisecond are still two updates apart, so every click
    // counts, whatever the timing.
    const bool button_waiting = loop.button_seen != 0;
    loop.button_seen = 0;
    loop.restarted = true;
    if (clock_tick() > 0 || button_waiting) {
        const int changed = scene_update(&real_clock);
        movie_list_update(movie_forked_list(), &real_clock);
        movie_list_reap(movie_forked_list());
        loop.steps_left -= 1;
        if (changed) {
            loop.last_activity = real_clock.now;
            return;
        }
        clock_tick();
    }
    // 2. Reports.
    const int handled = scene_reports(movie_reports());
    movie_reports_clear();
    if (handled) {
        loop.last_activity = real_clock.now;
        return;
    }
    loop.restarted = false;
    note_stack_change();
    clock_tick();
    // 3. Draw.
    if (loop.steps_left <= 0)
        draw_frame();
    // 4. Frame rate.
    measure_frame_rate();
    // 5. Events.
    read_events();
}

int main_loop_calm_rate()
{
    const Scene* top = scene_top();
    if (!top || top->calm_frame_rate <= 0 || top->calm_frame_rate >= static_cast<int>(MAIN_LOOP_FRAME_RATE))
        return 0;
    if (top != loop.last_top || real_clock.now - loop.last_activity < CALM_AFTER_MS)
        return 0;
    return top->calm_frame_rate;
}

uint32_t main_loop_rest()
{
    if (loop.restarted)
        return 0;
    const int16_t per_frame = updates_per_frame > 0 ? updates_per_frame : 1;
    const int calm = main_loop_calm_rate();
    const double full_period = 1000.0 / (static_cast<double>(MAIN_LOOP_FRAME_RATE) * per_frame);
    const double period = calm ? 1000.0 / (static_cast<double>(calm) * per_frame) : full_period;
    const double now = clock_ticks();
    loop.next_pass_at += period;
    // Behind by more than a pass (a slow frame, a stall): no burst of
    // catching up, the pace starts again from now.
    if (loop.next_pass_at < now - period)
        loop.next_pass_at = now;
    if (loop.next_pass_at <= now)
        return 0;
    const auto ms = static_cast<uint32_t>(loop.next_pass_at - now + 0.5);
    if (ms == 0)
        return 0;
    if (!calm) {
        rest_for(ms);
        return ms;
    }
    // A calm rest: slices of one full-rate pass, the queue looked at after
    // each; input cuts the rest short and the pace starts again from now.
    const auto slice = static_cast<uint32_t>(full_period + 0.5);
    uint32_t slept = 0;
    while (slept < ms) {
        const uint32_t part = std::min(slice, ms - slept);
        rest_for(part);
        slept += part;
        if (slept < ms && event_waiting()) {
            loop.next_pass_at = clock_ticks();
            break;
        }
    }
    return slept;
}

void main_loop_set_sleep(void (*sleep)(uint32_t ms)) { loop_sleep = sleep; }

void main_loop()
{
    main_loop_begin();
    for (;;) {
        main_loop_pass();
        main_loop_rest();
    }
}

uint32_t main_loop_frames_drawn() { return loop.total_frames; }

uint32_t main_loop_frames_rendered() { return loop.rendered_frames; }

uint32_t main_loop_full_flips() { return loop.full_flips; }

uint64_t main_loop_pixels_presented() { return loop.pixels_presented; }

// Movie services --------------------------------------------------------------

Movie* require_movie(const char* name)
{
    Movie* m = name ? game_methods->find_movie(name) : nullptr;
    if (!m)
        FATAL("Failed to find movie \"%s\".", name ? name : "(null)");
    if (!movie_load_resources(m, the_wad))
        FATAL("Failed to load movie \"%s\".", name);
    return m;
}

namespace {

Movie* require_movie_v(const char* fmt, va_list ap)
{
    static char name[NAME_BUFFER];
    std::vsnprintf(name, sizeof name, fmt, ap);
    return require_movie(name);
}

}  // namespace

Movie* require_movie_f(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    Movie* m = require_movie_v(fmt, ap);
    va_end(ap);
    return m;
}

Movie* require_movie_f2(void*, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    Movie* m = require_movie_v(fmt, ap);
    va_end(ap);
    return m;
}

Movie* movie_begin(Movie* m, MovieClock* clock)
{
    movie_start(m, clock);
    movie_update(m, clock);
    return m;
}

Movie* movie_play_by_name(const char* name)
{
    Movie* m = movie_instance(require_movie(name));
    return movie_begin(m, movie_clock_for(m));
}

void movie_play_fx(Movie* m)
{
    if (!m)
        return;
    movie_begin(m, movie_clock_for(m));
    dyn_array_add(&engine_movies.fx, m);
}

void movie_play_blocking(Movie* m)
{
    if (!m)
        return;
    movie_begin(m, movie_clock_for(m));
    dyn_array_add(&engine_movies.blocking, m);
    busy_begin();
}

void busy_begin() { ++engine_movies.busy_count; }

void busy_end() { --engine_movies.busy_count; }

bool engine_is_idle() { return engine_movies.busy_count <= 0; }

int engine_busy_count() { return engine_movies.busy_count; }

int movie_list_reap(dyn_array* list)
{
    static constexpr Rect view{0, 0, VIRTUAL_WIDTH, VIRTUAL_HEIGHT};
    int freed = 0;
    for (uint32_t i = 0; i < list->count; ++i) {
        Movie* m = static_cast<Movie*>(dyn_array_at(list, i));
        if (!m)
            continue;
        const Movie* e = reap_subject(m);
        if (!(e->start_time < movie_clock_for(m)->now))
            continue;
        const Rect bounds{e->pos.x - e->radius, e->pos.y - e->radius, 2 * e->radius, 2 * e->radius};
        if (rect_overlap(bounds, view) && !movie_is_done(m))
            continue;
        dyn_array_at(list, i) = nullptr;
        movie_free(m);
        ++freed;
    }
    if (freed)
        dyn_array_compact(list);
    return freed;
}

void engine_reap()
{
    movie_list_reap(&engine_movies.fx);
    const int freed = movie_list_reap(&engine_movies.blocking);
    for (int i = 0; i < freed; ++i)
        busy_end();
}

dyn_array* movie_fx_list() { return &engine_movies.fx; }

dyn_array* movie_blocking_list() { return &engine_movies.blocking; }

void engine_movies_reset()
{
    movie_list_free(&engine_movies.fx);
    movie_list_free(&engine_movies.blocking);
    engine_movies.busy_count = 0;
}
