#include "screens/highscores_screen.h"

#include <cstdio>
#include <cstring>

#include "kvx_game.h"
#include "kvx_movie_play.h"
#include "movie.h"
#include "movie_text.h"
#include "scene.h"
#include "text.h"

#include "files/highscores.h"
#include "screens/menu.h"

namespace {

// The name entry dialog, from enter_high_score until its finish.
struct NameEntry {
    bool active = false;
    uint32_t rank = 0;            // index of the new entry
    Movie* name_text = nullptr;   // the input-name element of that row
    Movie* panel = nullptr;       // the running panel movie (owned)
    int accept_continue = 0;
};
NameEntry entry;

Movie* row_element(Movie* root, const char* format, uint32_t row)
{
    char name[64];
    std::snprintf(name, sizeof name, format, static_cast<int>(row));
    return screen_element(root, name);
}

void table_event(const SDL_Event* ev)
{
    if (is_quit_event(ev))
        scene_pop();
}

void table_reports(dyn_array* reports)
{
    for (uint32_t i = 0; i < reports->count; ++i) {
        const char* text = movie_report_at(reports, i)->text;
        if (text && !std::strcmp(text, "continue")) {
            scene_pop();
            return;
        }
    }
}

void entry_set_panel(const char* name)
{
    movie_free(entry.panel);
    entry.panel = movie_play_by_name(name);
}

void entry_finish()
{
    if (!entry.active)
        return;
    entry.active = false;
    HighScore* e = high_score_at(entry.rank);
    std::memset(e->name, 0, sizeof e->name);
    if (auto* t = movie_if<MovieDisplayText>(entry.name_text)) {
        if (t->text)
            std::memcpy(e->name, t->text, strnlen(t->text, HIGH_SCORE_NAME_SIZE - 1));
        t->text_flags &= ~TEXT_EDITABLE;
    }
    high_scores_save();
    movie_free(entry.panel);
    entry.panel = nullptr;
    entry.name_text = nullptr;
    dialog_pop();
    end_game_to_menu();
}

void entry_event(const SDL_Event* ev)
{
    if (is_quit_event(ev) || (ev->type == SDL_KEYDOWN && ev->key.keysym.sym == SDLK_RETURN)) {
        entry_finish();
        return;
    }
    display_text_key(ev, entry.name_text);
}

void entry_update(MovieClock* clock)
{
    if (entry.panel)
        movie_update(entry.panel, clock);
}

void entry_draw(Surface* target)
{
    if (entry.panel)
        movie_draw(entry.panel, target);
}

void entry_reports(dyn_array* reports)
{
    for (uint32_t i = 0; i < reports->count; ++i) {
        const char* text = movie_report_at(reports, i)->text;
        if (!text)
            continue;
        if (!std::strcmp(text, "in-done")) {
            entry_set_panel(HS_ENTRY_PANEL);
        } else if (!std::strcmp(text, "continue") && entry.accept_continue) {
            entry.accept_continue = 0;
            entry_set_panel(HS_ENTRY_PANEL_OUT);
        } else if (!std::strcmp(text, "out-done")) {
            entry_finish();
            return;
        }
    }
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
    scene_push(scene_new(layer_new_with(table_event, nullptr, nullptr, table_reports, root)));
}

void enter_high_score(int32_t score)
{
    require_movie(HS_ENTRY_PRELOAD);
    uint32_t rank = high_score_rank(score);
    if (rank >= HIGH_SCORE_ROWS) {
        end_game_to_menu();
        return;
    }
    high_score_insert(rank, score, "");
    Movie* background = movie_instance(require_movie(HS_ENTRY_BACKGROUND));
    entry = NameEntry{};
    entry.rank = rank;
    entry.name_text = row_element(background, HS_INPUT_NAME_FORMAT, rank);
    if (auto* t = movie_if<MovieDisplayText>(entry.name_text)) {
        t->text_flags |= TEXT_EDITABLE;
        t->max_len = HIGH_SCORE_NAME_MAX;
        if (!t->allowed)
            t->allowed = text_dup(HIGH_SCORE_NAME_CHARS);
    }
    uint32_t rows = high_scores.count < HIGH_SCORE_ROWS ? high_scores.count : HIGH_SCORE_ROWS;
    for (uint32_t i = 0; i < rows; ++i) {
        display_text_set(row_element(background, HS_INPUT_NAME_FORMAT, i), high_score_at(i)->name);
        display_text_set_thousands(row_element(background, HS_INPUT_SCORE_FORMAT, i), high_score_at(i)->score);
    }
    dialog_push(layer_new_with(entry_event, entry_update, entry_draw, entry_reports, background));
    entry.accept_continue = 1;
    entry.active = true;
    entry_set_panel(HS_ENTRY_PANEL_IN);
}

bool high_score_entry_active() { return entry.active; }

Movie* high_score_entry_panel() { return entry.panel; }

void high_score_screens_reset()
{
    movie_free(entry.panel);
    entry = NameEntry{};
}
