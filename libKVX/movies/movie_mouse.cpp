#include "movie_mouse.h"

#include <algorithm>

#include "clock.h"
#include "geom.h"
#include "kvx_movie_play.h"
#include "kvx_surface.h"
#include "kvx_video.h"
#include "movie.h"

namespace {

// Every pass through the state machine changes the state, and no chain of
// changes is longer than idle -> hover -> clicked -> hover or
// leaving -> idle; the bound only guards against a state movie that keeps
// restarting itself.
constexpr int MAX_STATE_CHANGES = 8;

// The mouse block depth: raised by the scene stack around covered layers;
// lives for the whole run.
struct MouseBlock {
    int16_t depth = 0;
};
MouseBlock mouse_block;

MovieMouseAction* as_mouse(Movie* m) { return movie_as<MovieMouseAction>(m); }

uint32_t child_index(const MovieMouseAction* a) { return a->state + MOUSE_STATES * a->variant; }

// Child i, or null when i is past the end (or the slot is empty).
Movie* child_at(const MovieMouseAction* a, uint32_t i)
{
    return i < a->children.count ? static_cast<Movie*>(dyn_array_at(&a->children, i)) : nullptr;
}

// Grows the rectangle to the largest loaded image among the state movies.
// Images are scaled to the display when they are loaded, while the
// rectangle is tested against the virtual mouse position: the pixel size is
// taken back to virtual units, so a button hits where it shows at any
// display size.
void size_from_images(MovieMouseAction* a)
{
    for (uint32_t i = 0; i < a->children.count; ++i) {
        Movie* child = child_at(a, i);
        if (!child)
            continue;
        auto* display = movie_if<MovieDisplay>(movie_find_by_kind(child, MovieKind::display));
        if (!display || !display->surface || !display->surface->pixels)
            continue;
        const Rect px = surface_size(display->surface);
        const Vec2 size = screen_to_virtual(px.w, px.h);
        a->rect.x = std::max(a->rect.x, size.x);
        a->rect.y = std::max(a->rect.y, size.y);
    }
}

// The state a lasting state turns into once its movie has played out:
// clicked -> hover, leaving -> idle; any other state stays.
uint8_t settled_state(const MovieMouseAction* a)
{
    const Movie* child = child_at(a, child_index(a));
    if (a->state == MOUSE_CLICKED && movie_is_done(child))
        return MOUSE_HOVER;
    if (a->state == MOUSE_LEAVING && movie_is_done(child))
        return MOUSE_IDLE;
    return a->state;
}

}  // namespace

uint8_t mouse_state_for(Movie* m, const MovieClock* clock)
{
    MovieMouseAction* a = as_mouse(m);
    const MovieXform* top = xform_top();
    const float x = top ? top->x : 0.0f;
    const float y = top ? top->y : 0.0f;
    const Rect r = a->topleft ? Rect{x, y, a->rect.x, a->rect.y} : rect_centered(x, y, a->rect.x, a->rect.y);
    if (!rect_contains_point(r, clock->vmouse_x, clock->vmouse_y))
        return a->state != MOUSE_IDLE ? MOUSE_LEAVING : MOUSE_IDLE;
    if (clock->button)
        return MOUSE_PRESSED;
    return a->state == MOUSE_PRESSED || a->state == MOUSE_CLICKED ? MOUSE_CLICKED : MOUSE_HOVER;
}

uint32_t mouse_variant_count(Movie* m) { return as_mouse(m)->children.count / MOUSE_STATES; }

Movie* mouse_current_child(Movie* m)
{
    MovieMouseAction* a = as_mouse(m);
    return child_at(a, child_index(a));
}

void movie_mouse_start(Movie* m, MovieClock* clock)
{
    MovieMouseAction* a = as_mouse(m);
    if (float_is_zero(a->rect.x) && float_is_zero(a->rect.y))
        size_from_images(a);
    a->state = mouse_state_for(m, clock);
    // A click belongs to the run in which the button went up; a restarted
    // button (a monad on a reopened screen) that was left clicked must not
    // play its clicked movie, and so report the command, once more.
    if (a->state == MOUSE_CLICKED)
        a->state = MOUSE_HOVER;
    if (Movie* child = child_at(a, child_index(a)))
        movie_start(child, clock);
}

void movie_mouse_update(Movie* m, MovieClock* clock)
{
    MovieMouseAction* a = as_mouse(m);
    for (int changes = 0;; ++changes) {
        if (!movie_duration_rule(m, clock) || a->children.count == 0)
            return;
        uint8_t next = a->state;
        if (!mouse_blocked()) {
            next = mouse_state_for(m, clock);
            if (next == a->state)
                next = settled_state(a);
        }
        if (next == a->state || changes >= MAX_STATE_CHANGES)
            break;
        if (Movie* old = child_at(a, child_index(a)))
            movie_stop(old);
        a->state = next;
        const uint32_t variants = a->children.count / MOUSE_STATES;
        if (next == MOUSE_CLICKED && variants > 0 && a->auto_toggle)
            a->variant = static_cast<uint8_t>((a->variant + 1u) % variants);
        const uint32_t i = child_index(a);
        if (i >= a->children.count)
            return;
        if (Movie* child = child_at(a, i))
            movie_start(child, clock);
    }
    if (Movie* child = child_at(a, child_index(a)))
        movie_update(child, clock);
}

void movie_mouse_draw(Movie* m, Surface* target)
{
    if (Movie* child = mouse_current_child(m))
        movie_draw(child, target);
}

void mouse_block_raise() { ++mouse_block.depth; }

void mouse_block_lower() { --mouse_block.depth; }

int16_t mouse_block_depth() { return mouse_block.depth; }

bool mouse_blocked() { return mouse_block.depth > 0; }

void mouse_block_reset() { mouse_block.depth = 0; }
