// The scene stack: every screen of the game.
//
// A screen is a Layer: four optional callbacks and the movie instances it
// owns.  A Scene is a base layer with a stack of dialog layers over it, and
// scenes live on one global stack of which only the top scene is updated,
// drawn and given input; the scenes below keep their state untouched until
// they are on top again.  The stack owns its scenes, a scene its layers, a
// layer its movies.
//
// Every stack operation sets scene_changed; the passes stop as soon as it is
// set, because the operation may have freed the layer being served.  The
// main loop restarts its pass when a pass reports a change.
#pragma once

#include <SDL.h>
#include <cstdint>

#include "dyn_array.h"

struct Movie;
struct MovieClock;
struct Surface;

struct Layer {
    void (*on_event)(const SDL_Event* event) = nullptr;   // input; may be empty
    void (*on_update)(MovieClock* clock) = nullptr;       // per update pass; may be empty
    void (*on_draw)(Surface* target) = nullptr;           // per drawn frame; may be empty
    void (*on_reports)(dyn_array* reports) = nullptr;     // the pass's movie reports; may be empty
    dyn_array movies;  // movie instances owned by the layer
};

struct Scene {
    Layer* base = nullptr;
    dyn_array dialogs;  // Layer pointers, bottom first
};

// Set by every stack operation; the passes stop once it is set.
extern int scene_changed;

// A new layer with an empty movie list.
Layer* layer_new(void (*on_event)(const SDL_Event*), void (*on_update)(MovieClock*),
                 void (*on_draw)(Surface*), void (*on_reports)(dyn_array*));
// The same with `movie` (when not null) as the first entry of its movies.
Layer* layer_new_with(void (*on_event)(const SDL_Event*), void (*on_update)(MovieClock*),
                      void (*on_draw)(Surface*), void (*on_reports)(dyn_array*), Movie* movie);
// Frees the layer's movies and the layer; null is ignored.
void layer_free(Layer* layer);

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

// The mouse block depth: above zero while a covered layer is updated, so
// that mouse actions below the topmost layer ignore the pointer.
int16_t scene_mouse_block_depth();
// True while the mouse block depth is above zero.
bool scene_mouse_blocked();

// Pops and frees every scene and clears the flags.  For tests and shut-down.
void scene_stack_reset();
