/*
 * Keeps a stack of scenes, each a base layer plus a stack of dialog layers, and drives the top
 * scene through its update, draw, event and report passes. Every push or pop sets scene_changed
 * and bumps a counter. The update, draw and report passes clear the flag on entry and stop walking
 * layers once it is set, because the layer being walked may already be freed. A scene marked
 * over_below also updates and draws the scene beneath it, out of the pointer's reach and behind
 * its own drawing. Scenes and layers live in the pool; the stack owns every pushed scene and frees
 * it on pop, along with its layers, their movies and their state.
 */
#include "scene.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "fatal.h"
#include "kvx_game.h"
#include "kvx_movie_play.h"
#include "kvx_xsdl.h"
#include "movie.h"
#include "movie_mouse.h"
#include "pool.h"

// Update, draw and reports reset this to 0 on entry, but scene_event does not, so scene_event
// returns whatever the last stack operation left.
int scene_changed = 0;

namespace {

// The stack and its counters: live for the whole run; scene_stack_reset
// empties them for tests.
struct SceneState {
    dyn_array stack;              // Scene pointers, bottom first
    // This also grows on a pop of an empty stack and on every reset, so it counts calls, not real
    // changes.
    uint32_t changes = 0;         // stack operations so far
};
SceneState scenes;

Layer* layer_at(const dyn_array* list, uint32_t i) { return static_cast<Layer*>(dyn_array_at(list, i)); }

// Starts every movie of a layer entering the stack.
void layer_start(Layer* layer)
{
    movie_list_start(&layer->movies, &real_clock);
}

// Updates a layer's movies in order, stopping once the stack changes (the
// layer may be gone).
void layer_update_movies(Layer* layer, MovieClock* clock)
{
    // The flag is tested before each movie, so a movie whose update pushes or pops ends the loop
    // before the next, possibly freed, entry is read.
    for (uint32_t i = 0; !scene_changed && i < layer->movies.count; ++i) {
        auto* m = static_cast<Movie*>(dyn_array_at(&layer->movies, i));
        if (m)
            movie_update(m, clock);
    }
}

void layer_draw_movies(Layer* layer, Surface* target)
{
    for (uint32_t i = 0; !scene_changed && i < layer->movies.count; ++i) {
        auto* m = static_cast<Movie*>(dyn_array_at(&layer->movies, i));
        if (m)
            movie_draw(m, target);
    }
}

// The scene under the top one, or null.
Scene* scene_below_top()
{
    if (scenes.stack.count < 2)
        return nullptr;
    return static_cast<Scene*>(dyn_array_at(&scenes.stack, scenes.stack.count - 2));
}

// Moves the records queued since `first` (and any overlays since
// `first_overlay`, which would otherwise cover the panel) behind every
// depth a screen uses, keeping their order.
void push_records_back(uint32_t first, uint32_t first_overlay)
{
    // Overlays queued by the scene below are appended to draw_list in their order and dropped from
    // overlay_list. The depth rewrite below then moves them too.
    for (uint32_t i = first_overlay; i < overlay_list.count; ++i)
        dyn_array_push_rec(&draw_list, dyn_array_rec<DrawRecord>(&overlay_list, i), sizeof(DrawRecord));
    overlay_list.count = first_overlay;
    // From SCENE_BELOW_DEPTH back, in the order their depths give: two
    // records one step apart (a brick's colour and its frame) stay in order.
    // Only a scene whose depths span more than the room left is squeezed.
    if (first >= draw_list.count)
        return;
    int lo = INT16_MAX, hi = INT16_MIN;
    for (uint32_t i = first; i < draw_list.count; ++i) {
        const int d = dyn_array_rec<DrawRecord>(&draw_list, i)->depth;
        lo = std::min(lo, d);
        hi = std::max(hi, d);
    }
    // The math is 64-bit so offset * room cannot overflow. Example: depths 10..20 give span 10; if
    // room is larger, they become SCENE_BELOW_DEPTH+0..+10. If span were twice room, the deepest
    // record lands on INT16_MAX and the rest scale in proportion, so order holds but neighbours
    // may share a depth.
    const int64_t room = INT16_MAX - SCENE_BELOW_DEPTH, span = hi - lo;
    for (uint32_t i = first; i < draw_list.count; ++i) {
        DrawRecord* r = dyn_array_rec<DrawRecord>(&draw_list, i);
        int64_t offset = r->depth - lo;
        if (span > room)
            offset = offset * room / span;
        r->depth = static_cast<int16_t>(SCENE_BELOW_DEPTH + offset);
    }
}

}  // namespace

Layer* layer_new(LayerEventFn on_event, LayerUpdateFn on_update, LayerDrawFn on_draw, LayerReportsFn on_reports)
{
    return layer_new_with(on_event, on_update, on_draw, on_reports, nullptr);
}

Layer* layer_new_with(LayerEventFn on_event, LayerUpdateFn on_update, LayerDrawFn on_draw,
                      LayerReportsFn on_reports, Movie* movie)
{
    // Layer{} value-initialises the pool memory: no movies, no state, no free_state.
    Layer* layer = new (pool_alloc(sizeof(Layer))) Layer{};
    layer->on_event = on_event;
    layer->on_update = on_update;
    layer->on_draw = on_draw;
    layer->on_reports = on_reports;
    if (movie)
        dyn_array_push(&layer->movies, movie);
    return layer;
}

void layer_free(Layer* layer)
{
    if (!layer)
        return;
    // State is freed before the movies and the struct is cleared before pool_free, so a stale
    // pointer sees null callbacks.
    if (layer->free_state)
        layer->free_state(layer->state);
    movie_list_free(&layer->movies);
    dyn_array_clear(&layer->movies);
    *layer = Layer{};
    pool_free(layer);
}

Scene* scene_new(Layer* base)
{
    Scene* scene = new (pool_alloc(sizeof(Scene))) Scene{};
    scene->base = base;
    return scene;
}

void scene_free(Scene* scene)
{
    if (!scene)
        return;
    // The scene must already be off the stack; the base layer goes first, then the dialogs from
    // bottom to top.
    layer_free(scene->base);
    for (uint32_t i = 0; i < scene->dialogs.count; ++i)
        layer_free(layer_at(&scene->dialogs, i));
    dyn_array_clear(&scene->dialogs);
    *scene = Scene{};
    pool_free(scene);
}

Scene* scene_top()
{
    if (scenes.stack.count == 0)
        return nullptr;
    return static_cast<Scene*>(dyn_array_top(&scenes.stack));
}

void scene_push(Scene* scene)
{
    // The stack takes ownership. The scene is pushed before its movies start on real_clock, and
    // scene must be non-null.
    dyn_array_push(&scenes.stack, scene);
    if (scene->base)
        layer_start(scene->base);
    for (uint32_t i = 0; i < scene->dialogs.count; ++i)
        layer_start(layer_at(&scene->dialogs, i));
    scene_changed = 1;
    ++scenes.changes;
}

void scene_pop()
{
    // The flag and counter change even when nothing is popped.
    scene_changed = 1;
    ++scenes.changes;
    if (scenes.stack.count == 0)
        return;
    scene_free(static_cast<Scene*>(dyn_array_pop(&scenes.stack)));
}

void scene_replace(Scene* scene)
{
    // The old top and its layers are freed before the new scene's movies start.
    if (scenes.stack.count > 0)
        scene_pop();
    scene_push(scene);
}

void dialog_push(Layer* layer)
{
    Scene* top = scene_top();
    assert(top && "dialog_push needs a scene on the stack");
    // Without assertions, a dialog with no scene to hold it is freed, so the caller must not touch
    // it afterwards.
    if (!top) {
        layer_free(layer);
        return;
    }
    dyn_array_push(&top->dialogs, layer);
    layer_start(layer);
    scene_changed = 1;
    ++scenes.changes;
}

void dialog_pop()
{
    scene_changed = 1;
    ++scenes.changes;
    Scene* top = scene_top();
    assert(top && "dialog_pop needs a scene on the stack");
    if (!top || top->dialogs.count == 0)
        return;
    layer_free(static_cast<Layer*>(dyn_array_pop(&top->dialogs)));
}

void dialog_replace(Layer* layer)
{
    if (scene_dialog_count() > 0)
        dialog_pop();
    dialog_push(layer);
}

int scene_dialog_count()
{
    Scene* top = scene_top();
    return top ? static_cast<int>(top->dialogs.count) : 0;
}

int scene_depth() { return static_cast<int>(scenes.stack.count); }

uint32_t scene_stack_changes() { return scenes.changes; }

int scene_update(MovieClock* clock)
{
    scene_changed = 0;
    Scene* top = scene_top();
    if (!top)
        return scene_changed;
    // The buttons the keyboard reaches are those this pass updates.
    mouse_focus_begin_pass();
    // Under a panel the screen below keeps moving, out of the pointer's reach.
    if (Scene* below = top->over_below ? scene_below_top() : nullptr) {
        // Raise and lower come in pairs; the scene below keeps moving while its movies ignore the
        // pointer. If those movies changed the stack, the top scene is not updated this pass.
        mouse_block_raise();
        if (below->base)
            layer_update_movies(below->base, clock);
        for (uint32_t i = 0; !scene_changed && i < below->dialogs.count; ++i)
            layer_update_movies(layer_at(&below->dialogs, i), clock);
        mouse_block_lower();
        if (scene_changed)
            return scene_changed;
    }
    // A covered base layer must not react to the pointer.
    const bool covered = top->dialogs.count > 0;
    // The block is held through the base callback and its movies, so only dialogs see the pointer
    // while any are open.
    if (covered)
        mouse_block_raise();
    Layer* base = top->base;
    if (base && base->on_update)
        base->on_update(base, clock);
    if (base && !scene_changed)
        layer_update_movies(base, clock);
    if (covered)
        mouse_block_lower();
    // The base layer runs its callback before its movies, a dialog its
    // movies before its callback.
    for (uint32_t i = 0; !scene_changed && i < top->dialogs.count; ++i) {
        Layer* dialog = layer_at(&top->dialogs, i);
        // Every dialog but the topmost is raised, so only the topmost receives the pointer.
        const bool raised = i + 1 < top->dialogs.count;
        if (raised)
            mouse_block_raise();
        layer_update_movies(dialog, clock);
        if (!scene_changed && dialog->on_update)
            dialog->on_update(dialog, clock);
        if (raised)
            mouse_block_lower();
    }
    // The keyboard focus pass closes only when the pass ran to the end; a stack change leaves it
    // to the next pass.
    if (!scene_changed)
        mouse_focus_end_pass();
    return scene_changed;
}

void scene_draw(Surface* target)
{
    scene_changed = 0;
    Scene* top = scene_top();
    if (!top)
        return;
    if (Scene* below = top->over_below ? scene_below_top() : nullptr) {
        // The list counts are taken before the scene below draws, so push_records_back moves only
        // its records.
        const uint32_t first = draw_list.count, first_overlay = overlay_list.count;
        if (below->base) {
            if (below->base->on_draw)
                below->base->on_draw(below->base, target);
            layer_draw_movies(below->base, target);
        }
        for (uint32_t i = 0; i < below->dialogs.count; ++i)
            layer_draw_movies(layer_at(&below->dialogs, i), target);
        push_records_back(first, first_overlay);
    }
    Layer* base = top->base;
    if (base) {
        if (base->on_draw)
            base->on_draw(base, target);
        // The base callback may change the stack; its movies are then skipped.
        if (!scene_changed)
            layer_draw_movies(base, target);
    }
    for (uint32_t i = 0; !scene_changed && i < top->dialogs.count; ++i) {
        Layer* dialog = layer_at(&top->dialogs, i);
        layer_draw_movies(dialog, target);
        if (!scene_changed && dialog->on_draw)
            dialog->on_draw(dialog, target);
    }
}

int scene_event(const SDL_Event* event)
{
    Scene* top = scene_top();
    if (!top)
        return scene_changed;
    // Focus keys move between the screen's buttons and press them; the
    // screen sees every other event.
    if (mouse_focus_key(event))
        return scene_changed;
    // Only the topmost dialog, or the base when there is none, receives events that the focus keys
    // did not take.
    Layer* layer = top->dialogs.count > 0 ? static_cast<Layer*>(dyn_array_top(&top->dialogs)) : top->base;
    if (layer && layer->on_event)
        layer->on_event(layer, event);
    return scene_changed;
}

int scene_reports(dyn_array* reports)
{
    scene_changed = 0;
    Scene* top = scene_top();
    if (!top)
        return scene_changed;
    // Every layer receives the same report list: base first, then dialogs bottom to top, until one
    // changes the stack.
    if (top->base && top->base->on_reports)
        top->base->on_reports(top->base, reports);
    for (uint32_t i = 0; !scene_changed && i < top->dialogs.count; ++i) {
        Layer* dialog = layer_at(&top->dialogs, i);
        if (dialog->on_reports)
            dialog->on_reports(dialog, reports);
    }
    return scene_changed;
}

void scene_stack_reset()
{
    // Scenes are freed from the top down, and then the mouse block and focus state are cleared
    // with them.
    while (scenes.stack.count > 0)
        scene_free(static_cast<Scene*>(dyn_array_pop(&scenes.stack)));
    dyn_array_clear(&scenes.stack);
    mouse_block_reset();
    mouse_focus_reset();
    scene_changed = 0;
    ++scenes.changes;
}

bool layer_dispatch_reports(Layer* self, dyn_array* reports, std::span<const LayerCommand> commands,
                            bool warn_unknown)
{
    // A null list dispatches nothing. When two commands share a text, the first one wins. A
    // command whose run returns true stops the walk and makes the result true; otherwise the
    // result is false.
    for (uint32_t i = 0; reports && i < reports->count; ++i) {
        const MovieReportRecord* report = movie_report_at(reports, i);
        const char* text = report->text;
        if (!text)
            continue;
        const LayerCommand* command = nullptr;
        for (const LayerCommand& c : commands)
            if (c.text && !std::strcmp(c.text, text)) {
                command = &c;
                break;
            }
        if (!command) {
            if (warn_unknown)
                warning_log("Received unrecognized command \"%s\"", text);
            continue;
        }
        if (command->run(self, report))
            return true;
    }
    return false;
}
