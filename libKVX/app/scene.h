// The scene stack: every screen of the game.
//
// A screen is a Layer: four optional callbacks and the movie instances it
// owns.  A Scene is a base layer with a stack of dialog layers over it, and
// scenes live on one global stack of which only the top scene is updated,
// drawn and given input; the scenes below keep their state untouched until
// they are on top again.  The stack owns its scenes, a scene its layers, a
// layer its movies.
//
// A screen keeps what it needs while open in its layer's `state` (freed with
// the layer by its `free_state`), not in file-wide variables, and answers
// its movies' reports through a table of LayerCommands.
//
// Every stack operation sets scene_changed; the passes stop as soon as it is
// set, because the operation may have freed the layer being served.  The
// main loop restarts its pass when a pass reports a change.
//
// While it updates a layer that lies under another one, the stack raises
// the mouse block depth (movie_mouse.h), so only the topmost layer's
// buttons follow the pointer.
#pragma once

#include <SDL.h>
#include <cstdint>
#include <span>

#include "dyn_array.h"
#include "kvx_movie_play.h"  // MovieReportRecord

struct Movie;
struct MovieClock;
struct Surface;

struct Layer;

// A layer's callbacks; each receives the layer it belongs to, so a screen
// reaches its own state through `self->state`.
using LayerEventFn = void (*)(Layer* self, const SDL_Event* event);
using LayerUpdateFn = void (*)(Layer* self, MovieClock* clock);
using LayerDrawFn = void (*)(Layer* self, Surface* target);
using LayerReportsFn = void (*)(Layer* self, dyn_array* reports);

struct Layer {
    LayerEventFn on_event = nullptr;      // input; may be empty
    LayerUpdateFn on_update = nullptr;    // per update pass; may be empty
    LayerDrawFn on_draw = nullptr;        // per drawn frame; may be empty
    LayerReportsFn on_reports = nullptr;  // the pass's movie reports; may be empty
    dyn_array movies;  // movie instances owned by the layer
    void* state = nullptr;                      // the screen's own record; may be null
    void (*free_state)(void* state) = nullptr;  // frees `state` with the layer; may be empty
};

struct Scene {
    Layer* base = nullptr;
    dyn_array dialogs;  // Layer pointers, bottom first
    // A panel over the scene below: while this scene is on top, the scene
    // below stays on screen behind everything this one draws and its
    // movies keep playing (its callbacks do not run and its buttons ignore
    // the pointer), so a panel slides over a live screen that it dims with
    // a veil of its own.
    bool over_below = false;
    // Frames a second at most while the player leaves this scene alone
    // (0: the loop's full rate).  For a screen whose only motion without
    // the player is slow and cosmetic (drifting clouds, a bobbing title):
    // once nothing has come from the player and the stack has not changed
    // for CALM_AFTER_MS, the loop draws at most this many frames a second,
    // so that the slow changes share frames and fewer are presented; the
    // first input event returns the full rate at once (main_loop_rest).
    int16_t calm_frame_rate = 0;
};

// The depth the records of a scene under a panel move to: behind anything
// a screen draws (screens keep to depths below it), in their own order.
constexpr int SCENE_BELOW_DEPTH = 16384;

// Set by every stack operation; the passes stop once it is set.
extern int scene_changed;

// A new layer with an empty movie list and no state.
Layer* layer_new(LayerEventFn on_event, LayerUpdateFn on_update, LayerDrawFn on_draw, LayerReportsFn on_reports);
// The same with `movie` (when not null) as the first entry of its movies.
Layer* layer_new_with(LayerEventFn on_event, LayerUpdateFn on_update, LayerDrawFn on_draw,
                      LayerReportsFn on_reports, Movie* movie);
// Frees the layer's state (free_state), its movies and the layer; null is
// ignored.
void layer_free(Layer* layer);

// Report handlers --------------------------------------------------------------

// One command a screen answers: the report text and what it does.
struct LayerCommand {
    const char* text;
    // Returns true when the pass must end here: the scene stack changed
    // (the layer may be gone) or the screen takes no more reports this pass.
    bool (*run)(Layer* self, const MovieReportRecord* report);
};
// The one form of a report handler: walks the queue in order and runs the
// command named by each report's text (the first that matches), stopping
// after a command that returns true.  Other texts are left alone, since
// every layer of the top scene sees the same queue; with `warn_unknown` they
// go to the warning log.  Returns true when a command ended the pass.
bool layer_dispatch_reports(Layer* self, dyn_array* reports, std::span<const LayerCommand> commands,
                            bool warn_unknown);

// A new scene over `base` (which it owns), without dialogs.
Scene* scene_new(Layer* base);
// Frees the base, every dialog and the scene; null is ignored.
void scene_free(Scene* scene);

// Pushes scene (the stack owns it) and starts its movies at real_clock.
void scene_push(Scene* scene);
// Removes and frees the top scene (nothing on an empty stack).
void scene_pop();
// scene_pop when the stack is not empty, then scene_push.
void scene_replace(Scene* scene);
// Pushes a dialog layer on the top scene and starts its movies.
void dialog_push(Layer* layer);
// Removes and frees the topmost dialog of the top scene.
void dialog_pop();
// dialog_pop when the top scene has a dialog, then dialog_push.
void dialog_replace(Layer* layer);
// Number of dialogs of the top scene; 0 on an empty stack.
int scene_dialog_count();
// Number of scenes on the stack.
int scene_depth();
// Counts every operation on the stack (scenes and dialogs pushed, popped,
// replaced, the stack reset): a screen that notes it at each of its updates
// knows at the next whether anything covered it in between.
uint32_t scene_stack_changes();
// The top scene, or null.
Scene* scene_top();

// The update pass over the top scene; returns scene_changed.
int scene_update(MovieClock* clock);
// The draw pass over the top scene (queues draw records only).
void scene_draw(Surface* target);
// Gives the event to the topmost dialog, or to the base when there is none;
// returns scene_changed.
int scene_event(const SDL_Event* event);
// Hands the report queue to every layer of the top scene; returns scene_changed.
int scene_reports(dyn_array* reports);

// Pops and frees every scene and clears the flags.  For tests and shut-down.
void scene_stack_reset();
