/*
 * Runs the chain of end-of-level cards as dialog layers. Each scorecard_* entry fills texts from
 * the global game record and calls card_open, which pushes a layer holding a CardScreen and starts
 * the in panel. The panel's reports then drive cmd_in_done (resting panel, extras, gem tally),
 * cmd_continue (out panel) and cmd_out_done. Its card_finish pops the layer and lets card_after
 * open the next card. The travel card ends the chain through next_level, and top_card lets the
 * query functions at the end find the open card.
 */
#include "screens/scorecards.h"

#include <cstdio>
#include <cstring>

#include "kvx_game.h"
#include "kvx_game_methods.h"
#include "kvx_movie_play.h"
#include "movie.h"
#include "movie_text.h"
#include "scene.h"

#include "play/game.h"
#include "play/game_state.h"
#include "play/level.h"
#include "screens/flow.h"
#include "screens/map.h"
#include "screens/menu.h"
#include "screens/panels.h"

namespace {

// Template names of a card's three panels: coming in, resting, going out.
struct CardPanels {
    const char* in;
    const char* main;
    const char* out;
};

// Indexed by Scorecard.
constexpr CardPanels CARD_PANELS[] = {
    {"SC_Stats_In", "SC_Stats", "SC_Stats_Out"},
    {"SC_Gems_In", "SC_Gems", "SC_Gems_Out"},
    {"SC_Animals_In", "SC_Animals", "SC_Animals_Out"},
    {"SC_Treasures_In", "SC_Treasures", "SC_Treasures_Out"},
    {"SC_Travel_In", "SC_Travel", "SC_Travel_Out"},
};
// Each Scorecard value needs a row here, in enum order; a new card needs one too.
static_assert(std::size(CARD_PANELS) == size_t(Scorecard::travel) + 1);

// The gem card's count, class by class, on the real-time clock.
struct GemTally {
    // Set only when the gem card's resting panel starts; update does not step the tally before
    // then.
    bool running = false;
    int cls = 0;           // the class being counted (GEM_CLASSES: all done)
    int shown = 0;         // the count shown for it
    uint32_t step_ms = 0;  // since the last count
    // Compared with GEM_TALLY_HOLD_MS so a class stays current for a minimum time even when it has
    // few gems.
    uint32_t hold_ms = 0;  // since the class began (counting included)
    // Marks the class being counted; awards holds one movie per perfect class plus the overall
    // one.
    Movie* highlight = nullptr;
    dyn_array awards;
};

// One open card (its layer's state).
struct CardScreen {
    Scorecard card = Scorecard::stats;
    Movie* panel = nullptr;
    // Points into CARD_PANELS, so it stays valid after the panel is freed.
    const char* panel_name = nullptr;  // template of the panel, for tests
    // Cleared by the first "continue" so a second one cannot restart the out panel.
    bool accept_continue = true;
    dyn_array extras;  // animals, treasure, glows: only on the resting panel
    GemTally tally;
};

CardScreen* card_of(Layer* self) { return static_cast<CardScreen*>(self->state); }

void card_free(void* state)
{
    // Installed as the layer's free_state by card_open; frees every movie the card holds, whatever
    // phase it reached.
    auto* c = static_cast<CardScreen*>(state);
    movie_free(c->panel);
    movie_list_free(&c->extras);
    movie_free(c->tally.highlight);
    movie_list_free(&c->tally.awards);
    delete c;
}

Movie* start_instance(Movie* m)
{
    movie_start(m, &real_clock);
    return m;
}

Movie* start_named(const char* name) { return start_instance(movie_instance(require_movie(name))); }

// A travel panel with the area's thumbnail in its "SCTHUMB" slot. Both are
// found before either is made, so a missing one leaves nothing half-built.
Movie* with_thumbnail(const char* name)
{
    Movie* panel = require_movie(name);
    // The thumbnail is picked by area: area 3 gives "scthumb03".
    Movie* thumb = require_movie_f(SC_THUMB_FORMAT, int(game.area));
    Movie* m = movie_instance(panel);
    movie_set_cargo(m, SC_THUMB_SLOT, movie_instance(thumb));
    return m;
}

// The panel of `phase` (0 in, 1 at rest, 2 out) of the card.
Movie* card_panel_new(Scorecard card, int phase)
{
    const CardPanels& p = CARD_PANELS[size_t(card)];
    // Any phase other than 0 and 1 means out.
    const char* name = phase == 0 ? p.in : phase == 1 ? p.main : p.out;
    if (card != Scorecard::travel)
        return movie_instance(require_movie(name));
    if (phase != 1)
        return with_thumbnail(name);
    // At rest: the card and the step of the level path just walked.
    Movie* step = require_movie_f(SC_TRAVEL_STEP_FORMAT, int(game.level));
    Movie* panel = with_thumbnail(name);
    return movie_new_parallel(0, 0, 0, panel, movie_instance(step), nullptr);
}

void card_set_panel(CardScreen* c, int phase)
{
    // The old panel goes first, so each phase change leaves only one panel alive.
    movie_free(c->panel);
    const CardPanels& p = CARD_PANELS[size_t(c->card)];
    c->panel_name = phase == 0 ? p.in : phase == 1 ? p.main : p.out;
    c->panel = start_instance(card_panel_new(c->card, phase));
    if (c->card == Scorecard::travel) {
        Movie* name = movie_find_by_name(c->panel, SC_TRAVEL_NAME);
        // When the panel has no name text of its own, the screen's element of that name is used;
        // the shown name is that of level game.level + 1.
        if (!name)
            name = screen_element(nullptr, SC_TRAVEL_NAME);
        display_text_set(name, level_name(game.area, game.level + 1));
    }
}

// A copy of `name` placed where the template `place` sits, in front of the
// card.
Movie* placed(Movie* item, const char* place, int16_t z)
{
    // If the template is missing, the item keeps its own position; pos and pos0 both move so it
    // starts at the template's spot.
    if (const Movie* at = game_methods->find_movie(place)) {
        item->pos0 = at->pos0;
        item->pos = at->pos0;
    }
    item->z = z;
    return start_instance(item);
}

void gem_texts_zero()
{
    // Run before the gem card opens, so every class reads 0 while the in panel plays and the tally
    // counts up from there.
    for (int k = 0; k < GEM_CLASSES; ++k)
        display_text_set(text_slot_child(SC_GEMS_TEXT, k), "0");
}

void highlight_set(GemTally& t, int cls)
{
    movie_free(t.highlight);
    t.highlight = nullptr;
    // GEM_CLASSES means the count is done, leaving no highlight.
    if (cls < GEM_CLASSES)
        t.highlight = start_instance(movie_instance(require_movie_f(SC_GEM_HIGHLIGHT_FORMAT, cls)));
}

// A class with no gems dropped is never perfect, though 0 of 0 are caught.
bool class_perfect(int k) { return game.gems_caught[k] == game.gems_dropped[k] && game.gems_dropped[k] > 0; }

bool all_perfect()
{
    bool any = false;
    for (int k = 0; k < GEM_CLASSES; ++k) {
        if (game.gems_caught[k] != game.gems_dropped[k])
            return false;
        any = any || game.gems_dropped[k] > 0;
    }
    // Perfect overall needs every class caught whole and at least one gem dropped in the level.
    return any;
}

// One step of the gem count, `elapsed` ms after the last.
void tally_step(GemTally& t, uint32_t elapsed)
{
    // After the last class the tally stays put.
    if (t.cls >= GEM_CLASSES)
        return;
    t.step_ms += elapsed;
    t.hold_ms += elapsed;
    const int k = t.cls;
    // With steps of 100 ms and a hold of 500 ms, a class of 3 caught shows 1, 2, 3 at 100, 200 and
    // 300 ms and moves on at 500 ms. A class of 8 reaches 8 at 800 ms and moves on at the next
    // step, its hold already met. A class of 0 just waits 500 ms.
    if (t.shown < game.gems_caught[k]) {
        if (t.step_ms >= GEM_TALLY_STEP_MS) {
            // One count per step at most: a long frame does not jump ahead.
            t.step_ms = 0;
            ++t.shown;
            display_text_set_int(text_slot_child(SC_GEMS_TEXT, k), t.shown, "%d");
            play_sound_movie(SC_TALLY_SOUND);
        }
        return;
    }
    if (t.hold_ms < GEM_TALLY_HOLD_MS)
        return;
    if (class_perfect(k)) {
        dyn_array_add(&t.awards, start_instance(movie_instance(require_movie_f(SC_GEM_AWARD_FORMAT, k))));
        play_sound_movie(SC_PERFECT_SOUND);
    }
    // Moving on resets all timers; after the sixth class the overall award is checked once, and
    // highlight_set then removes the highlight.
    ++t.cls;
    t.shown = 0;
    t.step_ms = 0;
    t.hold_ms = 0;
    if (t.cls == GEM_CLASSES && all_perfect())
        dyn_array_add(&t.awards, start_named(SC_GEMS_PERFECT));
    highlight_set(t, t.cls);
}

void card_open(Scorecard card);

// The card after `card` for this level's statistics.
void card_after(Scorecard card)
{
    // Animals is always tried after gems: scorecard_animals itself skips ahead when none were
    // rescued, while treasure is shown only when one was caught.
    switch (card) {
    case Scorecard::stats:
        scorecard_gems();
        return;
    case Scorecard::gems:
        scorecard_animals();
        return;
    case Scorecard::animals:
        if (game.treasure_caught)
            scorecard_treasure();
        else
            scorecard_travel();
        return;
    case Scorecard::treasure:
        scorecard_travel();
        return;
    case Scorecard::travel:
        next_level();
        return;
    }
}

// "out-done" or a quit event: the card goes and the next opens.
void card_finish(Layer* self)
{
    // The card is read before dialog_pop frees the CardScreen with its layer; the travel card
    // skips the pop here because next_level pops it.
    Scorecard card = card_of(self)->card;
    if (card == Scorecard::travel) {
        next_level();
        return;
    }
    dialog_pop();  // frees everything the card made
    card_after(card);
}

void card_event(Layer* self, const SDL_Event* ev)
{
    if (is_quit_event(ev))
        card_finish(self);
}

void card_update(Layer* self, MovieClock* clock)
{
    CardScreen* c = card_of(self);
    // The tally advances by the frame's clock->delta before the movies update.
    if (c->tally.running)
        tally_step(c->tally, clock->delta);
    if (c->panel)
        movie_update(c->panel, clock);
    movie_list_update(&c->extras, clock);
    if (c->tally.highlight)
        movie_update(c->tally.highlight, clock);
    movie_list_update(&c->tally.awards, clock);
    movie_list_update(movie_fx_list(), clock);
    engine_reap();
}

void card_draw(Layer* self, Surface* target)
{
    CardScreen* c = card_of(self);
    // Drawn in this order: panel, extras, highlight, awards, effects.
    if (c->panel)
        movie_draw(c->panel, target);
    movie_list_draw(&c->extras, target);
    if (c->tally.highlight)
        movie_draw(c->tally.highlight, target);
    movie_list_draw(&c->tally.awards, target);
    movie_list_draw(movie_fx_list(), target);
}

// The resting panel's extras: the animals rescued and the treasure found.
void extras_add(CardScreen* c)
{
    char name[16];
    switch (c->card) {
    case Scorecard::animals:
        // One animal uses the single-slot template; two or more show only the first and second
        // rescued, each at its own template.
        if (game.animals_rescued == 1) {
            std::snprintf(name, sizeof name, "Animal_%02u", unsigned(game.animal_first));
            dyn_array_add(&c->extras, placed(movie_instance(require_movie(name)), "SC_Animal_1_of_1", SC_ANIMAL_Z));
            dyn_array_add(&c->extras, start_named("SC_Animal_Glow_1"));
        } else if (game.animals_rescued >= 2) {
            std::snprintf(name, sizeof name, "Animal_%02u", unsigned(game.animal_first));
            dyn_array_add(&c->extras, placed(movie_instance(require_movie(name)), "SC_Animal_1_of_2", SC_ANIMAL_Z));
            std::snprintf(name, sizeof name, "Animal_%02u", unsigned(game.animal_second));
            dyn_array_add(&c->extras, placed(movie_instance(require_movie(name)), "SC_Animal_2_of_2", SC_ANIMAL_Z));
            dyn_array_add(&c->extras, start_named("SC_Animal_Glow_2"));
        }
        return;
    case Scorecard::treasure:
        // Example: treasure_id 4 gives "Treasure_04".
        std::snprintf(name, sizeof name, "Treasure_%02u", unsigned(game.treasure_id));
        dyn_array_add(&c->extras, placed(movie_instance(require_movie(name)), "SC_Treasure_1_of_1", SC_TREASURE_Z));
        return;
    case Scorecard::stats:
    case Scorecard::gems:
    case Scorecard::travel:
        return;
    }
}

bool cmd_in_done(Layer* self, const MovieReportRecord*)
{
    CardScreen* c = card_of(self);
    // The resting panel replaces the in panel; only now do the extras and, for the gem card, the
    // class 0 highlight and the tally begin.
    card_set_panel(c, 1);
    extras_add(c);
    if (c->card == Scorecard::gems) {
        highlight_set(c->tally, 0);
        c->tally.running = true;
    }
    return false;
}

bool cmd_continue(Layer* self, const MovieReportRecord*)
{
    CardScreen* c = card_of(self);
    if (!c->accept_continue)
        return false;
    c->accept_continue = false;
    // The extras go with the resting panel; the out panel shows none of them.
    movie_list_free(&c->extras);
    if (c->card == Scorecard::gems) {
        // The count goes on under the out panel; what it showed goes.
        movie_list_free(&c->tally.awards);
        movie_free(c->tally.highlight);
        c->tally.highlight = nullptr;
    }
    card_set_panel(c, 2);
    return false;
}

bool cmd_out_done(Layer* self, const MovieReportRecord*)
{
    // Returns true, unlike the other commands, after card_finish has popped the layer.
    card_finish(self);
    return true;
}

constexpr LayerCommand CARD_COMMANDS[] = {
    {"in-done", cmd_in_done},
    {"continue", cmd_continue},
    {"out-done", cmd_out_done},
};

void card_reports(Layer* self, dyn_array* reports) { layer_dispatch_reports(self, reports, CARD_COMMANDS, false); }

void card_open(Scorecard card)
{
    // The background becomes the layer's own movie; the panel is separate state in CardScreen.
    Movie* background = movie_instance(require_movie(SC_BACKGROUND));
    auto* c = new CardScreen;
    c->card = card;
    Layer* layer = layer_new_with(card_event, card_update, card_draw, card_reports, background);
    layer->state = c;
    layer->free_state = card_free;
    dialog_push(layer);
    // The in panel starts once the layer is on the dialog stack; its "in-done" report leads to
    // cmd_in_done.
    card_set_panel(c, 0);
}

CardScreen* top_card()
{
    Scene* s = scene_top();
    if (!s || s->dialogs.count == 0)
        return nullptr;
    auto* top = static_cast<Layer*>(dyn_array_top(&s->dialogs));
    // A card layer is known by its report handler being card_reports; any other dialog on top
    // gives null.
    return top->on_reports == card_reports ? card_of(top) : nullptr;
}

}  // namespace

void scorecard_stats()
{
    // Slot 0 holds the level time and slots 1 to 4 the bricks, specials, gems summed over all
    // classes, and animals.
    display_text_set_time(text_slot_child(SC_STATS_TEXT, 0), game.level_time_ms);
    uint32_t gems = 0;
    for (uint16_t n : game.gems_caught)
        gems += n;
    const uint32_t numbers[] = {game.bricks_broken, game.specials_caught, gems, game.animals_rescued};
    for (int i = 0; i < 4; ++i)
        display_text_set_thousands_u(text_slot_child(SC_STATS_TEXT, i + 1), numbers[i]);
    card_open(Scorecard::stats);
}

void scorecard_gems()
{
    gem_texts_zero();
    card_open(Scorecard::gems);
}

void scorecard_animals()
{
    // With no animals rescued the card is skipped for whatever follows it.
    if (game.animals_rescued == 0) {
        card_after(Scorecard::animals);
        return;
    }
    card_open(Scorecard::animals);
}

void scorecard_treasure() { card_open(Scorecard::treasure); }

void scorecard_travel()
{
    // After the area's last level no travel card opens; map_travel takes over.
    if (game.level + 1 >= LEVEL_LEVELS) {
        map_travel(game.area);
        return;
    }
    card_open(Scorecard::travel);
}

void next_level()
{
    // The level is raised before the save so the save holds the level about to start.
    ++game.level;
    game_methods->save_state();
    dialog_pop();  // the travel card, with its panel
    start_level();
}

bool scorecard_showing(Scorecard* card)
{
    CardScreen* c = top_card();
    // card may be null to ask only whether a card is open.
    if (c && card)
        *card = c->card;
    return c != nullptr;
}

const char* scorecard_panel_name()
{
    CardScreen* c = top_card();
    return c ? c->panel_name : nullptr;
}

Movie* scorecard_panel()
{
    CardScreen* c = top_card();
    return c ? c->panel : nullptr;
}

int scorecard_awards()
{
    CardScreen* c = top_card();
    return c ? int(c->tally.awards.count) : 0;
}

bool scorecard_award_shown(const char* name)
{
    CardScreen* c = top_card();
    return c && movie_list_find_by_name(&c->tally.awards, name) != nullptr;
}
