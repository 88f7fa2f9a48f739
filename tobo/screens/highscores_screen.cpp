/*
 * Drives the two high-score screens over the shared table. The table screen fills its first
 * min(count, HIGH_SCORE_ROWS) rows and closes through panel_close with the out movie. Name entry
 * inserts the score with an empty name at its rank, makes that row's input-name text editable, and
 * pushes a dialog layer. That layer owns a NameEntry and plays its panel movies in turn: in, then
 * waiting, then out. Enter, a quit event or "out-done" writes the typed name into the table, saves
 * it, pops the dialog and ends the game.
 */
#include "screens/highscores_screen.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "kvx_game.h"
#include "kvx_movie_play.h"
#include "movie.h"
#include "movie_text.h"
#include "pool.h"
#include "scene.h"
#include "text.h"

#include "files/highscores.h"
#include "screens/menu.h"
#include "screens/panel.h"

namespace {

// The name-entry dialog's state: its layer's `state`, from
// enter_high_score until the dialog closes.
struct NameEntry {
    uint32_t rank = 0;            // index of the new entry
    Movie* name_text = nullptr;   // the input-name element of that row
    Movie* panel = nullptr;       // the running panel movie (owned)
    bool accept_continue = true;  // the first "continue" closes the panel
};

// The format's "%%" gives a literal '%' before the name; the row number is filled in, and the
// element is looked up in root.
Movie* row_element(Movie* root, const char* format, uint32_t row)
{
    char name[64];
    std::snprintf(name, sizeof name, format, static_cast<int>(row));
    return screen_element(root, name);
}

void table_event(Layer* self, const SDL_Event* ev)
{
    if (is_quit_event(ev))
        panel_close(self, HS_TABLE_OUT_MOVIE);
}

bool close_table(Layer* self, const MovieReportRecord*) { return panel_close(self, HS_TABLE_OUT_MOVIE); }

constexpr LayerCommand TABLE_COMMANDS[] = {
    {"continue", close_table},
    {PANEL_CLOSED_COMMAND, panel_closed},
};

void table_reports(Layer* self, dyn_array* reports) { layer_dispatch_reports(self, reports, TABLE_COMMANDS, false); }

NameEntry* entry_of(Layer* self) { return static_cast<NameEntry*>(self->state); }

void free_entry(void* state)
{
    // This is the layer's free_state, so it runs when dialog_pop frees the layer; NameEntry holds
    // only plain fields, so no destructor call is needed.
    auto* entry = static_cast<NameEntry*>(state);
    movie_free(entry->panel);
    pool_free(entry);
}

void entry_set_panel(NameEntry* entry, const char* name)
{
    // The running panel is freed before the next one starts, so only one panel movie plays at a
    // time.
    movie_free(entry->panel);
    entry->panel = movie_play_by_name(name);
}

// Stores the typed name, saves the table, closes the dialog and ends the
// game.
void entry_finish(Layer* self)
{
    const NameEntry* entry = entry_of(self);
    HighScore* e = high_score_at(entry->rank);
    // The name is zeroed, then at most HIGH_SCORE_NAME_SIZE - 1 bytes are copied, so the last byte
    // stays 0 even for a long text.
    std::memset(e->name, 0, sizeof e->name);
    if (auto* t = movie_if<MovieDisplayText>(entry->name_text)) {
        if (t->text)
            std::memcpy(e->name, t->text, strnlen(t->text, HIGH_SCORE_NAME_SIZE - 1));
        // Editing ends, so later keys no longer change the row.
        t->text_flags &= ~TEXT_EDITABLE;
    }
    high_scores_save();
    // The entry is read before this point, because the pop frees it; the game ends only after the
    // dialog is gone.
    dialog_pop();  // frees the entry with its layer
    end_game_to_menu();
}

void entry_event(Layer* self, const SDL_Event* ev)
{
    if (is_quit_event(ev) || (ev->type == SDL_KEYDOWN && ev->key.keysym.sym == SDLK_RETURN)) {
        entry_finish(self);
        return;
    }
    // Every other event is typing into the new row's name element.
    display_text_key(ev, entry_of(self)->name_text);
}

void entry_update(Layer* self, MovieClock* clock)
{
    if (Movie* panel = entry_of(self)->panel)
        movie_update(panel, clock);
}

void entry_draw(Layer* self, Surface* target)
{
    if (Movie* panel = entry_of(self)->panel)
        movie_draw(panel, target);
}

bool panel_in_done(Layer* self, const MovieReportRecord*)
{
    entry_set_panel(entry_of(self), HS_ENTRY_PANEL);
    return false;
}

bool panel_continue(Layer* self, const MovieReportRecord*)
{
    NameEntry* entry = entry_of(self);
    // Only the first "continue" starts the out panel; a repeat would otherwise restart it.
    if (entry->accept_continue) {
        entry->accept_continue = false;
        entry_set_panel(entry, HS_ENTRY_PANEL_OUT);
    }
    return false;
}

bool panel_out_done(Layer* self, const MovieReportRecord*)
{
    // This pops the dialog and frees this layer's state, so nothing of the entry may be used
    // afterwards.
    entry_finish(self);
    return true;
}

constexpr LayerCommand ENTRY_COMMANDS[] = {
    {"in-done", panel_in_done},
    {"continue", panel_continue},
    {"out-done", panel_out_done},
};

void entry_reports(Layer* self, dyn_array* reports) { layer_dispatch_reports(self, reports, ENTRY_COMMANDS, false); }

// The entry dialog's layer on the top scene, or null.
Layer* entry_layer()
{
    Scene* top = scene_top();
    for (uint32_t i = 0; top && i < top->dialogs.count; ++i) {
        auto* layer = static_cast<Layer*>(dyn_array_at(&top->dialogs, i));
        // The entry dialog is recognised by its event callback among the top scene's dialogs.
        if (layer && layer->on_event == entry_event)
            return layer;
    }
    return nullptr;
}

}  // namespace

void show_high_scores()
{
    Movie* root = movie_instance(require_movie(HS_TABLE_MOVIE));
    uint32_t rows = high_scores.count < HIGH_SCORE_ROWS ? high_scores.count : HIGH_SCORE_ROWS;
    for (uint32_t i = 0; i < rows; ++i) {
        display_text_set(row_element(root, HS_NAME_FORMAT, i), high_score_at(i)->name);
        display_text_set_thousands(row_element(root, HS_SCORE_FORMAT, i), high_score_at(i)->score);
    }
    panel_push(layer_new_with(table_event, nullptr, nullptr, table_reports, root));
}

void enter_high_score(int32_t score)
{
    // The preload movie is required even when the score does not rank.
    require_movie(HS_ENTRY_PRELOAD);
    uint32_t rank = high_score_rank(score);
    // A rank at or past the visible rows means the score is off the table, so the game ends with
    // no dialog.
    if (rank >= HIGH_SCORE_ROWS) {
        end_game_to_menu();
        return;
    }
    // The entry goes in with an empty name before the rows are filled, so the new score shows in
    // place and its name row starts empty.
    high_score_insert(rank, score, "");
    Movie* background = movie_instance(require_movie(HS_ENTRY_BACKGROUND));
    auto* entry = new (pool_alloc(sizeof(NameEntry))) NameEntry{};
    entry->rank = rank;
    entry->name_text = row_element(background, HS_INPUT_NAME_FORMAT, rank);
    if (auto* t = movie_if<MovieDisplayText>(entry->name_text)) {
        t->text_flags |= TEXT_EDITABLE;
        t->max_len = HIGH_SCORE_NAME_MAX;
        // The movie's own character set is kept when it has one.
        if (!t->allowed)
            t->allowed = text_dup(HIGH_SCORE_NAME_CHARS);
    }
    uint32_t rows = high_scores.count < HIGH_SCORE_ROWS ? high_scores.count : HIGH_SCORE_ROWS;
    for (uint32_t i = 0; i < rows; ++i) {
        display_text_set(row_element(background, HS_INPUT_NAME_FORMAT, i), high_score_at(i)->name);
        display_text_set_thousands(row_element(background, HS_INPUT_SCORE_FORMAT, i), high_score_at(i)->score);
    }
    Layer* layer = layer_new_with(entry_event, entry_update, entry_draw, entry_reports, background);
    // The state and its free function are set before the push, so the layer owns the entry from
    // then on; the first panel starts once the dialog is on the scene.
    layer->state = entry;
    layer->free_state = free_entry;
    dialog_push(layer);
    entry_set_panel(entry, HS_ENTRY_PANEL_IN);
}

bool high_score_entry_active() { return entry_layer() != nullptr; }

Movie* high_score_entry_panel()
{
    Layer* layer = entry_layer();
    return layer ? entry_of(layer)->panel : nullptr;
}
