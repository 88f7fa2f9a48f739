/*
 * Runs the login dialog chain on the full board's scene: name entry, place entry, connecting, then
 * success or failure. Each dialog is a layer pushed by dialog_push_movie. The name and place
 * layers carry an EntryDialog that points at a shared editable text element and at the preference
 * string to overwrite; confirming pops the layer, stores the tidied text and calls the next step.
 * The connect layer polls the connection on each update and replaces itself with a result dialog
 * once the connection is no longer busy. The text helpers filter, tidy and pick defaults for the
 * strings the dialogs show.
 */
#include "screens/qnet_dialogs.h"

#include <cstring>
#include <new>

#include "input.h"
#include "kvx_game.h"
#include "kvx_game_methods.h"
#include "movie.h"
#include "movie_text.h"
#include "platform.h"
#include "pool.h"
#include "qnet.h"
#include "scene.h"
#include "text.h"

#include "files/prefs.h"
#include "screens/qnet_board.h"

namespace {

// qnet_planet_for picks from these nine entries by index.
const char* const PLANETS[] = {"Mercury", "Venus", "Earth", "Mars", "Jupiter", "Saturn", "Uranus", "Neptune", "Pluto"};
constexpr int PLANET_COUNT = sizeof PLANETS / sizeof PLANETS[0];

// What an open name or place dialog needs: its text element and where the
// confirmed text goes.
struct EntryDialog {
    // Not owned; free_entry only clears its editable flag.
    Movie* text = nullptr;  // the shared "%qn_..." element
    int max_chars = 0;
    // Confirming frees the string this points at and stores the new text in its place.
    char** result = nullptr;  // screen_name or location
    void (*next)() = nullptr;
};

// NUL is rejected explicitly because strchr would otherwise match the terminator.
bool accepted(char c) { return c && std::strchr(QNET_TYPED_CHARS, c); }

// The shared instance of a text monad.
Movie* shared_text(const char* name)
{
    Movie* t = game_methods->find_movie(name);
    // Only a monad has a shared instance; anything else gives null, and the dialog then runs with
    // no text element.
    if (!t || !(t->flags & MOVIE_MONAD))
        return nullptr;
    Movie* m = movie_follow(movie_instance(t));
    return m && m->kind == MovieKind::display_text ? m : nullptr;
}

// A new text holding only the accepted characters of s, trimmed and cut to
// max_chars; null when nothing is left.
char* filtered(const char* s, int max_chars)
{
    if (!s)
        return nullptr;
    // The copy serves as the output buffer; filtering never lengthens the text, so the writes fit.
    char* out = text_dup(s);
    char* w = out;
    for (const char* r = s; *r; ++r)
        if (accepted(*r))
            *w++ = *r;
    *w = 0;
    text_trim(out);
    // "Ann Smith Jones" cut to 10 gives "Ann Smith ", and the right trim then makes it "Ann
    // Smith".
    text_truncate(out, size_t(max_chars));
    text_trim_right(out);
    // An empty result becomes null so callers fall back to a default.
    if (!*out) {
        pool_free(out);
        return nullptr;
    }
    return out;
}

void dialog_push_movie(const char* name, LayerEventFn on_event, LayerUpdateFn on_update, LayerReportsFn on_reports,
                       void* state, void (*free_state)(void*))
{
    Layer* layer = layer_new_with(on_event, on_update, nullptr, on_reports, movie_instance(require_movie(name)));
    layer->state = state;
    // The layer owns the state through free_state.
    layer->free_state = free_state;
    dialog_push(layer);
}

// Name and place ----------------------------------------------------------------------

EntryDialog* entry_of(Layer* self) { return static_cast<EntryDialog*>(self->state); }

void free_entry(void* state)
{
    auto* entry = static_cast<EntryDialog*>(state);
    if (auto* t = movie_if<MovieDisplayText>(entry->text))
        t->text_flags &= ~TEXT_EDITABLE;
    // EntryDialog holds only pointers and an int, so freeing the pool memory without running a
    // destructor is enough.
    pool_free(entry);
}

// Stores the tidied text and opens the next dialog; nothing (the text shown
// again) when it is all spaces.
void entry_confirm(Layer* self)
{
    EntryDialog* entry = entry_of(self);
    auto* t = movie_if<MovieDisplayText>(entry->text);
    char* tidy = qnet_tidy_text(t ? t->text : nullptr, entry->max_chars);
    if (!tidy) {
        // Text of nothing but spaces keeps the dialog open and only lays the text out again.
        display_text_relayout(entry->text);
        return;
    }
    // result and next are copied before dialog_pop, because popping can free the entry through
    // free_entry.
    char** result = entry->result;
    void (*next)() = entry->next;
    dialog_pop();
    pool_free(*result);
    *result = tidy;
    // Pushes the next dialog in the chain onto the same scene.
    next();
}

void entry_event(Layer* self, const SDL_Event* ev)
{
    if (ev->type == SDL_KEYDOWN && (ev->key.keysym.sym == SDLK_RETURN || ev->key.keysym.sym == SDLK_KP_ENTER)) {
        entry_confirm(self);
        return;
    }
    if (is_quit_event(ev)) {
        qnet_close_board();
        return;
    }
    // Keys other than Enter and quit go to the text element.
    qnet_dialog_key(ev, entry_of(self)->text);
}

bool entry_continue(Layer* self, const MovieReportRecord*)
{
    entry_confirm(self);
    // The report counts as handled only when scene_changed is set.
    return scene_changed != 0;
}

constexpr LayerCommand ENTRY_COMMANDS[] = {
    {QNET_DIALOG_CONTINUE, entry_continue},
};

void entry_reports(Layer* self, dyn_array* reports) { layer_dispatch_reports(self, reports, ENTRY_COMMANDS, false); }

void entry_dialog(const char* movie, const char* text_name, const char* initial, int max_chars, char** result,
                  void (*next)())
{
    // Built in pool memory; free_entry returns it to the pool.
    auto* entry = new (pool_alloc(sizeof(EntryDialog))) EntryDialog{};
    entry->text = shared_text(text_name);
    entry->max_chars = max_chars;
    entry->result = result;
    entry->next = next;
    if (auto* t = movie_if<MovieDisplayText>(entry->text)) {
        t->text_flags |= TEXT_EDITABLE;
        // The element's length limit and character set match the dialog's, so typing cannot go
        // past what confirming keeps.
        t->max_len = uint32_t(max_chars);
        pool_free(t->allowed);
        t->allowed = text_dup(QNET_TYPED_CHARS);
    }
    display_text_set(entry->text, initial);
    dialog_push_movie(movie, entry_event, nullptr, entry_reports, entry, free_entry);
}

// Connecting ----------------------------------------------------------------------------

void connect_event(Layer*, const SDL_Event* ev)
{
    // While connecting, only a quit is acted on; all other input is ignored.
    if (ev->type == SDL_QUIT)
        game_methods->request_quit();
}

void connect_update(Layer*, MovieClock*)
{
    // Without a connection, or with one that is not active, the dialog resolves on its first
    // update.
    if (qnet_conn && qnet_conn->active && qnet_busy(qnet_conn))
        return;
    // Read before the pop, so the result is decided while the connect dialog is still open.
    const bool welcome = qnet_logged_in();
    dialog_pop();
    if (welcome)
        qnet_success_dialog();
    else
        qnet_failure_dialog();
}

// Success and failure ------------------------------------------------------------------

bool result_continue(Layer*, const MovieReportRecord*)
{
    dialog_pop();
    return true;
}

constexpr LayerCommand RESULT_COMMANDS[] = {
    {QNET_DIALOG_CONTINUE, result_continue},
};

void result_reports(Layer* self, dyn_array* reports) { layer_dispatch_reports(self, reports, RESULT_COMMANDS, false); }

void result_event(Layer*, const SDL_Event* ev)
{
    // Enter, keypad Enter or Escape closes the result dialog.
    if (ev->type == SDL_KEYDOWN && (ev->key.keysym.sym == SDLK_RETURN || ev->key.keysym.sym == SDLK_KP_ENTER ||
                                    ev->key.keysym.sym == SDLK_ESCAPE))
        dialog_pop();
    else if (ev->type == SDL_QUIT)
        game_methods->request_quit();
}

// The layer of the open dialog on the top scene, or null.
Layer* top_dialog()
{
    Scene* top = scene_top();
    if (!top || top->dialogs.count == 0)
        return nullptr;
    return static_cast<Layer*>(dyn_array_top(&top->dialogs));
}

}  // namespace

// Text rules -------------------------------------------------------------------------------

char* qnet_default_name(const char* user)
{
    char* name = filtered(user, QNET_NAME_CHARS);
    // Falls back to QNET_GUEST_NAME when filtering leaves nothing.
    return name ? name : text_dup(QNET_GUEST_NAME);
}

char* qnet_tidy_text(const char* typed, int max_chars)
{
    if (!typed)
        return nullptr;
    char* s = text_dup(typed);
    text_trim(s);
    // Capitalised before truncation, so the cut applies to the final text.
    text_capitalize_words(s);
    text_truncate(s, size_t(max_chars));
    text_trim_right(s);
    if (!*s) {
        pool_free(s);
        return nullptr;
    }
    return s;
}

const char* qnet_planet_for(const char* name)
{
    unsigned sum = 0;
    // A null name counts as empty, gives sum 0 and picks "Mercury". "Ann" sums 97 + 110 + 110 =
    // 317, and 317 % 9 = 2 gives "Earth"; "ANN" maps to the same sum.
    for (const char* p = name ? name : ""; *p; ++p) {
        const char c = *p;
        if (c >= 'A' && c <= 'Z')
            sum += unsigned(c - 'A' + 'a');
        else if (c >= 'a' && c <= 'z')
            sum += unsigned(c);
    }
    return PLANETS[sum % PLANET_COUNT];
}

bool qnet_dialog_key(const SDL_Event* event, Movie* text)
{
    if (event && event->type == SDL_KEYDOWN && event->key.keysym.sym >= SDLK_KP0 &&
        event->key.keysym.sym <= SDLK_KP9) {
        // A copy carries the digit character, so the caller's event is left unchanged.
        SDL_Event digit = *event;
        digit.key.keysym.unicode = Uint16('0' + (event->key.keysym.sym - SDLK_KP0));
        return display_text_key(&digit, text);
    }
    return display_text_key(event, text);
}

// Dialogs ----------------------------------------------------------------------------------

void qnet_name_dialog()
{
    // The stored name is filtered again; when nothing survives, the system user name supplies the
    // default.
    char* initial = screen_name ? filtered(screen_name, QNET_NAME_CHARS) : nullptr;
    if (!initial) {
        char* user = user_name();
        initial = qnet_default_name(user);
        pool_free(user);
    }
    entry_dialog(QNET_NAME_DIALOG, QNET_NAME_TEXT, initial, QNET_NAME_CHARS, &screen_name, qnet_place_dialog);
    // Freed here after entry_dialog returns.
    pool_free(initial);
}

void qnet_place_dialog()
{
    char* initial = location ? filtered(location, QNET_PLACE_CHARS) : nullptr;
    // Uses the screen_name that the name dialog has just stored.
    if (!initial)
        initial = text_dup(qnet_planet_for(screen_name));
    entry_dialog(QNET_PLACE_DIALOG, QNET_PLACE_TEXT, initial, QNET_PLACE_CHARS, &location, qnet_connect_dialog);
    pool_free(initial);
}

void qnet_connect_dialog()
{
    // The dialog is pushed before the hello is queued. When no hello is made, connect_update still
    // closes it once the connection is not busy.
    dialog_push_movie(QNET_CONNECT_DIALOG, connect_event, connect_update, nullptr, nullptr, nullptr);
    if (qnet_request* hello = qnet_hello(qnet_conn, screen_name))
        qnet_add_field(hello, "pl", location);
}

void qnet_success_dialog()
{
    // Asks for a report, so the board fills in right after the welcome.
    qnet_post_soon();
    dialog_push_movie(QNET_SUCCESS_DIALOG, result_event, nullptr, result_reports, nullptr, nullptr);
}

void qnet_failure_dialog()
{
    dialog_push_movie(QNET_FAILURE_DIALOG, result_event, nullptr, result_reports, nullptr, nullptr);
}

Movie* qnet_dialog_text()
{
    Layer* layer = top_dialog();
    // Entry dialogs are recognised by their event callback.
    return layer && layer->on_event == entry_event ? entry_of(layer)->text : nullptr;
}

const char* qnet_dialog_open()
{
    Layer* layer = top_dialog();
    // "" when no dialog is open or the layer has no movie.
    if (!layer || layer->movies.count == 0)
        return "";
    auto* m = static_cast<Movie*>(dyn_array_at(&layer->movies, 0));
    return m && m->name ? m->name : "";
}
