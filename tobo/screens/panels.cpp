/*
 * Builds the small screens around play, each a layer on a pushed scene or, for game over, a dialog
 * on the play scene; each one pops itself and then starts what follows (play, a level, the
 * high-score entry). Pause, story and congratulations add the engine's effect and blocking lists
 * to their layer's update and draw. Game over and the collections keep an extra movie in the
 * layer's state, updated and drawn by their own handlers and freed by free_state with the layer.
 * The game-over stats run as a chain: in movie, "in-done", resting panel, "continue", out movie,
 * "out-done".
 */
#include "screens/panels.h"

#include <vector>

#include "kvx_game.h"
#include "kvx_game_methods.h"
#include "kvx_movie_play.h"
#include "movie.h"
#include "movie_text.h"
#include "scene.h"

#include "files/save.h"
#include "play/game.h"
#include "play/game_state.h"
#include "play/level.h"
#include "screens/flow.h"
#include "screens/highscores_screen.h"

namespace {

// The engine's effect and blocking movies go on under a panel, so that a
// sound or a burst started just before it plays to its end.
void effects_update(Layer*, MovieClock* clock)
{
    movie_list_update(movie_fx_list(), clock);
    movie_list_update(movie_blocking_list(), clock);
    engine_reap();
}

void effects_draw(Layer*, Surface* target)
{
    movie_list_draw(movie_fx_list(), target);
    movie_list_draw(movie_blocking_list(), target);
}

// A fresh instance started on real_clock; the caller owns it, and a missing name ends the game
// inside require_movie.
Movie* start_new(const char* name)
{
    Movie* m = movie_instance(require_movie(name));
    movie_start(m, &real_clock);
    return m;
}

// Counts the nonzero entries, so {1, 0, 3} gives 2.
int flags_set(std::span<const uint32_t> flags)
{
    int n = 0;
    for (uint32_t f : flags)
        n += f != 0;
    return n;
}

// Pause ------------------------------------------------------------------------

void pause_event(Layer*, const SDL_Event* ev)
{
    // Any of these resumes, and resume_from_pause pops this scene, so a second event reaches
    // whatever screen is then on top.
    if (is_quit_event(ev) || (ev->type == SDL_KEYDOWN && ev->key.keysym.sym == SDLK_SPACE) ||
        ev->type == SDL_MOUSEBUTTONUP)
        resume_from_pause();
}

// Game over ----------------------------------------------------------------------

struct GameOverPanel {
    // The stats movie now playing (in, at rest or out); only this state holds it, so
    // game_over_free frees it with the layer.
    Movie* panel = nullptr;
    // Only the first "continue" starts the out movie; later ones are ignored so that the out movie
    // is not restarted.
    bool accept_continue = true;
};

GameOverPanel* game_over_of(Layer* self) { return static_cast<GameOverPanel*>(self->state); }

void game_over_free(void* state)
{
    auto* go = static_cast<GameOverPanel*>(state);
    movie_free(go->panel);
    delete go;
}

void game_over_panel(Layer* self, const char* name)
{
    GameOverPanel* go = game_over_of(self);
    // The previous stage is freed before the next one replaces it, so each stage owns exactly one
    // movie at a time.
    movie_free(go->panel);
    go->panel = start_new(name);
}

// The panel closes and the high-score entry opens on the play scene.
void game_over_finish()
{
    int32_t score = int32_t(game.score);
    // Popping first puts the play scene back on top, so the high-score entry opens there rather
    // than under the game-over dialog.
    dialog_pop();  // frees the panel with the layer
    enter_high_score(score);
}

void game_over_event(Layer*, const SDL_Event* ev)
{
    // A quit event skips the rest of the in, rest and out chain and goes straight to the
    // high-score entry.
    if (is_quit_event(ev))
        game_over_finish();
}

void game_over_update(Layer* self, MovieClock* clock)
{
    // The panel is null between dialog_push and the start of the in movie in show_game_over, so
    // both handlers check it.
    if (Movie* panel = game_over_of(self)->panel)
        movie_update(panel, clock);
}

void game_over_draw(Layer* self, Surface* target)
{
    if (Movie* panel = game_over_of(self)->panel)
        movie_draw(panel, target);
}

// Returns false because the stack is unchanged; go_out_done returns true because game_over_finish
// popped the dialog.
bool go_in_done(Layer* self, const MovieReportRecord*)
{
    game_over_panel(self, GAME_OVER_PANEL);
    return false;
}

bool go_continue(Layer* self, const MovieReportRecord*)
{
    GameOverPanel* go = game_over_of(self);
    if (!go->accept_continue)
        return false;
    go->accept_continue = false;
    game_over_panel(self, GAME_OVER_PANEL_OUT);
    return false;
}

bool go_out_done(Layer*, const MovieReportRecord*)
{
    game_over_finish();
    return true;
}

constexpr LayerCommand GAME_OVER_COMMANDS[] = {
    {"in-done", go_in_done},
    {"continue", go_continue},
    {"out-done", go_out_done},
};

void game_over_reports(Layer* self, dyn_array* reports)
{
    layer_dispatch_reports(self, reports, GAME_OVER_COMMANDS, false);
}

// Story and congratulations --------------------------------------------------------

void story_close()
{
    // The story scene is popped before start_level, so the level starts on the scene below it.
    scene_pop();
    start_level();
}

void story_event(Layer*, const SDL_Event* ev)
{
    if (is_quit_event(ev))
        story_close();
}

bool story_continue(Layer*, const MovieReportRecord*)
{
    story_close();
    return true;
}

constexpr LayerCommand STORY_COMMANDS[] = {{"continue", story_continue}};

void story_reports(Layer* self, dyn_array* reports) { layer_dispatch_reports(self, reports, STORY_COMMANDS, false); }

// The campaign is over: the career is kept, the save goes (a finished
// campaign is not resumed), and the score may enter the table.
void campaign_end()
{
    // Both flags are cleared before game_save_all, so that call runs with no game in progress.
    game.game_running = 0;
    game.ball_in_play = 0;
    game_save_all();
    enter_high_score(int32_t(game.score));
}

void congrats_close()
{
    // Popped first, so the high-score entry that campaign_end opens lands on the scene below.
    scene_pop();
    campaign_end();
}

void congrats_event(Layer*, const SDL_Event* ev)
{
    if (is_quit_event(ev))
        congrats_close();
}

bool congrats_continue(Layer*, const MovieReportRecord*)
{
    congrats_close();
    return true;
}

constexpr LayerCommand CONGRATS_COMMANDS[] = {{"continue", congrats_continue}};

void congrats_reports(Layer* self, dyn_array* reports)
{
    layer_dispatch_reports(self, reports, CONGRATS_COMMANDS, false);
}

// Collections ----------------------------------------------------------------------

// The group of a collection screen: one parallel of the items found, each
// at the place its own movie gives it.
void collection_update(Layer* self, MovieClock* clock)
{
    // The group lives in state rather than in the layer's movies, so these handlers must drive it
    // themselves.
    if (self->state)
        movie_update(static_cast<Movie*>(self->state), clock);
}

void collection_draw(Layer* self, Surface* target)
{
    if (self->state)
        movie_draw(static_cast<Movie*>(self->state), target);
}

void collection_free(void* state) { movie_free(static_cast<Movie*>(state)); }

void collection_close()
{
    // Ready-Go follows because the game clock stays paused until its "go".
    scene_pop();  // frees the group with the layer
    show_ready_go();
}

void collection_event(Layer*, const SDL_Event* ev)
{
    if (is_quit_event(ev))
        collection_close();
}

bool collection_continue(Layer*, const MovieReportRecord*)
{
    collection_close();
    return true;
}

constexpr LayerCommand COLLECTION_COMMANDS[] = {{"continue", collection_continue}};

void collection_reports(Layer* self, dyn_array* reports)
{
    layer_dispatch_reports(self, reports, COLLECTION_COMMANDS, false);
}

void show_collection(const char* scene_movie, const char* item_format, std::span<const uint32_t> found)
{
    // Every movie is found before anything is made, so a missing one ends
    // the game without a half-built screen.
    Movie* scene = require_movie(scene_movie);
    // Only found entries get an item, named from the format and the index: found {0, 5, 1} with
    // "Treasure_%02d" gives "Treasure_01" and "Treasure_02".
    std::vector<Movie*> items;
    for (size_t i = 0; i < found.size(); ++i)
        if (found[i])
            items.push_back(require_movie_f(item_format, int(i)));
    Movie* group = movie_new_parallel(0, 0, 0, nullptr);
    for (Movie* item : items)
        movie_add_child(group, movie_instance(item));
    movie_start(group, &real_clock);
    Layer* layer = layer_new_with(collection_event, collection_update, collection_draw, collection_reports,
                                  movie_instance(scene));
    // The group is freed by collection_free when the layer goes, after the scene movie the layer
    // holds.
    layer->state = group;
    layer->free_state = collection_free;
    scene_push(scene_new(layer));
}

}  // namespace

Movie* text_slot_child(const char* name, int i)
{
    Movie* t = game_methods->find_movie(name);
    // Only a monad has the one shared instance that every panel shows.
    if (!t || !(t->flags & MOVIE_MONAD))
        return nullptr;
    // The monad's shared instance is the one every panel shows, so text set here appears wherever
    // the slot is used.
    Movie* slot = movie_follow(movie_instance(t));
    dyn_array* children = movie_children(slot);
    // A negative or out-of-range index gives null instead of reading past the children.
    if (!children || i < 0 || uint32_t(i) >= children->count)
        return nullptr;
    Movie* child = movie_follow(static_cast<Movie*>(dyn_array_at(children, uint32_t(i))));
    // A child that is not itself a display text is searched for the first display text inside it.
    if (child && child->kind == MovieKind::display_text)
        return child;
    return child ? movie_find_by_kind(child, MovieKind::display_text) : nullptr;
}

void show_pause()
{
    Movie* m = movie_instance(require_movie(PAUSE_MOVIE));
    // The game clock is paused here and stays paused after resume_from_pause until Ready-Go's
    // "go".
    paused = 1;
    game_clock_pause();
    scene_push(scene_new(layer_new_with(pause_event, effects_update, effects_draw, nullptr, m)));
}

void resume_from_pause()
{
    paused = 0;
    scene_pop();
    start_area_music();
    show_ready_go();
}

void show_game_over()
{
    // The result is discarded; a missing preload ends the game here, before any stats are written.
    require_movie(GAME_OVER_PRELOAD);
    // The level lost as its place in the whole campaign (0 = the first).
    display_text_set_time(text_slot_child(GAME_OVER_TEXT, 0), game.game_time_ms);
    // The level's place over all areas: area 2, level 3 gives 2 * LEVEL_LEVELS + 3.
    display_text_set_uint(text_slot_child(GAME_OVER_TEXT, 1), unsigned(game.area) * LEVEL_LEVELS + game.level, "%u");
    display_text_set_thousands_u(text_slot_child(GAME_OVER_TEXT, 2), game.gems_total);
    display_text_set_thousands_u(text_slot_child(GAME_OVER_TEXT, 3), game.bricks_total);
    // The collections count the whole career, not this game.
    display_text_set_thousands_u(text_slot_child(GAME_OVER_TEXT, 4), uint32_t(flags_set(career.treasure_found)));
    display_text_set_thousands_u(text_slot_child(GAME_OVER_TEXT, 5), uint32_t(flags_set(career.animal_rescued)));

    Movie* background = movie_instance(require_movie(GAME_OVER_BACKGROUND));
    // Allocated with new to match the delete in game_over_free, which the layer calls through
    // free_state.
    auto* go = new GameOverPanel;
    Layer* layer = layer_new_with(game_over_event, game_over_update, game_over_draw, game_over_reports, background);
    layer->state = go;
    layer->free_state = game_over_free;
    dialog_push(layer);
    // Started only after the dialog is pushed, so the in movie's clock begins with the dialog on
    // screen.
    go->panel = start_new(GAME_OVER_PANEL_IN);
}

bool game_over_showing()
{
    Scene* s = scene_top();
    if (!s || s->dialogs.count == 0)
        return false;
    // Only the top dialog of the top scene is checked, and it is recognised by its report handler.
    auto* top = static_cast<Layer*>(dyn_array_top(&s->dialogs));
    return top->on_reports == game_over_reports;
}

void show_story()
{
    Movie* m = movie_instance(require_movie(STORY_MOVIE));
    scene_push(scene_new(layer_new_with(story_event, effects_update, effects_draw, story_reports, m)));
}

void show_congrats()
{
    Movie* m = movie_instance(require_movie(CONGRATS_MOVIE));
    scene_push(scene_new(layer_new_with(congrats_event, effects_update, effects_draw, congrats_reports, m)));
}

void show_treasures() { show_collection(TREASURES_MOVIE, TREASURE_FORMAT, career.treasure_found); }

void show_rescued_animals() { show_collection(RESCUE_MOVIE, ANIMAL_FORMAT, career.animal_rescued); }
