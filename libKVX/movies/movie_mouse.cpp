#include "movie_mouse.h"

#include <algorithm>

#include "clock.h"
#include "geom.h"
#include "kvx_movie_play.h"
#include "kvx_surface.h"
#include "kvx_video.h"
#include "kvx_xsdl.h"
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

// One button the keyboard can reach: the element and where it was in the
// last pass (virtual units, top left and size).
struct FocusButton {
    Movie* m = nullptr;
    Rect rect;
};

// The keyboard focus: the buttons of the current or last update pass and
// the focused one; lives for the whole run.
struct MouseFocus {
    dyn_array buttons;          // FocusButton records in the order seen
    Movie* focused = nullptr;   // one of `buttons`, or null
    bool keyboard = false;      // the last input was a focus key
    bool sorted = false;        // `buttons` is in focus order
};
MouseFocus focus;

FocusButton* focus_at(uint32_t i) { return dyn_array_rec<FocusButton>(&focus.buttons, i); }

// Reading order: rows from top to bottom (buttons whose centres lie within
// half the smaller height of each other share a row), each row from left
// to right.
void sort_focus_buttons()
{
    if (focus.sorted)
        return;
    focus.sorted = true;
    const uint32_t n = focus.buttons.count;
    auto* b = dyn_array_rec<FocusButton>(&focus.buttons, 0);
    auto cy = [](const FocusButton& f) { return f.rect.y + f.rect.h / 2; };
    auto cx = [](const FocusButton& f) { return f.rect.x + f.rect.w / 2; };
    std::stable_sort(b, b + n, [&](const FocusButton& p, const FocusButton& q) { return cy(p) < cy(q); });
    for (uint32_t first = 0; first < n;) {
        uint32_t last = first + 1;
        while (last < n && cy(b[last]) - cy(b[first]) < std::min(b[last].rect.h, b[first].rect.h) / 2)
            ++last;
        std::stable_sort(b + first, b + last, [&](const FocusButton& p, const FocusButton& q) { return cx(p) < cx(q); });
        first = last;
    }
}

int focus_index(const Movie* m)
{
    for (uint32_t i = 0; i < focus.buttons.count; ++i)
        if (focus_at(i)->m == m)
            return static_cast<int>(i);
    return -1;
}

// The button rectangle of m around the top transform record (virtual units).
Rect button_rect(const MovieMouseAction* a)
{
    const MovieXform* top = xform_top();
    const float x = top ? top->x : 0.0f;
    const float y = top ? top->y : 0.0f;
    return a->topleft ? Rect{x, y, a->rect.x, a->rect.y} : rect_centered(x, y, a->rect.x, a->rect.y);
}

// Moves the focus `step` buttons on in focus order (from nothing: the first
// forwards, the last backwards).
void move_focus(int step)
{
    sort_focus_buttons();
    const int n = static_cast<int>(focus.buttons.count);
    if (n == 0)
        return;
    const int at = focus_index(focus.focused);
    int next;
    if (at < 0)
        next = step > 0 ? 0 : n - 1;
    else
        next = ((at + step) % n + n) % n;
    focus.focused = focus_at(static_cast<uint32_t>(next))->m;
}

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

// Follows the mouse until the state settles, switching children, then
// updates the current child.
void update_states(Movie* m, MovieMouseAction* a, MovieClock* clock)
{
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

}  // namespace

uint8_t mouse_state_for(Movie* m, const MovieClock* clock)
{
    MovieMouseAction* a = as_mouse(m);
    // A press by the keyboard goes down and up like a quick click.
    if (a->key_press == 1)
        return MOUSE_PRESSED;
    if (a->key_press == 2)
        return a->state == MOUSE_PRESSED || a->state == MOUSE_CLICKED ? MOUSE_CLICKED : MOUSE_HOVER;
    const Rect r = button_rect(a);
    if (!rect_contains_point(r, clock->vmouse_x, clock->vmouse_y)) {
        if (m == focus.focused)
            return a->state == MOUSE_CLICKED ? MOUSE_CLICKED : MOUSE_HOVER;
        return a->state != MOUSE_IDLE ? MOUSE_LEAVING : MOUSE_IDLE;
    }
    if (clock->button) {
        const bool press_begins = a->last_button == 0;
        return a->armed || press_begins ? MOUSE_PRESSED : MOUSE_HOVER;
    }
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
    // A button held since the last run stays pressed; a button held when a
    // fresh element starts was pressed somewhere else.
    a->armed = a->state == MOUSE_PRESSED && clock->button;
    a->last_button = clock->button;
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
    update_states(m, a, clock);
    // The press this update saw is remembered, even by an element the mouse
    // block holds still, so a press made elsewhere never counts later.
    if (!clock->button)
        a->armed = 0;
    else if (a->state == MOUSE_PRESSED)
        a->armed = 1;
    a->last_button = clock->button;
    // A keyboard press shows pressed for one update, then clicks.
    if (a->key_press == 1 && a->state == MOUSE_PRESSED)
        a->key_press = 2;
    else if (a->key_press == 2 || mouse_blocked())
        a->key_press = 0;
    if (!mouse_blocked() && !(m->flags & MOVIE_DONE) && focus_index(m) < 0) {
        FocusButton b{m, button_rect(a)};
        dyn_array_push_rec(&focus.buttons, &b, sizeof b);
        focus.sorted = false;
    }
}

void movie_mouse_draw(Movie* m, Surface* target)
{
    if (Movie* child = mouse_current_child(m))
        movie_draw(child, target);
    if (m != focus.focused)
        return;
    // The focus ring: two pixels of warm orange inside one of dark blue,
    // just in front of the button.
    const MovieXform* top = xform_top();
    const int16_t z = static_cast<int16_t>(std::max(MOVIE_Z_MIN, (top ? top->z : 0) - 1));
    const float alpha = top ? top->alpha : 1.0f;
    const Rect r = button_rect(as_mouse(m));
    const Rect px = virtual_rect_to_screen(r.x - MOUSE_FOCUS_MARGIN, r.y - MOUSE_FOCUS_MARGIN,
                                           r.w + 2 * MOUSE_FOCUS_MARGIN, r.h + 2 * MOUSE_FOCUS_MARGIN);
    for (int i = 0; i < 3; ++i) {
        const float d = static_cast<float>(i);
        const uint32_t color = i == 2 ? 0x1F3D78FF : MOUSE_FOCUS_COLOR;
        draw_outline(px.x - d, px.y - d, px.w + 2 * d, px.h + 2 * d, target, color, z, alpha, 0);
    }
}

void mouse_block_raise() { ++mouse_block.depth; }

void mouse_block_lower() { --mouse_block.depth; }

int16_t mouse_block_depth() { return mouse_block.depth; }

bool mouse_blocked() { return mouse_block.depth > 0; }

void mouse_block_reset() { mouse_block.depth = 0; }

// Keyboard focus ---------------------------------------------------------------

void mouse_focus_begin_pass()
{
    dyn_array_reset(&focus.buttons);
    focus.sorted = true;
}

void mouse_focus_end_pass()
{
    if (focus_index(focus.focused) < 0)
        focus.focused = nullptr;
    if (!focus.focused && focus.keyboard)
        move_focus(1);
}

bool mouse_focus_key(const SDL_Event* event)
{
    if (!event)
        return false;
    if (event->type == SDL_MOUSEMOTION) {
        focus.keyboard = false;
        focus.focused = nullptr;
        return false;
    }
    if (event->type != SDL_KEYDOWN)
        return false;
    const SDLKey sym = event->key.keysym.sym;
    const bool shift = event->key.keysym.mod & KMOD_SHIFT;
    auto* focused = movie_if<MovieMouseAction>(focus.focused);
    int step = 0;
    switch (sym) {
    case SDLK_TAB:
        step = shift ? -1 : 1;
        break;
    case SDLK_DOWN:
        step = 1;
        break;
    case SDLK_UP:
        step = -1;
        break;
    case SDLK_RIGHT:
    case SDLK_LEFT:
        if (focused && focused->adjustable)
            return false;
        step = sym == SDLK_RIGHT ? 1 : -1;
        break;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
    case SDLK_SPACE:
        if (!focused)
            return false;
        focused->key_press = 1;
        focus.keyboard = true;
        return true;
    default:
        return false;
    }
    if (focus.buttons.count == 0)
        return false;
    focus.keyboard = true;
    move_focus(step);
    return true;
}

Movie* mouse_focused() { return focus.focused; }

void mouse_focus_set(Movie* m) { focus.focused = m && focus_index(m) >= 0 ? m : nullptr; }

uint32_t mouse_focus_count() { return focus.buttons.count; }

Movie* mouse_focus_button(uint32_t i)
{
    sort_focus_buttons();
    return i < focus.buttons.count ? focus_at(i)->m : nullptr;
}

Rect mouse_focus_button_rect(uint32_t i)
{
    sort_focus_buttons();
    return i < focus.buttons.count ? focus_at(i)->rect : Rect{};
}

void mouse_focus_forget(Movie* m)
{
    if (focus.focused == m)
        focus.focused = nullptr;
    for (int i = focus_index(m); i >= 0; i = focus_index(m)) {
        // Removing keeps the order of the rest.
        const uint32_t n = focus.buttons.count;
        for (uint32_t k = static_cast<uint32_t>(i); k + 1 < n; ++k)
            *focus_at(k) = *focus_at(k + 1);
        focus.buttons.count = n - 1;
    }
}

void mouse_focus_reset()
{
    dyn_array_clear(&focus.buttons);
    focus.focused = nullptr;
    focus.keyboard = false;
    focus.sorted = true;
}
